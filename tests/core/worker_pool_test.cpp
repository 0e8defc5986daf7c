/*
 * Tests WorkerPool::run(count, work). Each index from 0 to count - 1 must run once on pools of any
 * size, and the caller must be one of the pool's threads. A pool of one thread runs the indices on
 * the caller in order. A run called from inside a work stays on that work's thread. A work's
 * exception must reach the caller and leave the pool usable, and several threads may call one pool
 * at once. Gathering makes a pool's threads meet, which proves the works ran at the same time on
 * different threads. ProcessorsAtHand is checked against the thread's affinity mask through the
 * Linux sched calls.
 */
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

namespace fluxel {
namespace {

// Holds each arriving thread until `threads` different ones have arrived
// (or half a minute has passed, where a pool never shares its work).
class Gathering {
public:
    explicit Gathering(std::size_t threads) : threads_(threads) {}

    // The thread records itself, wakes the others, then waits until threads_ distinct threads have
    // arrived. A thread arriving twice counts once, and the 30-second limit makes a pool that
    // never spreads its work fail on the count instead of hanging.
    void arrive()
    {
        std::unique_lock lock(mutex_);
        arrived_.insert(std::this_thread::get_id());
        // Waking the others before waiting lets earlier arrivals see the new count and leave
        // together.
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_.size() >= threads_; });
    }

    // Returns a copy taken under the lock, so callers read it after the waits end.
    std::set<std::thread::id> arrived()
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    std::size_t threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::thread::id> arrived_;
};

TEST(WorkerPool, RunsEveryIndexOnceForAnySizeOfPool)
{
    WorkerPool alone(1), four(4);
    for (WorkerPool* pool : {&alone, &four, &WorkerPool::instance()}) {
        for (const int count : {0, 1, 2, 7, 10000}) {
            // The counters are atomic because indices run on several threads, and each starts at
            // 0.
            std::vector<std::atomic<int>> runs(count);
            // A count of 0 must return without calling the work.
            pool->run(count, [&](int index) { ++runs[index]; });
            for (int index = 0; index < count; ++index)
                ASSERT_EQ(runs[index], 1) << "threads " << pool->threadCount() << ", count " << count << ", index "
                                          << index;
        }
    }
}

TEST(WorkerPool, EachOfItsThreadsTakesAShareWithTheCallerAmongThem)
{
    WorkerPool pool(4);
    ASSERT_EQ(pool.threadCount(), 4);
    Gathering gathering(4);
    // Each of the 4 works blocks until 4 threads have arrived, so they can all finish promptly
    // only if 4 different threads, the caller among them, each take one.
    pool.run(4, [&](int) { gathering.arrive(); });
    const std::set<std::thread::id> arrived = gathering.arrived();
    EXPECT_EQ(arrived.size(), 4u);
    EXPECT_EQ(arrived.count(std::this_thread::get_id()), 1u);
}

TEST(WorkerPool, WithoutWorkersTheCallerRunsTheIndicesInOrder)
{
    WorkerPool pool(1);
    EXPECT_EQ(pool.threadCount(), 1);
    std::vector<int> order;
    // Pushing without a lock relies on a one-thread pool running every index on the caller.
    pool.run(5, [&](int index) { order.push_back(index); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(WorkerPool, TheProgramsPoolHasAThreadForEachProcessorAtHand)
{
    EXPECT_EQ(WorkerPool::instance().threadCount(), ProcessorsAtHand());
}

// taskset holds a process to some processors; this holds one thread so.
TEST(WorkerPool, CountsOnlyTheProcessorsItMayRunOn)
{
    cpu_set_t all;
    // Passing 0 reads the mask of the calling thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t first;
    CPU_ZERO(&first);
    // Keeps only the lowest processor in the mask.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &first);
            break;
        }
    }
    int counted = 0;
    // The mask is narrowed on a fresh thread so the test thread keeps its own; if setting it
    // fails, counted stays 0 and the check fails.
    std::thread([&] {
        if (sched_setaffinity(0, sizeof first, &first) == 0)
            counted = ProcessorsAtHand();
    }).join();
    EXPECT_EQ(counted, 1);
}

TEST(WorkerPool, ACallFromInsideAWorkRunsOnItsThreadAlone)
{
    WorkerPool pool(4);
    std::atomic<int> inner = 0, elsewhere = 0;
    // 16 outer works each run 16 inner ones, 256 in all, and every inner work must run on its
    // outer work's thread.
    pool.run(16, [&](int) {
        const std::thread::id outer = std::this_thread::get_id();
        pool.run(16, [&](int) {
            ++inner;
            if (std::this_thread::get_id() != outer)
                ++elsewhere;
        });
    });
    EXPECT_EQ(inner, 256);
    EXPECT_EQ(elsewhere, 0);
}

TEST(WorkerPool, AWorksExceptionReachesTheCaller)
{
    WorkerPool pool(4);
    EXPECT_THROW(pool.run(1000,
                          [](int index) {
                              if (index == 500)
                                  throw std::bad_alloc();
                          }),
                 std::bad_alloc);
    // One thrown on a worker: each of the two works waits for the other's
    // thread, and the worker's throws.
    WorkerPool two(2);
    Gathering gathering(2);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_THROW(two.run(2,
                         [&](int) {
                             gathering.arrive();
                             if (std::this_thread::get_id() != caller)
                                 throw std::runtime_error("worker failed");
                         }),
                 std::runtime_error);
    EXPECT_EQ(gathering.arrived().size(), 2u);
    // The pools serve on afterwards.
    std::atomic<int> runs = 0;
    // Calls made after the failed runs show that both pools still take and finish work.
    pool.run(100, [&](int) { ++runs; });
    two.run(100, [&](int) { ++runs; });
    EXPECT_EQ(runs, 200);
}

TEST(WorkerPool, ServesSeveralCallersAtOnce)
{
    WorkerPool pool(4);
    // Four threads each call run 50 times with 300 indices.
    constexpr int callers = 4, rounds = 50, count = 300;
    std::vector<std::atomic<int>> sums(callers);
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            for (int round = 0; round < rounds; ++round)
                pool.run(count, [&](int index) { sums[caller] += index; });
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int caller = 0; caller < callers; ++caller)
        EXPECT_EQ(sums[caller], rounds * count * (count - 1) / 2) << "caller " << caller;
}

} // namespace
} // namespace fluxel
