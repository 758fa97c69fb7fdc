#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vorlane::audio {

class Wakeup;

// The priority (nice value) of the threads that feed a device in real time,
// the render thread and a device's own, where the system allows it.
constexpr int kRealtimeNice = -11;

// Where the render thread sends the mix in real time. While there is something
// to render, the render thread asks how many frames the device wants, renders
// them in whole blocks and writes them; when the device wants none it sleeps
// Idle() or until the device wakes it. With nothing to render it calls Rest
// and sleeps as told; before rendering again it calls Wake.
class OutputDevice {
public:
    using Sleep = std::optional<std::chrono::microseconds>; // none: until woken

    OutputDevice() = default;
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;
    virtual ~OutputDevice() = default;

    virtual int Kind() const = 0; // kDeviceDefault or kDeviceNull
    // Before each round of rendering, without the engine's lock: a device may
    // reopen itself here.
    virtual void Check() {}
    // 0, or at least one block: the device decides how many blocks a wake-up renders.
    virtual std::size_t FramesWanted() = 0;
    virtual Sleep Idle() const = 0;
    virtual void Write(std::span<const std::int16_t> frames) = 0;
    // Nothing more to play for now: the device plays out what it holds, then
    // stops asking (no underrun while resting).
    virtual Sleep Rest() = 0;
    // Frames are coming again.
    virtual void Wake() = 0;
    // From any thread, under the engine's lock: the sound stops here, so what
    // the device holds and has not played yet is dropped (where it can).
    virtual void Flush() {}
    // The render thread's last call, before the device closes for good: plays
    // out what it holds (what it has passed on, too), within a bound.
    virtual void Finish() {}
    virtual std::uint64_t FramesPlayed() const = 0;   // handed to the device
    virtual std::uint64_t UnderrunFrames() const = 0; // asked for before they existed
};

// The system's output: through libpulse where a PulseAudio server (or
// pipewire-pulse) answers and SDL would use its pulseaudio driver, else through
// SDL. Either opens nothing before the first Wake.
std::unique_ptr<OutputDevice> OpenSystemDevice(std::size_t blockFrames, Wakeup& wakeup);
// The chosen output of the PulseAudio server, as OpenSdlDevice below, woken
// by the server's requests.
std::unique_ptr<OutputDevice> OpenPulseDevice(std::size_t blockFrames, Wakeup& wakeup);
// The chosen output device through SDL (44.1 kHz, stereo, 16 bit), opened at
// the first Wake; the null device keeps time in its place while none opens.
// blockFrames: the render thread's block; its
// callback notifies wakeup when the device wants frames.
std::unique_ptr<OutputDevice> OpenSdlDevice(std::size_t blockFrames, Wakeup& wakeup);
// No sound card: consumes frames at the pace of the wall clock.
std::unique_ptr<OutputDevice> MakeNullDevice(std::size_t blockFrames);

} // namespace vorlane::audio
