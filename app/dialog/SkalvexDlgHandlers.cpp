// Main dialog: the event table, the input handlers and the field validators.
#include "SkalvexDlg.h"

#include <climits>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "FlagScope.h"
#include "PathBytes.h"
#include "SkalvexDoc.h"
#include "Unbenannt1Dlg.h"
#include "core/Exceptions.h"
#include "main.h"
#include "wxutils.h"

BEGIN_EVENT_TABLE(SkalvexDlg, wxDialog)
    EVT_CLOSE(SkalvexDlg::OnClose)
    EVT_BUTTON(ID_BBQUIT, SkalvexDlg::OnBbQuitClick)
    EVT_BUTTON(ID_BBBROWSE, SkalvexDlg::OnBbBrowseClick)
    EVT_BUTTON(ID_BBSAVE, SkalvexDlg::OnBbSaveClick)
    EVT_BUTTON(ID_BBRESET, SkalvexDlg::OnBbResetClick)
    EVT_BUTTON(ID_BBPROCESS, SkalvexDlg::OnBbProcessClick)
    EVT_BUTTON(ID_BBHELP, SkalvexDlg::OnBbHelpClick)
    EVT_BUTTON(ID_BBDONATE, SkalvexDlg::OnBbDonateClick)
    EVT_BUTTON(ID_BBABOUT, SkalvexDlg::OnBbAboutClick)
    EVT_BUTTON(ID_BBPIXELSIZEPROPORTIONAL, SkalvexDlg::OnBbProportionalClick)
    EVT_BUTTON(ID_BBIMAGESIZEPROPORTIONAL, SkalvexDlg::OnBbProportionalClick)
    EVT_TEXT(ID_EDPIXELWIDTH, SkalvexDlg::OnEdPixelWidthUpdated)
    EVT_TEXT(ID_EDPIXELHEIGHT, SkalvexDlg::OnEdPixelHeightUpdated)
    EVT_TEXT(ID_EDIMAGEWIDTH, SkalvexDlg::OnEdImageWidthUpdated)
    EVT_TEXT(ID_EDIMAGEHEIGHT, SkalvexDlg::OnEdImageHeightUpdated)
    EVT_TEXT(ID_EDIMAGERES, SkalvexDlg::OnEdImageResUpdated)
    EVT_CHOICE(ID_CBIMAGERES, SkalvexDlg::OnCbImageResChange)
    EVT_CHOICE(ID_CBIMAGEWIDTH, SkalvexDlg::OnCbImageWidthChange)
    EVT_CHOICE(ID_CBIMAGEHEIGHT, SkalvexDlg::OnCbImageHeightChange)
    EVT_RADIOBUTTON(ID_RBRESAMPLE, SkalvexDlg::OnRbResampleClick)
    EVT_RADIOBUTTON(ID_RBRETARGET, SkalvexDlg::OnRbRetargetClick)
END_EVENT_TABLE()

namespace
{
// A whole-text integer within the int range in which the pixel fields show their counts: a
// larger one would come back into the fields as a negative number, or wrap to a small size.
bool ReadInteger(const wxTextCtrl* pField, long& Value)
{
    return pField->GetValue().ToLong(&Value, 10) && Value <= long(INT_MAX);
}

// The decimal separator is always the point.
bool ReadReal(const wxTextCtrl* pField, double& Value)
{
    return pField->GetValue().ToCDouble(&Value);
}

void ShowError(const wxString& Message, wxWindow* pParent)
{
    wxMessageBox(Message, wxT("Skalvex"), wxOK | wxICON_ERROR, pParent);
}

// The window while a load or a save waits for its worker: it keeps answering, and once the wait
// has taken long enough to be noticed a progress dialog names the file and lets the user give up.
class WaitProgress
{
public:
    static const long ShowAfterMs = 500;
    // Answering takes milliseconds (a pulse repaints the dialog): it is done at a steady pace
    // however often the worker asks, as a load copying a large picture does.
    static const long AnswerEveryMs = 40;

    WaitProgress(wxWindow* pParent, wxProgressDialog*& pDialog, const wxString& Title,
                 const wxString& Doing, const wxString& Path)
        : m_pParent(pParent), m_pDialog(pDialog), m_Title(Title),
          m_Message(Doing + wxT(" ") +
                    PathBytes::Readable(wxFileName(Path, wxPATH_NATIVE).GetFullName()) + wxT("..."))
    {
    }
    ~WaitProgress()
    {
        if (m_pDialog != NULL)
            m_pDialog->Destroy();
        m_pDialog = NULL;
    }

