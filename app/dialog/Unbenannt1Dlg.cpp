/*
 * Builds the About box's controls by hand at fixed pixel positions inside a fixed-size window, all
 * with fonts from one helper. The text labels come from a table whose rows also say which member
 * field receives each new control. Closing the window or pressing OK destroys the dialog, while
 * the bitmap button hands off to the application and leaves the dialog open.
 */
#include "Unbenannt1Dlg.h"

#include "CompactStyle.h"
#include "main.h"

#include "images/AboutPicture.xpm"
#include "images/Donate.xpm"

wxBEGIN_EVENT_TABLE(Unbenannt1Dlg, wxDialog)
    EVT_CLOSE(Unbenannt1Dlg::OnClose)
    EVT_BUTTON(ID_WXBITMAPBUTTON1, Unbenannt1Dlg::OnWxBitmapButton1Click)
    EVT_BUTTON(ID_WXBUTTON1, Unbenannt1Dlg::OnWxButton1Click)
wxEND_EVENT_TABLE()

namespace
{
// Every control here uses this helper, so only the point size and weight vary between them; the
// Swiss family is given alongside the face name.
wxFont AboutFont(int Points, wxFontWeight Weight)
{
    return wxFont(Points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, Weight, false, wxT("Tahoma"),
                  wxFONTENCODING_DEFAULT);
}
} // namespace

Unbenannt1Dlg::Unbenannt1Dlg(wxWindow* pParent, wxWindowID Id, const wxString& Title, wxPoint Pos,
                             wxSize Size, long Style)
    : wxDialog(pParent, Id, Title, Pos, Size, Style, wxT("dialog"))
{
    CreateGUIControls();
}

Unbenannt1Dlg::~Unbenannt1Dlg() {}

