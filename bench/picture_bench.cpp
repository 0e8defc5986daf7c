// How fast pictures are made, coloured and written, beside yardsticks
// measured in the same iterations so that both see the same machine: the
// fast generator beside the plain recursion, a seamless picture beside a
// plain one of its size, colouring beside a memcpy of the image's bytes, a
// whole fluxel-render run beside its own generation plus colouring, a .png
// run beside a .ppm run, and a whole fluxel-render process beside the plain
// recursion's. Each reports its own time and, as counters, the yardstick's
// time, the ratio of the times and the ratio of the processor times used.

#include "generator.h"
#include "generator_oracle.h"
#include "palettes.h"
#include "picture_defaults.h"
#include "image_render.h"
#include "render.h"
#include "render_command.h"
#include "worker_pool.h"
#include "rotation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

using Clock = std::chrono::steady_clock;

void Sizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"w", "h"})->Args({kDesignPictureWidth, kDesignPictureHeight})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseManualTime();
}

void NothingToPrepare() {}

// The processor time of this process's threads and of its children waited
// for. On a machine busy with other work the ratio of these times holds
// steadier than that of the clock's: it is the ratio one core would see.
double CpuSeconds()
{
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

template <typename Measured, typename Yardstick, typename Prepare = decltype(NothingToPrepare)>
void CompareWith(benchmark::State& state, const char* yardstickName, Measured measured, Yardstick yardstick,
                 Prepare prepare = NothingToPrepare)
{
    double measuredSeconds = 0, yardstickSeconds = 0, measuredCpu = 0, yardstickCpu = 0;
    for (auto _ : state) {
        prepare();
        const auto start = Clock::now();
        const double startCpu = CpuSeconds();
        yardstick();
        const auto middle = Clock::now();
        const double middleCpu = CpuSeconds();
        measured();
        const auto end = Clock::now();
        const double endCpu = CpuSeconds();
        const double seconds = std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
        measuredSeconds += seconds;
        yardstickSeconds += std::chrono::duration<double>(middle - start).count();
        measuredCpu += endCpu - middleCpu;
        yardstickCpu += middleCpu - startCpu;
    }
    const double iterations = double(state.iterations());
    state.counters[std::string(yardstickName) + "_ms"] = yardstickSeconds / iterations * 1e3;
    state.counters["ratio"] = measuredSeconds / yardstickSeconds;
    state.counters["cpu_ratio"] = measuredCpu / yardstickCpu;
}

HeightMap GeneratedMap(int width, int height)
{
    HeightMap map(width, height);
    RandomSource random{12345};
    GenerateMap(map, random, 1, width < height);
    return map;
}

Palette Firestrm()
{
    Palette palette;
    LoadStoredPalette(palette, kDefaultPalette);
    return palette;
}

void GenerateMapBench(benchmark::State& state, std::int32_t factor)
{
    // The pool already running, as in a program making many pictures.
    WorkerPool::instance();
    const int width = int(state.range(0)), height = int(state.range(1));
    HeightMap fast(width, height), reference(width, height);
    RandomSource fastRandom{12345}, referenceRandom{12345};
    CompareWith(
        state, "oracle",
        [&] {
            GenerateMap(fast, fastRandom, factor, width < height);
            benchmark::DoNotOptimize(fast.Cells.data());
        },
        [&] {
            oracle::GenerateMap(reference, referenceRandom, factor, width < height);
            benchmark::DoNotOptimize(reference.Cells.data());
        });
}
// The window's size, then 4K and 8K pictures, each also held upright, and
// a common screen's size, which full screen and the saver make.
void GenerationSizes(benchmark::internal::Benchmark* bench)
{
    Sizes(bench);
    bench->Args({2160, 3840})->Args({7680, 4320})->Args({4320, 7680})->Args({1920, 1080});
}
BENCHMARK_CAPTURE(GenerateMapBench, factor1, 1)->Apply(GenerationSizes);
BENCHMARK_CAPTURE(GenerateMapBench, factor50, 50)->Apply(GenerationSizes);

// A seamless picture is made on a grid one column and one row larger, its
// borders on the general code, and copied out.
void GenerateSeamlessMapBench(benchmark::State& state, std::int32_t factor)
{
    WorkerPool::instance();
    const int width = int(state.range(0)), height = int(state.range(1));
    HeightMap seamless(width, height), plain(width, height);
    RandomSource seamlessRandom{12345}, plainRandom{12345};
    CompareWith(
        state, "plain",
        [&] {
            GenerateMap(seamless, seamlessRandom, factor, width < height, Tiling::Seamless);
            benchmark::DoNotOptimize(seamless.Cells.data());
        },
        [&] {
            GenerateMap(plain, plainRandom, factor, width < height);
            benchmark::DoNotOptimize(plain.Cells.data());
        });
}
void FourK(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"w", "h"})->Args({3840, 2160})->Args({2160, 3840})->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK_CAPTURE(GenerateSeamlessMapBench, factor1, 1)->Apply(FourK);
BENCHMARK_CAPTURE(GenerateSeamlessMapBench, factor50, 50)->Apply(FourK);

