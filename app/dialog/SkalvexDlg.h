#ifndef SKALVEX_SKALVEXDLG_H
#define SKALVEX_SKALVEXDLG_H

#include <wx/wx.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/statline.h>

#include "SkalvexDlgController.h"

class SkalvexPreView;

namespace Vantor
{
class EventArgs;
class ImResamplingFilter;
} // namespace Vantor

// The program's main window: a fixed-size dialog with its controls at absolute positions.
// Construction and enabling live in SkalvexDlg.cpp, the state display in SkalvexDlgDisplay.cpp,
// the event table and input handlers in SkalvexDlgHandlers.cpp, processing in
// SkalvexDlgProcess.cpp.
class SkalvexDlg : public wxDialog
{
public:
    enum
    {
        ID_BBABOUT = 1001,
        ID_BBBROWSE = 1002,
        ID_BBDONATE = 1003,
        ID_BBHELP = 1004,
        ID_BBIMAGESIZEPROPORTIONAL = 1005,
        ID_BBPIXELSIZEPROPORTIONAL = 1006,
        ID_BBPROCESS = 1007,
        ID_BBQUIT = 1008,
        ID_BBRESET = 1009,
        ID_BBSAVE = 1010,
        ID_CBIMAGEHEIGHT = 1011,
        ID_CBIMAGERES = 1012,
        ID_CBIMAGEWIDTH = 1013,
        ID_CBPIXELHEIGHT = 1014,
        ID_CBPIXELWIDTH = 1015,
        ID_CBRESAMPLINGFILTER = 1016,
        ID_EDIMAGEHEIGHT = 1017,
        ID_EDIMAGERES = 1018,
        ID_EDIMAGEWIDTH = 1019,
        ID_EDPIXELHEIGHT = 1020,
        ID_EDPIXELWIDTH = 1021,
        ID_GBRESAMPLINGFILTER = 1022,
        ID_GBIMAGESIZE = 1023,
        ID_GBMETHOD = 1024,
        ID_GBPIXELSIZE = 1025,
        ID_LBLIMAGEHEIGHT = 1026,
        ID_LBLIMAGERESOLUTION = 1027,
        ID_LBLIMAGEWIDTH = 1028,
        ID_LBLPIXELHEIGHT = 1029,
        ID_LBLPIXELWIDTH = 1030,
        ID_RBRESAMPLE = 1031,
        ID_RBRETARGET = 1032,
        ID_SLSEPARATOR = 1034
    };

    SkalvexDlg();
    virtual ~SkalvexDlg();

    void CreateGUIControls();
    void EnableControls(bool Enable);

    // State display
    void OnImageLoaded();
    bool CanRetarget();
    wxString IntToString(int Value);
    wxString FloatToString(float Value, int Precision);
    void OnControllerChange();

    // Processing
    Vantor::ImResamplingFilter* CreateResamplingFilter();
    void OnProgress(void* pSender, Vantor::EventArgs* pArgs);

private:
    void OnClose(wxCloseEvent& event);
    void OnBbQuitClick(wxCommandEvent& event);
    void OnBbBrowseClick(wxCommandEvent& event);
    void OnBbSaveClick(wxCommandEvent& event);
    void OnBbResetClick(wxCommandEvent& event);
    void OnBbProcessClick(wxCommandEvent& event);
    void OnBbHelpClick(wxCommandEvent& event);
    void OnBbDonateClick(wxCommandEvent& event);
    void OnBbAboutClick(wxCommandEvent& event);
    void OnBbProportionalClick(wxCommandEvent& event);
    void OnEdPixelWidthUpdated(wxCommandEvent& event);
    void OnEdPixelHeightUpdated(wxCommandEvent& event);
    void OnEdImageWidthUpdated(wxCommandEvent& event);
    void OnEdImageHeightUpdated(wxCommandEvent& event);
    void OnEdImageResUpdated(wxCommandEvent& event);
    void OnEdPixelWidthKillFocus(wxFocusEvent& event);
    void OnEdPixelHeightKillFocus(wxFocusEvent& event);
    void OnEdImageResKillFocus(wxFocusEvent& event);
    void OnCbImageResChange(wxCommandEvent& event);
    void OnCbImageWidthChange(wxCommandEvent& event);
    void OnCbImageHeightChange(wxCommandEvent& event);
    void OnRbResampleClick(wxCommandEvent& event);
    void OnRbRetargetClick(wxCommandEvent& event);

    bool IsGuarded() const { return m_Initializing || m_Updating; }
    void ValidateField(wxTextCtrl* pField, bool Integer, const wxString& NotPositiveMessage);
    // What a text-updated handler does: a positive number typed into the field reaches the
    // controller through Set and the display follows; anything else waits for more typing.
    void TakePixelCount(const wxTextCtrl* pField, void (SkalvexDlgController::*Set)(unsigned int));
    void TakeRealNumber(const wxTextCtrl* pField, void (SkalvexDlgController::*Set)(float));
    // Sets both physical-size units from the list's selection; false (nothing changed) when it
    // names no unit.
    bool ApplySizeUnit(const wxChoice* pList);

    wxBitmapButton* bbBrowse;
    wxStaticBox* gbPixelSize;
    wxStaticText* lblPixelWidth;
    wxTextCtrl* edPixelWidth;
    wxChoice* cbPixelWidth;
    wxStaticText* lblPixelHeight;
    wxTextCtrl* edPixelHeight;
    wxChoice* cbPixelHeight;
    wxStaticBox* gbImageSize;
    wxStaticText* lblImageWidth;
    wxTextCtrl* edImageWidth;
    wxChoice* cbImageWidth;
    wxStaticText* lblImageHeight;
    wxTextCtrl* edImageHeight;
    wxChoice* cbImageHeight;
    wxStaticText* lblImageResolution;
    wxTextCtrl* edImageRes;
    wxChoice* cbImageRes;
    wxStaticBox* gbMethod;
    wxRadioButton* rbResample;
    wxRadioButton* rbRetarget;
    wxStaticBox* gbResamplingFilter;
    wxChoice* cbResamplingFilter;
    wxBitmapButton* bbPixelSizeProportional;
    wxBitmapButton* bbImageSizeProportional;
    wxBitmapButton* bbDonate;
    wxBitmapButton* bbAbout;
    wxBitmapButton* bbReset;
    wxStaticLine* slSeparator;
    wxBitmapButton* bbSave;
    wxBitmapButton* bbQuit;
    wxBitmapButton* bbHelp;
    wxBitmapButton* bbProcess;
    SkalvexPreView* m_pPreview;
    wxFileDialog* m_pLoadDlg;
    wxFileDialog* m_pSaveDlg;
    wxProgressDialog* m_pProgressDlg;
    SkalvexDlgController m_Controller;
    bool m_Initializing;
    bool m_Updating;
    // Set while a validator shows its message or hands the focus back: two invalid fields
    // would otherwise take the focus from each other forever.
    bool m_Validating;
    // Set while a load or a save waits for its worker with the event loop running.
    bool m_Waiting;

    friend class SkalvexDlgTestAccess;

    DECLARE_EVENT_TABLE()
};

#endif
