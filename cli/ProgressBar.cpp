/*
 * Redraws one terminal line in place: Show returns to the start of the line and overwrites it, and
 * Done erases it so that later output starts on an empty line.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace vorlane::cli {

ProgressBar::ProgressBar(std::ostream& err)
    : err_(err), shown_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}

void ProgressBar::Show(std::size_t done, std::size_t total, std::string_view text) {
    const auto now = std::chrono::steady_clock::now();
    if (!shown_ || now - last_ < std::chrono::milliseconds(100)) {
        return;
    }
    last_ = now;
    constexpr std::size_t kWidth = 30;
    // Stays within 0 to 30 even when done exceeds total or total is 0; 5 of 20 steps give 30 * 5 /
    // 20 = 7 marks.
    const auto filled = kWidth * std::min(done, total) / std::max<std::size_t>(total, 1);
    err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] " << text
         << "\x1b[K" << std::flush;
}

void ProgressBar::Done() {
    if (shown_) {
        err_ << "\r\x1b[K" << std::flush;
    }
}

} // namespace vorlane::cli