template <typename Colour>
void ColouringBench(benchmark::State& state, Colour colour)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const HeightMap map = GeneratedMap(width, height);
    const Palette palette = Firestrm();
    Image image = CreateImage(width, height), copy = CreateImage(width, height);
    std::int32_t counter = 0;
    CompareWith(
        state, "memcpy",
        [&] {
            colour(map, palette, counter = NextCounter(counter), image);
            benchmark::DoNotOptimize(image.Bytes.data());
        },
        [&] {
            std::memcpy(copy.Bytes.data(), image.Bytes.data(), image.Bytes.size());
            benchmark::DoNotOptimize(copy.Bytes.data());
        });
}
void RenderStaticBench(benchmark::State& state)
{
    ColouringBench(state, [](const HeightMap& map, const Palette& palette, std::int32_t, Image& image) {
        RenderStatic(map, palette, image);
    });
}
void RenderCycledBench(benchmark::State& state)
{
    ColouringBench(state, RenderCycled);
}
BENCHMARK(RenderStaticBench)->Apply(Sizes);
BENCHMARK(RenderCycledBench)->Apply(Sizes);

// Colouring shared out over the worker pool beside one thread's colouring
// of the same rows, around the size from which the pool takes over.
void ColourRegionBench(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const HeightMap map = GeneratedMap(width, height);
    const RowColourer colourer = ImageColourer(Firestrm(), StaticIndexTable());
    Image image = CreateImage(width, height);
    WorkerPool::instance();
    CompareWith(
        state, "one_thread",
        [&] {
            ColourRegion(map, colourer, {0, 0, width, height}, image.Bytes.data(), image.stride());
            benchmark::DoNotOptimize(image.Bytes.data());
        },
        [&] {
            for (int y = 0; y < height; ++y)
                colourer.colour(map.row(y), width, image.row(y));
            benchmark::DoNotOptimize(image.Bytes.data());
        });
}
BENCHMARK(ColourRegionBench)
    ->ArgNames({"w", "h"})
    ->Args({256, 256})
    ->Args({512, 512})
    ->Args({kDesignPictureWidth, kDesignPictureHeight})
    ->Args({1024, 1024})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A whole fluxel-render run, file writing included, beside the generation
// and colouring it does: writing a new file, or replacing the file of the
// run before, which ext4 writes out to disk at the rename.
enum class Target { New, Replaced };

void RenderCommandBench(benchmark::State& state, const char* extension, Target target)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::string output = "/tmp/fluxel-bench" + std::string(extension);
    const std::vector<std::string> arguments = {
        "--seed", "1", "--size", std::to_string(width) + "x" + std::to_string(height), output};
    HeightMap map(width, height);
    const Palette palette = Firestrm();
    Image image = CreateImage(width, height);
    CompareWith(
        state, "generate_and_colour",
        [&] {
            std::ostringstream out, err;
            if (RunRenderCommand(arguments, out, err) != 0)
                state.SkipWithError(err.str().c_str());
        },
        [&] {
            RandomSource random{1};
            GenerateMap(map, random, 1, width < height);
            RenderStatic(map, palette, image);
            benchmark::DoNotOptimize(image.Bytes.data());
        },
        [&] {
            if (target == Target::New) {
                std::remove(output.c_str());
            } else if (FILE* earlier = std::fopen(output.c_str(), "rb")) {
                fsync(fileno(earlier));
                std::fclose(earlier);
            }
        });
    std::remove(output.c_str());
}
BENCHMARK_CAPTURE(RenderCommandBench, ppm, ".ppm", Target::New)->Apply(Sizes);
BENCHMARK_CAPTURE(RenderCommandBench, ppm_replacing, ".ppm", Target::Replaced)->Apply(Sizes);
BENCHMARK_CAPTURE(RenderCommandBench, png, ".png", Target::New)->Apply(Sizes);

