/*
 * Runs one task at a time on a single long-lived thread beside the caller's. TryStart hands a task
 * and its context over under the mutex, Loop picks it up, runs it with the lock released and then
 * clears task_, and Wait blocks until task_ is null again.
 */
#include "helper_thread.h"

namespace fluxel {

HelperThread* HelperThread::Shared()
{
    // Asked once: each answer reads a system file, and small pictures are
    // rendered many times a second.
    static const bool severalCores = std::thread::hardware_concurrency() >= 2;
    if (!severalCores)
        return nullptr;
    static HelperThread shared;
    return &shared;
}

HelperThread::HelperThread() : thread_([this] { Loop(); }) {}

HelperThread::~HelperThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool HelperThread::TryStart(void (*task)(void*), void* context)
{
    {
        std::lock_guard lock(mutex_);
        if (task_)
            return false;
        task_ = task;
        context_ = context;
    }
    changed_.notify_all();
    return true;
}

void HelperThread::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return task_ == nullptr; });
}

void HelperThread::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return task_ != nullptr || stopping_; });
        if (stopping_)
            return;
        const auto task = task_;
        const auto context = context_;
        // Unlocked while the task runs, so other callers' TryStart sees task_ still set and
        // returns false at once instead of blocking.
        lock.unlock();
        task(context);
        lock.lock();
        // Cleared only after the task returns, so Wait returning means the task has finished.
        task_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace fluxel
