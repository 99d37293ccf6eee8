// Large buffers: on huge-page boundaries and offered for huge pages, reused once freed without
// faulting again and without holding more than is asked for, and, in sanitizer builds, taken
// from the allocator that AddressSanitizer guards.
#include "PixelMemory.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Image.inline"
#include "ProcessMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER_BUILD 1
#endif
#endif
#ifdef ADDRESS_SANITIZER_BUILD
#include <sanitizer/asan_interface.h>
#endif

namespace
{

using Vantor::PixelMemory::Allocate;
using Vantor::PixelMemory::Release;

const std::size_t MiB = std::size_t(1) << 20;
const std::uintptr_t HugePage = 2 * MiB;

// The "THPeligible:" value of the mapping that holds p in /proc/self/smaps, or -1.
int HugePageEligible(const void* p)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream Smaps("/proc/self/smaps");
    std::string Line;
    bool Inside = false;
    while (std::getline(Smaps, Line))
    {
        std::uintptr_t Start = 0, End = 0;
        char Dash = 0;
        std::istringstream Head(Line);
        if (Head >> std::hex >> Start >> Dash >> End && Dash == '-')
            Inside = Start <= a && a < End;
        else if (Inside && Line.rfind("THPeligible:", 0) == 0)
            return std::stoi(Line.substr(12));
    }
    return -1;
}

bool SystemOffersHugePages()
{
    std::ifstream Enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string Modes;
    std::getline(Enabled, Modes);
    return !Modes.empty() && Modes.find("[never]") == std::string::npos;
}

long MinorFaults()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_minflt;
}

void Touch(void* p, std::size_t Bytes)
{
    std::memset(p, 1, Bytes);
}

TEST(PixelMemory, LargeBuffersStartOnHugePagesAndAreOfferedForThem)
{
    if (!Vantor::PixelMemory::MapsLargeBuffers())
        GTEST_SKIP() << "this build takes large buffers from the ordinary allocator";
    Vantor::PixelMemory::ReleaseKept();
    struct Case
    {
        const char* Buffer;
        std::function<void(const std::function<void(const void*)>&)> Make;
    };
    const Case Cases[] = {
        {"raw",
         [](const std::function<void(const void*)>& Check)
         {
             void* p = Allocate(9 * MiB + 5);
             Check(p);
             Release(p, 9 * MiB + 5);
         }},
        {"sized image", [](const std::function<void(const void*)>& Check)
         { Check(Image<RGB8>(1500, 1000).m_Data); }},
        {"unfilled image", [](const std::function<void(const void*)>& Check)
         { Check(Image<RGB8>::NewUnfilled(1000, 1500)->m_Data); }},
        {"image copy",
         [](const std::function<void(const void*)>& Check)
         {
             Image<Alpha8> Src(3000, 1000), Copy;
             Copy = Src;
             Check(Copy.m_Data);
         }},
    };
    for (const Case& c : Cases)
        c.Make(
            [&](const void* p)
            {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % HugePage, 0u) << c.Buffer;
                if (SystemOffersHugePages())
                {
                    EXPECT_EQ(HugePageEligible(p), 1) << c.Buffer;
                }
            });
    // Small buffers are the ordinary allocator's, on the boundary asked for.
    void* pSmall = Allocate(1000, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pSmall) % 64, 0u);
    Release(pSmall, 1000);
}

// What a freed large buffer cost in faults is not paid again by the next one that fits; what
// is kept never holds more than the buffers in use asked for.
TEST(PixelMemory, FreedLargeBuffersAreReusedAndTrimmedToTheRequest)
{
    if (!Vantor::PixelMemory::MapsLargeBuffers())
        GTEST_SKIP() << "this build takes large buffers from the ordinary allocator";
    Vantor::PixelMemory::ReleaseKept();
    const std::size_t Big = 64 * MiB, Small = 16 * MiB;

    void* p = Allocate(Big);
    Touch(p, Big);
    Release(p, Big);
    const long Faults = MinorFaults();
    void* q = Allocate(Big);
    Touch(q, Big);
    EXPECT_EQ(q, p);
    EXPECT_LT(MinorFaults() - Faults, 64) << "a 64 MiB buffer in 4 KiB pages faults 16384 times";
    Release(q, Big);

    // A smaller buffer out of the kept one gives the rest back.
    const long Before = ResidentKiB();
    void* r = Allocate(Small);
    EXPECT_EQ(r, p);
    EXPECT_LT(ResidentKiB(), Before - long((Big - Small) / 1024) + 4096);

    // A buffer that nothing kept fits drops what is kept before it is made.
    Release(r, Small);
    const long WithKept = ResidentKiB();
    void* s = Allocate(Big);
    Touch(s, Big);
    EXPECT_LT(ResidentKiB(), WithKept - long(Small / 1024) + long(Big / 1024) + 4096);
    Release(s, Big);
    Vantor::PixelMemory::ReleaseKept();
}

#ifdef ADDRESS_SANITIZER_BUILD
// AddressSanitizer must see large pictures and buffers as it sees small ones: one byte past
// the end is reported.
TEST(PixelMemoryDeathTest, AddressSanitizerCatchesAnOverrunOfALargeBuffer)
{
    struct Case
    {
        const char* Buffer;
        std::function<void()> Overrun;
    };
    const Case Cases[] = {
        {"picture",
         []
         {
             CPtr<Image<RGB8>> pImg = Image<RGB8>::NewUnfilled(2000, 1500);
             volatile unsigned char* pEnd =
                 reinterpret_cast<unsigned char*>(pImg->m_Data + 2000 * 1500);
             *pEnd = 1;
         }},
        {"buffer",
         []
         {
             const std::size_t Bytes = 12 * MiB;
             volatile char* p = static_cast<char*>(Allocate(Bytes));
             p[Bytes] = 1;
             Release(const_cast<char*>(p), Bytes);
         }},
    };
    for (const Case& c : Cases)
        EXPECT_DEATH(c.Overrun(), "heap-buffer-overflow") << c.Buffer;
    void* p = Allocate(12 * MiB);
    EXPECT_NE(__asan_address_is_poisoned(static_cast<char*>(p) + 12 * MiB), 0);
    Release(p, 12 * MiB);
}
#endif

} // namespace
