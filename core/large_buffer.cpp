#include "large_buffer.h"

#include <sys/mman.h>

namespace fluxel {

std::vector<std::uint8_t> LargeBuffer(std::size_t size, std::uint8_t fill)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21, kPage = 4096;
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

} // namespace fluxel
