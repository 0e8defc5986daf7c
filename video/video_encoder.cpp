// The encoder module: one loop's frames through FFmpeg's encoders into an
// MP4 (H.264) or WebM (VP9) file in memory.

#include "memory_avio.h"
#include "video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fluxel {

namespace {

// Fixed rather than taken from the processor count, so that the same
// options give the same bytes on every machine.
constexpr int kEncoderThreads = 4;

// Per container: the FFmpeg encoder name, the muxer name, and the codec name used in messages.
struct Settings {
    const char* Encoder;
    const char* Muxer;
    const char* CodecName; // for messages
};

Settings SettingsFor(VideoFormat format)
{
    if (format == VideoFormat::Mp4)
        return {"libx264", "mp4", "H.264"};
    return {"libvpx-vp9", "webm", "VP9"};
}

// Separate from std::bad_alloc, so that FluxelEncodeVideo can tell a failed encode from running
// out of memory.
class EncodingFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoders' own log goes to standard error only where this variable
// asks for it.
constexpr const char* kLogVariable = "FLUXEL_VIDEO_LOG";

bool LogAskedFor()
{
    // Any non-empty value turns the encoders' own log on.
    const char* asked = std::getenv(kLogVariable);
    return asked && *asked;
}

// The last error FFmpeg logged on this thread, to explain a failure better
// than its error code does, and whether any said that memory ran out;
// nothing is printed.
thread_local std::string lastLoggedError;
thread_local bool loggedMemoryFailure = false;

// FFmpeg levels grow less severe as they rise, so this keeps errors and anything worse; lines
// longer than 511 characters are cut short.
void KeepErrors(void*, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    lastLoggedError = line;
    // The trailing newline and spaces are stripped, so the text can end a message.
    while (!lastLoggedError.empty() && (lastLoggedError.back() == '\n' || lastLoggedError.back() == ' '))
        lastLoggedError.pop_back();
    // libvpx's words for VPX_CODEC_MEM_ERROR.
    if (lastLoggedError.find("Memory allocation error") != std::string::npos)
        loggedMemoryFailure = true;
}

// x264 reports a failed allocation on standard error itself, past FFmpeg's
// log. So while encoders run, standard error goes to a file of its own; once
// the last of them is done it is back, and whatever else was written there
// meanwhile (another thread's warning) is passed on to it, without the
// encoders' lines. The progress callback runs with standard error back.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        const std::lock_guard lock(mutex_);
        // Counted across threads: only the first encoder to start redirects standard error, and
        // only the last one to finish restores it.
        if (users_++ == 0)
            capture();
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    ~StandardErrorCapture()
    {
        const std::lock_guard lock(mutex_);
        if (--users_ == 0)
            release();
    }

    // Whether x264 said that an allocation failed since the capture began.
    bool encoderRanOutOfMemory() const
    {
        const std::lock_guard lock(mutex_);
        // Searches everything captured so far, which includes lines from other threads' encoders
        // running at the same time.
        return captured().find(std::string(kX264Prefix) + "error]: malloc of size") != std::string::npos;
    }

    // Runs work with standard error back.
    template <typename Work>
    auto uncaptured(Work work)
    {
        // The lock is held while the work runs, so no other thread's capture or release can move
        // descriptor 2 in the meantime.
        const std::lock_guard lock(mutex_);
        // saved_ is negative when capture failed; standard error was never moved then, and nothing
        // needs restoring.
        if (saved_ >= 0)
            dup2(saved_, STDERR_FILENO);
        struct Recapture {
            ~Recapture()
            {
                // Runs even when the work throws; stdio's buffer is flushed so its text goes to
                // the real standard error before the redirection returns.
                std::fflush(stderr);
                if (file >= 0)
                    dup2(file, STDERR_FILENO);
            }
            int file;
        } recapture{file_};
        return work();
    }

private:
    static constexpr std::string_view kX264Prefix = "x264 [";

    static void capture()
    {
        std::fflush(stderr);
        // An anonymous in-memory file; close-on-exec keeps it out of any child program.
        file_ = memfd_create("fluxel-encoder-output", MFD_CLOEXEC);
        // The copy of standard error goes to descriptor 3 or above, close-on-exec, so that release
        // can put it back.
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (file_ >= 0 && saved_ >= 0 && dup2(file_, STDERR_FILENO) >= 0)
            return;
        // Not captured, then: the encoders speak for themselves.
        for (int* descriptor : {&file_, &saved_})
            if (*descriptor >= 0)
                close(std::exchange(*descriptor, -1));
    }

