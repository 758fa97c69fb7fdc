#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace vorlane::cli {

// A one-line progress bar on the error stream, drawn only when that stream is
// standard error on a terminal, at most ten times a second.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& err);
    // done of total steps; text follows the bar.
    void Show(std::size_t done, std::size_t total, std::string_view text);
    // Clears the line.
    void Done();

private:
    std::ostream& err_;
    bool shown_;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace vorlane::cli
