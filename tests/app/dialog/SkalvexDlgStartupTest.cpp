// The main dialog as it stands before any image is loaded, and the two ways of leaving it.

#include <iterator>
#include <map>

#include <wx/statline.h>
#include <wx/valtext.h>

#include "SkalvexDlgTestSupport.h"
#include "dialog/SkalvexPreView.h"

namespace
{
// (Several toolkit classes carry no run-time class information of their own on GTK, so
// wxDynamicCast and IsKindOf cannot tell them apart.)
template <class T> bool Is(wxWindow* pWin)
{
    // dynamic_cast also accepts subclasses, so Is<wxStaticText> holds for any class derived from
    // it, and a null pWin gives false.
    return dynamic_cast<T*>(pWin) != NULL;
}

// One expected child of the dialog: its place in the table stands for its place among the
// children, isKind checks its class, and the other fields are compared with what the toolkit
// reports right after startup.
struct Control
{
    const char* name;
    bool (*isKind)(wxWindow*);
    // wxID_ANY means the id is not compared; only the preview row uses it.
    int id;
    int x, y, w, h; // h -1: the toolkit's default
    const wchar_t* label;
    const wchar_t* tooltip;
    // Only the Quit, Browse, Help, Donate and About buttons, the line and the preview start
    // enabled; every size field, list, radio button and group box starts disabled.
    bool enabledAtStart;
};

// Shared by both proportional buttons, whose tooltips must match it exactly.
const wchar_t* const Keep = L"Keep the aspect ratio of the original image";

// Creation order, which is also the keyboard navigation order.
const Control Controls[] = {
    {"bbQuit", Is<wxBitmapButton>, 1008, 8, 8, 25, 25, L"", L"Exit", true},
    {"bbBrowse", Is<wxBitmapButton>, 1002, 47, 8, 25, 25, L"", L"Load Image File", true},
    {"bbSave", Is<wxBitmapButton>, 1010, 78, 8, 25, 25, L"", L"Save the image to a new file",
     false},
    {"bbReset", Is<wxBitmapButton>, 1009, 117, 8, 25, 25, L"",
     L"Reset sizes to the original dimensions", false},
    {"bbProcess", Is<wxBitmapButton>, 1007, 148, 8, 25, 25, L"", L"Process the image", false},
    {"bbHelp", Is<wxBitmapButton>, 1004, 185, 8, 25, 25, L"", L"Show Help", true},
    {"bbDonate", Is<wxBitmapButton>, 1003, 216, 8, 25, 25, L"", L"Make a donation to the developer",
     true},
    {"bbAbout", Is<wxBitmapButton>, 1001, 247, 8, 25, 25, L"", L"Show Version information", true},
    {"staticLine", Is<wxStaticLine>, 1034, 8, 39, 274, -1, L"", L"", true},
    {"groupBox", Is<wxStaticBox>, 1025, 9, 52, 273, 82, L"Pixel Size", L"", false},
    {"lblPixelWidth", Is<wxStaticText>, 1030, 24, 73, 58, 17, L"Width:", L"", false},
    {"edPixelWidth", Is<wxTextCtrl>, 1021, 85, 70, 70, 22, L"", L"", false},
    {"cbPixelWidth", Is<wxChoice>, 1015, 161, 70, 80, 22, L"", L"", false},
    {"lblPixelHeight", Is<wxStaticText>, 1029, 24, 100, 58, 17, L"Height:", L"", false},
    {"edPixelHeight", Is<wxTextCtrl>, 1020, 85, 97, 70, 22, L"", L"", false},
    {"cbPixelHeight", Is<wxChoice>, 1014, 161, 97, 80, 22, L"", L"", false},
    {"bbPixelSizeProportional", Is<wxBitmapButton>, 1006, 247, 81, 25, 25, L"", Keep, false},
    {"groupBox", Is<wxStaticBox>, 1023, 8, 140, 273, 106, L"Image Size", L"", false},
    {"lblImageWidth", Is<wxStaticText>, 1028, 24, 161, 58, 17, L"Width:", L"", false},
    {"edImageWidth", Is<wxTextCtrl>, 1019, 85, 158, 70, 22, L"", L"", false},
    {"cbImageWidth", Is<wxChoice>, 1013, 161, 158, 80, 22, L"", L"", false},
    {"lblImageHeight", Is<wxStaticText>, 1026, 24, 188, 58, 17, L"Height:", L"", false},
    {"edImageHeight", Is<wxTextCtrl>, 1017, 85, 185, 70, 22, L"", L"", false},
    {"cbImageHeight", Is<wxChoice>, 1011, 161, 185, 80, 22, L"", L"", false},
    {"bbImageSizeProportional", Is<wxBitmapButton>, 1005, 247, 169, 25, 25, L"", Keep, false},
    {"lblImageResolution", Is<wxStaticText>, 1027, 24, 216, 58, 17, L"Resolution:", L"", false},
    {"edImageRes", Is<wxTextCtrl>, 1018, 85, 213, 70, 22, L"", L"", false},
    {"cbImageRes", Is<wxChoice>, 1012, 161, 213, 80, 22, L"", L"", false},
    {"groupBox", Is<wxStaticBox>, 1024, 8, 252, 272, 50, L"Method", L"", false},
    {"rbResample", Is<wxRadioButton>, 1031, 24, 274, 73, 17, L"Resample", L"", false},
    {"rbRetarget", Is<wxRadioButton>, 1032, 111, 274, 153, 17, L"Retarget (downsizing only)", L"",
     false},
    {"groupBox", Is<wxStaticBox>, 1022, 8, 308, 272, 58, L"Resampling Filter", L"", false},
    {"cbResamplingFilter", Is<wxChoice>, 1016, 19, 332, 253, 21, L"", L"", false},
    {"Preview", Is<SkalvexPreView>, wxID_ANY, 288, 8, 368, 358, L"", L"", true},
};

// Both file dialogs must carry this wildcard exactly: description and pattern pairs separated by
// '|', with the combined image filter first, which is the filter index 0 the test expects.
const wxString FileTypes =
    wxT("Image Files|*.bmp;*.dib;*.pcx;*.png;*.jpg;*.jpe;*.jpeg;*.jfif;*.gif;*.pnm;*.tif;*.tiff|"
        "Windows Bitmaps (*.bmp)|*.bmp;*.dib;*.pcx|Portable Network Graphics (*.png)|*.png|"
        "JPEG Files (*.jpg)|*.jpg;*.jpe;*.jpeg;*.jfif|PNM Files (*.pnm)|*.pnm|"
        "Tagged Image Format (*.tif)|*.tif;*.tiff|All Files|*.*");

// GetChildren lists children in creation order, which the table follows; top-level windows
// parented to the dialog are skipped so that only its controls are counted and compared.
std::vector<wxWindow*> ChildControls(wxWindow* pDlg)
{
    std::vector<wxWindow*> Result;
    for (wxWindow* pChild : pDlg->GetChildren())
        if (!pChild->IsTopLevel())
            Result.push_back(pChild);
    return Result;
}

// The dialog's two file dialogs, by their message.
std::map<wxString, wxFileDialog*> FileDialogs(SkalvexDlg* pDlg)
{
    // Keyed by message, so two dialogs with the same message would leave one entry and fail the
    // size check in the file-dialog test.
    std::map<wxString, wxFileDialog*> Result;
    for (wxFileDialog* pFileDlg :
         {SkalvexDlgTestAccess::LoadDlg(pDlg), SkalvexDlgTestAccess::SaveDlg(pDlg)})
        Result[pFileDlg->GetMessage()] = pFileDlg;
    return Result;
}
} // namespace

