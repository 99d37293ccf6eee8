// The one switch that says which instruction set the library's loops run on.
#include "Simd.h"

#include <gtest/gtest.h>

#include "SimdPathScope.h"

using Vantor::Simd::ActivePath;
using Vantor::Simd::IsAvailable;
using Vantor::Simd::Path;

TEST(SimdPath, StartsOnTheFastestPathAvailable)
{
    EXPECT_TRUE(IsAvailable(Path::Portable));
#ifndef VANTOR_HAVE_AVX2
    // A build without the AVX2 loops must never claim them, whatever the processor.
    EXPECT_FALSE(IsAvailable(Path::Avx2));
#endif
    EXPECT_EQ(ActivePath(), IsAvailable(Path::Avx2) ? Path::Avx2 : Path::Portable);
}

TEST(SimdPath, RefusesAPathItLacksAndKeepsTheOneRunning)
{
    const Path Before = ActivePath();
    for (Path Which : {Path::Portable, Path::Avx2})
    {
        SimdPathScope Scope(Which);
        EXPECT_EQ(Scope.Selected(), IsAvailable(Which));
        EXPECT_EQ(ActivePath(), Scope.Selected() ? Which : Before);
    }
    EXPECT_EQ(ActivePath(), Before);
}

// The path that ran before a scope may be a chosen one, not the default: it is the one that
// comes back.
TEST(SimdPathScope, RestoresThePathThatRanBefore)
{
    SimdPathScope Outer(Path::Portable);
    ASSERT_TRUE(Outer.Selected());
    {
        SimdPathScope Inner(Path::Avx2);
        EXPECT_EQ(ActivePath(), Inner.Selected() ? Path::Avx2 : Path::Portable);
    }
    EXPECT_EQ(ActivePath(), Path::Portable);
}
