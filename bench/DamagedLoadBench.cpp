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
#include <wx/mstream.h>

#include "load/ImageDecoder.h"

namespace
{
std::string BigEndian32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Little16(unsigned v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string GoodPng()
{
    wxImage Img(16, 16, false);
    for (int i = 0; i < 16 * 16 * 3; ++i)
        Img.GetData()[i] = static_cast<unsigned char>(i * 7);
    wxMemoryOutputStream Out;
    Img.SaveFile(Out, wxBITMAP_TYPE_PNG);
    std::string Bytes(Out.GetLength(), '\0');
    Out.CopyTo(&Bytes[0], Bytes.size());
    return Bytes;
}

// A 4 x 4 GIF whose one interlaced frame is 4 x 0, with 64 pixels of 3-bit codes.
std::string EmptyFrameGif()
{
    std::string Codes;
    uint32_t Bits = 0;
    int Count = 0;
    auto Put = [&](unsigned Code)
    {
        Bits |= Code << Count;
        for (Count += 3; Count >= 8; Count -= 8, Bits >>= 8)
            Codes += char(Bits & 0xFF);
    };
    for (int i = 0; i < 64; ++i)
    {
        if (i % 2 == 0)
            Put(4);
        Put(i % 2);
    }
    Put(5);
    if (Count > 0)
        Codes += char(Bits & 0xFF);
    return "GIF89a" + Little16(4) + Little16(4) + std::string("\x80\0\0\0\0\0\xff\xff\xff", 9) +
           "\x2C" + Little16(0) + Little16(0) + Little16(4) + Little16(0) + "\x40" + "\x02" +
           char(Codes.size()) + Codes + std::string(1, '\0') + ";";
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
    LyingData.replace(LyingData.find("IDAT") - 4, 4, BigEndian32(0x7FFFFFF0));
    const std::string Contents[] = {
        Png, Png.substr(0, 33) + BigEndian32(0x7FFFFFF0) + "tEXtabc" + Png.substr(33), LyingData,
        Png.substr(0, Png.size() / 2), EmptyFrameGif()};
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
