// The program's Process road for a 24-megapixel photo, as a run after a load takes it: the
// document's picture copied into the library by the pixel adapter, resampled with Lanczos3 to
// 4500x3000, and copied out into a new result image, made as the processing road makes it. The
// run timed is not the program's first: that one also pays for memory the system has never
// handed out before, whatever the program does.
// The adapter's source is compiled in from the folder that bench/compare names, so an older
// revision's adapter and library are measured with this same road.
// Run: bench_process [Google Benchmark flags]
#include "BenchSupport.h"

#include <cstring>

#include <wx/image.h>

#include "Editing/ImageResampling.h"
#include "wxutils.h"

namespace
{

// The document's result image before the adapter fills it.
wxImage* NewResultImage(int Width, int Height)
{
#ifdef SKALVEX_UNFILLED_RESULT
    return new wxImage(Vantor::WxUtils::UnfilledWxImage(Width, Height));
#else
    return new wxImage(Width, Height, true);
#endif
}

void Process(benchmark::State& State, int SrcWidth, int SrcHeight, unsigned DstWidth,
             unsigned DstHeight)
{
    // The loaded document's picture.
    wxImage Source(SrcWidth, SrcHeight, false);
    std::memcpy(Source.GetData(), SkalvexBench::SourceImage(SrcWidth, SrcHeight)->GetData(),
                std::size_t(SrcWidth) * SrcHeight * 3);
    CPtr<Image<RGB8>> pResult;
    auto Road = [&]
    {
        pResult = CPtr<Image<RGB8>>(); // the last result is gone before the next is made
        CPtr<Image<RGB8>> pSource(new Image<RGB8>());
        Vantor::WxUtils::wxImageToVantor(&Source, pSource);
        Vantor::ImLanczos3Filter Lanczos3;
        Vantor::ImResampler Resampler(&Lanczos3);
        pResult = Resampler.ResampleImage(pSource, DstWidth, DstHeight);
        wxImage* pOut = NewResultImage(pResult->m_Width, pResult->m_Height);
        Vantor::WxUtils::VantorToWxImage(pResult, pOut);
        benchmark::DoNotOptimize(pOut->GetData());
        delete pOut; // as the next load does
    };
    // What is timed is the next Process: the program has processed once already.
    Road();
    SkalvexBench::MeasureWorkload(State, Road);
    SkalvexBench::ReportHash(State, *pResult);
}

} // namespace

int main(int argc, char** argv)
{
    // bench/compare runs the workload by this name.
    benchmark::RegisterBenchmark("process/lanczos3/6000x4000-4500x3000", Process, 6000, 4000, 4500,
                                 3000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return SkalvexBench::RunBenchmarks(argc, argv);
}
