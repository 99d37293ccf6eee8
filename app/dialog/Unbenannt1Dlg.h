#ifndef SKALVEX_UNBENANNT1DLG_H
#define SKALVEX_UNBENANNT1DLG_H

#include <wx/wx.h>
#include <wx/dialog.h>
#include <wx/generic/statbmpg.h>
#include <wx/statline.h>

// The About box: product name, version, credits, a notice and a picture, with a button to the
// donation page and OK. The main dialog makes a new one for every showing.
class Unbenannt1Dlg : public wxDialog
{
public:
    enum
    {
        ID_WXSTATICBITMAP1 = 1006,
        ID_WXSTATICTEXT1 = 1007,
        ID_WXSTATICTEXT2 = 1008,
        ID_WXSTATICTEXT3 = 1009,
        ID_WXSTATICTEXT4 = 1010,
        ID_WXSTATICTEXT5 = 1011,
        ID_WXSTATICTEXT6 = 1012,
        ID_WXSTATICTEXT7 = 1013,
        ID_WXSTATICTEXT8 = 1014,
        ID_WXMEMO1 = 1016,
        ID_WXSTATICLINE1 = 1017,
        ID_WXBUTTON1 = 1018,
        ID_WXBITMAPBUTTON1 = 1021
    };

    Unbenannt1Dlg(wxWindow* pParent, wxWindowID Id, const wxString& Title, wxPoint Pos, wxSize Size,
                  long Style);
    ~Unbenannt1Dlg() override;

    wxBitmapButton* WxBitmapButton1;
    wxButton* WxButton1;
    wxStaticLine* WxStaticLine1;
    wxTextCtrl* WxMemo1;
    wxStaticText* WxStaticText8;
    wxStaticText* WxStaticText7;
    wxStaticText* WxStaticText6;
    wxStaticText* WxStaticText5;
    wxStaticText* WxStaticText4;
    wxStaticText* WxStaticText3;
    wxStaticText* WxStaticText2;
    wxStaticText* WxStaticText1;
    // Drawn by wx itself: GTK's own picture control would fade it while it is disabled.
    wxGenericStaticBitmap* WxStaticBitmap1;

private:
    void CreateGUIControls();
    void OnClose(wxCloseEvent& event);
    void OnWxButton1Click(wxCommandEvent& event);
    void OnWxBitmapButton1Click(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

#endif
