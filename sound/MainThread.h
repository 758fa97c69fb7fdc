#pragma once

#include "audio/output/Wakeup.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vorlane {

// How the sound side hands work to the main thread (the window's event loop, or
// the command-line tool's render loop). Posting never waits for the work to run.
class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;
    virtual void Post(std::function<void()> work) = 0;
};

// Process-wide; not owned. Without a dispatcher, posted work is dropped.
void SetMainThreadDispatcher(MainThreadDispatcher* dispatcher);
void PostToMainThread(std::function<void()> work);

// A dispatcher for loops that run the work themselves between steps (the CLI's
// render and play loops, tests).
class MainThreadQueue final : public MainThreadDispatcher {
public:
    void Post(std::function<void()> work) override;
    // Runs what was posted, including what that work posts; returns how many ran.
    std::size_t RunPending();
    // Readable once work was posted, so that a loop can sleep until then.
    int Fd() const { return posted_.Fd(); }

private:
    audio::Wakeup posted_;
    std::atomic<bool> notified_{false}; // set after each notification
    std::mutex lock_;
    std::vector<std::function<void()>> pending_;
};

} // namespace vorlane
