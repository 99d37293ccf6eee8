// A strong shrink of one axis makes windows thousands of rows or columns wide; the resampler
// must still need only its source, its result and a few rows. Each case runs in a child process
// whose address space is capped a little above what it holds when the resampling starts, so
// working memory in proportion to the windows fails there with bad_alloc instead of passing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "Editing/ImageResampling.h"
#include "ProcessMemory.h"
#include "TestPictures.h"

namespace
{

enum ChildExit
{
    Resampled = 0,
    OutOfMemory = 1,
    WrongSize = 2,
    OtherFailure = 3
};

// How a child that may add at most HeadroomMiB of address space fares with the resize.
int ResampleWithHeadroom(const CPtr<Image<RGB8>>& pSrc, unsigned DstWidth, unsigned DstHeight,
                         long HeadroomMiB)
{
    const pid_t Child = fork();
    if (Child == 0)
    {
        int Code = OtherFailure;
        try
        {
            rlimit Cap;
            getrlimit(RLIMIT_AS, &Cap);
            Cap.rlim_cur = rlim_t(VirtualKiB() + HeadroomMiB * 1024) * 1024;
            if (setrlimit(RLIMIT_AS, &Cap) == 0)
            {
                Vantor::ImLanczos3Filter Lanczos3;
                Vantor::ImResampler Resampler(&Lanczos3);
                CPtr<Image<RGB8>> pDst = Resampler.ResampleImage(pSrc, DstWidth, DstHeight);
                const bool Sized = pDst->m_Width == static_cast<int>(DstWidth) &&
                                   pDst->m_Height == static_cast<int>(DstHeight);
                Code = Sized ? Resampled : WrongSize;
            }
        }
        catch (const std::bad_alloc&)
        {
            Code = OutOfMemory;
        }
        catch (...)
        {
        }
        _exit(Code);
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child)
        return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

// The source is 24 MB; windows that kept every row they span as doubles would take 190 MB or
// more. 32 MiB of headroom leaves room for the allocator's own rounding, not for that.
TEST(ImResamplerMemory, StrongShrinkOfOneAxisNeedsOnlyAFewRows)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space; no cap applies";
    struct Case
    {
        const char* Shape;
        int SrcWidth, SrcHeight;
        unsigned DstWidth, DstHeight;
    };
    const Case Cases[] = {
        {"tall to flat, height only", 2000, 4000, 2000, 4},
        {"tall to flat, both axes", 2000, 4000, 1999, 4},
        {"wide to thin, width only", 4000, 2000, 4, 2000},
        {"wide to thin, both axes", 4000, 2000, 4, 1999},
    };
    for (const Case& c : Cases)
    {
        const CPtr<Image<RGB8>> pSrc = TestPictures::Noise(c.SrcWidth, c.SrcHeight, 11);
        EXPECT_EQ(ResampleWithHeadroom(pSrc, c.DstWidth, c.DstHeight, 32), Resampled)
            << c.Shape << " (" << OutOfMemory << ": out of memory)";
    }
}

} // namespace
