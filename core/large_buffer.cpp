#include "large_buffer.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

namespace fluxel {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21, kPage = 4096;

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

void Unmap::operator()(std::uint8_t* data) const
{
    munmap(data, Length);
}

ScratchMemory MapScratch(std::size_t size)
{
    size = std::max<std::size_t>(size, 1);
    const bool huge = size >= kHugePage / 2;
    const std::size_t length = huge ? (size + kHugePage - 1) & ~(kHugePage - 1) : (size + kPage - 1) & ~(kPage - 1);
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
