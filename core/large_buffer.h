#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fluxel {

// A byte buffer of the given size and fill. Large ones ask the kernel for
// huge pages before they are first touched: a 4K picture's map and image
// otherwise cost thousands of page faults, more than colouring them.
std::vector<std::uint8_t> LargeBuffer(std::size_t size, std::uint8_t fill);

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