TEST_F(SkalvexDlgTest, StartsAtTheTopLeftWithItsTitleAndFixedFrame)
{
    EXPECT_EQ(dlg->GetTitle(), wxT("<no file> - Skalvex"));
    EXPECT_EQ(dlg->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(dlg->GetSize(), wxSize(669, 406));
    EXPECT_EQ(dlg->GetName(), wxT("dialog"));
    const long Style = dlg->GetWindowStyleFlag();
    // Masking keeps only the three named bits, so extra style flags the toolkit adds do not affect
    // the comparison.
    EXPECT_EQ(Style & (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
              long(wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    // No resize border and no minimise or maximise box: the frame keeps its fixed size.
    EXPECT_EQ(Style & (wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX), 0);
    EXPECT_TRUE(dlg->GetIcons().GetIcon(32).IsOk());
}

TEST_F(SkalvexDlgTest, ControlsStandInCreationOrderWithTheirIdsTextsAndPlaces)
{
    const std::vector<wxWindow*> Children = ChildControls(dlg);
    // ASSERT stops the test on a count mismatch, so the loop never indexes past either list; a
    // missing or extra control fails here instead of shifting every later row.
    ASSERT_EQ(Children.size(), std::size(Controls));
    for (size_t i = 0; i < Children.size(); ++i)
    {
        const Control& c = Controls[i];
        wxWindow* pWin = Children[i];
        // groupBox occurs four times, so a failure in those rows is told apart by the id it
        // reports.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pWin->GetName(), wxString::FromAscii(c.name));
        EXPECT_TRUE(c.isKind(pWin));
        if (c.id != wxID_ANY)
        {
            EXPECT_EQ(pWin->GetId(), c.id);
        }
        EXPECT_EQ(pWin->GetPosition(), wxPoint(c.x, c.y));
        EXPECT_EQ(pWin->GetSize().GetWidth(), c.w);
        // Rows with h -1 (the static line) skip the height check.
        if (c.h >= 0)
        {
            EXPECT_EQ(pWin->GetSize().GetHeight(), c.h);
        }
        // Text fields have no label to compare; instead they must start empty and carry a text
        // validator whose style is exactly wxFILTER_NUMERIC.
        if (wxTextCtrl* pField = dynamic_cast<wxTextCtrl*>(pWin))
        {
            EXPECT_EQ(pField->GetValue(), wxString());
            const wxTextValidator* pKeys = dynamic_cast<wxTextValidator*>(pField->GetValidator());
            ASSERT_TRUE(pKeys != NULL);
            EXPECT_EQ(pKeys->GetStyle(), long(wxFILTER_NUMERIC));
        }
        else if (!Is<wxChoice>(pWin))
        {
            EXPECT_EQ(pWin->GetLabel(), wxString(c.label));
        }
        EXPECT_EQ(pWin->GetToolTipText(), wxString(c.tooltip));
        // The one style bit each class must have: auto-drawn bitmap buttons, right-aligned labels,
        // a horizontal line; any other class gets 0, which makes the check below always pass.
        const long Style = Is<wxBitmapButton>(pWin) ? wxBU_AUTODRAW
                           : Is<wxStaticText>(pWin) ? wxALIGN_RIGHT
                           : Is<wxStaticLine>(pWin) ? wxLI_HORIZONTAL
                                                    : 0;
        EXPECT_EQ(pWin->GetWindowStyleFlag() & Style, Style);
        EXPECT_EQ(pWin->IsEnabled(), c.enabledAtStart);
    }
}

TEST_F(SkalvexDlgTest, ListsStartOnTheirFirstEntryAndResampleIsChecked)
{
    const struct
    {
        const char* name;
        std::vector<wxString> entries;
    } Lists[] = {
        {"cbPixelWidth", {wxT("pixels")}},
        {"cbPixelHeight", {wxT("pixels")}},
        {"cbImageWidth", {wxT("inches"), wxT("cm"), wxT("mm"), wxT("points")}},
        {"cbImageHeight", {wxT("inches"), wxT("cm"), wxT("mm"), wxT("points")}},
        {"cbImageRes", {wxT("pixels/inch"), wxT("pixels/cm")}},
        {"cbResamplingFilter",
         {wxT("Hermite"), wxT("Box"), wxT("Bilinear"), wxT("Bell"), wxT("Gaussian"),
          wxT("Quadratic B-Spline"), wxT("Cubic B-Spline"), wxT("Lanczos"), wxT("Mitchell"),
          wxT("Cosine"), wxT("Catmull-Rom"), wxT("Quadratic"), wxT("Cubic Convolution"),
          wxT("Hamming"), wxT("Blackman")}},
    };
    for (const auto& List : Lists)
    {
        SCOPED_TRACE(List.name);
        wxChoice* pChoice = Ctrl<wxChoice>(dlg, List.name);
        const wxArrayString Entries = pChoice->GetStrings();
        // Copying into a std::vector compares order as well as content, and lets the test
        // framework print both lists on failure.
        EXPECT_EQ(std::vector<wxString>(Entries.begin(), Entries.end()), List.entries);
        EXPECT_EQ(pChoice->GetSelection(), 0);
    }
    EXPECT_TRUE(Ctrl<wxRadioButton>(dlg, "rbResample")->GetValue());
    EXPECT_FALSE(Ctrl<wxRadioButton>(dlg, "rbRetarget")->GetValue());
}

TEST_F(SkalvexDlgTest, NumberFieldsFilterKeysAsTyped)
{
    // The fields start disabled, so they are enabled first or no key would reach the filter.
    dlg->EnableControls(true);
    wxTextCtrl* pField = Field(dlg, "edImageWidth");
    pField->SetFocus(); // keeps the dialog from rewriting it
    PumpEvents(20);
    // Of "1x2 a.5,E+e-q" the numeric filter refuses x, the space, a and q, so nine characters
    // reach the field; the filter judges single characters only, so "12.5,E+e-" passes although it
    // is no valid number.
    EXPECT_EQ(TypeKeys(pField, wxT("1x2 a.5,E+e-q")), wxT("x aq"));
    EXPECT_EQ(pField->GetValue(), wxT("12.5,E+e-"));
}

TEST_F(SkalvexDlgTest, FileDialogsShareTheFileTypesAndDifferInPurpose)
{
    std::map<wxString, wxFileDialog*> Dialogs = FileDialogs(dlg);
    ASSERT_EQ(Dialogs.size(), 2u);
    wxFileDialog* pLoad = Dialogs[wxT("Load Image")];
    wxFileDialog* pSave = Dialogs[wxT("Save Image")];
    // operator[] inserts a null pointer for a message that is not there, so a wrong message shows
    // up as null here.
    ASSERT_TRUE(pLoad != NULL && pSave != NULL);
    for (wxFileDialog* pFileDlg : {pLoad, pSave})
    {
        EXPECT_EQ(pFileDlg->GetWildcard(), FileTypes);
        EXPECT_EQ(pFileDlg->GetFilterIndex(), 0);
        EXPECT_EQ(pFileDlg->GetName(), wxT("filedlg"));
        EXPECT_EQ(pFileDlg->GetFilename(), wxString());
    }
    // wxFD_SAVE is part of the mask, so a dialog with both open and save set would fail.
    EXPECT_EQ(pLoad->GetWindowStyleFlag() & (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_SAVE),
              long(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    EXPECT_EQ(pSave->GetWindowStyleFlag() & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_OPEN),
              long(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
}

TEST_F(SkalvexDlgTest, LoadDialogIsTheSameObjectEveryTime)
{
    std::vector<wxDialog*> Shown;
    // The hook records each dialog handed to it and answers with wxID_CANCEL, so each Browse click
    // returns without loading anything.
    ModalInterceptor Hook(
        [&](wxDialog* pDialog)
        {
            Shown.push_back(pDialog);
            return int(wxID_CANCEL);
        });
    Click(dlg, "bbBrowse");
    Click(dlg, "bbBrowse");
    ASSERT_EQ(Shown.size(), 2u);
    // The same pointer both times: the load dialog is kept between clicks, not created anew.
    EXPECT_EQ(Shown[0], Shown[1]);
    EXPECT_EQ(Shown[0], FileDialogs(dlg)[wxT("Load Image")]);
    // Cancelling changes nothing.
    EXPECT_EQ(dlg->GetTitle(), wxT("<no file> - Skalvex"));
    // Nothing was loaded, so Process stays disabled as at startup.
    EXPECT_FALSE(Ctrl<wxWindow>(dlg, "bbProcess")->IsEnabled());
}

namespace
{
// Counts how often each of the main dialog and its two file dialogs is destroyed.
struct DestroyCounts
{
    int main = 0, load = 0, save = 0;

    // Must be called while the main dialog and both file dialogs still exist, since it binds a
    // handler to each.
    void Watch(SkalvexDlg* pDlg)
    {
        std::map<wxString, wxFileDialog*> Dialogs = FileDialogs(pDlg);
        Count(pDlg, main);
        Count(Dialogs[wxT("Load Image")], load);
        Count(Dialogs[wxT("Save Image")], save);
    }
    void Count(wxWindow* pWin, int& Counter)
    {
        // A failed ASSERT in this void helper leaves only Count, not the whole test.
        ASSERT_TRUE(pWin != NULL);
        pWin->Bind(wxEVT_DESTROY,
                   [pWin, &Counter](wxWindowDestroyEvent& Event)
                   {
                       // Only the destroy event whose object is pWin itself counts; the comparison
                       // adds 0 or 1, so any other window's destroy event reaching this handler is
                       // ignored.
                       Counter += Event.GetEventObject() == pWin;
                       // Skip lets other handlers of the event still run.
                       Event.Skip();
                   });
    }
};
} // namespace

TEST_F(SkalvexDlgTest, LeavingByExitOrCloseBoxDestroysBothFileDialogsOnce)
{
    for (bool ByCloseBox : {false, true})
    {
        SCOPED_TRACE(ByCloseBox ? "close box" : "Exit button");
        // The Exit pass uses the fixture's dialog; the close-box pass needs a second one because
        // the first pass has destroyed dlg, and TearDown's IsTopLevel check then keeps dlg from
        // being destroyed twice.
        SkalvexDlg* pDlg = ByCloseBox ? new SkalvexDlg : dlg;
        {
            // Scoped so that any modal window raised while enabling and focusing is answered here
            // and not counted in Leaving below.
            ModalInterceptor Setup;
            pDlg->Show();
            pDlg->EnableControls(true);
            // The focused pixel-width field is empty, which is the case where leaving must raise
            // no modal window.
            Field(pDlg, "edPixelWidth")->SetFocus();
            PumpEvents(30);
        }
        DestroyCounts Counts;
        Counts.Watch(pDlg);
        // The empty field that holds the focus stays quiet when the dialog goes away.
        ModalInterceptor Leaving;
        if (ByCloseBox)
            EXPECT_TRUE(SendCloseBox(pDlg));
        else
            Click(pDlg, "bbQuit");
        // Top-level windows are deleted later, during idle time, so the loop pumps events until
        // the dialog has left the top-level list before the counts are read.
        EXPECT_TRUE(PumpUntil([&] { return !IsTopLevel(pDlg); }));
        EXPECT_EQ(Leaving.seen.size(), 0u);
        // Each counter must be exactly 1: every window is destroyed, and none twice.
        EXPECT_EQ(Counts.main, 1);
        EXPECT_EQ(Counts.load, 1);
        EXPECT_EQ(Counts.save, 1);
    }
}
