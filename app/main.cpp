#include "main.h"

#include <cstdio>
#include <cstdlib>

#include <wx/image.h>
#include <wx/utils.h>

#include "dialog/SkalvexDlg.h"
#include "SkalvexDoc.h"
#include "UnhandledException.h"

#include "images/SkalvexMain16.xpm"
#include "images/SkalvexMain24.xpm"
#include "images/SkalvexMain32.xpm"
#include "images/SkalvexMain48.xpm"

// Defines the factory, its registration and wxGetApp(); main() lives in the entry-point file.
wxIMPLEMENT_APP_NO_MAIN(SkalvexApp);

namespace
{
const wxString WebSiteBase = wxT(SKALVEX_WEB_BASE);
const wxString HomePageUrl = WebSiteBase + wxT("/skalvex");
const wxString HelpPageUrl = WebSiteBase + wxT("/skalvex/docu.html");
const wxString DonationPageUrl = WebSiteBase + wxT("/skalvex/donate.html");

void LaunchInBrowser(const wxString& Url)
{
    // A failure is reported by the toolkit's error log.
    wxLaunchDefaultBrowser(Url, 0);
}

SkalvexApp::PageOpener& CurrentPageOpener()
{
    static SkalvexApp::PageOpener Opener = LaunchInBrowser;
    return Opener;
}
} // namespace

SkalvexApp::SkalvexApp() : m_pDoc(NULL) {}

SkalvexApp::~SkalvexApp() {}

bool SkalvexApp::OnInit()
{
    // Parses the toolkit's standard switches and reports anything else; start-up goes on
    // whatever the command line held, and no file named there is opened.
    wxApp::OnInit();

    wxInitAllImageHandlers();
    m_pDoc = new SkalvexDoc;

    SkalvexDlg* pDlg = new SkalvexDlg;
    SetTopWindow(pDlg);
    pDlg->Show(true);
    return true;
}

int SkalvexApp::OnExit()
{
    delete m_pDoc;
    m_pDoc = NULL;
    return wxApp::OnExit();
}

bool SkalvexApp::OnExceptionInMainLoop()
{
    switch (ShowUnhandledExceptionBox(DescribeCurrentException()))
    {
    case ExceptionBoxAbort:
        fflush(NULL);
        std::abort();
    case ExceptionBoxRetry:
        return false; // ends the main loop; OnExit runs as after a normal end
    default:
        return true;
    }
}

void SkalvexApp::ShowHomePage()
{
    CurrentPageOpener()(HomePageUrl);
}

void SkalvexApp::ShowHelpPage()
{
    CurrentPageOpener()(HelpPageUrl);
}

void SkalvexApp::ShowDonationPage()
{
    CurrentPageOpener()(DonationPageUrl);
}

SkalvexApp::PageOpener SkalvexApp::SetPageOpener(const PageOpener& Opener)
{
    PageOpener Previous = CurrentPageOpener();
    CurrentPageOpener() = Opener;
    return Previous;
}

wxIconBundle LoadIconResource(const wxString& Name)
{
    wxIconBundle Bundle;
    if (Name == wxT("SKALVEXMAIN"))
    {
        Bundle.AddIcon(wxIcon(SkalvexMain16_xpm));
        Bundle.AddIcon(wxIcon(SkalvexMain24_xpm));
        Bundle.AddIcon(wxIcon(SkalvexMain32_xpm));
        Bundle.AddIcon(wxIcon(SkalvexMain48_xpm));
    }
    return Bundle;
}
