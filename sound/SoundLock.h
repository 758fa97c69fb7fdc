#pragma once

#include <mutex>

namespace vorlane {

// The one lock of the sound side's run-time state: sounds, families, sequences,
// delayed-start workers and the bank items they play. Every entry point takes it
// (main-thread calls, end syncs, worker timers); it is recursive because those
// entry points call one another. Lock order: this lock, then the output layer's
// own lock (inside its calls), the decoded-record cache's, the random
// generator's, the main-thread queue's.
// Never call audio::Free or audio::RenderOffline while holding it: they wait for
// callbacks that take it.
class SoundLock {
public:
    SoundLock() : guard_(Mutex()) {}
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;

    static std::recursive_mutex& Mutex();

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

} // namespace vorlane