    bool KeepWaiting()
    {
        if (m_SinceAnswered.Time() < AnswerEveryMs)
            return true;
        m_SinceAnswered.Start();
        if (m_pDialog == NULL)
        {
            // Painting and timers go on; the user's clicks and keys wait for the end, as they
            // would under the modal progress dialog.
            if (m_Waited.Time() < ShowAfterMs)
            {
                if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive())
                    pLoop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER);
                return true;
            }
            m_pDialog = new wxProgressDialog(m_Title, m_Message, 100, m_pParent,
                                             wxPD_CAN_ABORT | wxPD_APP_MODAL);
        }
        const bool Go = m_pDialog->Pulse();
        wxGetApp().Yield(true);
        return Go;
    }

private:
    wxWindow* m_pParent;
    wxProgressDialog*& m_pDialog;
    wxString m_Title;
    wxString m_Message;
    wxStopWatch m_Waited;
    wxStopWatch m_SinceAnswered;
};

} // namespace

void SkalvexDlg::OnClose(wxCloseEvent& WXUNUSED(event))
{
    // The close box does nothing while a load or a save runs, as under its progress dialog.
    if (m_Waiting)
        return;
    m_pLoadDlg->Destroy();
    m_pLoadDlg = NULL;
    Destroy();
}

void SkalvexDlg::OnBbQuitClick(wxCommandEvent& WXUNUSED(event))
{
    Destroy();
}

void SkalvexDlg::OnBbBrowseClick(wxCommandEvent& WXUNUSED(event))
{
    SkalvexDoc* pDoc = wxGetApp().m_pDoc;
    pDoc->PrepareLoad();
    if (m_pLoadDlg->ShowModal() != wxID_OK)
        return;
    const wxString Path = PathBytes::Chosen(*m_pLoadDlg);
    bool Loaded;
    {
        FlagScope Waiting(m_Waiting);
        wxBusyCursor Busy;
        WaitProgress Progress(this, m_pProgressDlg, wxT("Load Image"), wxT("Loading"), Path);
        Loaded = pDoc->LoadFile(Path, [&Progress] { return Progress.KeepWaiting(); });
    }
    // A failed or cancelled load has changed nothing; the log tells why one failed.
    if (!Loaded)
        return;
    EnableControls(true);
    OnImageLoaded();
}

void SkalvexDlg::OnBbSaveClick(wxCommandEvent& WXUNUSED(event))
{
    SkalvexDoc* pDoc = wxGetApp().m_pDoc;
    if (pDoc->m_pResultImg == NULL)
    {
        ShowError(
            wxT("You need to process the image at least once before you can save the result."),
            NULL);
        return;
    }
    if (m_pSaveDlg->ShowModal() != wxID_OK)
        return;
    const wxString Path = PathBytes::Chosen(*m_pSaveDlg);
    FlagScope Waiting(m_Waiting);
    wxBusyCursor Busy;
    WaitProgress Progress(this, m_pProgressDlg, wxT("Save Image"), wxT("Saving"), Path);
    pDoc->SaveResultFile(Path, [&Progress] { return Progress.KeepWaiting(); });
}

void SkalvexDlg::OnBbResetClick(wxCommandEvent& WXUNUSED(event))
{
    const wxImage* pSource = wxGetApp().m_pDoc->m_pSourceImg;
    m_Controller.SetOriginalSize(Vantor::WxUtils::WidthOf(*pSource),
                                 Vantor::WxUtils::HeightOf(*pSource));
    OnControllerChange();
}

void SkalvexDlg::OnBbHelpClick(wxCommandEvent& WXUNUSED(event))
{
    wxGetApp().ShowHelpPage();
}

void SkalvexDlg::OnBbDonateClick(wxCommandEvent& WXUNUSED(event))
{
    wxGetApp().ShowDonationPage();
}

