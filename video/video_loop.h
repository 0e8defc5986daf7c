#pragma once

#include "height_map.h"
#include "output_formats.h"
#include "palettes.h"
#include "rotation.h"
#include "rotation_speed.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace fluxel {

enum class VideoFormat { Mp4, WebM };

// The video an output format of the animation kind other than the page names.
inline VideoFormat VideoFormatOf(OutputFormat format)
{
    return format == OutputFormat::Mp4 ? VideoFormat::Mp4 : VideoFormat::WebM;
}

// A rotation shows the same colours again after this many ticks, so a video
// of this many frames loops without a seam. It plays forwards at the
// window's default pace, whatever pace the window was at when it was saved.
inline constexpr int kLoopFrames = kTicksPerTurn;
inline constexpr int kLoopFramesPerSecond = kDefaultRotationSpeed;

// A video that cannot be made: a size the codec cannot take, a missing
// encoder module, an encoder failure. what() is a message for the user.
class VideoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called after each frame with the frames done and the total; returning
// false stops the encoding.
using VideoProgress = std::function<bool(int done, int total)>;

// The size a video of a width x height picture has: 4:2:0 needs even sides,
// so an odd side gains one row or column repeating the picture's last one.
int VideoSide(int pictureSide);

// Throws VideoError when the format cannot hold a picture of this size.
void CheckVideoSize(VideoFormat format, int width, int height);

// The programs load the encoder module from where it is installed beside
// them. A program run from elsewhere (a test in the build tree) names the
// module here before its first video; once loaded, a module stays loaded.
void LoadVideoModuleFrom(const std::filesystem::path& module);

// Writes one loop of the colour rotation of map through palette to path:
// frame k (1..255) shows tick ticks + k, so the frame after the last one
// is the first one again. The encoder module is loaded on the first call.
// Any thread may call it; progress runs on the calling thread.
// Returns false when progress stopped it, and then, as on an exception
// (VideoError, FileWriteError, std::bad_alloc), leaves no file behind.
bool EncodeLoop(const HeightMap& map, const Palette& palette, std::int32_t ticks, const std::string& path,
                VideoFormat format, const VideoProgress& progress = {});

} // namespace fluxel
