#pragma once

#include "deflate.h"

#include <array>
#include <cstdint>
#include <span>

namespace fluxel {

// A zlib stream (RFC 1950) written in pieces, as the PNG writer and the web
// page write theirs: a two-byte header (32 KiB window, fastest level), each
// piece of the data as a run-length deflate stream ended by a sync flush
// (the last piece by the stream's end), then the Adler-32 of all the data,
// most significant byte first. Pieces may be deflated on different threads,
// each with a deflater of its own, and joined in order: their checksums
// combine.
class ZlibStream {
public:
    // The most bytes a piece of dataSize bytes takes, the header included.
    static std::size_t pieceBound(std::size_t dataSize);

    // Writes the piece of data to out, which holds pieceBound(data.size())
    // bytes: the header first when first, the stream's end when last.
    // Returns the bytes written.
    static std::size_t writePiece(RunDeflater& deflater, std::span<const std::uint8_t> data, bool first, bool last,
                                  std::uint8_t* out);

    // Counts data, the next piece's, into the checksum.
    void add(std::span<const std::uint8_t> data);
    // Counts the next piece into the checksum by its own Adler-32 and size.
    void add(std::uint32_t pieceAdler, std::size_t pieceSize);

    // The four bytes that end the stream.
    std::array<std::uint8_t, 4> trailer() const;

private:
    std::uint32_t adler_ = 1;
};

} // namespace fluxel
