#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace fluxel {

// Raw deflate streams (RFC 1951) made for data
// whose redundancy is runs of one byte, as a picture's rows are once each is
// taken as its difference from the row above. Each run of three or more
// bytes equal to the byte before is a match at distance 1, every other byte
// a literal: zlib's Z_RLE parse, coded in blocks of a fixed number of input
// bytes, each with Huffman codes made for it, at several times zlib's speed.
//
// With last, the stream ends there; otherwise it ends at a byte boundary
// with an empty stored block, as a sync flush ends it, so that another
// stream's blocks can follow and the two read as one.
//
// A deflater keeps its buffers from one stream to the next.
class RunDeflater {
public:
    RunDeflater();
    RunDeflater(const RunDeflater&) = delete;
    RunDeflater& operator=(const RunDeflater&) = delete;
    ~RunDeflater();

    // The most bytes the stream of dataSize bytes takes.
    static std::size_t bound(std::size_t dataSize);

    // Writes the stream to out, which holds bound(data.size()) bytes;
    // returns how many it took.
    std::size_t deflate(std::span<const std::uint8_t> data, bool last, std::uint8_t* out);

private:
    class BlockCoder;
    std::unique_ptr<BlockCoder> coder_;
};

} // namespace fluxel
