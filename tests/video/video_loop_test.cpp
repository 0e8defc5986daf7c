// Videos of one loop, read back with FFmpeg and compared frame by frame
// with the exact pictures of the ticks they show.

#include "decoded_video.h"
#include "exact_frames.h"
#include "test_support.h"
#include "render_command.h"
#include "video_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Returns bare file names in directory order, unsorted. Tests use it to show that nothing else was
// left behind.
std::vector<std::string> FilesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// One output format: the extension selects it, and the codec and demuxer name list are what the
// decoded file must report.
struct VideoCase {
    const char* Extension;
    VideoFormat Format;
    AVCodecID Codec;
    const char* Container;
};

std::string PrintCase(const testing::TestParamInfo<VideoCase>& info)
{
    // Skips the leading dot, so the parameterised tests are named "mp4" and "webm".
    return info.param.Extension + 1;
}

// Names the case in test names instead of dumping its bytes, which hold
// pointers that differ from build to build.
void PrintTo(const VideoCase& video, std::ostream* out)
{
    *out << video.Extension;
}

class VideoLoop : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test process gets its own folder, named after its process id.
        directory = fs::temp_directory_path() / ("fluxel-video-test-" + std::to_string(::getpid()));
        // Clears anything left by an earlier run that had the same process id.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    // Runs the render command in this process and returns its exit status. Clearing out and err
    // first means that after each call they hold only that call's output.
    int run(const std::vector<std::string>& arguments)
    {
        out.str("");
        err.str("");
        return RunRenderCommand(arguments, out, err);
    }

    fs::path directory;
    std::ostringstream out, err;
};

class EachFormat : public VideoLoop, public testing::WithParamInterface<VideoCase> {
protected:
    std::string video(const std::string& stem) const { return path(stem + GetParam().Extension); }
};

// Every EachFormat test runs once for MP4 with H.264 and once for WebM with VP9.
INSTANTIATE_TEST_SUITE_P(VideoLoop, EachFormat,
                         testing::Values(VideoCase{".mp4", VideoFormat::Mp4, AV_CODEC_ID_H264, "mov,mp4,m4a,3gp,3g2,mj2"},
                                         VideoCase{".webm", VideoFormat::WebM, AV_CODEC_ID_VP9, "matroska,webm"}),
                         PrintCase);

