// Main dialog: showing the loaded image and the size controller's state in the controls.
#include "SkalvexDlg.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include <wx/filename.h>

#include "FlagScope.h"
#include "PathBytes.h"
#include "SkalvexDoc.h"
#include "SkalvexPreView.h"
#include "core/Exceptions.h"
#include "main.h"
#include "wxutils.h"

#include "images/Linked.xpm"
#include "images/Unlinked.xpm"

// Runs once the document holds a freshly loaded source image. It titles the window with the file
// name, shows the source in the preview and resets the controller to the source's pixel size. It
// then rewrites every control from the controller.
void SkalvexDlg::OnImageLoaded()
{
    SkalvexDoc* pDoc = wxGetApp().m_pDoc;
    wxFileName Source(pDoc->m_SourceFile, wxPATH_NATIVE);
    SetTitle(PathBytes::Readable(Source.GetFullName()) + wxT(" - Skalvex"));
    m_pPreview->SetImage(pDoc->m_pSourceImg);
    m_Controller.SetOriginalSize(Vantor::WxUtils::WidthOf(*pDoc->m_pSourceImg),
                                 Vantor::WxUtils::HeightOf(*pDoc->m_pSourceImg));
    OnControllerChange();
}

// Retarget is offered only when a source is loaded and the target is no larger in either
// direction. For example, an 800x600 source allows 640x600 but not 640x700.
bool SkalvexDlg::CanRetarget()
{
    const wxImage* pSource = wxGetApp().m_pDoc->m_pSourceImg;
    if (pSource == NULL)
        return false;
    return m_Controller.GetPixelWidth() <= unsigned(Vantor::WxUtils::WidthOf(*pSource)) &&
           m_Controller.GetPixelHeight() <= unsigned(Vantor::WxUtils::HeightOf(*pSource));
}

wxString SkalvexDlg::IntToString(int Value)
{
    return wxString::Format(wxT("%d"), Value);
}

// The classic locale makes the separator a point, which matches how the fields are read back.
// Trailing zeros and a bare separator are then stripped, so 2.500 shows as 2.5 and 3.000 as 3.
wxString SkalvexDlg::FloatToString(float Value, int Precision)
{
    std::ostringstream Stream;
    Stream.imbue(std::locale::classic());
    Stream << std::fixed << std::setprecision(Precision) << double(Value);
    wxString Text(Stream.str());
    // Only text that has a separator is trimmed, so precision 0 leaves a whole number such as 100
    // with its zeros.
    if (Text.find_first_of(wxT(".,")) != wxString::npos)
    {
        while (Text.EndsWith(wxT("0")))
            Text.RemoveLast();
        if (Text.EndsWith(wxT(".")) || Text.EndsWith(wxT(",")))
            Text.RemoveLast();
    }
    return Text;
}

void SkalvexDlg::OnControllerChange()
{
    if (IsGuarded())
        return;
    // SetValue on the fields below raises text events back into the input handlers while this flag
    // is held.
    FlagScope Updating(m_Updating); // cleared also when a unit is out of range and throws

    const wxString Width = IntToString(m_Controller.GetPixelWidth());
    const wxString Height = IntToString(m_Controller.GetPixelHeight());
    edPixelHeight->SetValue(Height);
    edPixelWidth->SetValue(Width);

    // The focused field keeps its text as typed. Otherwise typing "2." would be rewritten at once
    // as "2", since 2 formats as "2.000" and is trimmed.
    const wxWindow* pFocus = wxWindow::FindFocus();
    if (pFocus != edImageWidth)
        edImageWidth->SetValue(FloatToString(m_Controller.GetImageSizeH(), 3));
    if (pFocus != edImageHeight)
        edImageHeight->SetValue(FloatToString(m_Controller.GetImageSizeV(), 3));
    if (pFocus != edImageRes)
        edImageRes->SetValue(FloatToString(m_Controller.GetResolution(), 3));

    // One bitmap serves both chain buttons because a single proportional flag governs both.
    const wxBitmap Chain(m_Controller.IsProportional() ? xpmLinked : xpmUnlinked);
    bbPixelSizeProportional->SetBitmapLabel(Chain);
    bbImageSizeProportional->SetBitmapLabel(Chain);

    const int WidthUnit = m_Controller.GetImageSizeHUnit();
    if (!SkalvexDlgController::IsSizeUnit(WidthUnit))
        VANTOR_THROW(Vantor::ExNotImplemented);
    cbImageWidth->SetSelection(WidthUnit);
    const int HeightUnit = m_Controller.GetImageSizeVUnit();
    if (!SkalvexDlgController::IsSizeUnit(HeightUnit))
        VANTOR_THROW(Vantor::ExNotImplemented);
    cbImageHeight->SetSelection(HeightUnit);
    const int ResolutionUnit = m_Controller.GetResolutionUnit();
    if (!SkalvexDlgController::IsResolutionUnit(ResolutionUnit))
        VANTOR_THROW(Vantor::ExNotImplemented);
    cbImageRes->SetSelection(ResolutionUnit);

    // The filter controls are disabled only when retargeting will actually run. If the target
    // stops fitting, processing resamples and the filter applies again.
    const bool Retargeting = m_Controller.GetMethod() == SkalvexDlgController::Retarget;
    const bool FilterOff = Retargeting && CanRetarget();
    gbResamplingFilter->Enable(!FilterOff);
    cbResamplingFilter->Enable(!FilterOff);

    if (CanRetarget())
    {
        rbRetarget->Enable(true);
        rbRetarget->SetValue(Retargeting);
        rbResample->SetValue(!Retargeting);
    }
    else
    {
        // The controller keeps the retarget choice; it comes back once the target fits again.
        rbRetarget->Enable(false);
        rbRetarget->SetValue(false);
        rbResample->SetValue(true);
    }
}
