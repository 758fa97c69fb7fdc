#pragma once

namespace vorlane::testing {

// How long a Qt test waits for an event from another thread, another process
// or the bus before it takes it for a hang. Never a measurement: generous
// enough for one loaded core.
inline constexpr int kEventDeadlineMs = 60000;

} // namespace vorlane::testing