TEST_P(EachFormat, FramesShowTheTicksAfterTheGivenOneAt50ASecondInTaggedBt709)
{
    // The two bakes rotate the map by 3 and then by 300 ticks. Generated below applies the same
    // two bakes.
    const std::vector<std::string> options = {"--seed", "3", "--size", "64x48", "--factor", "4", "--palette", "wood",
                                              "--bake", "3,300"};
    auto arguments = options;
    // --ticks 300 means the video's frames show ticks 301 to 555, which is 255 frames, one full
    // cycle of the 255 palette entries that ExactFrame steps through.
    arguments.insert(arguments.end(), {"--ticks", "300", video("loop")});
    ASSERT_EQ(run(arguments), 0) << err.str();

    const DecodedVideo decoded = DecodeVideo(video("loop"));
    ASSERT_TRUE(decoded.Read);
    EXPECT_EQ(decoded.Container, GetParam().Container);
    EXPECT_EQ(decoded.Codec, GetParam().Codec);
    // 4:2:0 chroma, limited range (MPEG), with all three colour tags set to BT.709.
    EXPECT_EQ(decoded.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(decoded.Width, 64);
    EXPECT_EQ(decoded.Height, 48);
    EXPECT_EQ(av_cmp_q(decoded.FrameRate, AVRational{50, 1}), 0)
        << decoded.FrameRate.num << "/" << decoded.FrameRate.den;
    EXPECT_EQ(decoded.Primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(decoded.Transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(decoded.Matrix, AVCOL_SPC_BT709);
    EXPECT_EQ(decoded.Range, AVCOL_RANGE_MPEG);
    ASSERT_EQ(decoded.Rgb.size(), 255u);
    ASSERT_EQ(decoded.Seconds.size(), 255u);

    // Rebuilds the map the command drew from its seed, factor, bakes and size.
    const HeightMap map = Generated(64, 48, 4, 3, {3, 300});
    for (int k = 0; k < 255; ++k) {
        // Frame k must be presented at k / 50 s, within 1 ms.
        EXPECT_NEAR(decoded.Seconds[std::size_t(k)], k / 50.0, 1e-3) << "frame " << k + 1;
        // Neighbouring ticks look much alike: the frame must be nearer its
        // own tick than either of them.
        const auto& frame = decoded.Rgb[std::size_t(k)];
        // Frame k must be within 28 dB of tick 301 + k.
        const double own = Psnr(frame, ExactFrame(map, "wood", 301 + k, 64, 48));
        EXPECT_GE(own, 28) << "frame " << k + 1;
        EXPECT_GT(own, Psnr(frame, ExactFrame(map, "wood", 300 + k, 64, 48))) << "frame " << k + 1;
        EXPECT_GT(own, Psnr(frame, ExactFrame(map, "wood", 302 + k, 64, 48))) << "frame " << k + 1;
    }

    // The exact frames are the pictures the same options write with --ticks.
    for (int tick : {301, 555}) {
        auto still = options;
        still.insert(still.end(), {"--ticks", std::to_string(tick), path("still.png")});
        ASSERT_EQ(run(still), 0) << err.str();
        EXPECT_EQ(ReadPng(path("still.png")).Rgb, ExactFrame(map, "wood", tick, 64, 48)) << "tick " << tick;
    }
}

// A seamless picture's loop shows its seamless map, so that the video tiles too.
TEST_P(EachFormat, ATileableLoopShowsTheSeamlessMap)
{
    // With no --palette the frames are compared against firestrm, and with no --ticks frame k
    // shows tick k + 1.
    ASSERT_EQ(run({"--seed", "5", "--size", "64x48", "--factor", "6", "--tileable", video("tiles")}), 0) << err.str();
    const DecodedVideo decoded = DecodeVideo(video("tiles"));
    ASSERT_EQ(decoded.Rgb.size(), 255u);
    // Both maps come from the same seed and factor, so the only difference between them is the
    // tiling.
    const HeightMap seamless = Generated(64, 48, 6, 5, {}, Tiling::Seamless), plain = Generated(64, 48, 6, 5);
    // The first, middle and last frames.
    for (const int k : {0, 127, 254}) {
        const auto& frame = decoded.Rgb[std::size_t(k)];
        const double own = Psnr(frame, ExactFrame(seamless, "firestrm", 1 + k, 64, 48));
        EXPECT_GE(own, 28) << "frame " << k + 1;
        // The seamless map must beat the plain one by more than 3 dB, so a frame that resembles
        // both equally does not pass.
        EXPECT_GT(own, Psnr(frame, ExactFrame(plain, "firestrm", 1 + k, 64, 48)) + 3) << "frame " << k + 1;
    }
}

TEST_P(EachFormat, DesignPictureStaysAbove38DbInEveryFrame)
{
    ASSERT_EQ(run({"--seed", "42", "--size", "600x588", "--factor", "1", "--palette", "firestrm", video("design")}), 0)
        << err.str();
    // 600 × 588 × 3 = 1,058,400 bytes per frame, about 270 MB for all 255 frames. The visitor
    // below scores each frame as it is decoded instead of keeping it.
    const HeightMap map = Generated(600, 588, 1, 42);
    double worst = 99;
    const DecodedVideo decoded = DecodeVideo(video("design"), [&](int frame, const std::vector<std::uint8_t>& rgb) {
        // Visitor frame numbers start at 0, so frame n is compared with tick n + 1.
        worst = std::min(worst, Psnr(rgb, ExactFrame(map, "firestrm", frame + 1, 600, 588)));
    });
    ASSERT_EQ(decoded.Seconds.size(), 255u);
    EXPECT_GE(worst, 38);
    // The worst score is written into the test report as a property.
    RecordProperty("worst_frame_psnr_db", std::to_string(worst));
}

TEST_P(EachFormat, OddSidesGainOneRowOrColumnRepeatingTheLast)
{
    struct Size {
        int Width, Height;
    };
    // 4:2:0 video needs even sides. The decoded size must be each side rounded up to even, for
    // example 33 × 21 becomes 34 × 22 and 1 × 1 becomes 2 × 2.
    for (const Size size : {Size{33, 20}, Size{32, 21}, Size{33, 21}, Size{1, 1}}) {
        const std::string text = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        SCOPED_TRACE(text);
        ASSERT_EQ(run({"--seed", "8", "--size", text, "--factor", "2", "--palette", "grey", video(text)}), 0)
            << err.str();
        const DecodedVideo decoded = DecodeVideo(video(text));
        ASSERT_EQ(decoded.Rgb.size(), 255u);
        EXPECT_EQ(decoded.Width, size.Width + size.Width % 2);
        EXPECT_EQ(decoded.Height, size.Height + size.Height % 2);
        const HeightMap map = Generated(size.Width, size.Height, 2, 8);
        for (int k : {0, 127, 254})
            EXPECT_GE(Psnr(decoded.Rgb[std::size_t(k)],
                           ExactFrame(map, "grey", k + 1, decoded.Width, decoded.Height)),
                      32)
                << "frame " << k + 1;
    }
}

TEST_P(EachFormat, TheSameOptionsGiveTheSameBytes)
{
    // Two runs with identical options must write identical files.
    const std::vector<std::string> options = {"--seed", "12", "--size", "96x64", "--factor", "3", "--ticks", "9"};
    auto first = options;
    first.push_back(video("first"));
    auto second = options;
    second.push_back(video("second"));
    ASSERT_EQ(run(first), 0) << err.str();
    ASSERT_EQ(run(second), 0) << err.str();
    const std::string bytes = ReadFile(video("first"));
    // The size check makes sure two empty or near-empty files cannot pass as equal.
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == ReadFile(video("second")));
}

TEST_P(EachFormat, ProgressCountsEveryFrameAndStoppingLeavesNothing)
{
    const HeightMap map = Generated(40, 30, 2, 5);
    Palette palette;
    LoadStoredPalette(palette, "topo");
    std::vector<int> counts;
    // The progress callback must be called once per frame, with done running 1, 2, … 255 and total
    // always 255. Returning true lets encoding go on.
    ASSERT_TRUE(EncodeLoop(map, palette, 0, video("whole"), GetParam().Format, [&](int done, int total) {
        EXPECT_EQ(total, 255);
        counts.push_back(done);
        return true;
    }));
    ASSERT_EQ(counts.size(), 255u);
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], int(i) + 1);

    // Stopped part-way, over an earlier file, which stays as it was.
    std::ofstream(video("earlier")) << "earlier";
    int calls = 0;
    // ++calls < 5 returns true for calls 1 to 4 and false on the fifth. EncodeLoop must then
    // return false and make no further calls.
    EXPECT_FALSE(EncodeLoop(map, palette, 0, video("earlier"), GetParam().Format, [&](int, int) { return ++calls < 5; }));
    EXPECT_EQ(calls, 5);
    // The earlier file at the output path is left untouched.
    EXPECT_EQ(ReadFile(video("earlier")), "earlier");
    // Only the two expected files remain: no temporary or partly written file is left.
    std::vector<std::string> files = FilesIn(directory);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{std::string("earlier") + GetParam().Extension,
                                               std::string("whole") + GetParam().Extension}));
}

