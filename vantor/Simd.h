// Which instruction set the library's vector loops run on: the best one that this build has and
// the processor runs, found once. The resampler and the seam carver both follow it, so a test
// that switches it holds every loop on one path.
#pragma once

// The AVX2 loops exist only for x86 builds that keep them (the CMake option VANTOR_AVX2); every
// other build has the portable ones alone.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VANTOR_NO_AVX2)
#define VANTOR_HAVE_AVX2 1
// Per function rather than per file, so that no inline function shared with other files gets
// compiled for AVX2.
#define VANTOR_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace Vantor
{
namespace Simd
{

enum class Path
{
    Portable,
    Avx2
};

// The path that runs.
Path ActivePath();
// Whether this build has Which and the processor can run it; the portable path always can.
bool IsAvailable(Path Which);
// For tests: later work runs on Which. Returns false, changing nothing, when Which is not
// available.
bool SelectPath(Path Which);

} // namespace Simd
} // namespace Vantor
