#include "audio/output/DeviceKeeper.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>

namespace vorlane::audio {
namespace {

// An output with nothing to play stays open this long before it closes.
constexpr std::chrono::milliseconds kLinger{1000};
// The null device's wake-ups are at least this frequent, so that opening is
// tried again in time; a missing choice is looked for every four of them.
constexpr std::chrono::milliseconds kRetry{250};
constexpr std::chrono::milliseconds kLookAgain = kRetry * 4;
constexpr std::chrono::milliseconds kUnderrunReport{1000};

} // namespace

int DeviceKeeper::Kind() const {
    return onFallback_.load(std::memory_order_relaxed) ? kDeviceNull : kDeviceDefault;
}

// Before each render: a new choice, a lost output, a move, a missing choice
// that came back, underruns to tell.
void DeviceKeeper::Check() {
    const auto now = Clock::now();
    if (fallback_) {
        if (now >= nextTry_) {
            TryLeaveFallback();
        }
        return;
    }
    if (!outputs_.IsOpen()) {
        return;
    }
    if (CurrentChoice().serial != choice_) {
        Reopen(std::nullopt);
    } else if (outputs_.Broken() || outputs_.Stalled(now)) {
        Reopen(DeviceEvent::Lost);
    } else if (outputs_.TakeMoved()) {
        NoteMove(now);
    } else if (missing_ && now >= nextTry_) {
        nextTry_ = now + kLookAgain;
        if (outputs_.Has(chosen_)) {
            Reopen(std::nullopt);
        }
    }
    ReportUnderruns(now);
}

// Opens lazily: nothing is opened before the first frame is to play.
bool DeviceKeeper::Wake() {
    restingSince_.reset();
    if (fallback_) {
        fallback_->Wake();
        TryLeaveFallback();
    } else if (!outputs_.IsOpen()) {
        Reopen(std::nullopt);
    } else if (outputs_.Broken()) {
        Reopen(DeviceEvent::Lost);
    } else {
        return false;
    }
    return true;
}

DeviceKeeper::Sleep DeviceKeeper::Rest() {
    if (fallback_ || !outputs_.IsOpen()) {
        return std::nullopt;
    }
    const auto now = Clock::now();
    if (!restingSince_) {
        restingSince_ = now;
    }
    const auto rested = std::chrono::duration_cast<std::chrono::microseconds>(now - *restingSince_);
    if (rested >= kLinger) {
        outputs_.Close();
        return std::nullopt;
    }
    return kLinger - rested;
}

std::size_t DeviceKeeper::FallbackWanted() {
    played_.store(fallbackBase_ + fallback_->FramesPlayed(), std::memory_order_relaxed);
    return fallback_->FramesWanted();
}

bool DeviceKeeper::WriteToFallback(std::span<const std::int16_t> frames) {
    if (!fallback_) {
        return false;
    }
    fallback_->Write(frames);
    return true;
}

DeviceKeeper::Sleep DeviceKeeper::Idle(std::chrono::milliseconds stall) const {
    if (fallback_) {
        return std::min<std::chrono::microseconds>(*fallback_->Idle(), kRetry);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(stall) / 3;
}

// Closes what is open and opens the chosen output, else the default, else
// keeps time on the null device. why: the event that made it reopen.
void DeviceKeeper::Reopen(std::optional<DeviceEvent> why) {
    const bool wasOpen = outputs_.IsOpen();
    // Said before the close: a server that stopped draining may hold it.
    if (why) {
        ReportDeviceEvent(*why, opened_);
        // A lost output's sound system is started afresh (it may keep a
        // broken connection to a server otherwise).
        outputs_.Release();
    } else {
        outputs_.Close();
    }
    if (Open()) {
        if (why || (wasOpen && !missing_)) {
            ReportDeviceEvent(DeviceEvent::Opened, opened_);
        }
        return;
    }
    EnterFallback();
}

// The chosen output, else the default (saying so once).
bool DeviceKeeper::Open() {
    if (!outputs_.Start()) {
        return false;
    }
    const Choice choice = CurrentChoice();
    choice_ = choice.serial;
    const bool wasMissing = missing_;
    chosen_ = choice.name;
    missing_ = false;
    if (!chosen_.empty() && outputs_.OpenOutput(chosen_)) {
        opened_ = chosen_;
        return true;
    }
    if (!outputs_.OpenOutput("")) {
        return false;
    }
    opened_.clear();
    missing_ = !chosen_.empty();
    nextTry_ = Clock::now() + kLookAgain;
    if (missing_ && !wasMissing) {
        ReportDeviceEvent(DeviceEvent::ChosenMissing, chosen_);
    }
    return true;
}

void DeviceKeeper::EnterFallback() {
    outputs_.Release();
    fallback_ = MakeNullDevice(block_);
    fallback_->Wake();
    fallbackBase_ = played_.load(std::memory_order_relaxed);
    onFallback_.store(true, std::memory_order_relaxed);
    nextTry_ = Clock::now() + outputs_.RetryInterval();
    ReportDeviceEvent(DeviceEvent::Unavailable, chosen_);
}

void DeviceKeeper::TryLeaveFallback() {
    nextTry_ = Clock::now() + outputs_.RetryInterval();
    if (!Open()) {
        outputs_.Release();
        return;
    }
    fallback_.reset();
    onFallback_.store(false, std::memory_order_relaxed);
    ReportDeviceEvent(DeviceEvent::Opened, opened_);
}

// The sound system moved the output: where the chosen one went away, the
// default plays and the choice is looked for again; a move by the user stands.
void DeviceKeeper::NoteMove(Clock::time_point now) {
    if (opened_.empty() || outputs_.Has(chosen_)) {
        return;
    }
    opened_.clear();
    missing_ = true;
    nextTry_ = now + kLookAgain;
    ReportDeviceEvent(DeviceEvent::ChosenMissing, chosen_);
}

void DeviceKeeper::ReportUnderruns(Clock::time_point now) {
    const std::uint64_t frames = underrun_.load(std::memory_order_relaxed);
    if (frames != reportedUnderrun_ && now >= nextUnderrunReport_) {
        reportedUnderrun_ = frames;
        nextUnderrunReport_ = now + kUnderrunReport;
        ReportDeviceEvent(DeviceEvent::Underrun, opened_);
    }
}

} // namespace vorlane::audio
