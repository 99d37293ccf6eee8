// Seam-carving resize of the photo-like test picture: to three quarters of its size in both
// directions, and a 24-megapixel photo narrowed or lowered by a quarter. Each workload reports
// a hash of its result, so that two builds can be shown to give the same pixels.
// Run: bench_retarget [Google Benchmark flags]
#include "BenchSupport.h"

#include "Image/ImSeamCarver.h"

namespace
{

void Retarget(benchmark::State& State, int SrcWidth, int SrcHeight, unsigned DstWidth,
              unsigned DstHeight)
{
    Vantor::ImSeamCarver Carver;
    Carver.SetSourceImage(SkalvexBench::SourceImage(SrcWidth, SrcHeight));
    CPtr<Image<RGB8>> pDst;
    SkalvexBench::MeasureWorkload(State,
                                  [&]
                                  {
                                      pDst = CPtr<Image<RGB8>>();
                                      pDst = Carver.ResizeImage(DstWidth, DstHeight);
                                      benchmark::DoNotOptimize(*pDst);
                                  });
    SkalvexBench::ReportHash(State, *pDst);
}

struct Workload
{
    const char* Name;
    int SrcWidth, SrcHeight;
    unsigned DstWidth, DstHeight;
};

// bench/compare runs the same workloads through the peers, by these names.
const Workload kWorkloads[] = {
    {"retarget/800x600-600x450", 800, 600, 600, 450},
    {"retarget/2048x1536-1536x1152", 2048, 1536, 1536, 1152},
    {"retarget/6000x4000-4500x4000", 6000, 4000, 4500, 4000},
    {"retarget/6000x4000-6000x3000", 6000, 4000, 6000, 3000},
};

} // namespace

int main(int argc, char** argv)
{
    for (const Workload& w : kWorkloads)
        benchmark::RegisterBenchmark(w.Name, Retarget, w.SrcWidth, w.SrcHeight, w.DstWidth,
                                     w.DstHeight)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return SkalvexBench::RunBenchmarks(argc, argv);
}
