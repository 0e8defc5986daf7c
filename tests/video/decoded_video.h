/*
 * Decodes a video file with FFmpeg into a DecodedVideo record. DecodeVideo opens the file, picks
 * the best video stream and copies that stream's container name, codec, pixel format, size,
 * average frame rate and colour tags. It then feeds each of that stream's packets to a decoder.
 * Each decoded frame goes through ShownRgb, is stamped with its time in seconds, and is either
 * stored or handed to a FrameVisitor. Read stays false when the file cannot be opened, has no
 * video stream or no usable decoder, and turns false when the decoder refuses a packet.
 */
#pragma once

// Reads a video file back with FFmpeg, frames turned into RGB as a player
// shows them, so tests can compare them with the exact pictures.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fluxel::testing_support {

// Read and the fields after it are filled only as far as decoding got, so a test should check Read
// before it trusts them.
struct DecodedVideo {
    bool Read = false; // false when the file could not be decoded
    std::string Container; // the demuxer's names, as "mov,mp4,m4a,3gp,3g2,mj2"
    AVCodecID Codec = AV_CODEC_ID_NONE;
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    int Width = 0;
    int Height = 0;
    // The stream's average frame rate. It stays {0, 1} until a video stream is found.
    AVRational FrameRate{0, 1};
    AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
    // Colour tags as stored in the stream's codec parameters, not as worked out from the pixels.
    AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
    std::vector<double> Seconds; // each frame's presentation time
    std::vector<std::vector<std::uint8_t>> Rgb; // each frame, Width x Height, unless visited
};

// Sees each frame in turn, in RGB, instead of its being kept.
using FrameVisitor = std::function<void(int frame, const std::vector<std::uint8_t>& rgb)>;

// A decoded frame as a player shows it: limited-range BT.709 back to
// full-range RGB, chroma interpolated.
inline std::vector<std::uint8_t> ShownRgb(const AVFrame& frame)
{
    // Converts at the same size from the frame's own pixel format to packed RGB24. Full horizontal
    // chroma interpolation and accurate rounding keep the conversion close to what a player shows.
    SwsContext* scaler =
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
                       AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr,
                       nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Arguments, in order: the source matrix, source range 0 (limited), the destination matrix,
    // destination range 1 (full), brightness 0, and contrast and saturation of 1 << 16, which is
    // 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    // Three bytes per pixel with no row padding, so pixel (x, y) starts at byte 3 * (y * width +
    // x).
    std::vector<std::uint8_t> rgb(std::size_t(frame.width) * std::size_t(frame.height) * 3);
    std::uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
    // RGB24 is one packed plane, so only the first plane and stride are used.
    int strides[4] = {frame.width * 3, 0, 0, 0};
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    // A new scaler is built and freed for every frame, so each call stands alone.
    sws_freeContext(scaler);
    return rgb;
}

inline DecodedVideo DecodeVideo(const std::string& path, const FrameVisitor& visit = {})
{
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return video;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Drains every frame the decoder has ready. A frame's time is best_effort_timestamp times the
    // stream's time base, for example 512 × 1/12800 = 0.04 s. The visitor's frame number is its
    // index in Seconds, counted from 0.
    const auto receiveFrames = [&](AVStream* stream) {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            video.Seconds.push_back(double(frame->best_effort_timestamp) * av_q2d(stream->time_base));
            std::vector<std::uint8_t> rgb = ShownRgb(*frame);
            if (visit)
                visit(int(video.Seconds.size()) - 1, rgb);
            else
                video.Rgb.push_back(std::move(rgb));
            // Releases the frame's buffers before the next avcodec_receive_frame reuses the frame.
            av_frame_unref(frame);
        }
    };
    // If stream information cannot be read, index is -1 and no stream fields are filled.
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        AVStream* stream = format->streams[index];
        const AVCodecParameters& parameters = *stream->codecpar;
        // The demuxer's name list, for example "matroska,webm" for a WebM file.
        video.Container = format->iformat->name;
        video.Codec = parameters.codec_id;
        video.PixelFormat = AVPixelFormat(parameters.format);
        video.Width = parameters.width;
        video.Height = parameters.height;
        video.FrameRate = stream->avg_frame_rate;
        video.Primaries = parameters.color_primaries;
        video.Transfer = parameters.color_trc;
        video.Matrix = parameters.color_space;
        video.Range = parameters.color_range;
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        // The decoder is opened only after the stream's parameters have been copied into it.
        if (decoder && avcodec_parameters_to_context(decoder, &parameters) >= 0 &&
            avcodec_open2(decoder, codec, nullptr) >= 0) {
            video.Read = true;
            while (av_read_frame(format, packet) >= 0) {
                // Packets of other streams are skipped. A refused packet clears Read but reading
                // goes on, so frames already decoded are still collected.
                if (packet->stream_index == index && avcodec_send_packet(decoder, packet) < 0)
                    video.Read = false;
                av_packet_unref(packet);
                // Draining after every packet leaves the decoder empty before the next send.
                receiveFrames(stream);
            }
            // A null packet puts the decoder into draining mode, so the frames it held back come
            // out in the call below.
            avcodec_send_packet(decoder, nullptr);
            receiveFrames(stream);
        }
    }
    // Cleanup runs on every path once the file has opened, including when no stream or decoder was
    // found.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return video;
}

} // namespace fluxel::testing_support