TEST_F(VideoLoop, Mp4HasItsIndexBeforeTheFramesForStreaming)
{
    ASSERT_EQ(run({"--seed", "1", "--size", "32x32", path("start.mp4")}), 0) << err.str();
    const std::string bytes = ReadFile(path("start.mp4"));
    std::vector<std::string> boxes;
    // Walks the top-level boxes. Each box starts with a 4-byte big-endian size, which covers the
    // whole box, followed by a 4-byte type.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const auto byte = [&](std::size_t i) { return std::uint64_t(std::uint8_t(bytes[at + i])); };
        const std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        boxes.push_back(bytes.substr(at + 4, 4));
        // A size of 0 (box runs to the end of the file) or 1 (a 64-bit size follows) is below 8,
        // so the walk stops there.
        if (size < 8)
            break;
        at += size;
    }
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(mdat, boxes.end());
    // If there were no moov box, moov would be boxes.end(), which lies after mdat, and this check
    // would fail.
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(boxes.front(), "ftyp");
}

TEST_F(VideoLoop, SizesTheCodecCannotTakeAreRefusedWithoutAFile)
{
    struct Refused {
        const char* Size;
        const char* Name;
    };
    // Refused sizes for each format. Every one must exit with status 2, print a message containing
    // "at most" that is exactly two lines long, and create no file.
    for (const Refused refused : {Refused{"16882x2", "big.mp4"}, Refused{"8192x4354", "big.mp4"},
                                  Refused{"1000000x1", "big.mp4"}, Refused{"16385x2", "big.webm"},
                                  Refused{"2x16386", "big.webm"}, Refused{"8192x4353", "big.webm"}}) {
        EXPECT_EQ(run({"--seed", "1", "--size", refused.Size, path(refused.Name)}), 2) << refused.Size;
        const std::string message = err.str();
        EXPECT_NE(message.find("at most"), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2) << message;
    }
    EXPECT_TRUE(FilesIn(directory).empty());
}

