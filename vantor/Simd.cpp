#include "Simd.h"

namespace Vantor
{
namespace Simd
{

bool IsAvailable(Path Which)
{
    if (Which == Path::Portable)
        return true;
#ifdef VANTOR_HAVE_AVX2
    // Asked on first use rather than during static initialisation, before which the processor
    // may not have been inspected yet.
    static const bool Avx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return Avx2;
#else
    return false;
#endif
}

namespace
{

Path& Active()
{
    static Path Which = IsAvailable(Path::Avx2) ? Path::Avx2 : Path::Portable;
    return Which;
}

} // namespace

Path ActivePath()
{
    return Active();
}

bool SelectPath(Path Which)
{
    if (!IsAvailable(Which))
        return false;
    Active() = Which;
    return true;
}

} // namespace Simd
} // namespace Vantor
