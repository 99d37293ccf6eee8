// The application tests' main(): starts the toolkit once per process with the real SkalvexApp as
// the application object (created through the program's own factory), without running its main
// loop and without OnInit; the document is created as OnInit would.

#include <cstdio>

#include <ftw.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "SkalvexDoc.h"
#include "WxTestSupport.h"

namespace
{
void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assert in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

int g_RealModalAllowed = 0;

// Registered first, so it is asked last: a dialog that reaches it was not expected.
class UnexpectedModalGuard : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dlg) override
    {
        if (g_RealModalAllowed > 0)
            return wxID_NONE;
        ADD_FAILURE() << "unexpected modal dialog " << dlg->GetClassInfo()->GetClassName() << " \""
                      << dlg->GetTitle().utf8_str() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
} // namespace

AllowRealModal::AllowRealModal()
{
    ++g_RealModalAllowed;
}

AllowRealModal::~AllowRealModal()
{
    --g_RealModalAllowed;
}

TempDir::TempDir()
{
    m_dir = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxT("/skalvex-test-"));
    wxRemoveFile(m_dir);
    wxMkdir(m_dir);
}

TempDir::~TempDir()
{
    // By the names' bytes: the toolkit's own removal misses names that are not UTF-8.
    nftw(
        m_dir.fn_str(),
        [](const char* pPath, const struct stat*, int, FTW*) { return remove(pPath); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

wxString TempDir::Path(const wxString& Name) const
{
    return m_dir + wxT("/") + Name;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // test discovery needs no display
    // Death tests re-run the binary instead of forking a process that holds an X connection.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";

    wxSetAssertHandler(FailOnWxAssert);
    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "wxEntryStart failed: no X display? Run under `xvfb-run -a`.\n");
        return 2;
    }
    if (dynamic_cast<SkalvexApp*>(wxTheApp) == NULL)
    {
        fprintf(stderr, "the application object is not a SkalvexApp\n");
        return 2;
    }
    wxLog::SetActiveTarget(new wxLogStderr()); // never wxLogGui: it would pop up boxes
    UnexpectedModalGuard Guard;
    Guard.Register();

    wxInitAllImageHandlers();
    wxGetApp().m_pDoc = new SkalvexDoc;

    const int Result = RUN_ALL_TESTS();

    Guard.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return Result;
}
