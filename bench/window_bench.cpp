// The window's own costs: the render command at its design size, and one
// tick of the colour rotation (recolouring the image and drawing it into the
// picture area) beside a memcpy of the image's bytes, measured in the same
// iterations. At 50 ticks a second a tick has 20 ms. Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise.

#include "control_strip.h"
#include "main_window.h"
#include "picture_defaults.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void RotationTickBench(benchmark::State& state)
{
    MainWindow window;
    window.show();
    window.resize(int(state.range(0)), int(state.range(1)) + kControlStripHeight);
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was never exposed, so it would not be drawn");
        return;
    }
    window.startRotation();
    // The bytes a tick writes: the picture at four bytes a pixel.
    const std::vector<std::uint8_t> image(std::size_t(state.range(0)) * std::size_t(state.range(1)) * 4);
    std::vector<std::uint8_t> copy(image.size());

    double tickSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(copy.data(), image.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        const auto middle = Clock::now();
        window.advanceRotation();
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
        tickSeconds += seconds;
        memcpySeconds += std::chrono::duration<double>(middle - start).count();
    }
    window.stopRotation();
    state.counters["memcpy_ms"] = memcpySeconds / double(state.iterations()) * 1e3;
    state.counters["ratio"] = tickSeconds / memcpySeconds;
}
BENCHMARK(RotationTickBench)
    ->ArgNames({"w", "h"})
    ->Args({fluxel::kDesignPictureWidth, fluxel::kDesignPictureHeight})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The render command at the window's design size: generation, colouring and
// drawing into the picture area, the second figure of the caption.
void RenderCommandBench(benchmark::State& state)
{
    MainWindow window;
    window.show();
    window.resize(fluxel::kDesignPictureWidth, fluxel::kDesignPictureHeight + kControlStripHeight);
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was never exposed, so it would not be drawn");
        return;
    }
    for (auto _ : state)
        window.render();
    state.SetLabel(window.windowTitle().toStdString());
}
BENCHMARK(RenderCommandBench)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
