#include "sound/MainThread.h"

#include <atomic>

namespace vorlane {
namespace {

std::atomic<MainThreadDispatcher*> dispatcher{nullptr};

} // namespace

void SetMainThreadDispatcher(MainThreadDispatcher* value) {
    dispatcher = value;
}

void PostToMainThread(std::function<void()> work) {
    if (auto* current = dispatcher.load()) {
        current->Post(std::move(work));
    }
}

void MainThreadQueue::Post(std::function<void()> work) {
    {
        const std::lock_guard guard(lock_);
        pending_.push_back(std::move(work));
    }
    posted_.Notify();
    notified_.store(true, std::memory_order_release);
}

// The wake-up is taken only when one came: a render loop runs this after every
// block, and a system call each time would be most of its own cost.
std::size_t MainThreadQueue::RunPending() {
    if (notified_.exchange(false, std::memory_order_acq_rel)) {
        posted_.Take();
    }
    std::size_t ran = 0;
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            const std::lock_guard guard(lock_);
            batch.swap(pending_);
        }
        if (batch.empty()) {
            return ran;
        }
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
}

} // namespace vorlane
