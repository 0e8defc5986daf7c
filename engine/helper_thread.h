#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace fluxel {

// One thread beside the caller's, started on first use and kept for the
// program's life, so a picture never pays for creating a thread.
class HelperThread {
public:
    // The shared helper; nullptr on a machine with a single core.
    static HelperThread* Shared();

    ~HelperThread();

    // Runs task(context) on the helper, or returns false when the helper is
    // already busy with another caller's task. Wait() returns when it is done.
    bool TryStart(void (*task)(void*), void* context);
    void Wait();

private:
    HelperThread();
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    void (*task_)(void*) = nullptr;
    void* context_ = nullptr;
    bool stopping_ = false;
    std::thread thread_;
};

// Runs task(context) on the shared helper while the caller runs callerWork();
// with no helper, or one busy with another caller's task, runs both here,
// callerWork first. The two must not touch each other's memory.
template <typename CallerWork>
void RunBesideCaller(void (*task)(void*), void* context, CallerWork&& callerWork)
{
    HelperThread* helper = HelperThread::Shared();
    const bool shared = helper && helper->TryStart(task, context);
    callerWork();
    if (shared)
        helper->Wait();
    else
        task(context);
}

} // namespace fluxel
