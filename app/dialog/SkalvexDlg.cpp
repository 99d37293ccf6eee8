// Main dialog: construction, the controls, enabling and destruction.
#include "SkalvexDlg.h"

#include <wx/valtext.h>

#include "CompactStyle.h"
#include "FileTypeFilters.h"
#include "SkalvexPreView.h"
#include "main.h"

#include "images/About.xpm"
#include "images/Browse.xpm"
#include "images/Donate.xpm"
#include "images/Help.xpm"
#include "images/Linked.xpm"
#include "images/Process.xpm"
#include "images/Quit.xpm"
#include "images/Reset.xpm"
#include "images/Save.xpm"

namespace
{
// Pipe-separated pairs of a label and its semicolon-separated patterns. Their order gives the
// filter index: Image Files is 0 and All Files is 6. MatchFileTypesInAnyCase later makes the
// patterns match in any case and lets *.* match every name.
const wxString FileTypes(
    wxT("Image Files|*.bmp;*.dib;*.pcx;*.png;*.jpg;*.jpe;*.jpeg;*.jfif;*.gif;*.pnm;*.tif;*.tiff|"
        "Windows Bitmaps (*.bmp)|*.bmp;*.dib;*.pcx|"
        "Portable Network Graphics (*.png)|*.png|"
        "JPEG Files (*.jpg)|*.jpg;*.jpe;*.jpeg;*.jfif|"
        "PNM Files (*.pnm)|*.pnm|"
        "Tagged Image Format (*.tif)|*.tif;*.tiff|"
        "All Files|*.*"));

// Every bitmap button is 25 by 25 pixels at an absolute position, the button height the compact
// style is trimmed for. The tooltip and name are only attached here.
wxBitmapButton* NewBitmapButton(wxWindow* pParent, int Id, const char* const* pXpm, int X, int Y,
                                const wxString& ToolTip, const wxString& Name)
{
    wxBitmapButton* pButton =
        new wxBitmapButton(pParent, Id, wxBitmap(pXpm), wxPoint(X, Y), wxSize(25, 25),
                           wxBU_AUTODRAW, wxDefaultValidator, Name);
    pButton->SetToolTip(ToolTip);
    return pButton;
}

wxStaticText* NewLabel(wxWindow* pParent, int Id, const wxString& Text, int Y, const wxString& Name)
{
    // Labels sit at x 24, are 58 wide and right-aligned, so their text ends at x 82, just before
    // the fields at x 85. Callers pass a Y three pixels below the field's Y (73 against 70) so the
    // text lines up with the field's text.
    return new wxStaticText(pParent, Id, Text, wxPoint(24, Y), wxSize(58, 17), wxALIGN_RIGHT, Name);
}

// Number fields are 70 by 22 at x 85. The wxFILTER_NUMERIC validator limits typed characters to
// numeric ones, and the validator is copied into the control.
wxTextCtrl* NewNumberField(wxWindow* pParent, int Id, int Y, const wxString& Name)
{
    wxTextCtrl* pField = new wxTextCtrl(pParent, Id, wxEmptyString, wxPoint(85, Y), wxSize(70, 22),
                                        0, wxTextValidator(wxFILTER_NUMERIC), Name);
    pField->AppendText(wxEmptyString);
    return pField;
}

wxChoice* NewChoice(wxWindow* pParent, int Id, const wxPoint& Pos, const wxSize& Size,
                    const wxArrayString& Entries, const wxString& Name)
{
    wxChoice* pChoice = new wxChoice(pParent, Id, Pos, Size, Entries, 0, wxDefaultValidator, Name);
    // The first entry is the initial choice. For the unit lists that is inches, pixels/inch and
    // pixels, the controller's initial units. For the filter list it is Hermite.
    pChoice->SetSelection(0);
    return pChoice;
}

wxChoice* NewUnitChoice(wxWindow* pParent, int Id, int Y, const wxArrayString& Entries,
                        const wxString& Name)
{
    // Unit lists sit to the right of their field at x 161, 80 by 22, on the same Y as the field.
    return NewChoice(pParent, Id, wxPoint(161, Y), wxSize(80, 22), Entries, Name);
}

// Builds a wxArrayString from a brace list, so choice entries can be written inline.
wxArrayString Strings(std::initializer_list<const wxChar*> Items)
{
    wxArrayString Result;
    for (const wxChar* pItem : Items)
        Result.Add(pItem);
    return Result;
}
} // namespace

