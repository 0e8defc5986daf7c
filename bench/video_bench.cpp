// One loop's video: encoding speed in frames a second, the file's size
// beside the .png of the same picture, and the worst frame's PSNR against
// the exact colours, decoded as a player would.

#include "decoded_video.h"
#include "exact_frames.h"
#include "image_files.h"
#include "recipe.h"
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

struct LoopCase {
    VideoFormat Format;
    int Width;
    int Height;
    const char* Palette;
    std::int32_t Factor;
};

void EncodeLoopOf(benchmark::State& state, LoopCase loop)
{
    const std::string stem = (fs::temp_directory_path() / ("fluxel-video-bench-" + std::to_string(getpid()))).string();
    const std::string video = stem + (loop.Format == VideoFormat::Mp4 ? ".mp4" : ".webm");
    const std::string png = stem + ".png";
    const HeightMap map = Generated(loop.Width, loop.Height, loop.Factor, 42);
    Palette palette;
    LoadStoredPalette(palette, loop.Palette);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        EncodeLoop(map, palette, 0, video, loop.Format);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kLoopFrames) * double(state.iterations()), benchmark::Counter::kIsRate);

    PictureRecipe recipe;
    recipe.Seed = 42;
    recipe.Width = loop.Width;
    recipe.Height = loop.Height;
    recipe.Factor = loop.Factor;
    recipe.Palette = loop.Palette;
    WriteIndexedPng(png, map, palette, StaticIndexTable(), RecipeTexts(recipe, png));
    state.counters["video_kB"] = double(fs::file_size(video)) / 1000;
    state.counters["png_kB"] = double(fs::file_size(png)) / 1000;

    double worst = 99;
    DecodeVideo(video, [&](int frame, const std::vector<std::uint8_t>& rgb) {
        worst = std::min(worst, Psnr(rgb, ExactFrame(map, loop.Palette, frame + 1, VideoSide(loop.Width),
                                                     VideoSide(loop.Height))));
    });
    state.counters["worst_psnr_dB"] = worst;
    std::remove(video.c_str());
    std::remove(png.c_str());
}

void OneLoop(benchmark::internal::Benchmark* bench)
{
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

// Speed and size at the window's size and at 4K.
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_600x588, LoopCase{VideoFormat::Mp4, 600, 588, "firestrm", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_600x588, LoopCase{VideoFormat::WebM, 600, 588, "firestrm", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_3840x2160, LoopCase{VideoFormat::Mp4, 3840, 2160, "firestrm", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_3840x2160, LoopCase{VideoFormat::WebM, 3840, 2160, "firestrm", 1})->Apply(OneLoop);

// Quality across palettes and a rough picture, at the window's size.
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_factor50, LoopCase{VideoFormat::Mp4, 600, 588, "firestrm", 50})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_factor50, LoopCase{VideoFormat::WebM, 600, 588, "firestrm", 50})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_grey, LoopCase{VideoFormat::Mp4, 600, 588, "grey", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_grey, LoopCase{VideoFormat::WebM, 600, 588, "grey", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_topo, LoopCase{VideoFormat::Mp4, 600, 588, "topo", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_topo, LoopCase{VideoFormat::WebM, 600, 588, "topo", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_neon, LoopCase{VideoFormat::Mp4, 600, 588, "neon", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_neon, LoopCase{VideoFormat::WebM, 600, 588, "neon", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, mp4_zebra, LoopCase{VideoFormat::Mp4, 600, 588, "zebra", 1})->Apply(OneLoop);
BENCHMARK_CAPTURE(EncodeLoopOf, webm_zebra, LoopCase{VideoFormat::WebM, 600, 588, "zebra", 1})->Apply(OneLoop);

} // namespace
} // namespace fluxel
