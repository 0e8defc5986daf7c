#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fluxel {

// The processors this process may run on (taskset, a container's CPU set),
// which may be fewer than the machine has.
int ProcessorsAtHand();

// Threads that share out a picture's work: one less than the processors at
// hand, with the calling thread making up the last. Started once and kept
// for the program's life, so that no picture pays for starting them.
class WorkerPool {
public:
    // The program's pool, started at the first call.
    static WorkerPool& instance();

    // A pool of threads threads in all, the caller's among them. Starts
    // fewer where the system has no more to give (under an address space
    // limit, say); with none, run() does everything on the caller's thread.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The workers and the calling thread.
    int threadCount() const;

    // Runs work(0) .. work(count - 1), each thread taking the next index not
    // yet taken, so that a thread that starts late or runs slower takes
    // fewer; returns when all are done. Several threads may call it at once.
    // A call from inside a work runs on its own thread alone, so work may
    // call what calls run(). The first exception a work throws is thrown
    // here once the works under way are done; the indices not yet taken are
    // then left out.
    void run(int count, const std::function<void(int index)>& work);

private:
    struct Job;
    void serve();
    static void take(Job& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Runs work(0) .. work(count - 1) on the program's pool; a single index on
// the calling thread, without starting the pool for it.
void RunOnPool(int count, const std::function<void(int index)>& work);

} // namespace fluxel
