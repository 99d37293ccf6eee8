/*
 * Gives the library benchmarks their shared pieces: a cached photo-like test picture copied into a
 * library image, a memory report built from the process's peak resident size, a 48-bit hash of a
 * result picture, and main's run of Google Benchmark. BeginMemoryMeasurement's result must be
 * passed to EndMemoryMeasurement after the workload.
 */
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
    // 0 tells EndMemoryMeasurement that no baseline exists, so it leaves work_MiB out.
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

void ReportHash(benchmark::State& State, const Image<RGB8>& Picture)
{
    // FNV-1a, 64 bits, folded to 48.
    std::uint64_t Hash = 0xCBF29CE484222325ull;
    auto Add = [&Hash](unsigned char Byte)
    {
        Hash ^= Byte;
        Hash *= 0x100000001B3ull;
    };
    // Each size goes in as four bytes, low first, so a 2 x 3 and a 3 x 2 picture with equal bytes
    // hash apart.
    for (int Value : {Picture.m_Width, Picture.m_Height})
        for (int Shift = 0; Shift < 32; Shift += 8)
            Add(static_cast<unsigned char>(Value >> Shift));
    const std::size_t Count = static_cast<std::size_t>(Picture.m_Width) * Picture.m_Height;
    for (std::size_t i = 0; i < Count; ++i)
    {
        Add(Picture.m_Data[i].R);
        Add(Picture.m_Data[i].G);
        Add(Picture.m_Data[i].B);
    }
    // The top 16 bits are folded into the low ones before 48 are kept.
    State.counters["hash"] = double((Hash ^ (Hash >> 48)) & 0xFFFFFFFFFFFFull);
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace SkalvexBench