// Runs a program and waits for it; held to the first `processors` of this
// process's processors, as by taskset, unless that is 0.
int RunProgram(const std::vector<std::string>& arguments, int processors = 0)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        cpu_set_t allowed, first;
        CPU_ZERO(&first);
        if (processors > 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &first);
                    ++taken;
                }
            if (sched_setaffinity(0, sizeof first, &first) != 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A whole fluxel-render run writing a .png beside the same run writing a
// .ppm, at a smooth and a rough factor: the PNG's deflate, on both cores,
// against writing three bytes a pixel. In this process, and as processes of
// their own, where the PNG's start-up, page faults and exit count too.
enum class Run { InProcess, WholeProcess };

void PngBesidePpmBench(benchmark::State& state, const char* factor, Run run)
{
    const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
    const std::string png = "/tmp/fluxel-bench-beside.png", ppm = "/tmp/fluxel-bench-beside.ppm";
    const auto render = [&](const std::string& output) {
        const std::vector<std::string> arguments = {"--seed", "1", "--size", size, "--factor", factor, output};
        if (run == Run::WholeProcess) {
            std::vector<std::string> command = {FLUXEL_RENDER_EXECUTABLE};
            command.insert(command.end(), arguments.begin(), arguments.end());
            if (RunProgram(command) != 0)
                state.SkipWithError("fluxel-render failed");
            return;
        }
        std::ostringstream out, err;
        if (RunRenderCommand(arguments, out, err) != 0)
            state.SkipWithError(err.str().c_str());
    };
    CompareWith(
        state, "ppm", [&] { render(png); }, [&] { render(ppm); },
        [&] {
            std::remove(png.c_str());
            std::remove(ppm.c_str());
        });
    std::remove(png.c_str());
    std::remove(ppm.c_str());
}
// Up to 8K, where the PNG's segments keep every worker of the pool busy.
void PngSizes(benchmark::internal::Benchmark* bench)
{
    Sizes(bench);
    bench->Args({7680, 4320});
}
BENCHMARK_CAPTURE(PngBesidePpmBench, factor1, "1", Run::InProcess)->Apply(PngSizes);
BENCHMARK_CAPTURE(PngBesidePpmBench, factor50, "50", Run::InProcess)->Apply(PngSizes);
BENCHMARK_CAPTURE(PngBesidePpmBench, factor1_process, "1", Run::WholeProcess)->Apply(PngSizes);
BENCHMARK_CAPTURE(PngBesidePpmBench, factor50_process, "50", Run::WholeProcess)->Apply(PngSizes);

// Two thousand bakes beside one: combined into one table, both are one
// pass over the map.
void ManyBakesBench(benchmark::State& state)
{
    HeightMap map = GeneratedMap(int(state.range(0)), int(state.range(1)));
    std::vector<std::int32_t> counts;
    for (int i = 0; i < 2000; ++i)
        counts.push_back(i * 7919 % 65280);
    CompareWith(
        state, "one_bake", [&] { BakeRotations(map, counts); }, [&] { BakeRotation(map, 1); });
    benchmark::DoNotOptimize(map.Cells.data());
}
BENCHMARK(ManyBakesBench)->Apply(Sizes);

// A whole fluxel-render process writing a .pgm into memory (tmpfs), start-up
// and exit included, beside the plain recursion as a small program writing
// the same file: at the window's size, and at 4K and 8K on all processors,
// on eight and on one (p: 0 for all). The ratio on eight divided by the
// ratio on one is the share of one processor's time that eight take.
void WholeRunBench(benchmark::State& state)
{
    const std::string width = std::to_string(state.range(0)), height = std::to_string(state.range(1));
    const std::string factor = std::to_string(state.range(2));
    const int processors = int(state.range(3));
    const std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string output = folder + "/fluxel-bench-whole.pgm", plainOutput = folder + "/fluxel-bench-plain.pgm";
    CompareWith(
        state, "plain",
        [&] {
            if (RunProgram({FLUXEL_RENDER_EXECUTABLE, "--seed", "1", "--factor", factor, "--size", width + "x" + height,
                            output},
                           processors) != 0)
                state.SkipWithError("fluxel-render failed");
        },
        [&] {
            if (RunProgram({FLUXEL_PLAIN_RENDER_EXECUTABLE, width, height, "1", factor, plainOutput}, processors) != 0)
                state.SkipWithError("fluxel_plain_render failed");
        },
        [&] {
            std::remove(output.c_str());
            std::remove(plainOutput.c_str());
        });
    if (FileBytes(output) != FileBytes(plainOutput))
        state.SkipWithError("the two programs wrote different files");
    std::remove(output.c_str());
    std::remove(plainOutput.c_str());
}
BENCHMARK(WholeRunBench)
    ->ArgNames({"w", "h", "factor", "p"})
    ->Args({kDesignPictureWidth, kDesignPictureHeight, 1, 0})
    ->Args({7680, 4320, 1, 0})
    ->Args({7680, 4320, 50, 0})
    ->Args({7680, 4320, 1, 8})
    ->Args({7680, 4320, 50, 8})
    ->Args({7680, 4320, 1, 1})
    ->Args({7680, 4320, 50, 1})
    ->Args({3840, 2160, 50, 0})
    ->Args({2160, 3840, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
} // namespace fluxel
