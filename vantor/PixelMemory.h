// Memory for pixel arrays and the other large buffers of the library. Fresh memory is costly:
// every 4 KiB page faults once when first written. So a large buffer starts on a 2 MiB
// boundary and is offered to the system for transparent huge pages (one fault per 2 MiB where
// the system gives them, small pages otherwise), and a freed one is kept for the next buffer
// that fits, already mapped. Sanitizer builds take every buffer from the ordinary allocator,
// which AddressSanitizer guards; memory mapped by hand it could not see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace Vantor
{
namespace PixelMemory
{

// Buffers from this size on are large.
constexpr std::size_t LargeBytes = std::size_t(2) << 20;

// Bytes of uninitialised memory on an Align boundary (a power of two up to LargeBytes), to be
// given back with Release and the same size; throws std::bad_alloc when there is none.
void* Allocate(std::size_t Bytes, std::size_t Align = alignof(std::max_align_t));
void Release(void* pData, std::size_t Bytes);

// Bytes of uninitialised memory that std::free releases, for an owner outside the library (a
// toolkit image); large ones are placed as Allocate places them, but never kept after the
// free. Null when there is none.
void* AllocateForFree(std::size_t Bytes);

// Gives the freed large buffers that are kept for reuse back to the system.
void ReleaseKept();

// Whether large buffers are mapped here (huge pages, reuse) rather than taken from the ordinary
// allocator, as in sanitizer builds.
bool MapsLargeBuffers();

// For containers whose elements can be many: the same memory as Allocate.
template <class T> struct Allocator
{
    using value_type = T;

    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) {}

    T* allocate(std::size_t Count)
    {
        if (Count > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(Allocate(Count * sizeof(T)));
    }
    void deallocate(T* p, std::size_t Count) { Release(p, Count * sizeof(T)); }

    template <class U> bool operator==(const Allocator<U>&) const { return true; }
    template <class U> bool operator!=(const Allocator<U>&) const { return false; }
};

} // namespace PixelMemory
} // namespace Vantor
