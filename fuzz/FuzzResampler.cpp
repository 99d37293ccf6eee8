// ResampleImage on small random pictures, target sizes (up and down) and every kernel, checked
// bit for bit against the plain reference resampler.

#include <memory>

#include "Editing/ImageResampling.h"
#include "Editing/ResamplerReference.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FuzzInput in(Data, Size);
    int srcW, srcH, dstW, dstH;
    in.Size(96, 2048, srcW, srcH);
    in.Size(160, 4096, dstW, dstH);
    const int filterIndex = in.Byte() % ResamplerReference::kFilterCount;
    CPtr<Image<RGB8>> pSrc = in.Picture(srcW, srcH);
    Image<RGB8> original;
    original = *pSrc;

    std::unique_ptr<Vantor::ImResamplingFilter> pFilter =
        ResamplerReference::MakeFilter(filterIndex);
    Vantor::ImResampler resampler(pFilter.get());
    CPtr<Image<RGB8>> pResult = resampler.ResampleImage(pSrc, dstW, dstH);

    if (!SamePixels(*pSrc, original))
        FuzzFail("the source changed");
    CPtr<Image<RGB8>> pExpected = ResamplerReference::Resample(*pFilter, original, dstW, dstH);
    if (!SamePixels(*pResult, *pExpected))
        FuzzFail("result differs from the reference resampler");
    return 0;
}
