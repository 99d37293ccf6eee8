// Loading a 24-megapixel JPEG (6000 x 4000, the photo-like test picture): in this process with
// the toolkit, as the program once did, and through the decoder process as it does now, both
// with the decoder started while the user chooses the file (as the load button does) and
// started cold; and the same photo tagged as a camera held upright tags it (EXIF Orientation 6),
// which the decoder turns. Run: bench_load [Google Benchmark flags]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>

#include "load/ImageDecoder.h"
#include "bench/PhotoPicture.h"

namespace
{
std::string g_Jpeg, g_TurnedJpeg;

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

// An APP1 segment holding an EXIF block whose only tag is Orientation 6, put right after the
// start-of-image marker.
void WriteTurnedPicture()
{
    static const char Exif[] = "\xFF\xE1\x00\x22"
                               "Exif\0\0II\x2A\0\x08\0\0\0"
                               "\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
                               "\0\0\0\0";
    std::ifstream In(g_Jpeg, std::ios::binary);
    const std::string Jpeg((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    g_TurnedJpeg = g_Jpeg + ".turned.jpg";
    std::ofstream(g_TurnedJpeg, std::ios::binary)
        << Jpeg.substr(0, 2) << std::string(Exif, sizeof Exif - 1) << Jpeg.substr(2);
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

void ThroughDecoder(benchmark::State& State, bool Prepared, const std::string* pPath)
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
        if (!Decoder.Decode(wxString::FromUTF8(pPath->c_str()), Img))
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
    WriteTurnedPicture();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/in-process", InProcess)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/decoder", ThroughDecoder, true, &g_Jpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/decoder-cold", ThroughDecoder, false, &g_Jpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("load/jpeg/6000x4000/orientation-6/decoder", ThroughDecoder, true,
                                 &g_TurnedJpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_Jpeg.c_str());
    std::remove(g_TurnedJpeg.c_str());
    return 0;
}
