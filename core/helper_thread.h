#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace fluxel {

// One thread beside the caller's, started by the first work large enough to
// pay for starting it (or by a program that will make many pictures) and kept
// for the program's life, so that later pictures never pay for it.
class HelperThread {
public:
    // The shared helper, started now if it is not yet running; nullptr when
    // the process has a single core to run on, or when the system could not
    // start the thread (under a tight memory limit).
    static HelperThread* shared();

    // The shared helper if it is already running, else nullptr: for work
    // too small to pay for starting a thread.
    static HelperThread* running();

    ~HelperThread();

    // Runs task on the helper, or returns false when the helper is already
    // busy with another caller's task. wait() returns when it is done.
    bool tryStart(std::function<void()> task);
    void wait();

private:
    HelperThread();
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool stopping_ = false;
    std::thread thread_;

    static std::atomic<HelperThread*> running_;
};

// Runs helperWork on the shared helper while the caller runs callerWork;
// with no helper, or one busy with another caller's task, runs both here,
// callerWork first. The two must not touch each other's memory. An
// exception from helperWork is thrown here once both are done.
template <typename HelperWork, typename CallerWork>
void RunBesideCaller(HelperWork&& helperWork, CallerWork&& callerWork)
{
    HelperThread* helper = HelperThread::shared();
    std::exception_ptr helperFailure;
    const auto guardedHelperWork = [&] {
        try {
            helperWork();
        } catch (...) {
            helperFailure = std::current_exception();
        }
    };
    if (!helper || !helper->tryStart(std::ref(guardedHelperWork))) {
        callerWork();
        helperWork();
        return;
    }
    {
        // The helper may be working on the caller's data: it must be done
        // before that data goes, even when callerWork throws.
        struct WaitForHelper {
            HelperThread* helper;
            ~WaitForHelper() { helper->wait(); }
        } waitForHelper{helper};
        callerWork();
    }
    if (helperFailure)
        std::rethrow_exception(helperFailure);
}

// Runs the items 0 .. count - 1 here and on the helper, each thread taking
// the next item not yet taken, so that the thread that starts late or runs
// slower takes fewer: callerItem(i) here, helperItem(i) there. A single item
// is run here alone.
template <typename HelperItem, typename CallerItem>
void ShareOut(int count, HelperItem&& helperItem, CallerItem&& callerItem)
{
    if (count == 1) {
        callerItem(0);
        return;
    }
    std::atomic<int> next = 0;
    RunBesideCaller(
        [&] {
            for (int item; (item = next++) < count;)
                helperItem(item);
        },
        [&] {
            for (int item; (item = next++) < count;)
                callerItem(item);
        });
}

} // namespace fluxel
