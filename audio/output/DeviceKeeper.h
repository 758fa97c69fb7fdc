#pragma once

#include "audio/output/DeviceEvents.h"
#include "audio/output/OutputDevice.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vorlane::audio {

// What a system device supplies to its DeviceKeeper: the sound system and its
// outputs. Called on the render thread only.
class KeptOutputs {
public:
    using Clock = std::chrono::steady_clock;

    KeptOutputs() = default;
    KeptOutputs(const KeptOutputs&) = delete;
    KeptOutputs& operator=(const KeptOutputs&) = delete;

    virtual bool Start() = 0; // reaches the sound system
    // name: as the user chose it, "" for the default.
    virtual bool OpenOutput(const std::string& name) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;   // the output
    virtual void Release() = 0; // the output and the sound system
    virtual bool Has(const std::string& name) = 0;
    virtual bool Broken() const = 0; // the sound system says it is gone
    virtual bool Stalled(Clock::time_point now) = 0;
    // The sound system moved the output elsewhere since last asked.
    virtual bool TakeMoved() { return false; }
    virtual std::chrono::milliseconds RetryInterval() const = 0; // while none opens

protected:
    ~KeptOutputs() = default;
};

// The one policy of the system devices: open the chosen output, else the
// default (saying so), else keep time on the null device and try again; a lost
// output is said before it is closed (a close may wait for a stalled server)
// and opened afresh; a missing choice is looked for again; underruns are told
// at most once a second. Everything but Kind runs on the render thread.
class DeviceKeeper {
public:
    using Clock = KeptOutputs::Clock;
    using Sleep = OutputDevice::Sleep;

    // played: the device's count of frames played, which the null device
    // carries on; underrun: its count of underrun frames.
    DeviceKeeper(KeptOutputs& outputs, std::size_t blockFrames, std::atomic<std::uint64_t>& played,
                 const std::atomic<std::uint64_t>& underrun)
        : outputs_(outputs), block_(blockFrames), played_(played), underrun_(underrun) {}

    int Kind() const; // from any thread
    void Check();
    // Opens what is not open yet, leaves the null device or replaces a broken
    // output; false when the open output stays as it was.
    bool Wake();
    // With the output open and holding nothing: lingers, then closes it.
    Sleep Rest();

    // While the null device keeps time, the device's calls go to it.
    bool OnFallback() const { return fallback_ != nullptr; }
    std::size_t FallbackWanted();
    // Whether the null device took them.
    bool WriteToFallback(std::span<const std::int16_t> frames);
    // An open output wakes the render thread itself; the timeout only lets a
    // stall (of stall) be found.
    Sleep Idle(std::chrono::milliseconds stall) const;

private:
    void Reopen(std::optional<DeviceEvent> why);
    bool Open();
    void EnterFallback();
    void TryLeaveFallback();
    void NoteMove(Clock::time_point now);
    void ReportUnderruns(Clock::time_point now);

    KeptOutputs& outputs_;
    std::size_t block_;
    std::atomic<std::uint64_t>& played_;
    const std::atomic<std::uint64_t>& underrun_;

    std::uint64_t choice_ = 0;
    std::string chosen_;
    std::string opened_; // "" for the default
    bool missing_ = false;
    std::unique_ptr<OutputDevice> fallback_;
    std::atomic<bool> onFallback_{false};
    std::uint64_t fallbackBase_ = 0;
    Clock::time_point nextTry_;
    std::optional<Clock::time_point> restingSince_;
    std::uint64_t reportedUnderrun_ = 0;
    Clock::time_point nextUnderrunReport_;
};

} // namespace vorlane::audio