    static void release()
    {
        // A failed capture left standard error where it was.
        if (file_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(std::exchange(saved_, -1));
        std::string others;
        const std::string output = captured();
        for (std::size_t start = 0; start < output.size();) {
            // An unfinished last line takes the rest: for "a\nb", the first line is "a\n" (ending
            // at 2); for the second, find gives npos, min(npos, 2) + 1 = 3, so the line is "b".
            const std::size_t end = std::min(output.find('\n', start), output.size() - 1) + 1;
            const std::string_view line = std::string_view(output).substr(start, end - start);
            // Lines from x264 are dropped; everything else is passed on to the restored standard
            // error.
            if (!line.starts_with(kX264Prefix))
                others += line;
            start = end;
        }
        close(std::exchange(file_, -1));
        // write may accept fewer bytes than asked, so it is retried from where it stopped; an
        // error ends the retries.
        for (std::size_t written = 0; written < others.size();) {
            const ssize_t count = write(STDERR_FILENO, others.data() + written, others.size() - written);
            if (count <= 0)
                break;
            written += std::size_t(count);
        }
    }

    static std::string captured()
    {
        std::string output;
        if (file_ < 0)
            return output;
        char buffer[4096];
        for (off_t offset = 0;;) {
            // pread reads from a given offset, so the file position that writes to standard error
            // share with it is neither used nor moved.
            const ssize_t count = pread(file_, buffer, sizeof buffer, offset);
            if (count <= 0)
                return output;
            output.append(buffer, std::size_t(count));
            offset += count;
        }
    }

    // Static because standard error belongs to the whole process: one capture serves every thread.
    static inline std::mutex mutex_;
    static inline int users_ = 0;
    static inline int file_ = -1;  // where standard error goes meanwhile
    static inline int saved_ = -1; // standard error itself
};

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    // The last logged line usually says more than the code, so it comes first; av_strerror's text
    // is used when nothing was logged.
    return lastLoggedError.empty() ? text : lastLoggedError;
}

void Check(int code, const std::string& what)
{
    // Running out of memory becomes std::bad_alloc, which FluxelEncodeVideo reports as
    // OutOfMemory.
    if (code == AVERROR(ENOMEM))
        throw std::bad_alloc();
    if (code < 0)
        throw EncodingFailure(what + ": " + ErrorText(code));
}