// The style has a caption, system menu and close box but no resize border, since every control
// sits at a fixed position. The 100 by 200 size is replaced at the end of CreateGUIControls.
SkalvexDlg::SkalvexDlg()
{
    Create(NULL, wxID_ANY, wxT("Skalvex"), wxPoint(50, 50), wxSize(100, 200),
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("dialog"));
    // The style classes go on before any control exists, as CompactStyle.h requires.
    ApplyCompactStyle(this);
    UseSmallText(this);
    // While this is true, IsGuarded reports true for events that control creation or dialog setup
    // may raise.
    m_Initializing = true;
    m_Updating = false;
    m_Validating = false;
    m_Waiting = false;
    CreateGUIControls();
    // Only Quit, Browse, Help, Donate and About, with the separator and preview, stay enabled at
    // start.
    EnableControls(false);
    // The load dialog accepts only existing files. Both dialogs live in fields for the window's
    // lifetime and are deleted in the destructor.
    m_pLoadDlg = new wxFileDialog(this, wxT("Load Image"), wxEmptyString, wxEmptyString, FileTypes,
                                  wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition,
                                  wxDefaultSize, wxT("filedlg"));
    // GTK's file dialog ignores the name it is given.
    m_pLoadDlg->SetName(wxT("filedlg"));
    // Runs after the constructor has set the wildcard, as MatchFileTypesInAnyCase needs, so the
    // filters it rebuilds are the FileTypes ones.
    MatchFileTypesInAnyCase(m_pLoadDlg);
    // The save dialog asks before overwriting an existing file.
    m_pSaveDlg = new wxFileDialog(this, wxT("Save Image"), wxEmptyString, wxEmptyString, FileTypes,
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                                  wxDefaultSize, wxT("filedlg"));
    m_pSaveDlg->SetName(wxT("filedlg"));
    MatchFileTypesInAnyCase(m_pSaveDlg);
    m_pProgressDlg = NULL;
    // From here on, m_Initializing no longer makes IsGuarded true.
    m_Initializing = false;
}

SkalvexDlg::~SkalvexDlg()
{
    // The fields lose the focus while the base class tears the window down, when this object
    // is no longer a SkalvexDlg.
    edPixelWidth->Disconnect(wxID_ANY, wxID_ANY, wxEVT_KILL_FOCUS,
                             wxFocusEventHandler(SkalvexDlg::OnEdPixelWidthKillFocus), NULL, this);
    edPixelHeight->Disconnect(wxID_ANY, wxID_ANY, wxEVT_KILL_FOCUS,
                              wxFocusEventHandler(SkalvexDlg::OnEdPixelHeightKillFocus), NULL,
                              this);
    edImageRes->Disconnect(wxID_ANY, wxID_ANY, wxEVT_KILL_FOCUS,
                           wxFocusEventHandler(SkalvexDlg::OnEdImageResKillFocus), NULL, this);

    // The close handler may already have handed the load dialog to the toolkit (and cleared
    // the pointer); the toolkit then deletes it with its other pending windows.
    delete m_pLoadDlg;
    // The pointers are cleared after deletion, so any later read during teardown sees NULL and not
    // a freed dialog.
    m_pLoadDlg = NULL;
    delete m_pSaveDlg;
    m_pSaveDlg = NULL;
}

