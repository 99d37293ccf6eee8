// Saving a 24-megapixel result (6000 x 4000, the photo-like test picture) through the program's
// own save road, SkalvexDoc::SaveResultFile, as PNG and as JPEG, over the file the run before
// wrote in a temporary folder; and how long a save takes to end once the user cancels it, in each
// format the program writes. Run: bench_save [Google Benchmark flags]
// Against a revision whose save cannot be cancelled, build it without the lines between the
// BEGIN cancel and END cancel markers.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "SkalvexDoc.h"
#include "bench/PhotoPicture.h"

namespace
{
std::string g_Folder;

wxImage* MakeResult()
{
    const SkalvexBench::Picture Photo = SkalvexBench::MakePhotoLikePicture(6000, 4000);
    wxImage* pResult = new wxImage(Photo.Width, Photo.Height, false);
    std::copy(Photo.Rgb.begin(), Photo.Rgb.end(), pResult->GetData());
    return pResult;
}

// The processor time of the whole process, the encoder's thread included.
double ProcessCpuMs()
{
    rusage Usage;
    getrusage(RUSAGE_SELF, &Usage);
    return (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1e3 +
           (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e3;
}

// A disk that is full after a megabyte: how long the save takes to find out (it fails).
void SaveOntoFullDisk(benchmark::State& State, const char* pName)
{
    SkalvexDoc Doc;
    Doc.m_pResultImg = MakeResult();
    const wxString Path = wxString::FromUTF8((g_Folder + "/full-" + pName).c_str());
    wxLogNull Quiet;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit Old, Capped;
    getrlimit(RLIMIT_FSIZE, &Old);
    Capped = Old;
    Capped.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &Capped);
    for (auto _ : State)
        Doc.SaveResultFile(Path);
    setrlimit(RLIMIT_FSIZE, &Old);
}

void Save(benchmark::State& State, const char* pName)
{
    SkalvexDoc Doc;
    Doc.m_pResultImg = MakeResult();
    const wxString Path = wxString::FromUTF8((g_Folder + "/" + pName).c_str());
    const double CpuBefore = ProcessCpuMs();
    for (auto _ : State)
        Doc.SaveResultFile(Path);
    State.counters["cpu_ms"] = (ProcessCpuMs() - CpuBefore) / double(State.iterations());
    struct stat Info;
    if (stat(Path.utf8_str(), &Info) != 0)
        State.SkipWithError("nothing was saved");
    else
        State.counters["file_MiB"] = double(Info.st_size) / (1 << 20);
}

// BEGIN cancel
// The user cancels at the first chance the road gives (after a twentieth of a second); the time
// is from there to the end of the save, which must leave no file behind.
void Cancel(benchmark::State& State, const char* pName)
{
    SkalvexDoc Doc;
    Doc.m_pResultImg = MakeResult();
    const std::string Name = g_Folder + "/cancelled-" + pName;
    const wxString Path = wxString::FromUTF8(Name.c_str());
    for (auto _ : State)
    {
        std::chrono::steady_clock::time_point Cancelled;
        bool Asked = false;
        Doc.SaveResultFile(Path,
                           [&]
                           {
                               if (!Asked)
                                   Cancelled = std::chrono::steady_clock::now();
                               Asked = true;
                               return false;
                           });
        const auto Ended = std::chrono::steady_clock::now();
        if (!Asked || access(Name.c_str(), F_OK) == 0)
        {
            State.SkipWithError("the save ended before it could be cancelled");
            break;
        }
        State.SetIterationTime(std::chrono::duration<double>(Ended - Cancelled).count());
    }
}
// END cancel
} // namespace

int main(int argc, char** argv)
{
    wxInitializer Toolkit;
    wxInitAllImageHandlers();
    char Folder[] = "/tmp/skalvex-bench-save-XXXXXX";
    if (mkdtemp(Folder) == NULL)
        return 1;
    g_Folder = Folder;
    for (const char* pName : {"photo.png", "photo.jpg"})
        benchmark::RegisterBenchmark((std::string("save/") + (pName + 6) + "/6000x4000").c_str(),
                                     Save, pName)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("save/png/6000x4000/full-disk", SaveOntoFullDisk, "photo.png")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // BEGIN cancel
    for (const char* pName : {"photo.png", "photo.jpg", "photo.bmp", "photo.tif", "photo.pcx",
                              "photo.pnm", "photo.xpm"})
        benchmark::RegisterBenchmark(
            (std::string("save/") + (pName + 6) + "/6000x4000/cancel").c_str(), Cancel, pName)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    // END cancel
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code Ignored;
    std::filesystem::remove_all(g_Folder, Ignored);
    return 0;
}
