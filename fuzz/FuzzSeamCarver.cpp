// ResizeImage on small random pictures and targets, with the progress handler cancelling at a
// random report or never, checked against the plain reference carver.

#include <cstdio>
#include <vector>

#include "FuzzInput.h"
#include "Image/ImSeamCarver.h"
#include "SeamCarverReference.h"

namespace
{
struct ProgressRecorder
{
    std::vector<float> reports;
    size_t cancelAt;

    void OnProgress(void*, Vantor::EventArgs* pArgs)
    {
        Vantor::ProgressEventArgs* p = static_cast<Vantor::ProgressEventArgs*>(pArgs);
        reports.push_back(p->m_Progress);
        if (reports.size() - 1 == cancelAt)
            p->m_Cancel = true;
    }
};

size_t CeilTenth(int n)
{
    return size_t(n + 9) / 10;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The carver logs each pass to standard output.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FuzzInput in(Data, Size);
    // Long thin pictures reach more than a batch of seams in one pass at little cost.
    int srcW, srcH;
    in.Size(320, 3000, srcW, srcH);
    const int W = in.Between1And(srcW), H = in.Between1And(srcH);
    ProgressRecorder recorder;
    const int cancelByte = in.Byte();
    // Half the runs cancel at one of the first 64 reports (a pass reports every ten seams).
    recorder.cancelAt = cancelByte < 128 ? size_t(cancelByte % 64) : size_t(-1);
    CPtr<Image<RGB8>> pSrc = in.Picture(srcW, srcH);
    Image<RGB8> original;
    original = *pSrc;

    Vantor::EventM<ProgressRecorder> handler(&recorder, &ProgressRecorder::OnProgress);
    CPtr<Image<RGB8>> pResult;
    {
        Vantor::ImSeamCarver carver;
        carver.m_pProgressEvent = &handler;
        carver.SetSourceImage(pSrc);
        pResult = carver.ResizeImage(W, H);
    }

    if (!SamePixels(*pSrc, original))
        FuzzFail("the source changed");
    const int dw = srcW - W, dh = srcH - H;
    const size_t expectedReports = dw == 0 && dh == 0 ? 0 : 1 + CeilTenth(dh) + CeilTenth(dw);
    for (size_t i = 0; i < recorder.reports.size(); ++i)
        if (recorder.reports[i] < 0.0f || recorder.reports[i] >= 1.0f ||
            (i > 0 && recorder.reports[i] < recorder.reports[i - 1]))
            FuzzFail("progress outside [0, 1) or going back");

    if (recorder.cancelAt < expectedReports)
    {
        if (pResult == nullptr)
        {
            if (recorder.reports.size() != recorder.cancelAt + 1)
                FuzzFail("reports went on after the cancel");
            return 0;
        }
        FuzzFail("a cancelled resize returned a picture");
    }
    if (recorder.reports.size() != expectedReports)
        FuzzFail("wrong number of progress reports");
    if (pResult == nullptr)
        FuzzFail("an uncancelled resize returned nothing");
    CPtr<Image<RGB8>> pExpected = SeamCarverReference::Resize(original, W, H);
    if (!SamePixels(*pResult, *pExpected))
        FuzzFail("result differs from the reference carver");
    return 0;
}