void SkalvexDlg::OnBbAboutClick(wxCommandEvent& WXUNUSED(event))
{
    Unbenannt1Dlg* pAbout =
        new Unbenannt1Dlg(this, 1, wxT("Unbenannt1"), wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    pAbout->ShowModal();
    pAbout->Destroy();
}

void SkalvexDlg::OnBbProportionalClick(wxCommandEvent& WXUNUSED(event))
{
    m_Controller.SetProportional(!m_Controller.IsProportional());
    OnControllerChange();
}

void SkalvexDlg::TakePixelCount(const wxTextCtrl* pField,
                                void (SkalvexDlgController::*Set)(unsigned int))
{
    if (IsGuarded())
        return;
    long Value;
    if (ReadInteger(pField, Value) && Value > 0)
    {
        (m_Controller.*Set)(Value);
        OnControllerChange();
    }
}

void SkalvexDlg::TakeRealNumber(const wxTextCtrl* pField, void (SkalvexDlgController::*Set)(float))
{
    if (IsGuarded())
        return;
    double Value;
    if (ReadReal(pField, Value) && Value > 0.0)
    {
        (m_Controller.*Set)(float(Value));
        OnControllerChange();
    }
}

void SkalvexDlg::OnEdPixelWidthUpdated(wxCommandEvent& WXUNUSED(event))
{
    TakePixelCount(edPixelWidth, &SkalvexDlgController::SetPixelWidth);
}

void SkalvexDlg::OnEdPixelHeightUpdated(wxCommandEvent& WXUNUSED(event))
{
    TakePixelCount(edPixelHeight, &SkalvexDlgController::SetPixelHeight);
}

void SkalvexDlg::OnEdImageWidthUpdated(wxCommandEvent& WXUNUSED(event))
{
    TakeRealNumber(edImageWidth, &SkalvexDlgController::SetImageSizeH);
}

void SkalvexDlg::OnEdImageHeightUpdated(wxCommandEvent& WXUNUSED(event))
{
    TakeRealNumber(edImageHeight, &SkalvexDlgController::SetImageSizeV);
}

void SkalvexDlg::OnEdImageResUpdated(wxCommandEvent& WXUNUSED(event))
{
    TakeRealNumber(edImageRes, &SkalvexDlgController::SetResolution);
}

void SkalvexDlg::ValidateField(wxTextCtrl* pField, bool Integer, const wxString& NotPositiveMessage)
{
    // The field also loses the focus when the dialog goes away: no message then.
    if (IsGuarded() || m_Validating || m_Waiting || IsBeingDeleted() ||
        wxTheApp->IsScheduledForDestruction(this))
        return;
    bool IsNumber;
    bool IsPositive;
    if (Integer)
    {
        long Value = 0;
        IsNumber = ReadInteger(pField, Value);
        IsPositive = Value > 0;
    }
    else
    {
        double Value = 0.0;
        IsNumber = ReadReal(pField, Value);
        IsPositive = Value > 0.0;
    }
    if (IsNumber && IsPositive)
        return;

    // Showing the message and taking the focus back both move the focus away from the other
    // fields; their validators keep quiet meanwhile.
    FlagScope Validating(m_Validating);
    ShowError(IsNumber ? NotPositiveMessage : wxString(wxT("Please enter a valid number.")), this);
    pField->SetFocus();
}

void SkalvexDlg::OnEdPixelWidthKillFocus(wxFocusEvent& WXUNUSED(event))
{
    ValidateField(edPixelWidth, true, wxT("The number must be greater than zero."));
}

void SkalvexDlg::OnEdPixelHeightKillFocus(wxFocusEvent& WXUNUSED(event))
{
    ValidateField(edPixelHeight, true, wxT("The number must be greater than zero."));
}

void SkalvexDlg::OnEdImageResKillFocus(wxFocusEvent& WXUNUSED(event))
{
    ValidateField(edImageRes, false,
                  wxT("The value for the resolution must be greater than zero."));
}

void SkalvexDlg::OnCbImageResChange(wxCommandEvent& WXUNUSED(event))
{
    if (IsGuarded())
        return;
    const int Selection = cbImageRes->GetSelection();
    if (!SkalvexDlgController::IsResolutionUnit(Selection))
        VANTOR_THROW(Vantor::ExNotImplemented);
    m_Controller.SetResolutionUnit(SkalvexDlgController::eResolutionUnit(Selection));
    OnControllerChange();
}

bool SkalvexDlg::ApplySizeUnit(const wxChoice* pList)
{
    const int Selection = pList->GetSelection();
    if (!SkalvexDlgController::IsSizeUnit(Selection))
        return false;
    // Either list sets the unit of both the physical width and height.
    m_Controller.SetImageSizeHUnit(SkalvexDlgController::eSizeUnit(Selection));
    m_Controller.SetImageSizeVUnit(SkalvexDlgController::eSizeUnit(Selection));
    OnControllerChange();
    return true;
}

// Each handler throws itself, so that the exception names the handler that met the selection.
void SkalvexDlg::OnCbImageWidthChange(wxCommandEvent& WXUNUSED(event))
{
    if (IsGuarded())
        return;
    if (!ApplySizeUnit(cbImageWidth))
        VANTOR_THROW(Vantor::ExNotImplemented);
}

void SkalvexDlg::OnCbImageHeightChange(wxCommandEvent& WXUNUSED(event))
{
    if (IsGuarded())
        return;
    if (!ApplySizeUnit(cbImageHeight))
        VANTOR_THROW(Vantor::ExNotImplemented);
}

void SkalvexDlg::OnRbResampleClick(wxCommandEvent& WXUNUSED(event))
{
    if (IsGuarded())
        return;
    m_Controller.SetMethod(SkalvexDlgController::Resample);
    OnControllerChange();
}

void SkalvexDlg::OnRbRetargetClick(wxCommandEvent& WXUNUSED(event))
{
    if (IsGuarded())
        return;
    m_Controller.SetMethod(SkalvexDlgController::Retarget);
    OnControllerChange();
}
