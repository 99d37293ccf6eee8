/*
 * Reads resident sizes from /proc/self/status, falls back to getrusage for the peak, restarts the
 * peak through clear_refs and trims the malloc heap.
 */
#include "PeakMemory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace SkalvexBench
{
namespace
{

// A "Vm...:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t StatusField(const char* Name)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char Line[256];
    unsigned long long Kb = 0;
    const std::size_t Len = std::strlen(Name);
    // The ':' check keeps a name from matching a longer field that starts with it; a missing file
    // or field gives 0.
    while (std::fgets(Line, sizeof Line, f))
        if (std::strncmp(Line, Name, Len) == 0 && Line[Len] == ':')
        {
            std::sscanf(Line + Len + 1, "%llu", &Kb);
            break;
        }
    std::fclose(f);
    return Kb * 1024;
}

} // namespace

std::uint64_t CurrentRss()
{
    return StatusField("VmRSS");
}

std::uint64_t PeakRss()
{
    if (const std::uint64_t Hwm = StatusField("VmHWM"))
        return Hwm;
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    // ru_maxrss counts kilobytes on Linux.
    return std::uint64_t(Usage.ru_maxrss) * 1024;
}

bool ResetPeakRss()
{
    // Linux resets the high-water mark (VmHWM) when "5" is written to clear_refs.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool Ok = std::fputs("5", f) >= 0;
    // fclose flushes the "5", so a failed write can surface only there.
    return std::fclose(f) == 0 && Ok;
}

void TrimHeap()
{
    malloc_trim(0);
}

} // namespace SkalvexBench
