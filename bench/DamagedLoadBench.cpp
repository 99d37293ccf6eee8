// Loading small damaged files through the decoder process, beside a good small PNG: a damaged
// file is to cost about what a good one does, not the minute the toolkit's decoders can spend on
// it. Each load has a decoder started ahead, as the load button does. The files: a 16 x 16 PNG;
// the same with a text chunk after its header whose length claims 2 GiB, with its data chunk's
// length claiming 2 GiB, cut in half; and a GIF whose interlaced frame is 0 pixels high.
// Run: bench_load_damaged [Google Benchmark flags]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "load/DamagedFiles.h"
#include "load/ImageDecoder.h"

namespace
{
std::string GoodPng()
{
    wxImage Img(16, 16, false);
    for (int i = 0; i < 16 * 16 * 3; ++i)
        Img.GetData()[i] = static_cast<unsigned char>(i * 7);
    return DamagedFiles::Encoded(Img, wxBITMAP_TYPE_PNG);
}

struct File
{
    const char* Name;
    std::string Path;
};
File g_Files[] = {{"png/good-16x16", ""},
                  {"png/text-chunk-claims-2GiB", ""},
                  {"png/data-chunk-claims-2GiB", ""},
                  {"png/cut-in-half", ""},
                  {"gif/interlaced-frame-0-high", ""}};

void WriteFiles()
{
    const std::string Png = GoodPng();
    std::string LyingData = Png;
    LyingData.replace(LyingData.find("IDAT") - 4, 4, DamagedFiles::BigEndian32(0x7FFFFFF0));
    const std::string Contents[] = {Png, DamagedFiles::PngWithLyingChunk(Png, "tEXt", 0x7FFFFFF0),
                                    LyingData, Png.substr(0, Png.size() / 2),
                                    DamagedFiles::GifWithFrame(4, 0, true)};
    for (size_t i = 0; i < sizeof g_Files / sizeof g_Files[0]; ++i)
    {
        char Name[] = "/tmp/skalvex-bench-XXXXXX";
        const int Fd = mkstemp(Name);
        close(Fd);
        g_Files[i].Path = Name;
        std::ofstream(Name, std::ios::binary) << Contents[i];
    }
}

void Load(benchmark::State& State, const File* pFile)
{
    ImageDecoder Decoder;
    for (auto _ : State)
    {
        State.PauseTiming();
        Decoder.Prepare();
        // A person takes longer than this to pick a file.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        State.ResumeTiming();
        wxImage Img;
        benchmark::DoNotOptimize(Decoder.Decode(wxString::FromUTF8(pFile->Path.c_str()), Img));
    }
}

// The messages of the damaged files are expected.
class QuietLog : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {}
};
} // namespace

int main(int argc, char** argv)
{
    wxInitializer Toolkit;
    wxInitAllImageHandlers();
    delete wxLog::SetActiveTarget(new QuietLog);
    WriteFiles();
    for (const File& f : g_Files)
        benchmark::RegisterBenchmark((std::string("load/") + f.Name + "/decoder").c_str(), Load, &f)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const File& f : g_Files)
        std::remove(f.Path.c_str());
    return 0;
}
