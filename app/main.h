#ifndef SKALVEX_MAIN_H
#define SKALVEX_MAIN_H

#include <functional>

#include <wx/app.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

class SkalvexDoc;

// The application object: creates the document and the main dialog at start-up, deletes the
// document at exit and knows the product's web pages.
class SkalvexApp : public wxApp
{
public:
    SkalvexApp();
    ~SkalvexApp() override;

    bool OnInit() override;
    int OnExit() override;
    // An exception that escaped an event handler: asks the user whether to terminate, end
    // normally or continue.
    bool OnExceptionInMainLoop() override;

    void ShowHomePage();
    void ShowHelpPage();
    void ShowDonationPage();

    // Opens a web address in the default browser. Replaceable so that tests can record the
    // address instead; returns the opener it replaces.
    typedef std::function<void(const wxString& Url)> PageOpener;
    static PageOpener SetPageOpener(const PageOpener& Opener);

    SkalvexDoc* m_pDoc;
};

wxDECLARE_APP(SkalvexApp);

// The program's icon resources by name. "SKALVEXMAIN" holds the main window's icon at 16, 24,
// 32 and 48 pixels; any other name gives an empty bundle.
wxIconBundle LoadIconResource(const wxString& Name);

#endif
