#include "helper_thread.h"

#include <memory>
#include <system_error>

#include <sched.h>

namespace fluxel {

namespace {

// The cores this process may run on: on a machine with several, it may still
// be held to one (taskset), where a second thread only takes turns with it.
unsigned CoresAtHand()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return unsigned(CPU_COUNT(&cores));
    return std::thread::hardware_concurrency();
}

} // namespace

HelperThread* HelperThread::shared()
{
    // Decided once, at the first picture that asks.
    static const std::unique_ptr<HelperThread> shared = []() -> std::unique_ptr<HelperThread> {
        if (CoresAtHand() < 2)
            return nullptr;
        try {
            std::unique_ptr<HelperThread> started(new HelperThread);
            running_ = started.get();
            return started;
        } catch (const std::system_error&) {
            // No thread to be had (its stack does not fit under an address
            // space limit, say): the callers then do all the work themselves.
            return nullptr;
        }
    }();
    return shared.get();
}

HelperThread* HelperThread::running()
{
    return running_;
}

std::atomic<HelperThread*> HelperThread::running_ = nullptr;

HelperThread::HelperThread() : thread_([this] { loop(); }) {}

HelperThread::~HelperThread()
{
    running_ = nullptr;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool HelperThread::tryStart(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (task_)
            return false;
        task_ = std::move(task);
    }
    changed_.notify_all();
    return true;
}

void HelperThread::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !task_; });
}

void HelperThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return task_ || stopping_; });
        if (stopping_)
            return;
        lock.unlock();
        task_();
        lock.lock();
        task_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace fluxel
