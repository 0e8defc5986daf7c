#pragma once

// What passes between the program and the encoder module, which holds
// everything that needs FFmpeg so that only runs writing a video load it.

#include "video_loop.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fluxel {

struct VideoJob {
    VideoFormat Format = VideoFormat::Mp4;
    int Width = 0; // even
    int Height = 0; // even
    int Frames = 0;
    // Fills frame i's pixels as red, green, blue bytes, rows stride bytes apart.
    std::function<void(int frame, std::uint8_t* rgb, int stride)> FillFrame;
    VideoProgress Progress;
};

struct VideoResult {
    enum class Outcome { Written, Cancelled, Failed, OutOfMemory };
    Outcome Outcome = Outcome::Failed;
    std::string Message;            // why it failed
    std::vector<std::uint8_t> File; // the complete file when written
};

// The module's one entry point, looked up by this name. It throws nothing.
using EncodeVideoFunction = void (*)(const VideoJob& job, VideoResult& result);
inline constexpr const char* kEncodeVideoSymbol = "FluxelEncodeVideo";

} // namespace fluxel
