// Resident memory of this process, for per-workload peak figures in the benchmarks.
#pragma once

#include <cstdint>

namespace SkalvexBench
{

// Current resident set size in bytes (0 when it cannot be read).
std::uint64_t CurrentRss();

// Highest resident set size in bytes since the last ResetPeakRss, or since the process started
// where the kernel cannot reset it.
std::uint64_t PeakRss();

// Starts a new peak measurement from the current resident size. Returns false when the kernel
// does not allow it; PeakRss then covers the whole process.
bool ResetPeakRss();

// Hands freed heap memory back to the system, so that a following measurement does not count
// memory that an earlier run left resident.
void TrimHeap();

} // namespace SkalvexBench
