#include "PixelMemory.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// AddressSanitizer guards only what its allocator hands out.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_PLAIN_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_PLAIN_MEMORY 1
#endif
#endif
#if !defined(__linux__) || !defined(MADV_HUGEPAGE)
#define VANTOR_PLAIN_MEMORY 1
#endif

namespace Vantor
{
namespace PixelMemory
{
namespace
{

// The exact size, not rounded up: AddressSanitizer reports a byte past it. An alignment beyond
// malloc's only when asked for: the aligned road splits the heap's chunks and leaves it
// fragmented.
void* AllocateSmall(std::size_t Bytes, std::size_t Align)
{
    void* p = nullptr;
    if (Bytes == 0)
        Bytes = 1;
    if (Align <= alignof(std::max_align_t))
        p = std::malloc(Bytes);
    else if (posix_memalign(&p, Align, Bytes) != 0)
        p = nullptr;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

#ifndef VANTOR_PLAIN_MEMORY

std::size_t RoundUp(std::size_t Bytes, std::size_t Unit)
{
    if (Bytes > SIZE_MAX - (Unit - 1))
        throw std::bad_alloc();
    return (Bytes + Unit - 1) / Unit * Unit;
}

constexpr std::size_t HugePage = std::size_t(2) << 20;
// What is kept for reuse at most: the buffers of one run of the largest work (a 24-megapixel
// retarget keeps about 450 MB), not an ever-growing cache.
constexpr std::size_t KeptBlocks = 8;
constexpr std::size_t KeptBytes = std::size_t(1) << 30;

std::size_t PageSize()
{
    static const std::size_t Size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return Size;
}

struct Block
{
    char* pStart;
    std::size_t Bytes; // whole pages
};

// The freed large buffers, still mapped. One lock: the library runs in one thread, but nothing
// stops two from calling it.
struct Kept
{
    std::mutex Lock;
    std::vector<Block> Blocks;
    std::size_t Bytes = 0;
};

Kept& TheKept()
{
    // Never destroyed: images may still be freed while the program exits.
    static Kept* s_pKept = new Kept;
    return *s_pKept;
}

void Unmap(const Block& b)
{
    munmap(b.pStart, b.Bytes);
}

// Bytes (whole pages) starting on a huge-page boundary, advised for huge pages.
char* MapAligned(std::size_t Bytes)
{
    const std::size_t Mapped = Bytes + HugePage - PageSize();
    if (Mapped < Bytes)
        throw std::bad_alloc();
    void* p = mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char* const pMapping = static_cast<char*>(p);
    char* const pStart = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(pMapping) + HugePage - 1) / HugePage * HugePage);
    // The slack on either side goes back at once, so no address space is held for nothing.
    if (pStart > pMapping)
        munmap(pMapping, static_cast<std::size_t>(pStart - pMapping));
    char* const pEnd = pMapping + Mapped;
    if (pEnd > pStart + Bytes)
        munmap(pStart + Bytes, static_cast<std::size_t>(pEnd - (pStart + Bytes)));
    madvise(pStart, Bytes, MADV_HUGEPAGE); // only advice: small pages work too
    return pStart;
}

void* AllocateLarge(std::size_t Bytes)
{
    const std::size_t Size = RoundUp(Bytes, PageSize());
    Kept& k = TheKept();
    {
        std::lock_guard<std::mutex> Guard(k.Lock);
        std::size_t Best = k.Blocks.size();
        for (std::size_t i = 0; i < k.Blocks.size(); ++i)
            if (k.Blocks[i].Bytes >= Size &&
                (Best == k.Blocks.size() || k.Blocks[i].Bytes < k.Blocks[Best].Bytes))
                Best = i;
        if (Best < k.Blocks.size())
        {
            const Block b = k.Blocks[Best];
            k.Blocks.erase(k.Blocks.begin() + static_cast<std::ptrdiff_t>(Best));
            k.Bytes -= b.Bytes;
            // The rest would stay resident unused: the buffer holds no more than it asked for.
            if (b.Bytes > Size)
                munmap(b.pStart + Size, b.Bytes - Size);
            return b.pStart;
        }
        // None fits: the kept ones go before this one is mapped, so they never add to the peak.
        for (const Block& b : k.Blocks)
            Unmap(b);
        k.Blocks.clear();
        k.Bytes = 0;
    }
    return MapAligned(Size);
}

void ReleaseLarge(void* pData, std::size_t Bytes)
{
    const Block b = {static_cast<char*>(pData), RoundUp(Bytes, PageSize())};
    Kept& k = TheKept();
    {
        std::lock_guard<std::mutex> Guard(k.Lock);
        if (k.Blocks.size() < KeptBlocks && b.Bytes <= KeptBytes - k.Bytes)
        {
            k.Blocks.push_back(b);
            k.Bytes += b.Bytes;
            return;
        }
    }
    Unmap(b);
}

#endif

} // namespace

void* Allocate(std::size_t Bytes, std::size_t Align)
{
#ifndef VANTOR_PLAIN_MEMORY
    if (Bytes >= LargeBytes)
        return AllocateLarge(Bytes);
#endif
    return AllocateSmall(Bytes, Align);
}

void Release(void* pData, std::size_t Bytes)
{
    if (pData == nullptr)
        return;
#ifndef VANTOR_PLAIN_MEMORY
    if (Bytes >= LargeBytes)
    {
        ReleaseLarge(pData, Bytes);
        return;
    }
#else
    (void)Bytes;
#endif
    std::free(pData);
}

void* AllocateForFree(std::size_t Bytes)
{
#ifndef VANTOR_PLAIN_MEMORY
    if (Bytes >= LargeBytes)
    {
        void* p = nullptr;
        if (posix_memalign(&p, HugePage, Bytes) != 0)
            return nullptr;
        madvise(p, Bytes, MADV_HUGEPAGE);
        return p;
    }
#endif
    return std::malloc(Bytes > 0 ? Bytes : 1);
}

void ReleaseKept()
{
#ifndef VANTOR_PLAIN_MEMORY
    Kept& k = TheKept();
    std::lock_guard<std::mutex> Guard(k.Lock);
    for (const Block& b : k.Blocks)
        Unmap(b);
    k.Blocks.clear();
    k.Bytes = 0;
#endif
}

bool MapsLargeBuffers()
{
#ifndef VANTOR_PLAIN_MEMORY
    return true;
#else
    return false;
#endif
}

} // namespace PixelMemory
} // namespace Vantor