TEST_F(VideoLoop, AnUnwritablePlaceFailsWithOneMessage)
{
    // The missing subdirectory makes the output path unwritable. The run must give exactly one
    // line naming the path and the system's reason.
    EXPECT_EQ(run({"--seed", "1", "--size", "16x16", path("missing/loop.webm")}), 2);
    EXPECT_EQ(err.str(), "fluxel-render: cannot write " + path("missing/loop.webm") + ": No such file or directory\n");
    EXPECT_TRUE(FilesIn(directory).empty());
}

// Under an address-space limit the encoders fail to allocate, x264 while
// it opens or while it encodes, libvpx likewise: one line says memory ran
// out, whichever, with none of the encoders' own.
TEST_F(VideoLoop, AVideoTooLargeForTheMemoryGetsOneLineSayingSo)
{
#ifdef FLUXEL_INSTRUMENTED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // ulimit -v counts in kilobytes, so the limits are about 1 GB and 2 GB. Each is tried with
    // both containers at 7680 × 4320.
    for (const char* limit : {"1000000", "2000000"})
        for (const char* name : {"large.mp4", "large.webm"}) {
            const std::string report = path("stderr.txt");
            // exec replaces the shell, so the status that std::system returns is the renderer's
            // own.
            const std::string command = std::string("ulimit -v ") + limit + "; exec '" FLUXEL_RENDER_EXECUTABLE
                                        "' --seed 1 --size 7680x4320 '" + path(name) + "' 2> '" + report + "'";
            const int status = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << name << " in " << limit << " kB";
            EXPECT_EQ(ReadFile(report), "fluxel-render: not enough memory for a video of this size\n")
                << name << " in " << limit << " kB";
            // The report is removed before the directory is checked for being empty.
            fs::remove(report);
            EXPECT_TRUE(FilesIn(directory).empty()) << name << " in " << limit << " kB";
        }
}

// Runs fluxel-render with the dynamic linker reporting the libraries it
// loads on standard error; returns that report.
std::string LoadedLibraries(const std::string& output, const std::string& executable = FLUXEL_RENDER_EXECUTABLE,
                            int exitStatus = 0)
{
    const std::string report = output + ".libraries";
    // LD_DEBUG=libs makes the dynamic linker describe on standard error each library it searches
    // for, loads and initialises.
    const std::string command = "LD_DEBUG=libs '" + executable +
                                "' --seed 1 --size 16x16 '" + output + "' 2> '" + report + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitStatus) << command;
    return ReadFile(report);
}

TEST_F(VideoLoop, OnlyRunsWritingAVideoLoadFFmpeg)
{
    // Still images and map output must not load libavcodec. Writing a video must load it.
    EXPECT_EQ(LoadedLibraries(path("still.png")).find("libavcodec"), std::string::npos);
    EXPECT_EQ(LoadedLibraries(path("map.pgm")).find("libavcodec"), std::string::npos);
    EXPECT_NE(LoadedLibraries(path("loop.mp4")).find("libavcodec"), std::string::npos);
}

