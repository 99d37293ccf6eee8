// Loading a 24-megapixel JPEG (6000 x 4000, the photo-like test picture): in this process with
// the toolkit, as the program once did, and through the decoder process as it does now, both
// with the decoder started while the user chooses the file (as the load button does) and
// started cold; and the same photo tagged as a camera held upright tags it (EXIF Orientation 6),
// which the decoder turns. And a 20000 x 20000 PNG (1.2 GB of pixels) loaded through the
// document as the load button loads it, over a picture of that size already loaded, with a
// waiter that notes when it is asked: the counter longest_gap_ms is the longest time the load
// went without asking it (from the load's start to its end), which is how long the progress
// dialog would freeze and its Cancel go unheard. Run: bench_load [Google Benchmark flags]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <png.h>
#include <wx/image.h>
#include <wx/init.h>

#include "SkalvexDoc.h"
#include "load/ImageDecoder.h"
#include "bench/PhotoPicture.h"

namespace
{
std::string g_Jpeg, g_TurnedJpeg, g_LargePng;
const int LargeSide = 20000;

std::string TempName(const char* Extension)
{
    char Name[] = "/tmp/skalvex-bench-XXXXXX";
    const int Fd = mkstemp(Name);
    close(Fd);
    const std::string Named = std::string(Name) + Extension;
    std::rename(Name, Named.c_str());
    return Named;
}

void WritePicture()
{
    const SkalvexBench::Picture Photo = SkalvexBench::MakePhotoLikePicture(6000, 4000);
    wxImage Img(Photo.Width, Photo.Height, const_cast<unsigned char*>(Photo.Rgb.data()), true);
    g_Jpeg = TempName(".jpg");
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

// Gradients over a checkerboard, written a row at a time with libpng at a low compression
// level: a photo of that size would take a minute to encode, and the decoder's share of the
// load is not what this workload watches.
void WriteLargePng()
{
    g_LargePng = TempName(".png");
    std::vector<png_byte> Row(size_t(LargeSide) * 3);
    FILE* pFile = std::fopen(g_LargePng.c_str(), "wb");
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop pInfo = png_create_info_struct(pPng);
    if (pFile == NULL || pPng == NULL || pInfo == NULL || setjmp(png_jmpbuf(pPng)))
    {
        std::fprintf(stderr, "cannot write %s\n", g_LargePng.c_str());
        std::exit(1);
    }
    png_init_io(pPng, pFile);
    png_set_IHDR(pPng, pInfo, LargeSide, LargeSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(pPng, 1);
    png_set_filter(pPng, 0, PNG_FILTER_SUB);
    png_write_info(pPng, pInfo);
    for (int y = 0; y < LargeSide; ++y)
    {
        for (int x = 0; x < LargeSide; ++x)
        {
            Row[3 * x] = png_byte(x * 255 / LargeSide);
            Row[3 * x + 1] = png_byte(y * 255 / LargeSide);
            Row[3 * x + 2] = ((x >> 6) ^ (y >> 6)) & 1 ? 200 : 60;
        }
        png_write_row(pPng, Row.data());
    }
    png_write_end(pPng, pInfo);
    png_destroy_write_struct(&pPng, &pInfo);
    std::fclose(pFile);
}

// The pictures are written when a workload first needs them: a run of some workloads writes only
// theirs.
void NeedJpegs()
{
    if (!g_Jpeg.empty())
        return;
    WritePicture();
    WriteTurnedPicture();
}

void InProcess(benchmark::State& State)
{
    NeedJpegs();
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
    NeedJpegs();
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

// Through the document as the load button does it, the decoder prepared ahead; the document
// already holds a picture of this size, which the load replaces.
void LargeThroughDocument(benchmark::State& State)
{
    typedef std::chrono::steady_clock Clock;
    if (g_LargePng.empty())
        WriteLargePng();
    const wxString Path = wxString::FromUTF8(g_LargePng.c_str());
    SkalvexDoc Doc;
    if (!Doc.LoadFile(Path))
        State.SkipWithError("load failed");
    double Longest = 0;
    for (auto _ : State)
    {
        State.PauseTiming();
        Doc.PrepareLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        State.ResumeTiming();
        Clock::time_point Last = Clock::now();
        const auto NoteGap = [&]
        {
            const Clock::time_point Now = Clock::now();
            Longest =
                std::max(Longest, std::chrono::duration<double, std::milli>(Now - Last).count());
            Last = Now;
        };
        if (!Doc.LoadFile(Path,
                          [&]
                          {
                              NoteGap();
                              return true;
                          }))
            State.SkipWithError("load failed");
        NoteGap();
        benchmark::DoNotOptimize(Doc.m_pSourceImg->GetData());
    }
    State.counters["longest_gap_ms"] = Longest;
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer Toolkit;
    wxInitAllImageHandlers();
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
    benchmark::RegisterBenchmark("load/png/20000x20000/document", LargeThroughDocument)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string* pName : {&g_Jpeg, &g_TurnedJpeg, &g_LargePng})
        if (!pName->empty())
            std::remove(pName->c_str());
    return 0;
}