template <typename T>
T* Allocated(T* pointer)
{
    // FFmpeg's allocators return null when memory runs out; that is turned into std::bad_alloc.
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

struct FormatFree {
    void operator()(AVFormatContext* format) const
    {
        // pb came from MemoryFile::openContext, and avformat_free_context does not free a caller's
        // context, so it is closed here first, which also flushes it.
        MemoryFile::closeContext(format->pb);
        avformat_free_context(format);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Settings under which every frame of the design picture stays above 38 dB
// against the exact colours (4:2:0 alone allows 44.6 dB there).
void ConfigureEncoder(VideoFormat format, AVCodecContext& codec)
{
    if (format == VideoFormat::Mp4) {
        // Threads on slices of each frame: with x264's frame threads, now
        // and then a frame came out differently (2 runs in 10 at 600x588).
        codec.thread_type = FF_THREAD_SLICE;
        av_opt_set(codec.priv_data, "preset", "medium", 0);
        av_opt_set(codec.priv_data, "crf", "18", 0);
    } else {
        // A bit rate of 0 with crf below makes libvpx aim for a constant quality rather than a bit
        // rate.
        codec.bit_rate = 0; // constant quality
        av_opt_set(codec.priv_data, "crf", "24", 0);
        av_opt_set(codec.priv_data, "deadline", "good", 0);
        av_opt_set_int(codec.priv_data, "cpu-used", 4, 0);
        av_opt_set_int(codec.priv_data, "row-mt", 1, 0);
    }
}

std::unique_ptr<AVCodecContext, CodecFree> OpenEncoder(const VideoJob& job, const Settings& settings, bool globalHeader)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(settings.Encoder);
    if (!encoder)
        throw EncodingFailure(std::string("this FFmpeg has no ") + settings.Encoder + " encoder");
    std::unique_ptr<AVCodecContext, CodecFree> codec(Allocated(avcodec_alloc_context3(encoder)));
    codec->width = job.Width;
    codec->height = job.Height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, kLoopFramesPerSecond};
    codec->framerate = AVRational{kLoopFramesPerSecond, 1};
    codec->sample_aspect_ratio = AVRational{1, 1};
    // The longest allowed gap between keyframes spans the whole loop.
    codec->gop_size = job.Frames;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->colorspace = AVCOL_SPC_BT709;
    // The MPEG range is limited range, matching the limited-range output the scaler is set to
    // produce.
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->thread_count = kEncoderThreads;
    // Together with the fixed thread count and the bit-exact muxer and scaler flags, this aims at
    // the same bytes for the same job.
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // Muxers that keep codec headers apart from the frames (the muxer's AVFMT_GLOBALHEADER) need
    // the encoder to produce them separately.
    if (globalHeader)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ConfigureEncoder(job.Format, *codec);
    Check(avcodec_open2(codec.get(), encoder, nullptr),
          std::string("the ") + settings.CodecName + " encoder refuses a " + std::to_string(job.Width) + "x" +
              std::to_string(job.Height) + " video");
    return codec;
}

// RGB to BT.709 limited range, the colours the streams are tagged with.
std::unique_ptr<SwsContext, ScalerFree> RgbToYuv(int width, int height)
{
    std::unique_ptr<SwsContext, ScalerFree> scaler(
        Allocated(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                                 nullptr, nullptr)));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range BT.709 in (1) to limited-range BT.709 out (0); brightness 0, and contrast and
    // saturation at 1 << 16, which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return scaler;
}

std::unique_ptr<AVFrame, FrameFree> NewFrame(AVPixelFormat pixelFormat, int width, int height)
{
    std::unique_ptr<AVFrame, FrameFree> frame(Allocated(av_frame_alloc()));
    frame->format = pixelFormat;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose the row alignment, so linesize can be larger than the row
    // width.
    Check(av_frame_get_buffer(frame.get(), 0), "cannot make a frame");
    return frame;
}

