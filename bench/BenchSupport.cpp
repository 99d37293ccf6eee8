#include "BenchSupport.h"

#include "PeakMemory.h"
#include "PhotoPicture.h"

#include <cstring>

namespace SkalvexBench
{

CPtr<Image<RGB8>> SourceImage(int Width, int Height)
{
    static CPtr<Image<RGB8>> s_pCached;
    if (s_pCached == nullptr || s_pCached->m_Width != Width || s_pCached->m_Height != Height)
    {
        s_pCached = CPtr<Image<RGB8>>(); // free the old picture before drawing the new one
        const Picture Pic = MakePhotoLikePicture(Width, Height);
        CPtr<Image<RGB8>> pImg(new Image<RGB8>(Width, Height));
        std::memcpy(pImg->GetData(), Pic.Rgb.data(), Pic.Rgb.size());
        s_pCached = pImg;
    }
    return s_pCached;
}

std::uint64_t BeginMemoryMeasurement()
{
    TrimHeap();
    return ResetPeakRss() ? CurrentRss() : 0;
}

void EndMemoryMeasurement(benchmark::State& State, std::uint64_t Base)
{
    const double MiB = 1024.0 * 1024.0;
    const std::uint64_t Peak = PeakRss();
    State.counters["peak_MiB"] = double(Peak) / MiB;
    if (Base != 0)
        State.counters["work_MiB"] = Peak > Base ? double(Peak - Base) / MiB : 0.0;
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace SkalvexBench
