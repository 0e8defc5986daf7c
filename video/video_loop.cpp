#include "video_loop.h"

#include "colour_rows.h"
#include "output_file.h"
#include "record_texts.h"
#include "render.h"
#include "rotation.h"
#include "video_module.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include <dlfcn.h>
#include <sys/stat.h>

namespace fluxel {

namespace {

// H.264 level 6.2 allows 139,264 macroblocks of 16x16 pixels a frame and
// a side of up to sqrt(8 * 139,264) of them, 16,880 pixels; but x264 takes
// at most 16,384 pixels a side ("invalid width x height" above). VP9 level
// 6.2 allows 35,651,584 pixels a frame and 16,384 a side.
constexpr long long kH264MaxMacroblocks = 139'264;
constexpr int kH264MaxSide = 16'384;
constexpr long long kVp9MaxPixels = 35'651'584;
constexpr int kVp9MaxSide = 16'384;

// The module as loaded, or where to load it from when it is not beside the
// program.
struct ModuleState {
    std::mutex mutex;
    std::filesystem::path elsewhere;
    EncodeVideoFunction encode = nullptr;
};

ModuleState& Module()
{
    static ModuleState state;
    return state;
}

// Only where it is installed beside the program (the build tree keeps the
// same layout); the environment has no say.
std::filesystem::path ModuleBesideProgram()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw VideoError("cannot load the video encoder: the program cannot find itself (" + error.message() + ")");
    return executable.parent_path() / FLUXEL_VIDEO_MODULE_FROM_BINDIR;
}

EncodeVideoFunction LoadModule()
{
    ModuleState& state = Module();
    const std::lock_guard lock(state.mutex);
    if (state.encode)
        return state.encode;
    const std::filesystem::path path =
        (state.elsewhere.empty() ? ModuleBesideProgram() : state.elsewhere).lexically_normal();
    // Kept loaded for the rest of the run: FFmpeg's libraries cannot be
    // unloaded cleanly.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        throw VideoError(std::string("cannot load the video encoder: ") + dlerror());
    state.encode = reinterpret_cast<EncodeVideoFunction>(dlsym(module, kEncodeVideoSymbol));
    if (!state.encode) {
        dlclose(module);
        throw VideoError("cannot load the video encoder: " + path.string() + " has no " +
                         kEncodeVideoSymbol);
    }
    return state.encode;
}

} // namespace

void LoadVideoModuleFrom(const std::filesystem::path& module)
{
    ModuleState& state = Module();
    const std::lock_guard lock(state.mutex);
    state.elsewhere = module;
}

namespace {

// Frame i's colours are those of tick ticks + i + 1; the colours repeat
// every 255 ticks, so the tick is taken modulo 255 first, where it cannot
// overflow.
void FillFrame(const HeightMap& map, const Palette& palette, std::int32_t ticks, int frame, int width, int height,
               std::uint8_t* rgb, int stride)
{
    const std::int32_t tick = ticks % kLoopFrames + frame + 1;
    const RowColourer colourer(PackPixels(palette, CycledIndexTable(tick), ChannelOrder::RedGreenBlue), 3);
    ColourRegion(map, colourer, {0, 0, map.Width, map.Height}, rgb, std::size_t(stride));
    // An odd side is made even by repeating the last column or row.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgb + std::ptrdiff_t(y) * stride;
        if (y >= map.Height)
            std::memcpy(row, row - stride, std::size_t(width) * 3);
        else if (width > map.Width)
            std::memcpy(row + 3 * map.Width, row + 3 * (map.Width - 1), 3);
    }
}

} // namespace

int VideoSide(int pictureSide)
{
    return pictureSide + pictureSide % 2;
}

void CheckVideoSize(VideoFormat format, int width, int height)
{
    const int videoWidth = VideoSide(width);
    const int videoHeight = VideoSide(height);
    if (format == VideoFormat::Mp4) {
        const long long macroblocks = (videoWidth + 15) / 16 * ((videoHeight + 15) / 16);
        if (videoWidth > kH264MaxSide || videoHeight > kH264MaxSide || macroblocks > kH264MaxMacroblocks)
            throw VideoError("an .mp4 (H.264) takes at most " + std::to_string(kH264MaxSide) + " pixels a side and " +
                             std::to_string(kH264MaxMacroblocks * 256) + " pixels, not " + SizeText(width, height));
    } else if (videoWidth > kVp9MaxSide || videoHeight > kVp9MaxSide ||
               (long long)(videoWidth)*videoHeight > kVp9MaxPixels) {
        throw VideoError("a .webm (VP9) takes at most " + std::to_string(kVp9MaxSide) + " pixels a side and " +
                         std::to_string(kVp9MaxPixels) + " pixels, not " + SizeText(width, height));
    }
}

bool EncodeLoop(const HeightMap& map, const Palette& palette, std::int32_t ticks, const std::string& path,
                VideoFormat format, const VideoProgress& progress)
{
    CheckVideoSize(format, map.Width, map.Height);
    // A path that cannot be written fails at once rather than after the
    // encoding; but the file is made only once the video is complete, so
    // that where the file system has no unnamed files no temporary name
    // stands in the folder while the encoder runs. (A pipe or a device is
    // opened once only.)
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0 || S_ISREG(existing.st_mode))
        const OutputFile probe(path); // dropped at once
    const EncodeVideoFunction encode = LoadModule();

    VideoJob job;
    job.Format = format;
    job.Width = VideoSide(map.Width);
    job.Height = VideoSide(map.Height);
    job.Frames = kLoopFrames;
    job.FillFrame = [&](int frame, std::uint8_t* rgb, int stride) {
        FillFrame(map, palette, ticks, frame, job.Width, job.Height, rgb, stride);
    };
    job.Progress = progress;
    VideoResult result;
    encode(job, result);
    switch (result.Outcome) {
    case VideoResult::Outcome::Cancelled:
        return false;
    case VideoResult::Outcome::Failed:
        throw VideoError(result.Message);
    case VideoResult::Outcome::OutOfMemory:
        throw std::bad_alloc();
    case VideoResult::Outcome::Written:
        break;
    }
    OutputFile file(path);
    file.write(result.File.data(), result.File.size());
    file.commit();
    return true;
}

} // namespace fluxel
