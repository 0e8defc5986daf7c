#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

namespace fluxel {

// The video file, made in memory: the muxers seek back to fill in sizes,
// and MP4's fast start reads the file again to move its index to the front,
// which OutputFile, written once from start to end, does not allow. The
// complete file is written out at the end.
class MemoryFile {
public:
    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::vector<std::uint8_t>& bytes() { return bytes_; }

    // A context reading and writing the file from its start, for
    // closeContext. Throws std::bad_alloc.
    AVIOContext* openContext(bool writable);
    static void closeContext(AVIOContext* context);

    // Lets the muxer open the file again, for reading, by any name.
    void serveReopening(AVFormatContext& format);

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace fluxel