void Unbenannt1Dlg::CreateGUIControls()
{
    ApplyCompactStyle(this);
    SetTitle(wxT("About Skalvex"));
    SetIcon(wxNullIcon);
    // All four numbers are given, so wxSIZE_AUTO changes nothing. Centre then replaces the 8,8
    // position, and every control below is placed in absolute pixels against this 320 by 347 size.
    SetSize(8, 8, 320, 347, wxSIZE_AUTO);
    Centre(wxBOTH);

    const wxFont Normal = AboutFont(8, wxFONTWEIGHT_NORMAL);
    const wxFont Bold = AboutFont(8, wxFONTWEIGHT_BOLD);

    WxBitmapButton1 = new wxBitmapButton(this, ID_WXBITMAPBUTTON1, wxBitmap(xpmDonate),
                                         wxPoint(8, 283), wxSize(25, 25), wxBU_AUTODRAW,
                                         wxDefaultValidator, wxT("WxBitmapButton1"));
    WxBitmapButton1->SetFont(Normal);
    WxBitmapButton1->SetToolTip(wxT("Make a donation to the developer"));

    WxButton1 = new wxButton(this, ID_WXBUTTON1, wxT("&OK"), wxPoint(232, 284), wxSize(75, 25), 0,
                             wxDefaultValidator, wxT("WxButton1"));
    WxButton1->SetFont(Normal);

    WxStaticLine1 = new wxStaticLine(this, ID_WXSTATICLINE1, wxPoint(8, 272), wxSize(302, -1),
                                     wxLI_HORIZONTAL, wxT("staticLine"));
    WxStaticLine1->SetFont(Normal);

    WxMemo1 = new wxTextCtrl(this, ID_WXMEMO1, wxEmptyString, wxPoint(136, 200), wxSize(169, 65),
                             wxVSCROLL | wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator,
                             wxT("WxMemo1"));
    // (No SetMaxLength(0): a multi-line field has no limit of its own, and GTK's asserts there.)
    WxMemo1->AppendText(wxT("Copyright (c) the Skalvex developers."));
    // Each line break is appended on its own, so the memo holds four lines with no trailing
    // newline.
    WxMemo1->AppendText(wxT("\n"));
    WxMemo1->AppendText(wxT("Seam carving after S. Avidan and A. Shamir, SIGGRAPH 2007."));
    WxMemo1->AppendText(wxT("\n"));
    WxMemo1->AppendText(wxT("Filtered resampling after D. Schumacher, Graphics Gems III, 1992."));
    WxMemo1->AppendText(wxT("\n"));
    WxMemo1->AppendText(wxT("This program comes with no warranty."));
    // OK takes the focus at the end of this method, so this call mainly matters for placing the
    // caret at the end of the text.
    WxMemo1->SetFocus();
    WxMemo1->SetInsertionPointEnd();
    WxMemo1->SetFont(Normal);

    // Each row stores the label it creates through ppField into the matching member, so those
    // members are valid only after the loop below has run. Only the title row uses 20 points; the
    // rest use 8.
    const struct
    {
        wxStaticText** ppField;
        int Id;
        wxPoint Pos;
        const wxChar* Label;
        const wxChar* Name;
        int Points;
        wxFontWeight Weight;
    } Labels[] = {
        {&WxStaticText8, ID_WXSTATICTEXT8, wxPoint(136, 160), wxT("Ariel Shamir"),
         wxT("WxStaticText8"), 8, wxFONTWEIGHT_NORMAL},
        {&WxStaticText7, ID_WXSTATICTEXT7, wxPoint(136, 176), wxT("Dale Schumacher"),
         wxT("WxStaticText7"), 8, wxFONTWEIGHT_NORMAL},
        {&WxStaticText6, ID_WXSTATICTEXT6, wxPoint(136, 144), wxT("Shai Avidan"),
         wxT("WxStaticText6"), 8, wxFONTWEIGHT_NORMAL},
        {&WxStaticText5, ID_WXSTATICTEXT5, wxPoint(136, 128), wxT("Based on Research by:"),
         wxT("WxStaticText5"), 8, wxFONTWEIGHT_BOLD},
        {&WxStaticText4, ID_WXSTATICTEXT4, wxPoint(136, 96), wxT("The Skalvex developers"),
         wxT("WxStaticText4"), 8, wxFONTWEIGHT_NORMAL},
        {&WxStaticText3, ID_WXSTATICTEXT3, wxPoint(136, 80), wxT("Development && Engineering"),
         wxT("WxStaticText3"), 8, wxFONTWEIGHT_BOLD},
        {&WxStaticText2, ID_WXSTATICTEXT2, wxPoint(136, 48), wxT("Version 1.1.0 Build R1"),
         wxT("WxStaticText2"), 8, wxFONTWEIGHT_NORMAL},
        {&WxStaticText1, ID_WXSTATICTEXT1, wxPoint(136, 8), wxT("Skalvex"), wxT("WxStaticText1"),
         20, wxFONTWEIGHT_BOLD},
    };
    // Labels get wxDefaultSize at creation and are sized again once their own font has been set.
    for (const auto& Label : Labels)
    {
        *Label.ppField =
            new wxStaticText(this, Label.Id, Label.Label, Label.Pos, wxDefaultSize, 0, Label.Name);
        wxStaticText* pText = *Label.ppField;
        pText->SetFont(AboutFont(Label.Points, Label.Weight));
        // GTK 3 applies the new font only later, so the label's own best size still measures the
        // old one: take the natural size of the text in the new font.
        pText->SetSize(pText->GetTextExtent(pText->GetLabelText()));
    }

    WxStaticBitmap1 =
        new wxGenericStaticBitmap(this, ID_WXSTATICBITMAP1, wxBitmap(xpmAboutPicture),
                                  wxPoint(8, 8), wxSize(120, 257), 0, wxT("staticBitmap"));
    WxStaticBitmap1->Enable(false);
    WxStaticBitmap1->SetFont(Normal);

    // Focus ends on OK so that the keyboard acts on it first; this has to come after the memo's
    // SetFocus above.
    WxButton1->SetFocus();
    // The box has no Cancel button; Escape ends it as OK does, as dialogs do elsewhere.
    SetEscapeId(ID_WXBUTTON1);
}

// The dialog is destroyed rather than hidden, so each close frees it together with all its child
// controls.
void Unbenannt1Dlg::OnClose(wxCloseEvent&)
{
    Destroy();
}

void Unbenannt1Dlg::OnWxButton1Click(wxCommandEvent&)
{
    Destroy();
}

// The dialog stays open while the application shows the donation page.
void Unbenannt1Dlg::OnWxBitmapButton1Click(wxCommandEvent&)
{
    wxGetApp().ShowDonationPage();
}
