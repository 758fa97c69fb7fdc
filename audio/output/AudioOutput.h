#pragma once

// Our audio output layer: one process-wide engine that mixes channels (streams
// that read a file through callbacks, or pull from a callback) into a device.
// Engine time, the count of frames rendered since Init, is the sound system's
// only clock; syncs and timers run on the render thread at their exact frame,
// and what they do there takes effect at that same frame.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlane::audio {

using Handle = std::uint32_t;      // a channel (stream) or a sync; 0 is none
using TimerHandle = std::uint32_t; // 0 is none

constexpr std::uint32_t kOutputRate = 44100;

// Devices for Init.
constexpr int kDeviceDefault = -1; // the system's audio device; the null device when none opens
constexpr int kDeviceNull = 0;     // no sound card: paces real time and discards the mix
constexpr int kDeviceOffline = -2; // no thread, no pacing: RenderOffline drives the engine

// Flags.
constexpr std::uint32_t kInitFlag3D = 4;       // accepted for compatibility, no effect
constexpr std::uint32_t kStreamFlagMono = 2;   // decode to one channel
constexpr std::uint32_t kStreamFlag3D = 8;     // accepted, no effect
constexpr std::uint32_t kChannelFlagLoop = 4;  // repeat at the end (an end sync runs each time)
constexpr std::uint32_t kFileSystemNoBuffer = 0;
constexpr std::uint32_t kSyncEnd = 2;
constexpr std::uint32_t kAttribVolume = 2;
constexpr std::uint32_t kStreamProcEnd = 0x80000000U; // added to a StreamProc result: end

// Error codes returned by ErrorGetCode (0 after every call that succeeded).
enum ErrorCode : int {
    kOk = 0,
    kErrorMemory = 1,       // out of memory
    kErrorFileOpen = 2,     // the file callbacks could not be read
    kErrorDriver = 3,       // no audio device could be opened
    kErrorHandle = 5,       // not a valid channel or sync handle
    kErrorFormat = 6,       // unsupported sample format (rate, channels, bits)
    kErrorInit = 8,         // Init has not been called
    kErrorAlready = 14,     // Init called twice
    kErrorIllegalParam = 20,
    kErrorFileForm = 41,    // the data is neither RIFF/WAVE PCM nor Ogg Vorbis
    kErrorUnknown = -1,
};

// File callbacks of StreamCreateFileUser, called with the user value passed there.
struct FileProcs {
    void (*close)(void* user);
    std::uint64_t (*length)(void* user);
    std::uint32_t (*read)(void* buffer, std::uint32_t length, void* user);
    bool (*seek)(std::uint64_t offset, void* user);
};

// Fills buffer with up to length bytes of 16-bit samples; returns the bytes
// written, plus kStreamProcEnd when the stream has ended.
using StreamProc = std::uint32_t (*)(Handle channel, void* buffer, std::uint32_t length, void* user);
using SyncProc = void (*)(Handle sync, Handle channel, std::uint32_t data, void* user);
using TimerProc = void (*)(TimerHandle timer, void* user);

struct ChannelInfo {
    std::uint32_t freq;   // the stream's own sample rate
    std::uint32_t chans;  // 1 or 2
    std::uint32_t flags;  // kStreamFlag*, kChannelFlagLoop
    std::uint32_t ctype;  // 1 WAV PCM, 2 Ogg Vorbis, 3 user stream
    std::uint32_t origres; // bits per sample of the source
};

bool Init(int device, std::uint32_t freq, std::uint32_t flags);
bool Free();
int ErrorGetCode();

Handle StreamCreateFileUser(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                            void* user);
Handle StreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags, StreamProc proc,
                    void* user);
bool StreamFree(Handle channel); // stops the channel and calls the close callback

std::uint64_t ChannelSeconds2Bytes(Handle channel, double seconds);
Handle ChannelSetSync(Handle channel, std::uint32_t type, std::uint64_t param, SyncProc proc,
                      void* user);
bool ChannelRemoveSync(Handle channel, Handle sync);
bool ChannelGetInfo(Handle channel, ChannelInfo* info);
// Sets the flags selected by mask to those of flags; returns the new flags, or
// 0xFFFFFFFF on error.
std::uint32_t ChannelFlags(Handle channel, std::uint32_t flags, std::uint32_t mask);
bool ChannelPlay(Handle channel, bool restart);
bool ChannelPause(Handle channel);
bool ChannelStop(Handle channel);
bool ChannelSetAttribute(Handle channel, std::uint32_t attrib, float value);
// Slides to value over time milliseconds; a value of -1 fades to silence and stops.
bool ChannelSlideAttribute(Handle channel, std::uint32_t attrib, float value, std::uint32_t time);

// Engine time and timers.
std::uint64_t EngineTime();
// Runs proc on the render thread when engine time reaches frame (at once, at the
// next block, when frame has passed). Rendering never passes a due timer.
TimerHandle TimerSet(std::uint64_t frame, TimerProc proc, void* user);
bool TimerRemove(TimerHandle timer);

// Offline device only: renders the next frames into interleaved stereo 16-bit
// samples on the calling thread (syncs and timers run on it too).
bool RenderOffline(std::span<std::int16_t> interleavedStereo);

} // namespace vorlane::audio
