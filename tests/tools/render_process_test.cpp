// fluxel-render as a process, at the edges a process meets: signals part-way
// through a large write, a file size limit, links, modes and full streams.

#include "test_support.h"
#include "palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// How the child process is set up before fluxel-render starts in it.
struct Surroundings {
    mode_t umask = 022;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool fullStandardOutput = false;
    bool fullStandardError = false;
    // As on a file system without unnamed files: open with O_TMPFILE fails
    // with EOPNOTSUPP.
    bool noUnnamedFiles = false;
    // Sent once the output file holds some bytes.
    int signalDuringWrite = 0;
    // Hangups ignored, as under nohup.
    bool hangupIgnored = false;
    // Sent once the video encoder is at work (FFmpeg's libraries loaded).
    int signalDuringEncoding = 0;
    // SYS_fdatasync or SYS_fsync: fails with EIO, as on a disk that cannot
    // keep what it was given.
    long failingSync = 0;
    // Held to one core, as by taskset.
    bool oneCore = false;
    // A default thread stack of 1 GiB under a 256 MiB address space limit:
    // no thread can start, while a picture of a few megabytes fits easily.
    bool noThreads = false;
};

struct Outcome {
    int exitStatus = -1; // -1 when ended by a signal
    int signal = 0;
    std::string standardOutput;
    std::string standardError;
};

// Makes every open with O_TMPFILE in this process fail with EOPNOTSUPP.
bool RefuseUnnamedFiles()
{
    constexpr unsigned kTmpfileBit = __O_TMPFILE & ~O_DIRECTORY;
    const auto flagsOf = [](int argument) {
        return std::uint32_t(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * std::size_t(argument));
    };
    // The C library opens files with openat alone.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsOf(2)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpfileBit),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpfileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{std::uint16_t(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The sizes of the files under folder that the process holds open for
// writing, as /proc shows them, named or not.
std::uintmax_t BytesBeingWritten(pid_t pid, const fs::path& folder)
{
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || !target.string().starts_with(folder.string() + "/"))
            continue;
        struct stat status {};
        if (stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            bytes += std::uintmax_t(status.st_size);
    }
    return bytes;
}

