#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fluxel {

// A byte buffer of the given size and fill. Large ones ask the kernel for
// huge pages before they are first touched: a 4K picture's map and image
// otherwise cost thousands of page faults, more than colouring them.
std::vector<std::uint8_t> LargeBuffer(std::size_t size, std::uint8_t fill);

} // namespace fluxel
