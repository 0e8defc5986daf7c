/*
 * Keeps a file in a byte vector and serves it to FFmpeg through AVIOContexts. Each context gets
 * its own Cursor, reached through opaque, so the muxer's context and any it reopens each have
 * their own position over the same bytes. serveReopening makes the muxer's io_open and io_close2
 * go through openContext and closeContext. closeContext flushes a writable context, deletes its
 * Cursor and frees its buffer before the context itself.
 */
#include "memory_avio.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace fluxel {

namespace {

// 64 KiB of buffer between FFmpeg and each Cursor.
constexpr int kContextBufferBytes = 1 << 16;

struct Cursor {
    std::vector<std::uint8_t>* bytes;
    std::int64_t position = 0;
};

int ReadPacket(void* opaque, std::uint8_t* buffer, int size)
{
    auto& cursor = *static_cast<Cursor*>(opaque);
    const auto available = std::int64_t(cursor.bytes->size()) - cursor.position;
    // A position at or past the end, which Seek allows, reads as end of file.
    if (available <= 0)
        return AVERROR_EOF;
    const int count = int(std::min<std::int64_t>(size, available));
    std::memcpy(buffer, cursor.bytes->data() + cursor.position, std::size_t(count));
    cursor.position += count;
    return count;
}

int WritePacket(void* opaque, std::uint8_t* buffer, int size)
{
    auto& cursor = *static_cast<Cursor*>(opaque);
    const auto end = std::size_t(cursor.position) + std::size_t(size);
    try {
        // Writing past the end grows the vector, and resize fills any gap with zeros: a 50-byte
        // write at position 100 of a 120-byte file makes it 150 bytes.
        if (end > cursor.bytes->size())
            cursor.bytes->resize(end);
    } catch (const std::bad_alloc&) {
        return AVERROR(ENOMEM);
    }
    std::memcpy(cursor.bytes->data() + cursor.position, buffer, std::size_t(size));
    cursor.position = std::int64_t(end);
    return size;
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
{
    auto& cursor = *static_cast<Cursor*>(opaque);
    const auto size = std::int64_t(cursor.bytes->size());
    std::int64_t position = 0;
    // The force flag is dropped; AVSEEK_SIZE asks for the file's length and does not move the
    // cursor.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position = cursor.position + offset;
        break;
    case SEEK_END:
        position = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Positions past the end are accepted; only negative ones are refused.
    if (position < 0)
        return AVERROR(EINVAL);
    cursor.position = position;
    return position;
}

int Reopen(AVFormatContext* format, AVIOContext** context, const char*, int flags, AVDictionary**)
{
    try {
        // The name and options are ignored: every reopening opens these same bytes from the start.
        auto& file = *static_cast<MemoryFile*>(format->opaque);
        *context = file.openContext((flags & AVIO_FLAG_WRITE) != 0);
        return 0;
    } catch (const std::bad_alloc&) {
        return AVERROR(ENOMEM);
    }
}

int CloseReopened(AVFormatContext*, AVIOContext* context)
{
    MemoryFile::closeContext(context);
    return 0;
}

} // namespace

AVIOContext* MemoryFile::openContext(bool writable)
{
    auto cursor = std::make_unique<Cursor>(Cursor{&bytes_});
    // The buffer comes from av_malloc because libavformat may free or replace it with its own
    // allocator.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kContextBufferBytes));
    if (!buffer)
        throw std::bad_alloc();
    AVIOContext* context = avio_alloc_context(buffer, kContextBufferBytes, writable ? 1 : 0, cursor.get(),
                                              ReadPacket, writable ? WritePacket : nullptr, Seek);
    if (!context) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    // From here the Cursor belongs to the context and is deleted in closeContext.
    cursor.release();
    return context;
}

void MemoryFile::closeContext(AVIOContext* context)
{
    if (!context)
        return;
    // Flushing before the Cursor is deleted lets buffered bytes reach the vector.
    if (context->write_flag)
        avio_flush(context);
    delete static_cast<Cursor*>(context->opaque);
    // context->buffer is freed rather than the original pointer, since libavformat may have
    // replaced it.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

void MemoryFile::serveReopening(AVFormatContext& format)
{
    format.opaque = this;
    format.io_open = Reopen;
    format.io_close2 = CloseReopened;
}

} // namespace fluxel