class LoopEncoder {
public:
    LoopEncoder(const VideoJob& job, MemoryFile& file, StandardErrorCapture* capture)
        : job_(job), settings_(SettingsFor(job.Format)), capture_(capture)
    {
        AVFormatContext* format = nullptr;
        Check(avformat_alloc_output_context2(&format, nullptr, settings_.Muxer, nullptr), "no muxer");
        format_.reset(format);
        format_->flags |= AVFMT_FLAG_BITEXACT;
        // The muxer writes into memory; the reopening hook lets MP4's fast start read the file
        // back.
        format_->pb = file.openContext(true);
        file.serveReopening(*format_);

        // The encoder is opened after the muxer, because whether it must produce global headers
        // depends on the muxer.
        codec_ = OpenEncoder(job, settings_, (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0);
        stream_ = Allocated(avformat_new_stream(format_.get(), nullptr));
        Check(avcodec_parameters_from_context(stream_->codecpar, codec_.get()), "cannot describe the stream");
        // The muxer may change the stream's time base when the header is written; writePackets
        // therefore rescales each packet.
        stream_->time_base = codec_->time_base;
        stream_->avg_frame_rate = codec_->framerate;

        AVDictionary* options = nullptr;
        if (job.Format == VideoFormat::Mp4)
            av_dict_set(&options, "movflags", "+faststart", 0);
        const int written = avformat_write_header(format_.get(), &options);
        // Options the muxer did not use are left in the dictionary, and freed here either way.
        av_dict_free(&options);
        Check(written, "cannot start the file");

        rgb_ = NewFrame(AV_PIX_FMT_RGB24, job.Width, job.Height);
        yuv_ = NewFrame(AV_PIX_FMT_YUV420P, job.Width, job.Height);
        packet_.reset(Allocated(av_packet_alloc()));
        scaler_ = RgbToYuv(job.Width, job.Height);
    }

    // Returns false when the progress callback stopped it.
    bool run()
    {
        for (int i = 0; i < job_.Frames; ++i) {
            // FillFrame writes RGB rows at the frame's linesize, which may be larger than three
            // bytes times the width.
            job_.FillFrame(i, rgb_->data[0], rgb_->linesize[0]);
            // The encoder may still hold a reference to the previous frame's buffers; this gives
            // yuv_ buffers of its own before they are overwritten.
            Check(av_frame_make_writable(yuv_.get()), "cannot make a frame");
            sws_scale(scaler_.get(), rgb_->data, rgb_->linesize, 0, job_.Height, yuv_->data, yuv_->linesize);
            // Timestamps count frames, matching a time base of one frame.
            yuv_->pts = i;
            Check(avcodec_send_frame(codec_.get(), yuv_.get()), "cannot encode a frame");
            if (!writePackets())
                return false;
        }
        // A null frame asks the encoder to drain the frames it still holds.
        Check(avcodec_send_frame(codec_.get(), nullptr), "cannot finish encoding");
        if (!writePackets())
            return false;
        Check(av_write_trailer(format_.get()), "cannot finish the file");
        // avio records write failures in pb->error instead of returning them; a failed allocation
        // in WritePacket shows up here as ENOMEM.
        Check(format_->pb->error, "cannot finish the file");
        return true;
    }

private:
    bool writePackets()
    {
        for (;;) {
            const int received = avcodec_receive_packet(codec_.get(), packet_.get());
            // EAGAIN means the encoder wants more frames; EOF comes only after the drain. Neither
            // is an error.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            Check(received, "cannot encode a frame");
            // Packet times are in the codec's time base; the stream's may differ after the header
            // was written.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            Check(av_interleaved_write_frame(format_.get(), packet_.get()), "cannot write a frame");
            ++encoded_;
            // Progress is reported per packet written; a false from the callback stops the encode
            // at once.
            if (job_.Progress && !progress())
                return false;
        }
    }

    bool progress()
    {
        if (!capture_)
            return job_.Progress(encoded_, job_.Frames);
        // With capture on, the callback runs with standard error back, so anything it prints is
        // not hidden with the encoders' lines.
        return capture_->uncaptured([&] { return job_.Progress(encoded_, job_.Frames); });
    }

    const VideoJob& job_;
    Settings settings_;
    StandardErrorCapture* capture_;
    std::unique_ptr<AVFormatContext, FormatFree> format_;
    std::unique_ptr<AVCodecContext, CodecFree> codec_;
    AVStream* stream_ = nullptr;
    std::unique_ptr<AVFrame, FrameFree> rgb_;
    std::unique_ptr<AVFrame, FrameFree> yuv_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<SwsContext, ScalerFree> scaler_;
    int encoded_ = 0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void FluxelEncodeVideo(const VideoJob& job, VideoResult& result)
{
    const bool logged = LogAskedFor();
    static std::once_flag quiet;
    // The log callback is chosen once per process, by the variable's value at the first call;
    // later calls do not change it.
    std::call_once(quiet, [logged] {
        if (!logged)
            av_log_set_callback(KeepErrors);
    });
    // Both are thread-local and reset for each job, so an earlier job's messages cannot explain
    // this one's failure.
    lastLoggedError.clear();
    loggedMemoryFailure = false;
    std::optional<StandardErrorCapture> capture;
    // With the log asked for, standard error is left alone and the encoders print to it directly.
    if (!logged)
        capture.emplace();
    try {
        MemoryFile file;
        {
            // Scoped so that the encoder, and with it the output context, which is flushed as it
            // closes, is gone before the bytes are moved out.
            LoopEncoder encoder(job, file, capture ? &*capture : nullptr);
            if (!encoder.run()) {
                result.Outcome = VideoResult::Outcome::Cancelled;
                // A cancelled job returns no bytes; the partial file is dropped with the
                // MemoryFile.
                return;
            }
        }
        result.File = std::move(file.bytes());
        result.Outcome = VideoResult::Outcome::Written;
    } catch (const std::bad_alloc&) {
        result.Outcome = VideoResult::Outcome::OutOfMemory;
    } catch (const std::exception& error) {
        // The encoders report a failed allocation as a failure of their own.
        const bool memory = loggedMemoryFailure || (capture && capture->encoderRanOutOfMemory());
        result.Outcome = memory ? VideoResult::Outcome::OutOfMemory : VideoResult::Outcome::Failed;
        result.Message = error.what();
    }
}

} // namespace fluxel
