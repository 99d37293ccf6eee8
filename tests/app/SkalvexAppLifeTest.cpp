/*
 * Drives the application object's start-up and exit under test. SetUp sets the harness's document
 * aside, Start builds a command line, calls OnInit and pumps events, and TearDown destroys any
 * dialog still open, calls OnExit and restores argc, the top window and the harness's document.
 * The dialog is held by a weak reference, so it reads as null once the toolkit has deleted it.
 */
#include "dialog/SkalvexDlg.h"
#include "SkalvexDoc.h"
#include "WxTestSupport.h"

#include <wx/weakref.h>

namespace
{
// Runs the program's start-up with a given command line and its exit, as the toolkit does
// around the main loop. The harness's own document is set aside meanwhile.
class SkalvexAppLifeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared so that OnInit makes a document of its own and OnExit acts on that one; TearDown
        // puts the harness's document back.
        app.m_pDoc = NULL;
        savedArgc = app.argc;
    }
    void TearDown() override
    {
        // Null when the test already closed the dialog; Destroy only schedules deletion, so events
        // are pumped until the weak reference clears.
        if (dlg)
        {
            dlg->Destroy();
            PumpUntil([this] { return !dlg; });
        }
        app.OnExit();
        app.argc = savedArgc;
        app.SetTopWindow(NULL);
        app.m_pDoc = harnessDoc;
    }

    bool Start(std::vector<const char*> Args)
    {
        Args.insert(Args.begin(), "skalvex");
        app.argc = int(Args.size());
        app.argv.Init(app.argc, const_cast<char**>(Args.data()));
        LogCapture Quiet; // the harness registered the image handlers already
        const bool Started = app.OnInit();
        // Null when the top window is missing or is not the main dialog.
        dlg = dynamic_cast<SkalvexDlg*>(app.GetTopWindow());
        // Lets events queued during start-up run before the test looks at the dialog.
        PumpEvents(50);
        return Started;
    }

    SkalvexApp& app = wxGetApp();
    // Read when the fixture is built, before SetUp clears it.
    SkalvexDoc* const harnessDoc = wxGetApp().m_pDoc;
    int savedArgc = 0;
    wxWeakRef<SkalvexDlg> dlg;
};

TEST_F(SkalvexAppLifeTest, StartsWithTheMainDialogShownAndAnEmptyDocument)
{
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(dlg->IsModal());
    EXPECT_EQ(dlg->GetTitle(), wxT("<no file> - Skalvex"));
    ASSERT_NE(app.m_pDoc, nullptr);
    EXPECT_NE(app.m_pDoc, harnessDoc);
    EXPECT_EQ(app.m_pDoc->m_pSourceImg, nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_PNG), nullptr) << "image handlers registered";
}

TEST_F(SkalvexAppLifeTest, AFileOnTheCommandLineIsReportedAndNotOpened)
{
    TempDir Dir;
    const wxString Picture = Dir.Path(wxT("picture.png"));
    // A real, readable picture, so that an empty document can only mean the argument was not
    // opened.
    ASSERT_TRUE(wxImage(4, 3).SaveFile(Picture, wxBITMAP_TYPE_PNG));
    const wxScopedCharBuffer PictureUtf8 = Picture.utf8_str();

    testing::internal::CaptureStderr();
    const bool Started = Start({PictureUtf8.data()});
    const std::string Complaint = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(Started);
    EXPECT_NE(Complaint.find("Unexpected parameter"), std::string::npos) << Complaint;
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->GetTitle(), wxT("<no file> - Skalvex"));
    EXPECT_EQ(app.m_pDoc->m_pSourceImg, nullptr);
    EXPECT_EQ(app.m_pDoc->m_SourceFile, wxString());
}

// Both ways out end with no window left; then exit deletes the document.
TEST_F(SkalvexAppLifeTest, QuitAndCloseBoxBothDestroyTheDialogBeforeExit)
{
    const std::function<void(SkalvexDlg*)> WaysOut[] = {
        [](SkalvexDlg* d) { SendCommand(d->FindWindow(SkalvexDlg::ID_BBQUIT), wxEVT_BUTTON); },
        [](SkalvexDlg* d) { SendCloseBox(d); },
    };
    for (const auto& Leave : WaysOut)
    {
        // Counted before Start, so the comparison after leaving ignores windows that belong to the
        // harness.
        const size_t WindowsBefore = wxTopLevelWindows.GetCount();
        ASSERT_TRUE(Start({}));
        ASSERT_TRUE(dlg);
        Leave(dlg);
        EXPECT_TRUE(PumpUntil([this] { return !dlg; })) << "the dialog is deleted at idle time";
        EXPECT_EQ(wxTopLevelWindows.GetCount(), WindowsBefore);
        EXPECT_EQ(app.OnExit(), 0);
        EXPECT_EQ(app.m_pDoc, nullptr);
    }
}

} // namespace
