// Loading a 24-megapixel JPEG (6000 x 4000, the photo-like test picture): in this process with
// the toolkit, as the program once did, and through the decoder process as it does now, both
// with the decoder started while the user chooses the file (as the load button does) and
// started cold. Run: bench_load [Google Benchmark flags]
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>

#include "ImageDecoder.h"
#include "bench/PhotoPicture.h"

namespace
{
std::string g_Jpeg;

void WritePicture()
{
    const SkalvexBench::Picture Photo = SkalvexBench::MakePhotoLikePicture(6000, 4000);
    wxImage Img(Photo.Width, Photo.Height, const_cast<unsigned char*>(Photo.Rgb.data()), true);
    char Name[] = "/tmp/skalvex-bench-XXXXXX";
    const int Fd = mkstemp(Name);
    close(Fd);
    g_Jpeg = std::string(Name) + ".jpg";
    std::rename(Name, g_Jpeg.c_str());
    Img.SetOption(wxIMAGE_OPTION_QUALITY, 90);
    if (!Img.SaveFile(wxString::FromUTF8(g_Jpeg.c_str()), wxBITMAP_TYPE_JPEG))
        std::fprintf(stderr, "cannot write %s\n", g_Jpeg.c_str());
}

void InProcess(benchmark::State& State)
{
    for (auto _ : State)
    {
        wxImage Img;
        if (!Img.LoadFile(wxString::FromUTF8(g_Jpeg.c_str()), wxBITMAP_TYPE_ANY, -1))
            State.SkipWithError("load failed");
        benchmark::DoNotOptimize(Img.GetData());
    }
}

void ThroughDecoder(benchmark::State& State, bool Prepared)
{
    ImageDecoder Decoder;
    for (auto _ : State)
    {
        if (Prepared)
        {
            State.PauseTiming();
            Decoder.Prepare();
            // A person takes longer than this to pick a file.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            State.ResumeTiming();
        }
        wxImage Img;
        if (!Decoder.Decode(wxString::FromUTF8(g_Jpeg.c_str()), Img))
            State.SkipWithError("load failed");
        benchmark::DoNotOptimize(Img.GetData());
    }
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer Toolkit;
    wxInitAllImageHandlers();
    WritePicture();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/in-process", InProcess)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/decoder", ThroughDecoder, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/decoder-cold", ThroughDecoder, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_Jpeg.c_str());
    return 0;
}
