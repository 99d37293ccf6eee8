// Main dialog: one processing run (resample or retarget) under a busy cursor and a progress
// dialog, and the progress reports of the seam carver.
#include "SkalvexDlg.h"

#include <climits>
#include <utility>

#include "Editing/ImageResampling.h"
#include "Image.inline"
#include "Image/ImSeamCarver.h"
#include "SkalvexDoc.h"
#include "SkalvexPreView.h"
#include "SmartPtr.h"
#include "core/Events.h"
#include "main.h"
#include "wxutils.h"

namespace
{
// Runs its clean-up when the scope ends, on the normal way out and when an exception passes.
template <class F> class ScopeGuard
{
public:
    explicit ScopeGuard(F CleanUp) : m_CleanUp(std::move(CleanUp)) {}
    ~ScopeGuard() { m_CleanUp(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    F m_CleanUp;
};

template <class F> ScopeGuard<F> OnScopeExit(F CleanUp)
{
    return ScopeGuard<F>(std::move(CleanUp));
}

// A pixel count as the library takes it. A negative count arrives as a very large number, and
// so does one beyond the unsigned range instead of wrapping to a small size; the library
// refuses both. A 64-bit long below the int range would wrap to a small count, so it is held
// at the int range first.
unsigned int ToLibraryCount(long Value)
{
    if (Value > long(UINT_MAX))
        return UINT_MAX;
    if (Value < long(INT_MIN))
        Value = INT_MIN;
    return static_cast<unsigned int>(Value);
}
} // namespace

Vantor::ImResamplingFilter* SkalvexDlg::CreateResamplingFilter()
{
    switch (cbResamplingFilter->GetSelection())
    {
    case 1:
        return new Vantor::ImBoxFilter();
    case 2:
        return new Vantor::ImTriangleFilter();
    case 3:
        return new Vantor::ImBellFilter();
    case 4:
        return new Vantor::ImGaussianFilter();
    case 5:
        return new Vantor::ImQuadraticBSplineFilter();
    case 6:
        return new Vantor::ImCubicBSplineFilter();
    case 7:
        return new Vantor::ImLanczos3Filter();
    case 8:
        return new Vantor::ImMitchellFilter();
    case 9:
        return new Vantor::ImCosineFilter();
    case 10:
        return new Vantor::ImCatmullRomFilter();
    case 11:
        return new Vantor::ImQuadraticFilter();
    case 12:
        return new Vantor::ImCubicConvolutionFilter();
    case 13:
        return new Vantor::ImHammingFilter();
    case 14:
        return new Vantor::ImBlackmanFilter();
    default:
        return new Vantor::ImHermiteFilter();
    }
}

void SkalvexDlg::OnBbProcessClick(wxCommandEvent& WXUNUSED(event))
{
    SkalvexDoc* pDoc = wxGetApp().m_pDoc;
    CPtr<Image<RGB8>> pSource(new Image<RGB8>());
    CPtr<Image<RGB8>> pResult(new Image<RGB8>());

    Vantor::WxUtils::wxImageToVantor(pDoc->m_pSourceImg, pSource);

    long Width = 0;
    long Height = 0;
    edPixelWidth->GetValue().ToLong(&Width, 10);
    edPixelHeight->GetValue().ToLong(&Height, 10);

    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    auto EndBusy = OnScopeExit([] { wxEndBusyCursor(); });

    m_pProgressDlg = new wxProgressDialog(wxT("Resize Image"), wxT("Processing..."), 100, this,
                                          wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE |
                                              wxPD_SMOOTH | wxPD_REMAINING_TIME);
    auto CloseProgress = OnScopeExit(
        [this]
        {
            m_pProgressDlg->Destroy();
            m_pProgressDlg = NULL;
        });

    if (rbResample->GetValue())
    {
        Vantor::ImResamplingFilter* pFilter = CreateResamplingFilter();
        auto DeleteFilter = OnScopeExit([pFilter] { delete pFilter; });
        Vantor::ImResampler Resampler(pFilter);
        m_pProgressDlg->Update(50, wxEmptyString);
        pResult = Resampler.ResampleImage(pSource, ToLibraryCount(Width), ToLibraryCount(Height));
    }
    else
    {
        Vantor::ImSeamCarver Carver;
        Carver.m_pProgressEvent = new Vantor::EventM<SkalvexDlg>(this, &SkalvexDlg::OnProgress);
        // Declared after the carver, so it runs before the carver ends.
        auto DeleteHandler = OnScopeExit(
            [&Carver]
            {
                delete Carver.m_pProgressEvent;
                Carver.m_pProgressEvent = NULL;
            });
        Carver.SetSourceImage(pSource);
        pResult = Carver.ResizeImage(ToLibraryCount(Width), ToLibraryCount(Height));
    }

    if (pResult == NULL)
        return; // cancelled: the document and the preview keep what they had

    // A new result image is written over whole by the copy, so it is not cleared first.
    if (pDoc->m_pResultImg == NULL)
        pDoc->m_pResultImg =
            new wxImage(Vantor::WxUtils::UnfilledWxImage(pResult->m_Width, pResult->m_Height));
    Vantor::WxUtils::VantorToWxImage(pResult, pDoc->m_pResultImg);
    m_pPreview->SetImage(pDoc->m_pResultImg);
}

void SkalvexDlg::OnProgress(void* WXUNUSED(pSender), Vantor::EventArgs* pArgs)
{
    if (m_pProgressDlg == NULL)
        return;
    Vantor::ProgressEventArgs* pProgress = static_cast<Vantor::ProgressEventArgs*>(pArgs);
    const int Percent = int(100.0 * double(pProgress->m_Progress));
    pProgress->m_Cancel = !m_pProgressDlg->Update(Percent, wxEmptyString);
    wxGetApp().Yield(true);
}
