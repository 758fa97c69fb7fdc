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
}

std::size_t MainThreadQueue::RunPending() {
    posted_.Take();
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
