// What every library benchmark shares: the test picture as a library image, a per-workload
// memory report, a hash of a result and the benchmark program's main.
#pragma once

#include "Image.inline"
#include "SmartPtr.h"

#include <benchmark/benchmark.h>

namespace SkalvexBench
{

// The photo-like test picture of that size. The last size asked for stays cached, so the
// repeated runs of one workload do not draw it again.
CPtr<Image<RGB8>> SourceImage(int Width, int Height);

// Clears the peak resident size; returns the resident size to measure from, or 0 when the
// kernel cannot clear the peak.
std::uint64_t BeginMemoryMeasurement();

// Sets the counters peak_MiB (the process's peak resident memory while the workload ran,
// source picture included) and work_MiB (what the workload added on top of that).
void EndMemoryMeasurement(benchmark::State& State, std::uint64_t Base);

// Runs Work once per iteration and reports the workload's memory.
template <class Fn> void MeasureWorkload(benchmark::State& State, Fn Work)
{
    const std::uint64_t Base = BeginMemoryMeasurement();
    for (auto _ : State)
        Work();
    EndMemoryMeasurement(State, Base);
}

// Sets the counter hash to a 48-bit hash of the picture's size and pixels (a counter is a
// double, which holds that many bits exactly): equal results give equal hashes.
void ReportHash(benchmark::State& State, const Image<RGB8>& Picture);

// Initialises Google Benchmark with the command line and runs the registered benchmarks.
int RunBenchmarks(int argc, char** argv);

} // namespace SkalvexBench
