// Two-pass resampling of the photo-like test picture: the downscale with three kernels of
// different support, the Lanczos3 upscale, and strong shrinks of one axis, whose windows span
// thousands of source rows or columns. Run: bench_resample [Google Benchmark flags]
#include "BenchSupport.h"

#include "Editing/ImageResampling.h"

namespace
{

template <class Filter>
void Resample(benchmark::State& State, int SrcWidth, int SrcHeight, unsigned DstWidth,
              unsigned DstHeight)
{
    const CPtr<Image<RGB8>> pSrc = SkalvexBench::SourceImage(SrcWidth, SrcHeight);
    Filter Kernel;
    Vantor::ImResampler Resampler(&Kernel);
    SkalvexBench::MeasureWorkload(State,
                                  [&]
                                  {
                                      CPtr<Image<RGB8>> pDst =
                                          Resampler.ResampleImage(pSrc, DstWidth, DstHeight);
                                      benchmark::DoNotOptimize(*pDst);
                                  });
}

struct Workload
{
    const char* Name;
    void (*Run)(benchmark::State&, int, int, unsigned, unsigned);
    int SrcWidth, SrcHeight;
    unsigned DstWidth, DstHeight;
};

// bench/compare runs the same workloads through the peers, by these names.
const Workload kWorkloads[] = {
    {"resample/lanczos3/4000x3000-1000x750", Resample<Vantor::ImLanczos3Filter>, 4000, 3000, 1000,
     750},
    {"resample/catmullrom/4000x3000-1000x750", Resample<Vantor::ImCatmullRomFilter>, 4000, 3000,
     1000, 750},
    {"resample/box/4000x3000-1000x750", Resample<Vantor::ImBoxFilter>, 4000, 3000, 1000, 750},
    {"resample/lanczos3/1000x750-4000x3000", Resample<Vantor::ImLanczos3Filter>, 1000, 750, 4000,
     3000},
    {"resample/lanczos3/6000x4000-6000x4", Resample<Vantor::ImLanczos3Filter>, 6000, 4000, 6000, 4},
    {"resample/lanczos3/12000x8000-12000x8", Resample<Vantor::ImLanczos3Filter>, 12000, 8000, 12000,
     8},
    {"resample/lanczos3/6000x4000-4x4000", Resample<Vantor::ImLanczos3Filter>, 6000, 4000, 4, 4000},
};

} // namespace

int main(int argc, char** argv)
{
    for (const Workload& w : kWorkloads)
        benchmark::RegisterBenchmark(w.Name, w.Run, w.SrcWidth, w.SrcHeight, w.DstWidth,
                                     w.DstHeight)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return SkalvexBench::RunBenchmarks(argc, argv);
}
