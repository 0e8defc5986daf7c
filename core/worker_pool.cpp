#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

#include <malloc.h>
#include <sched.h>

namespace fluxel {

namespace {

// Set while a thread runs a work, so that a work calling run() again does
// its share alone instead of waiting for threads that wait for it.
thread_local bool insideWork = false;

struct InsideWork {
    InsideWork() { insideWork = true; }
    ~InsideWork() { insideWork = false; }
};

} // namespace

int ProcessorsAtHand()
{
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) == 0)
        return CPU_COUNT(&processors);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

struct WorkerPool::Job {
    Job(const std::function<void(int)>& work, int count) : work(work), count(count) {}

    const std::function<void(int)>& work;
    const int count;
    std::atomic<int> next = 0;
    // Workers between taking the job and leaving it; guarded by the pool.
    int workersInside = 0;
    std::exception_ptr failure;
    std::mutex failureMutex;
};

WorkerPool& WorkerPool::instance()
{
    static WorkerPool pool(ProcessorsAtHand());
    return pool;
}

WorkerPool::WorkerPool(int threads)
{
    // The C library gives each thread that allocates an arena of its own,
    // 64 MiB of address space: a pool's worth would take a gigabyte, more
    // than a process under an address-space limit (ulimit -v) may have
    // left for the libraries it loads later. The works allocate little, and
    // share the arenas there are.
    mallopt(M_ARENA_MAX, 2);
    try {
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started serve.
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

int WorkerPool::threadCount() const
{
    return int(workers_.size()) + 1;
}

void WorkerPool::take(Job& job)
{
    const InsideWork inside;
    for (int index; (index = job.next++) < job.count;) {
        try {
            job.work(index);
        } catch (...) {
            std::lock_guard lock(job.failureMutex);
            if (!job.failure)
                job.failure = std::current_exception();
            // Leaves the indices not yet taken to nobody.
            job.next = job.count;
        }
    }
}

void WorkerPool::run(int count, const std::function<void(int index)>& work)
{
    if (count <= 0)
        return;
    if (count == 1 || workers_.empty() || insideWork) {
        for (int index = 0; index < count; ++index)
            work(index);
        return;
    }
    Job job{work, count};
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(&job);
    }
    wake_.notify_all();
    take(job);
    {
        // No worker may still hold the job when it goes out of scope.
        std::unique_lock lock(mutex_);
        std::erase(jobs_, &job);
        finished_.wait(lock, [&] { return job.workersInside == 0; });
    }
    if (job.failure)
        std::rethrow_exception(job.failure);
}

void WorkerPool::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        Job& job = *jobs_.front();
        ++job.workersInside;
        lock.unlock();
        take(job);
        lock.lock();
        // Every index is taken: the job leaves the queue, and its caller,
        // once no worker is inside, returns.
        std::erase(jobs_, &job);
        if (--job.workersInside == 0)
            finished_.notify_all();
    }
}

void RunOnPool(int count, const std::function<void(int index)>& work)
{
    if (count == 1)
        work(0);
    else
        WorkerPool::instance().run(count, work);
}

} // namespace fluxel
