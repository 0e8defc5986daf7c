// Generation and colouring at the window's size and at 4K, beside a memcpy
// of the image's bytes as the yardstick for memory speed.

#include "generator.h"
#include "palettes.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace fluxel {
namespace {

void Sizes(benchmark::internal::Benchmark* bench)
{
    // Each case runs at a window-sized and a 4K picture, with times reported in milliseconds.
    bench->ArgNames({"w", "h"})->Args({600, 588})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
}

void GenerateMapBench(benchmark::State& state, std::int32_t factor)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    HeightMap map(width, height);
    // A fixed seed, so every run generates the same maps.
    RandomSource random{12345};
    for (auto _ : state) {
        GenerateMap(map, random, factor, width < height);
        // Keeps the compiler from dropping the generation whose result is never read.
        benchmark::DoNotOptimize(map.Cells.data());
    }
}
BENCHMARK_CAPTURE(GenerateMapBench, factor1, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(GenerateMapBench, factor50, 50)->Apply(Sizes);

void RenderStaticBench(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    HeightMap map(width, height);
    RandomSource random{12345};
    // The map and palette are made once outside the loop, so only colouring is timed.
    GenerateMap(map, random, 1, width < height);
    Palette palette;
    LoadStoredPalette(palette, "firestrm");
    Image image = CreateImage(width, height);
    for (auto _ : state) {
        RenderStatic(map, palette, image);
        benchmark::DoNotOptimize(image.Bytes.data());
    }
}
BENCHMARK(RenderStaticBench)->Apply(Sizes);

void MemcpyImageBench(benchmark::State& state)
{
    const Image source = CreateImage(int(state.range(0)), int(state.range(1)));
    // A copy of the same size, so the loop times only the memcpy of the image's bytes.
    Image target = source;
    for (auto _ : state) {
        std::memcpy(target.Bytes.data(), source.Bytes.data(), source.Bytes.size());
        benchmark::DoNotOptimize(target.Bytes.data());
    }
}
BENCHMARK(MemcpyImageBench)->Apply(Sizes);

} // namespace
} // namespace fluxel
