// One loop's video: encoding speed in frames a second, the file's size
// beside the .png of the same picture, and the worst frame's PSNR against
// the exact colours, decoded as a player would, beside the worst that 4:2:0
// alone leaves.

#include "decoded_video.h"
#include "exact_frames.h"
#include "image_files.h"
#include "recipe.h"
#include "record_texts.h"
#include "video_loop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// One benchmark's parameters: the container, the picture's size in cells, a stored palette's name
// and the roughness factor given to Generated.
struct LoopCase {
    VideoFormat Format;
    int Width;
    int Height;
    const char* Palette;
    std::int32_t Factor;
};

// The picture after a trip through 4:2:0 YUV and back, with nothing lost to
// the encoder: the most any 4:2:0 video can show of it.
std::vector<std::uint8_t> Through420(const std::vector<std::uint8_t>& rgb, int width, int height)
{
    // BT.709 is used both ways: full-range RGB in (srcRange 1), limited-range YUV out (dstRange
    // 0), with brightness 0 and unit contrast and saturation in 16.16 fixed point.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    AVFrame* yuv = av_frame_alloc();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = width;
    yuv->height = height;
    av_frame_get_buffer(yuv, 0);
    // Packed RGB is a single plane of three bytes a pixel, so only the first pointer and stride
    // are set.
    const std::uint8_t* source[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {width * 3, 0, 0, 0};
    // Accurate rounding and full-resolution chroma input keep the scaler's own error small, so the
    // loss measured is that of the subsampling.
    SwsContext* toYuv = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                       SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                                       nullptr, nullptr);
    sws_setColorspaceDetails(toYuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    sws_scale(toYuv, source, sourceStrides, 0, height, yuv->data, yuv->linesize);
    sws_freeContext(toYuv);
    std::vector<std::uint8_t> shown = ShownRgb(*yuv);
    av_frame_free(&yuv);
    return shown;
}

void EncodeLoopOf(benchmark::State& state, LoopCase loop)
{
    // The process id keeps concurrent runs from writing to the same temporary files.
    const std::string stem = (fs::temp_directory_path() / ("fluxel-video-bench-" + std::to_string(getpid()))).string();
    const std::string video = stem + (loop.Format == VideoFormat::Mp4 ? ".mp4" : ".webm");
    const std::string png = stem + ".png";
    // Seed 42 here and in the recipe below means the video and the .png show the same picture.
    const HeightMap map = Generated(loop.Width, loop.Height, loop.Factor, 42);
    Palette palette;
    LoadStoredPalette(palette, loop.Palette);

    // Only EncodeLoop is timed; writing the .png and decoding afterwards add nothing to the manual
    // time.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        EncodeLoop(map, palette, 0, video, loop.Format);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // kIsRate divides by the measured time, so one iteration of kLoopFrames frames that takes two
    // seconds reports kLoopFrames / 2.
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kLoopFrames) * double(state.iterations()), benchmark::Counter::kIsRate);

    // The recipe repeats the map's seed, size, factor and palette so the .png carries the same
    // picture's texts.
    PictureRecipe recipe;
    recipe.Seed = 42;
    recipe.Width = loop.Width;
    recipe.Height = loop.Height;
    recipe.Factor = loop.Factor;
    recipe.PaletteName = loop.Palette;
    WriteIndexedPng(png, map, palette, StaticIndexTable(), RecipeTexts(recipe, png));
    // Sizes are in units of 1000 bytes.
    state.counters["video_kB"] = double(fs::file_size(video)) / 1000;
    state.counters["png_kB"] = double(fs::file_size(png)) / 1000;

    // Each frame's PSNR that is lower replaces the starting 99; if no frame is decoded, both
    // counters stay at 99.
    double worst = 99, worst420 = 99;
    // The decoded frames and the exact frames are compared at the video's sides, not the map's.
    const int width = VideoSide(loop.Width), height = VideoSide(loop.Height);
    DecodeVideo(video, [&](int frame, const std::vector<std::uint8_t>& rgb) {
        const std::vector<std::uint8_t> exact = ExactFrame(map, loop.Palette, frame + 1, width, height);
        worst = std::min(worst, Psnr(rgb, exact));
        // The exact frame's own round trip through 4:2:0 gives the ceiling that worst_psnr_dB can
        // reach for this frame.
        worst420 = std::min(worst420, Psnr(Through420(exact, width, height), exact));
    });
    state.counters["worst_psnr_dB"] = worst;
    state.counters["yuv420_cap_dB"] = worst420;
    // The temporary files are removed only after every counter has been read from them.
    std::remove(video.c_str());
    std::remove(png.c_str());
}

// One iteration encodes the whole loop; its time comes from SetIterationTime and is reported in
// seconds.
void OneLoop(benchmark::internal::Benchmark* bench)
{
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

// Speed and size at the window's size and at 4K.
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_600x588, LoopCase{VideoFormat::Mp4, kDesignPictureWidth, kDesignPictureHeight, "firestrm", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_600x588, LoopCase{VideoFormat::WebM, kDesignPictureWidth, kDesignPictureHeight, "firestrm", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_3840x2160, LoopCase{VideoFormat::Mp4, 3840, 2160, "firestrm", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_3840x2160, LoopCase{VideoFormat::WebM, 3840, 2160, "firestrm", 1})->Apply(OneLoop);

// Quality across palettes and a rough picture, at the window's size.
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_factor50, LoopCase{VideoFormat::Mp4, kDesignPictureWidth, kDesignPictureHeight, "firestrm", 50})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_factor50, LoopCase{VideoFormat::WebM, kDesignPictureWidth, kDesignPictureHeight, "firestrm", 50})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_grey, LoopCase{VideoFormat::Mp4, kDesignPictureWidth, kDesignPictureHeight, "grey", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_grey, LoopCase{VideoFormat::WebM, kDesignPictureWidth, kDesignPictureHeight, "grey", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_topo, LoopCase{VideoFormat::Mp4, kDesignPictureWidth, kDesignPictureHeight, "topo", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_topo, LoopCase{VideoFormat::WebM, kDesignPictureWidth, kDesignPictureHeight, "topo", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_neon, LoopCase{VideoFormat::Mp4, kDesignPictureWidth, kDesignPictureHeight, "neon", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_neon, LoopCase{VideoFormat::WebM, kDesignPictureWidth, kDesignPictureHeight, "neon", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_zebra, LoopCase{VideoFormat::Mp4, kDesignPictureWidth, kDesignPictureHeight, "zebra", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_zebra, LoopCase{VideoFormat::WebM, kDesignPictureWidth, kDesignPictureHeight, "zebra", 1})->Apply(OneLoop);

} // namespace
} // namespace fluxel
