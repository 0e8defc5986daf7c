#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace fluxel {

// A byte buffer of the given size and fill. Large ones ask the kernel for
// huge pages before they are first touched: a 4K picture's map and image
// otherwise cost thousands of page faults, more than colouring them.
std::vector<std::uint8_t> LargeBuffer(std::size_t size, std::uint8_t fill);

// Zeroed memory that nobody has written yet: large blocks are fresh
// mappings, in huge pages where the kernel gives them, which the kernel
// zeroes at their first touch. Throws std::bad_alloc.
void* AllocateZeroed(std::size_t size);
void FreeZeroed(void* data, std::size_t size) noexcept;

// Allocates zeroed memory and leaves bytes alone when a vector grows, so a
// vector's bytes are zeroed once, by the kernel, at the first touch of each
// page: threads that write their own rows first share that work instead of
// one thread zeroing all of them beforehand.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return static_cast<T*>(AllocateZeroed(count * sizeof(T))); }
    void deallocate(T* data, std::size_t count) noexcept { FreeZeroed(data, count * sizeof(T)); }

    // Default-initialises: for bytes, writes nothing.
    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }

    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept
    {
        return true;
    }
};

using ZeroedBytes = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// Gives back what ScratchMemory mapped.
struct Unmap {
    std::size_t Length = 0;
    void operator()(std::uint8_t* data) const;
};

// Memory a picture's work fills anew, zero at first.
using ScratchMemory = std::unique_ptr<std::uint8_t[], Unmap>;

// At least size bytes; from 1 MiB on in whole huge pages of their own where
// the kernel gives them. On a virtual machine the first touch of a 4 KiB
// page costs some ten microseconds, and a PNG's segment buffers would take
// hundreds of them. Throws std::bad_alloc.
ScratchMemory MapScratch(std::size_t size);

} // namespace fluxel