TEST_F(VideoLoop, InstalledProgramsFindTheModuleWhereItIsInstalled)
{
    const fs::path executable = directory / "bin" / "fluxel-render";
    // The module goes at the same relative path from bin where an installed program would look for
    // it.
    const fs::path module = directory / "bin" / FLUXEL_VIDEO_MODULE_FROM_BINDIR;
    fs::create_directories(executable.parent_path());
    fs::create_directories(module.parent_path());
    fs::copy_file(FLUXEL_RENDER_EXECUTABLE, executable);
    fs::copy_file(FLUXEL_VIDEO_MODULE, module);

    const std::string report = LoadedLibraries(path("loop.webm"), executable.string());
    // Among the linker's "calling init:" lines, the copied module must appear and the build tree's
    // module must not.
    EXPECT_NE(report.find("calling init: " + module.lexically_normal().string()), std::string::npos);
    EXPECT_EQ(report.find("calling init: " FLUXEL_VIDEO_MODULE), std::string::npos);
    EXPECT_EQ(DecodeVideo(path("loop.webm")).Rgb.size(), 255u);

    // Nowhere else: not where the build made it.
    fs::remove(module);
    const std::string missing = LoadedLibraries(path("missing.webm"), executable.string(), 2);
    EXPECT_NE(missing.find("fluxel-render: cannot load the video encoder: " + module.lexically_normal().string() +
                           ": cannot open shared object file"),
              std::string::npos)
        << missing;
    EXPECT_EQ(missing.find("calling init: " FLUXEL_VIDEO_MODULE), std::string::npos);
    // A failed load must leave no output file.
    EXPECT_FALSE(fs::exists(path("missing.webm")));
}

// The environment names no module to the programs: one planted there would
// run its code in every video save.
TEST_F(VideoLoop, AModuleTheEnvironmentNamesIsNotLoaded)
{
    // The variable names a planted module. The run must still exit 0 and produce a full 255-frame
    // video.
    const std::string command = "FLUXEL_VIDEO_MODULE='" FLUXEL_PLANTED_MODULE "' '" FLUXEL_RENDER_EXECUTABLE
                                "' --seed 1 --size 16x16 '" + path("loop.webm") + "' 2> '" + path("errors") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": " << ReadFile(path("errors"));
    EXPECT_EQ(DecodeVideo(path("loop.webm")).Rgb.size(), 255u);
}

TEST_F(VideoLoop, TheProgramCarriesNoPathOfTheBuild)
{
#ifdef FLUXEL_INSTRUMENTED
    GTEST_SKIP() << "the sanitizers' builds carry debugging information, which names the build's folders";
#endif
    // The whole executable is searched as bytes for the build and source folder paths.
    const std::string program = ReadFile(FLUXEL_RENDER_EXECUTABLE);
    ASSERT_FALSE(program.empty());
    for (const std::string folder : {FLUXEL_BINARY_DIR, FLUXEL_SOURCE_DIR})
        EXPECT_EQ(program.find(folder), std::string::npos) << folder;
}

bool HasFFmpegLoaded(pid_t process)
{
    // /proc/PID/maps lists the files mapped into the process, so libavcodec appears there once the
    // child has loaded it.
    return ReadFile("/proc/" + std::to_string(process) + "/maps").find("libavcodec") != std::string::npos;
}

TEST_F(VideoLoop, AnInterruptedEncodingLeavesNothing)
{
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string output = path("interrupted.webm");
        // Each signal gets a fresh child encoding a 1280 × 720 video into the test folder.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(FLUXEL_RENDER_EXECUTABLE, FLUXEL_RENDER_EXECUTABLE, "--seed", "1", "--size", "1280x720",
                  output.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit keeps the child from running the test framework's
            // exit handlers.
            _exit(127);
        }
        // Once FFmpeg is loaded, the encoding has begun; 1280x720 takes
        // several seconds.
        for (int i = 0; i < 2000 && !HasFFmpegLoaded(child); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Gives the encoding time to be underway before the signal arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must end by the very signal sent, not by exiting normally.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Even after SIGKILL, which no handler can catch, the folder must hold no file at all.
        EXPECT_TRUE(FilesIn(directory).empty());
    }
}

} // namespace
} // namespace fluxel
