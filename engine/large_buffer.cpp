#include "large_buffer.h"

#include <sys/mman.h>

namespace fluxel {

std::vector<std::uint8_t> LargeBuffer(std::size_t size, std::uint8_t fill)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + size) & ~(kHugePage - 1);
    // Only a hint: where the kernel has no huge pages, nothing changes.
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    buffer.assign(size, fill);
    return buffer;
}

} // namespace fluxel
