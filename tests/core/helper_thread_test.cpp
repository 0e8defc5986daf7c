#include "helper_thread.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;

TEST(RunBesideCaller, RunsBothWorksAndIsDoneWhenItReturns)
{
    std::vector<int> upper(1000), lower(1000);
    RunBesideCaller([&] { upper.assign(upper.size(), 1); }, [&] { lower.assign(lower.size(), 2); });
    EXPECT_EQ(upper, std::vector<int>(1000, 1));
    EXPECT_EQ(lower, std::vector<int>(1000, 2));
}

// The helper's own work, which needs a second core: where the process has
// one (taskset), the caller rightly does all the work and these skip; where
// it has two, the helper must be running.
class HelperAtWork : public testing::Test {
protected:
    void SetUp() override
    {
        cpu_set_t cores;
        if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2)
            GTEST_SKIP() << "a single core: the caller does all the work";
        ASSERT_NE(HelperThread::shared(), nullptr) << "two cores and no helper";
    }
};

TEST_F(HelperAtWork, RunsItsWorkOnAThreadOfItsOwn)
{
    std::thread::id helper, caller;
    RunBesideCaller([&] { helper = std::this_thread::get_id(); }, [&] { caller = std::this_thread::get_id(); });
    EXPECT_EQ(caller, std::this_thread::get_id());
    EXPECT_NE(helper, caller);
    EXPECT_NE(helper, std::thread::id());
}

// Two items, each thread waiting with its first until the other has taken
// one: each thread takes one, the helper's on its own thread. (A helper
// that never runs leaves the caller waiting out the half minute.)
TEST_F(HelperAtWork, TakesItsShareOfTheItems)
{
    std::mutex mutex;
    std::condition_variable taken;
    std::vector<std::thread::id> byHelper, byCaller;
    const auto take = [&](std::vector<std::thread::id>& mine, const std::vector<std::thread::id>& others) {
        std::unique_lock lock(mutex);
        mine.push_back(std::this_thread::get_id());
        taken.notify_all();
        taken.wait_for(lock, std::chrono::seconds(30), [&] { return !others.empty(); });
    };
    ShareOut(2, [&](int) { take(byHelper, byCaller); }, [&](int) { take(byCaller, byHelper); });
    ASSERT_EQ(byHelper.size(), 1u);
    ASSERT_EQ(byCaller.size(), 1u);
    EXPECT_EQ(byCaller[0], std::this_thread::get_id());
    EXPECT_NE(byHelper[0], byCaller[0]);
}

TEST(RunBesideCaller, ABusyHelperLeavesTheWorkToTheCaller)
{
    // The inner call finds the helper busy with the outer one's work.
    int innerHelper = 0, innerCaller = 0, outerCaller = 0;
    RunBesideCaller([&] { RunBesideCaller([&] { innerHelper = 1; }, [&] { innerCaller = 1; }); },
                    [&] { outerCaller = 1; });
    EXPECT_EQ(innerHelper + innerCaller + outerCaller, 3);
}

// (With no helper the caller's work runs first, and its exception ends the
// call before the helper's work has begun.)
TEST_F(HelperAtWork, IsWaitedForWhenTheCallersWorkThrows)
{
    std::atomic<bool> helperDone = false;
    EXPECT_THROW(RunBesideCaller(
                     [&] {
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         helperDone = true;
                     },
                     [] { throw std::runtime_error("caller failed"); }),
                 std::runtime_error);
    EXPECT_TRUE(helperDone);
}

TEST(RunBesideCaller, TheHelpersExceptionReachesTheCallerAfterItsOwnWork)
{
    bool callerDone = false;
    EXPECT_THROW(RunBesideCaller([] { throw std::bad_alloc(); }, [&] { callerDone = true; }), std::bad_alloc);
    EXPECT_TRUE(callerDone);
}

// Runs the real program with a default thread stack of 1 GiB under a
// 256 MiB address space limit: no thread can start in it, while a picture
// of a few megabytes fits easily.
int RenderWithoutThreads(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit stack{rlim_t{1} << 30, rlim_t{1} << 30}, addressSpace{rlim_t{256} << 20, rlim_t{256} << 20};
        std::vector<char*> argv{const_cast<char*>(FLUXEL_RENDER_EXECUTABLE)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (setrlimit(RLIMIT_STACK, &stack) == 0 && setrlimit(RLIMIT_AS, &addressSpace) == 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Render(const std::vector<std::string>& arguments)
{
    std::string command = FLUXEL_RENDER_EXECUTABLE;
    for (const std::string& argument : arguments)
        command += " " + argument;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HelperThread, WithoutAThreadTheCommandWritesTheSameBytes)
{
#ifdef FLUXEL_INSTRUMENTED
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address space limit";
#endif
    const fs::path directory = fs::temp_directory_path() / ("fluxel-helper-test-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    // Both are large enough to start the helper for generating them on two
    // threads. Both runs write the same path, as a .png records it.
    for (const char* name : {"1200x900.pgm", "1500x900.png"}) {
        const std::string output = (directory / name).string();
        const std::string size = fs::path(name).stem().string();
        ASSERT_EQ(RenderWithoutThreads({"--seed", "7", "--factor", "3", "--size", size, output}), 0) << name;
        const std::string alone = testing_support::ReadFile(output);
        ASSERT_EQ(Render({"--seed", "7", "--factor", "3", "--size", size, output}), 0) << name;
        EXPECT_FALSE(alone.empty()) << name;
        EXPECT_TRUE(alone == testing_support::ReadFile(output)) << name << ": the files differ";
    }
    fs::remove_all(directory);
}

} // namespace
} // namespace fluxel
