/*
 * Builds a zlib stream from separately deflated pieces: writePiece puts the header before the
 * first piece only, add folds each piece into a running Adler-32 that starts at 1, by its bytes or
 * by its own checksum and size, and trailer gives that sum most significant byte first.
 */
#include "zlib_stream.h"

#include "checksums.h"

#include <algorithm>

namespace fluxel {

namespace {

constexpr std::uint8_t kHeader[] = {0x78, 0x01};

} // namespace

std::size_t ZlibStream::pieceBound(std::size_t dataSize)
{
    return sizeof kHeader + RunDeflater::bound(dataSize);
}

std::size_t ZlibStream::writePiece(RunDeflater& deflater, std::span<const std::uint8_t> data, bool first, bool last,
                                   std::uint8_t* out)
{
    const std::size_t header = first ? sizeof kHeader : 0;
    std::copy_n(kHeader, header, out);
    return header + deflater.deflate(data, last, out + header);
}

void ZlibStream::add(std::span<const std::uint8_t> data)
{
    adler_ = Adler32(data, adler_);
}

void ZlibStream::add(std::uint32_t pieceAdler, std::size_t pieceSize)
{
    // Combining depends on order, so pieces must be added in stream order.
    adler_ = Adler32Combine(adler_, pieceAdler, pieceSize);
}

std::array<std::uint8_t, 4> ZlibStream::trailer() const
{
    return {std::uint8_t(adler_ >> 24), std::uint8_t(adler_ >> 16), std::uint8_t(adler_ >> 8), std::uint8_t(adler_)};
}

} // namespace fluxel
