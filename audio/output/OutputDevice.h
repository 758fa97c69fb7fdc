#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vorlane::audio {

// Where the render thread sends the mix in real time. The render thread asks
// how many frames the device wants, renders them in whole blocks and writes
// them; when the device wants none it waits Idle() before asking again.
class OutputDevice {
public:
    OutputDevice() = default;
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;
    virtual ~OutputDevice() = default;

    virtual int Kind() const = 0; // kDeviceDefault or kDeviceNull
    // 0, or at least one block: the device decides how many blocks a wake-up renders.
    virtual std::size_t FramesWanted() = 0;
    virtual std::chrono::microseconds Idle() const = 0;
    virtual void Write(std::span<const std::int16_t> frames) = 0;
    virtual std::uint64_t FramesPlayed() const = 0;   // handed to the device
    virtual std::uint64_t UnderrunFrames() const = 0; // asked for before they existed
};

// The system's default output device through SDL (44.1 kHz, stereo, 16 bit);
// null when none can be opened. blockFrames: the render thread's block.
std::unique_ptr<OutputDevice> OpenSdlDevice(std::size_t blockFrames);
// No sound card: consumes frames at the pace of the wall clock.
std::unique_ptr<OutputDevice> MakeNullDevice(std::size_t blockFrames);

} // namespace vorlane::audio
