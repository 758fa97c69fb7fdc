#pragma once

#include <atomic>

namespace vorlane {

// Options > Auto advance: while set, tracks are made to end so that the window
// can start the next one. The window changes it only while nothing plays; the
// sound side reads it from its own threads. Not stored; off at start.
extern std::atomic<bool> AutoAdvance;

} // namespace vorlane
