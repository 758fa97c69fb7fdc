#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vorlane::audio {

// Where the render thread sends the mix in real time. The render thread asks
// how many frames the device wants, renders them, writes them, and otherwise
// waits for Idle(block) before asking again.
class OutputDevice {
public:
    OutputDevice() = default;
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;
    virtual ~OutputDevice() = default;

    virtual int Kind() const = 0; // kDeviceDefault or kDeviceNull
    virtual std::size_t FramesWanted() = 0;
    virtual std::chrono::microseconds Idle(std::size_t block) const = 0;
    virtual void Write(std::span<const std::int16_t> frames) = 0;
    virtual std::uint64_t FramesPlayed() const = 0;   // handed to the device
    virtual std::uint64_t UnderrunFrames() const = 0; // asked for before they existed
};

// The system's default output device through SDL (44.1 kHz, stereo, 16 bit);
// null when none can be opened.
std::unique_ptr<OutputDevice> OpenSdlDevice();
// No sound card: consumes frames at the pace of the wall clock.
std::unique_ptr<OutputDevice> MakeNullDevice();

} // namespace vorlane::audio
