#include "large_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace fluxel {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21, kPage = 4096;

bool InHugePages(std::size_t size)
{
    return size >= kHugePage / 2;
}

// What MapScratch maps for size bytes.
std::size_t MappedLength(std::size_t size)
{
    size = std::max<std::size_t>(size, 1);
    return InHugePages(size) ? (size + kHugePage - 1) & ~(kHugePage - 1) : (size + kPage - 1) & ~(kPage - 1);
}

} // namespace

std::vector<std::uint8_t> LargeBuffer(std::size_t size, std::uint8_t fill)
{
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    const auto data = reinterpret_cast<std::uintptr_t>(buffer.data());
    const auto begin = (data + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (data + size) & ~(kHugePage - 1);
    // Only a hint: where the kernel has no huge pages, nothing changes.
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // All pages in one call rather than a fault for each, where the kernel can.
    const auto first = data & ~(kPage - 1);
    if (size >= 16 * kPage)
        madvise(reinterpret_cast<void*>(first), data + size - first, MADV_POPULATE_WRITE);
    buffer.assign(size, fill);
    return buffer;
}

namespace {

// From this size on, memory comes straight from the kernel; below it, from
// operator new (and its new handler), zeroed here.
constexpr std::size_t kMappedFrom = std::size_t{1} << 18;

} // namespace

void* AllocateZeroed(std::size_t size)
{
    if (size < kMappedFrom)
        return std::memset(::operator new(size), 0, size);
    // No zero bytes are written here: the kernel zeroes each page at its
    // first touch (MapScratch's memory is zero until then).
    return MapScratch(size).release();
}

void FreeZeroed(void* data, std::size_t size) noexcept
{
    if (size < kMappedFrom)
        ::operator delete(data);
    else
        Unmap{MappedLength(size)}(static_cast<std::uint8_t*>(data));
}

void Unmap::operator()(std::uint8_t* data) const
{
    munmap(data, Length);
}

ScratchMemory MapScratch(std::size_t size)
{
    const bool huge = InHugePages(size);
    const std::size_t length = MappedLength(size);
    // A huge page's worth more, so that whole huge pages fit in it; the
    // rest is given back.
    const std::size_t mapped = huge ? length + kHugePage : length;
    void* const start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    auto data = reinterpret_cast<std::uintptr_t>(start);
    if (huge) {
        const auto aligned = (data + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > data)
            munmap(start, aligned - data);
        if (aligned + length < data + mapped)
            munmap(reinterpret_cast<void*>(aligned + length), data + mapped - aligned - length);
        data = aligned;
        // Only a hint: where the kernel has no huge pages, each 4 KiB page
        // comes at its first touch.
        madvise(reinterpret_cast<void*>(data), length, MADV_HUGEPAGE);
    }
    return ScratchMemory(reinterpret_cast<std::uint8_t*>(data), Unmap{length});
}

} // namespace fluxel