// Builds every control at fixed pixel positions in a 669 by 406 window: a row of bitmap buttons, a
// separator, group boxes of fields on the left and the preview on the right. EnableControls and
// the destructor use the member pointers assigned here, so this must run before either.
void SkalvexDlg::CreateGUIControls()
{
    // The width and height unit lists share this array, so both offer the same units in the same
    // order.
    const wxArrayString Lengths = Strings({wxT("inches"), wxT("cm"), wxT("mm"), wxT("points")});

    // The toolbar's x positions leave gaps of 12 to 14 pixels between groups (Quit; Browse and
    // Save; Reset and Process; Help, Donate and About) and 6 pixels inside a group.
    bbQuit = NewBitmapButton(this, ID_BBQUIT, xpmQuit, 8, 8, wxT("Exit"), wxT("bbQuit"));
    bbBrowse = NewBitmapButton(this, ID_BBBROWSE, xpmBrowse, 47, 8, wxT("Load Image File"),
                               wxT("bbBrowse"));
    bbSave = NewBitmapButton(this, ID_BBSAVE, xpmSave, 78, 8, wxT("Save the image to a new file"),
                             wxT("bbSave"));
    bbReset = NewBitmapButton(this, ID_BBRESET, xpmReset, 117, 8,
                              wxT("Reset sizes to the original dimensions"), wxT("bbReset"));
    bbProcess = NewBitmapButton(this, ID_BBPROCESS, xpmProcess, 148, 8, wxT("Process the image"),
                                wxT("bbProcess"));
    bbHelp = NewBitmapButton(this, ID_BBHELP, xpmHelp, 185, 8, wxT("Show Help"), wxT("bbHelp"));
    bbDonate = NewBitmapButton(this, ID_BBDONATE, xpmDonate, 216, 8,
                               wxT("Make a donation to the developer"), wxT("bbDonate"));
    bbAbout = NewBitmapButton(this, ID_BBABOUT, xpmAbout, 247, 8, wxT("Show Version information"),
                              wxT("bbAbout"));
    // A height of -1 lets the line take its default thickness.
    slSeparator = new wxStaticLine(this, ID_SLSEPARATOR, wxPoint(8, 39), wxSize(274, -1),
                                   wxLI_HORIZONTAL, wxT("staticLine"));

    gbPixelSize = new wxStaticBox(this, ID_GBPIXELSIZE, wxT("Pixel Size"), wxPoint(9, 52),
                                  wxSize(273, 82), 0, wxT("groupBox"));
    lblPixelWidth = NewLabel(this, ID_LBLPIXELWIDTH, wxT("Width:"), 73, wxT("lblPixelWidth"));
    edPixelWidth = NewNumberField(this, ID_EDPIXELWIDTH, 70, wxT("edPixelWidth"));
    cbPixelWidth =
        NewUnitChoice(this, ID_CBPIXELWIDTH, 70, Strings({wxT("pixels")}), wxT("cbPixelWidth"));
    lblPixelHeight = NewLabel(this, ID_LBLPIXELHEIGHT, wxT("Height:"), 100, wxT("lblPixelHeight"));
    edPixelHeight = NewNumberField(this, ID_EDPIXELHEIGHT, 97, wxT("edPixelHeight"));
    cbPixelHeight =
        NewUnitChoice(this, ID_CBPIXELHEIGHT, 97, Strings({wxT("pixels")}), wxT("cbPixelHeight"));
    // The link button sits at y 81, between the width row at 70 and the height row at 97, which it
    // ties together.
    bbPixelSizeProportional = NewBitmapButton(this, ID_BBPIXELSIZEPROPORTIONAL, xpmLinked, 247, 81,
                                              wxT("Keep the aspect ratio of the original image"),
                                              wxT("bbPixelSizeProportional"));

    gbImageSize = new wxStaticBox(this, ID_GBIMAGESIZE, wxT("Image Size"), wxPoint(8, 140),
                                  wxSize(273, 106), 0, wxT("groupBox"));
    lblImageWidth = NewLabel(this, ID_LBLIMAGEWIDTH, wxT("Width:"), 161, wxT("lblImageWidth"));
    edImageWidth = NewNumberField(this, ID_EDIMAGEWIDTH, 158, wxT("edImageWidth"));
    cbImageWidth = NewUnitChoice(this, ID_CBIMAGEWIDTH, 158, Lengths, wxT("cbImageWidth"));
    lblImageHeight = NewLabel(this, ID_LBLIMAGEHEIGHT, wxT("Height:"), 188, wxT("lblImageHeight"));
    edImageHeight = NewNumberField(this, ID_EDIMAGEHEIGHT, 185, wxT("edImageHeight"));
    cbImageHeight = NewUnitChoice(this, ID_CBIMAGEHEIGHT, 185, Lengths, wxT("cbImageHeight"));
    // The same placement as the pixel link: y 169 lies between the rows at 158 and 185.
    bbImageSizeProportional = NewBitmapButton(this, ID_BBIMAGESIZEPROPORTIONAL, xpmLinked, 247, 169,
                                              wxT("Keep the aspect ratio of the original image"),
                                              wxT("bbImageSizeProportional"));
    lblImageResolution =
        NewLabel(this, ID_LBLIMAGERESOLUTION, wxT("Resolution:"), 216, wxT("lblImageResolution"));
    edImageRes = NewNumberField(this, ID_EDIMAGERES, 213, wxT("edImageRes"));
    // The entry order is pixels/inch, then pixels/cm, so index 0 matches the controller's initial
    // PixelsPerInch.
    cbImageRes = NewUnitChoice(this, ID_CBIMAGERES, 213,
                               Strings({wxT("pixels/inch"), wxT("pixels/cm")}), wxT("cbImageRes"));

    gbMethod = new wxStaticBox(this, ID_GBMETHOD, wxT("Method"), wxPoint(8, 252), wxSize(272, 50),
                               0, wxT("groupBox"));
    rbResample = new wxRadioButton(this, ID_RBRESAMPLE, wxT("Resample"), wxPoint(24, 274),
                                   wxSize(73, 17), 0, wxDefaultValidator, wxT("rbResample"));
    // Resample starts selected, the same as the controller's initial method.
    rbResample->SetValue(true);
    rbRetarget =
        new wxRadioButton(this, ID_RBRETARGET, wxT("Retarget (downsizing only)"), wxPoint(111, 274),
                          wxSize(153, 17), 0, wxDefaultValidator, wxT("rbRetarget"));

    gbResamplingFilter = new wxStaticBox(this, ID_GBRESAMPLINGFILTER, wxT("Resampling Filter"),
                                         wxPoint(8, 308), wxSize(272, 58), 0, wxT("groupBox"));
    cbResamplingFilter = NewChoice(
        this, ID_CBRESAMPLINGFILTER, wxPoint(19, 332), wxSize(253, 21),
        Strings({wxT("Hermite"), wxT("Box"), wxT("Bilinear"), wxT("Bell"), wxT("Gaussian"),
                 wxT("Quadratic B-Spline"), wxT("Cubic B-Spline"), wxT("Lanczos"), wxT("Mitchell"),
                 wxT("Cosine"), wxT("Catmull-Rom"), wxT("Quadratic"), wxT("Cubic Convolution"),
                 wxT("Hamming"), wxT("Blackman")}),
        wxT("cbResamplingFilter"));

    // The preview fills the right side from x 288, next to the 273-pixel-wide group boxes that
    // start at x 8 or 9.
    m_pPreview = new SkalvexPreView(this, wxPoint(288, 8), wxSize(368, 358));

    // The focus starts in the resolution field, with the cursor after its text.
    edImageRes->SetFocus();
    edImageRes->SetInsertionPointEnd();

    // Focus events do not travel up to the dialog, so the validators sit on the fields.
    edPixelWidth->Connect(wxID_ANY, wxID_ANY, wxEVT_KILL_FOCUS,
                          wxFocusEventHandler(SkalvexDlg::OnEdPixelWidthKillFocus), NULL, this);
    edPixelHeight->Connect(wxID_ANY, wxID_ANY, wxEVT_KILL_FOCUS,
                           wxFocusEventHandler(SkalvexDlg::OnEdPixelHeightKillFocus), NULL, this);
    edImageRes->Connect(wxID_ANY, wxID_ANY, wxEVT_KILL_FOCUS,
                        wxFocusEventHandler(SkalvexDlg::OnEdImageResKillFocus), NULL, this);

    // The title shows that no file is loaded yet.
    SetTitle(wxT("<no file> - Skalvex"));
    SetIcons(LoadIconResource(wxT("SKALVEXMAIN")));
    // Gives the window its final 669 by 406 size, replacing the 100 by 200 size passed to Create.
    SetSize(0, 0, 669, 406, wxSIZE_AUTO);
}

// Enables or disables every input that needs image data, leaving Quit, Browse, Help, Donate,
// About, the separator and the preview as they are.
void SkalvexDlg::EnableControls(bool Enable)
{
    wxWindow* const Controls[] = {bbSave,
                                  bbReset,
                                  bbProcess,
                                  gbPixelSize,
                                  lblPixelWidth,
                                  edPixelWidth,
                                  cbPixelWidth,
                                  lblPixelHeight,
                                  edPixelHeight,
                                  cbPixelHeight,
                                  bbPixelSizeProportional,
                                  gbImageSize,
                                  lblImageWidth,
                                  edImageWidth,
                                  cbImageWidth,
                                  lblImageHeight,
                                  edImageHeight,
                                  cbImageHeight,
                                  bbImageSizeProportional,
                                  lblImageResolution,
                                  edImageRes,
                                  cbImageRes,
                                  gbMethod,
                                  rbResample,
                                  rbRetarget,
                                  gbResamplingFilter,
                                  cbResamplingFilter};
    for (wxWindow* pControl : Controls)
        pControl->Enable(Enable);
}