// Makes every call of the system call number in this process fail with EIO.
bool FailSystemCall(long number)
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{std::uint16_t(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Runs fluxel-render with the arguments in folder; its standard streams go
// to files in capture unless they are to be full.
Outcome RunProgram(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& capture,
                   const Surroundings& surroundings)
{
    const std::string program = FLUXEL_RENDER_EXECUTABLE;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string outPath = (capture / "out").string(), errPath = (capture / "err").string();

    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
            ::signal(signal, SIG_DFL);
        if (surroundings.hangupIgnored)
            ::signal(SIGHUP, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::umask(surroundings.umask);
        const int out = open(surroundings.fullStandardOutput ? "/dev/full" : outPath.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(surroundings.fullStandardError ? "/dev/full" : errPath.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        if (surroundings.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{surroundings.fileSizeLimit, surroundings.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        if (surroundings.noUnnamedFiles && !RefuseUnnamedFiles())
            _exit(126);
        if (surroundings.failingSync != 0 && !FailSystemCall(surroundings.failingSync))
            _exit(126);
        if (surroundings.noThreads) {
            const rlimit stack{rlim_t{1} << 30, rlim_t{1} << 30}, addressSpace{rlim_t{256} << 20, rlim_t{256} << 20};
            if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0)
                _exit(126);
        }
        if (surroundings.oneCore) {
            cpu_set_t cores;
            if (sched_getaffinity(0, sizeof cores, &cores) != 0)
                _exit(126);
            int first = 0;
            while (!CPU_ISSET(first, &cores))
                ++first;
            CPU_ZERO(&cores);
            CPU_SET(first, &cores);
            if (sched_setaffinity(0, sizeof cores, &cores) != 0)
                _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    if (surroundings.signalDuringWrite != 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (BytesBeingWritten(pid, folder) == 0 && waitpid(pid, nullptr, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(pid, surroundings.signalDuringWrite);
    }
    if (surroundings.signalDuringEncoding != 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadFile("/proc/" + std::to_string(pid) + "/maps").find("libavcodec") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(pid, surroundings.signalDuringEncoding);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    if (WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    outcome.standardOutput = ReadFile(outPath);
    outcome.standardError = ReadFile(errPath);
    return outcome;
}

mode_t ModeOf(const fs::path& file)
{
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A picture large enough that its writing takes a while: 192 MB.
const std::vector<std::string> kLargePpm = {"--seed", "1", "--size", "8000x8000", "picture.ppm"};
const std::string kOldPicture = "the old picture";

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Surroundings surroundings;
    std::function<void(const fs::path& folder)> prepare;
    int exitStatus; // -1 for an end by the signal of the surroundings
    std::string standardErrorStart;
    std::vector<std::string> filesLeft;
    std::function<void(const fs::path& folder, const Outcome& outcome)> check;
};

void WriteOldPicture(const fs::path& file)
{
    std::ofstream(file) << kOldPicture;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // Ended part-way through the write: nothing is left, an old file stays.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL})
        cases.push_back({"signal while writing unnamed", kLargePpm, {.signalDuringWrite = signal}, {}, -1, "", {}, {}});
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        cases.push_back({"signal while writing under a temporary name",
                         kLargePpm,
                         {.noUnnamedFiles = true, .signalDuringWrite = signal},
                         {},
                         -1,
                         "",
                         {},
                         {}});
    // The data reach the disk before the name: where they cannot, no name is
    // given, and an old file stays. Where the name cannot be synced, it is
    // given (the file is complete) but the run says it may not last.
    const std::vector<std::string> smallPgm = {"--seed", "1", "--size", "8x8", "picture.pgm"};
    for (bool noUnnamedFiles : {false, true}) {
        cases.push_back({"data sync fails",
                         smallPgm,
                         {.noUnnamedFiles = noUnnamedFiles, .failingSync = SYS_fdatasync},
                         {},
                         2,
                         "fluxel-render: cannot write picture.pgm: Input/output error\n",
                         {},
                         {}});
        cases.push_back({"data sync fails replacing a file",
                         smallPgm,
                         {.noUnnamedFiles = noUnnamedFiles, .failingSync = SYS_fdatasync},
                         [](const fs::path& folder) { WriteOldPicture(folder / "picture.pgm"); },
                         2,
                         "fluxel-render: cannot write picture.pgm: Input/output error\n",
                         {"picture.pgm"},
                         [](const fs::path& folder, const Outcome&) {
                             EXPECT_EQ(ReadFile((folder / "picture.pgm").string()), kOldPicture);
                         }});
        cases.push_back({"folder sync fails",
                         smallPgm,
                         {.noUnnamedFiles = noUnnamedFiles, .failingSync = SYS_fsync},
                         {},
                         2,
                         "fluxel-render: cannot write picture.pgm: Input/output error\n",
                         {"picture.pgm"},
                         {}});
    }
    // A video is made in memory and written out at the end: killed while it
    // is encoded, it leaves no temporary name even where there are no
    // unnamed files.
    cases.push_back({"kill while encoding a video",
                     {"--seed", "1", "--size", "1280x720", "loop.webm"},
                     {.noUnnamedFiles = true, .signalDuringEncoding = SIGKILL},
                     {},
                     -1,
                     "",
                     {},
                     {}});
    // An ignored hangup ends nothing, under a temporary name as well.
    for (bool noUnnamedFiles : {false, true})
        cases.push_back({"hangup under nohup while writing",
                         kLargePpm,
                         {.noUnnamedFiles = noUnnamedFiles, .signalDuringWrite = SIGHUP, .hangupIgnored = true},
                         {},
                         0,
                         "",
                         {"picture.ppm"},
                         [](const fs::path& folder, const Outcome&) {
                             EXPECT_EQ(fs::file_size(folder / "picture.ppm"), 8000u * 8000u * 3u + 17u);
                         }});
    for (bool noUnnamedFiles : {false, true})
        cases.push_back({"signal while replacing a file",
                         kLargePpm,
                         {.noUnnamedFiles = noUnnamedFiles, .signalDuringWrite = SIGTERM},
                         [](const fs::path& folder) { WriteOldPicture(folder / "picture.ppm"); },
                         -1,
                         "",
                         {"picture.ppm"},
                         [](const fs::path& folder, const Outcome&) {
                             EXPECT_EQ(ReadFile((folder / "picture.ppm").string()), kOldPicture);
                         }});

    // A file size limit fails like a full disk.
    for (bool noUnnamedFiles : {false, true})
        cases.push_back({"file size limit",
                         {"--seed", "1", "--size", "2000x2000", "picture.ppm"},
                         {.fileSizeLimit = 1000 * 1024, .noUnnamedFiles = noUnnamedFiles},
                         [](const fs::path& folder) { WriteOldPicture(folder / "picture.ppm"); },
                         2,
                         "fluxel-render: cannot write picture.ppm: File too large\n",
                         {"picture.ppm"},
                         [](const fs::path& folder, const Outcome&) {
                             EXPECT_EQ(ReadFile((folder / "picture.ppm").string()), kOldPicture);
                         }});

    // The link stays; the file it points to is replaced.
    for (bool noUnnamedFiles : {false, true})
        cases.push_back({"symbolic link",
                         {"--seed", "1", "--size", "30x20", "link.pgm"},
                         {.noUnnamedFiles = noUnnamedFiles},
                         [](const fs::path& folder) {
                             fs::create_directory(folder / "real");
                             WriteOldPicture(folder / "real" / "picture.pgm");
                             fs::create_symlink("real/picture.pgm", folder / "link.pgm");
                         },
                         0,
                         "",
                         {"link.pgm", "real"},
                         [](const fs::path& folder, const Outcome&) {
                             EXPECT_EQ(fs::read_symlink(folder / "link.pgm"), "real/picture.pgm");
                             EXPECT_EQ(ReadNetpbm((folder / "real" / "picture.pgm").string(), "P5").Rgb.size(), 600u);
                             EXPECT_EQ(FilesIn(folder / "real"), std::vector<std::string>{"picture.pgm"});
                         }});

    // Modes: a replaced file keeps its own, a new one gets what the umask leaves.
    for (bool noUnnamedFiles : {false, true})
        cases.push_back({"replaced file of mode 0640 under umask 0",
                         {"--seed", "1", "--size", "8x8", "picture.png"},
                         {.umask = 0, .noUnnamedFiles = noUnnamedFiles},
                         [](const fs::path& folder) {
                             WriteOldPicture(folder / "picture.png");
                             fs::permissions(folder / "picture.png", fs::perms(0640));
                         },
                         0,
                         "",
                         {"picture.png"},
                         [](const fs::path& folder, const Outcome&) {
                             EXPECT_EQ(ModeOf(folder / "picture.png"), 0640u);
                             EXPECT_EQ(ReadPng((folder / "picture.png").string()).Width, 8);
                         }});
    for (mode_t umask : {0, 022, 027, 077})
        for (bool noUnnamedFiles : {false, true})
            cases.push_back({"new file under a umask",
                             {"--seed", "1", "--size", "8x8", "picture.pgm"},
                             {.umask = umask, .noUnnamedFiles = noUnnamedFiles},
                             {},
                             0,
                             "",
                             {"picture.pgm"},
                             [umask](const fs::path& folder, const Outcome&) {
                                 EXPECT_EQ(ModeOf(folder / "picture.pgm"), 0666u & ~umask) << std::oct << umask;
                             }});

    // Full standard streams end with status 2.
    for (const char* option : {"--list-palettes", "--help", "--version"})
        cases.push_back({"full standard output",
                         {option},
                         {.fullStandardOutput = true},
                         {},
                         2,
                         "fluxel-render: cannot write standard output: No space left on device\n",
                         {},
                         {}});
    cases.push_back({"full standard output after a complete picture",
                     {"--timings", "--seed", "1", "--size", "8x8", "picture.pgm"},
                     {.fullStandardOutput = true},
                     {},
                     2,
                     "fluxel-render: cannot write standard output: No space left on device\n",
                     {"picture.pgm"},
                     [](const fs::path& folder, const Outcome&) {
                         EXPECT_EQ(ReadNetpbm((folder / "picture.pgm").string(), "P5").Rgb.size(), 64u);
                     }});
    cases.push_back({"full standard error loses the clock's seed",
                     {"--size", "8x8", "picture.pgm"},
                     {.fullStandardError = true},
                     {},
                     2,
                     "",
                     {},
                     {}});
    cases.push_back({"full standard error, seed given", {"--seed", "5", "--size", "8x8", "picture.pgm"},
                     {.fullStandardError = true}, {}, 0, "", {"picture.pgm"}, {}});
    cases.push_back({"informational options", {"--version"}, {}, {}, 0, "", {}, [](const fs::path&, const Outcome& o) {
                         EXPECT_EQ(o.standardOutput, "fluxel-render " FLUXEL_VERSION "\nLicense GPL-3.0-or-later\n");
                     }});

    // Names that look like options, and the longest path the kernel takes.
    cases.push_back({"name starting with a dash", {"--seed", "1", "--size", "8x8", "--", "-dash.png"}, {}, {}, 0, "",
                     {"-dash.png"}, {}});
    cases.push_back({"name of two dashes", {"--seed", "1", "--size", "8x8", "--", "--.pgm"}, {}, {}, 0, "",
                     {"--.pgm"}, {}});
    return cases;
}

TEST(RenderProcess, EndsCleanlyAtEveryEdge)
{
    const fs::path root = fs::temp_directory_path() / ("fluxel-process-test-" + std::to_string(::getpid()));
    const fs::path folder = root / "work", capture = root / "capture";
    for (const Case& c : Cases()) {
        fs::remove_all(root);
        fs::create_directories(folder);
        fs::create_directories(capture);
        if (c.prepare)
            c.prepare(folder);
        const std::string shown = std::string(c.name) + " (signal " + std::to_string(c.surroundings.signalDuringWrite) +
                                  ", umask " + std::to_string(c.surroundings.umask) + ", named " +
                                  std::to_string(c.surroundings.noUnnamedFiles) + ")";
        const Outcome outcome = RunProgram(c.arguments, folder, capture, c.surroundings);
        if (c.exitStatus < 0) {
            EXPECT_EQ(outcome.signal, c.surroundings.signalDuringWrite + c.surroundings.signalDuringEncoding)
                << shown << ": exit " << outcome.exitStatus;
        } else {
            EXPECT_EQ(outcome.exitStatus, c.exitStatus) << shown << "\n" << outcome.standardError;
        }
        if (!c.standardErrorStart.empty()) {
            EXPECT_EQ(outcome.standardError, c.standardErrorStart) << shown;
        }
        EXPECT_EQ(FilesIn(folder), c.filesLeft) << shown;
        if (c.check)
            c.check(folder, outcome);
    }
    fs::remove_all(root);
}

TEST(RenderProcess, WritesTheSameBytesOnOneCoreAsOnSeveral)
{
    const fs::path root = fs::temp_directory_path() / ("fluxel-cores-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* folder : {"one", "several", "threadless", "capture"})
        fs::create_directories(root / folder);
    // A PNG of many segments of rows, deflated by however many threads there
    // are, of a picture generated in bands by as many; and where no thread
    // can start at all.
    for (const char* factor : {"1", "50"}) {
        const std::vector<std::string> arguments = {"--seed", "9", "--size", "2500x1700", "--factor", factor, "p.png"};
        EXPECT_EQ(RunProgram(arguments, root / "one", root / "capture", {.oneCore = true}).exitStatus, 0);
        EXPECT_EQ(RunProgram(arguments, root / "several", root / "capture", {}).exitStatus, 0);
#ifndef FLUXEL_INSTRUMENTED // AddressSanitizer's shadow memory does not fit under the limit
        EXPECT_EQ(RunProgram(arguments, root / "threadless", root / "capture", {.noThreads = true}).exitStatus, 0);
        EXPECT_EQ(ReadFile((root / "one" / "p.png").string()), ReadFile((root / "threadless" / "p.png").string()))
            << factor;
#endif
        const std::string one = ReadFile((root / "one" / "p.png").string());
        EXPECT_GT(one.size(), 100000u);
        EXPECT_EQ(one, ReadFile((root / "several" / "p.png").string())) << factor;
    }
    fs::remove_all(root);
}

TEST(RenderProcess, WritesAPathOfTheGreatestLength)
{
    const fs::path root = fs::temp_directory_path() / ("fluxel-long-path-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Folders of long names down to a file whose path is as long as the
    // kernel takes; the temporary name must not make it any longer.
    std::string folder = root.string();
    const auto roomForAName = [&] { return std::size_t(PATH_MAX - 1) - folder.size() - 1; };
    while (roomForAName() > NAME_MAX)
        folder += "/" + std::string(std::min<std::size_t>(NAME_MAX, roomForAName() - 1 - 100), 'd');
    fs::create_directories(folder);
    const std::string name = std::string(roomForAName() - 4, 'n') + ".pgm";
    const std::string target = folder + "/" + name;
    ASSERT_EQ(target.size(), std::size_t(PATH_MAX - 1));
    const fs::path capture = root / "capture";
    fs::create_directories(capture);
    for (int run = 0; run < 2; ++run) {
        const Outcome outcome = RunProgram({"--seed", "1", "--size", "8x8", target}, root, capture, {});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    }
    EXPECT_EQ(ReadNetpbm(target, "P5").Rgb.size(), 64u);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{name});
    fs::remove_all(root);
}

} // namespace
} // namespace fluxel
