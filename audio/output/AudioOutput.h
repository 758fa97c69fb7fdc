#pragma once

// Our audio output layer: one process-wide engine that mixes channels (streams
// that read a file through callbacks, or pull from a callback) into a device.
// Engine time, the count of frames rendered since Init, is the sound system's
// only clock; syncs and timers run on the render thread at their exact frame,
// and what they do there takes effect at that same frame. In real time it
// stands while nothing plays and no timer is pending (the render thread and the
// device rest), and goes on from there at the next ChannelPlay or TimerSet.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorlane::audio {

using Handle = std::uint32_t;      // a channel (stream) or a sync; 0 is none
using TimerHandle = std::uint32_t; // 0 is none

constexpr std::uint32_t kOutputRate = 44100;
// The frames (5 ms) over which a channel cut while it plays fades out.
constexpr std::size_t kCutFadeFrames = 221;

// Devices for Init.
constexpr int kDeviceDefault = -1; // the system's audio device; the null device when none opens
constexpr int kDeviceNull = 0;     // no sound card: paces real time and discards the mix
constexpr int kDeviceOffline = -2; // no thread, no pacing: RenderOffline drives the engine

// Flags.
constexpr std::uint32_t kStreamFlagMono = 2;  // decode to one channel
constexpr std::uint32_t kChannelFlagLoop = 4; // repeat at the end (an end sync runs each time)
constexpr std::uint32_t kFileSystemNoBuffer = 0;
constexpr std::uint32_t kSyncEnd = 2;
constexpr std::uint32_t kAttribVolume = 2;
constexpr std::uint32_t kStreamProcEnd = 0x80000000U; // added to a StreamProc result: end

// Error codes returned by ErrorGetCode (0 after every call that succeeded). The
// code is kept per thread, like errno.
enum ErrorCode : int {
    kOk = 0,
    kErrorMemory = 1,        // out of memory
    kErrorFileOpen = 2,      // the file callbacks could not be read or sought
    kErrorDriver = 3,        // no audio device could be opened (not raised: the default
                             // device falls back to the null device)
    kErrorHandle = 5,        // not a valid channel, sync or timer handle
    kErrorFormat = 6,        // unsupported sample format (rate, channels, bits)
    kErrorInit = 8,          // Init has not been called (or Free has)
    kErrorAlready = 14,      // Init called twice
    kErrorIllegalParam = 20, // a value out of range, a null callback, an unknown type
    kErrorDevice = 23,       // Init with a device number that does not exist
    kErrorNotPlaying = 24,   // ChannelPause on a channel that is not playing
    kErrorNotAvailable = 37, // RenderOffline without the offline device; Free or
                             // RenderOffline from inside a sync or timer callback, or
                             // while another thread renders offline
    kErrorFileForm = 41,     // the data is neither RIFF/WAVE PCM nor Ogg Vorbis
    kErrorUnknown = -1,
};

// File callbacks of StreamCreateFileUser, called with the user value passed there.
// They run inside StreamCreateFileUser (the header is read there), later on
// the render thread, and in ChannelStop, ChannelPause and StreamFree of a
// playing channel (for the frames it fades out over), possibly under the
// layer's lock: they only deliver bytes and
// must not call the layer or wait for a thread that does. close is called once,
// by StreamFree or Free, never when StreamCreateFileUser fails; it may be null.
struct FileProcs {
    void (*close)(void* user);
    std::uint64_t (*length)(void* user);
    std::uint32_t (*read)(void* buffer, std::uint32_t length, void* user);
    bool (*seek)(std::uint64_t offset, void* user);
};

// Fills buffer with up to length bytes of 16-bit samples; returns the bytes
// written, plus kStreamProcEnd when the stream has ended. Called where FileProcs
// are, under the layer's lock and the same rules. A result of
// 0 without kStreamProcEnd is an underrun: the stream plays silence meanwhile.
using StreamProc = std::uint32_t (*)(Handle channel, void* buffer, std::uint32_t length,
                                     void* user);
// Syncs and timers run on the render thread (on the thread of RenderOffline for
// the offline device) with no lock of the layer held: they may take locks of
// their own and call any operation but Free and RenderOffline. What they do takes
// effect at their own frame. A sync or timer removed before its callback starts
// is not called; one already started is not waited for.
using SyncProc = void (*)(Handle sync, Handle channel, std::uint32_t data, void* user);
using TimerProc = void (*)(TimerHandle timer, void* user);

struct ChannelInfo {
    std::uint32_t freq;    // the stream's own sample rate
    std::uint32_t chans;   // 1 or 2
    std::uint32_t flags;   // kStreamFlag*, kChannelFlagLoop
    std::uint32_t ctype;   // 1 WAV PCM, 2 Ogg Vorbis, 3 user stream
    std::uint32_t origres; // bits per sample of the source
};

// device: kDeviceDefault, kDeviceNull or kDeviceOffline (else kErrorDevice);
// freq must be kOutputRate (else kErrorIllegalParam).
bool Init(int device, std::uint32_t freq, std::uint32_t flags);
// Quitting: fades the whole output to silence over the next 17 ms of engine
// time and returns once they are rendered (at most 200 ms later; at once in a
// sync or timer callback); the output stays silent until Free, which lets the
// device play them out. Stopping the streams then cuts nothing that is heard.
// Real time only (else kErrorNotAvailable). Free fades what still sounds too.
bool FadeOutForQuit();
// Stops the device and frees every stream left (calling its close callback).
// It waits for the render thread to finish its block: do not call it holding a
// lock that a sync or timer callback takes.
bool Free();
int ErrorGetCode();

// Recognises RIFF/WAVE PCM (8-bit unsigned or 16-bit, mono or stereo, any rate
// from 1000 to 384000 Hz) and Ogg Vorbis (mono or stereo); anything else fails
// with kErrorFileForm (kErrorFormat for PCM of other widths, channel counts or
// rates). A data chunk that claims more than the file holds ends where the bytes
// end. system must be kFileSystemNoBuffer. The stream plays at 44.1 kHz whatever
// its own rate; kStreamFlagMono mixes a stereo file down to one channel.
Handle StreamCreateFileUser(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                            void* user);
// StreamCreateFileUser for data that plays again and again; key names the
// data (streams of one key deliver the same frames). A whole pass that plays
// again (the stream's second, or the first of a key whose stream was made
// before) is kept, decoded, in a process-wide cache (least recently used out;
// a stream larger than the budget is never kept, it streams); the stream's
// next passes and later streams of the key play those frames without reading
// the file. Free empties the cache.
Handle StreamCreateFileUserKept(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                                void* user, std::string_view key);
// For dry runs that only look for where things end (an estimate of a track's
// length): while on, a file stream made plays silence as long as its header
// states (Ogg Vorbis's last granule position, a WAV data chunk's size), at
// 44.1 kHz so that nothing is resampled; it decodes nothing and keeps no frames
// (a keyed stream keeps its length: the key's next streams read no header).
// One whose header states no length plays as usual. Process-wide; off at start.
void SetStatedLengthStreams(bool on);
// The cache's budget in bytes (64 MB at start; 0 keeps nothing); what lies
// beyond a smaller budget goes at once.
void SetDecodedCacheBudget(std::size_t bytes);
// The bytes the cache holds.
std::size_t DecodedCacheBytes();
// Offline rendering keeps and drops decoded passes by the megabyte. glibc would
// map each afresh and hand it back when freed, a page fault per page kept; after
// this call freed memory stays in the heap (up to twice the cache's default
// budget) for the next passes. Process-wide: the command line calls it, the
// window, which renders in real time, does not.
void KeepFreedMemoryForDecodedFrames();
// A stream of freq Hz (1000..384000), chans 1 or 2, pulling 16-bit samples from proc.
Handle StreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags, StreamProc proc,
                    void* user);
bool StreamFree(Handle channel); // stops the channel and calls the close callback

// Bytes of 16-bit samples in the stream's own rate and channels for the given
// seconds, rounded to the nearest frame; 0 on error.
std::uint64_t ChannelSeconds2Bytes(Handle channel, double seconds);
// type must be kSyncEnd: proc runs at the frame where the channel ends, and at
// every loop end of a looping channel (data 0). A channel stopped by ChannelStop,
// StreamFree or the end of a fade to -1 raises no end sync.
Handle ChannelSetSync(Handle channel, std::uint32_t type, std::uint64_t param, SyncProc proc,
                      void* user);
bool ChannelRemoveSync(Handle channel, Handle sync);
bool ChannelGetInfo(Handle channel, ChannelInfo* info);
// Frames the channel has played since it last started or looped: in an end
// sync, how long the pass that ended was (0 for a pass that yielded nothing).
std::uint64_t ChannelPassFrames(Handle channel);
// Output frames by which the channel's signal plays late: a resampled signal's
// look-ahead, kept by the passes that continue it (0 at the output rate). Its
// last that many frames sound after its end sync.
std::uint64_t ChannelLateness(Handle channel);
// Sets the flags selected by mask to those of flags; returns the new flags, or
// 0xFFFFFFFF on error. Only kChannelFlagLoop can change; the others are fixed
// at creation. At the end of a looping channel its end syncs run first, then,
// unless a sync stopped or restarted it or cleared the flag, it goes on at its
// first frame with no frame lost or doubled. A pass that delivered no frame does
// not loop (an empty stream would otherwise end forever at one frame).
std::uint32_t ChannelFlags(Handle channel, std::uint32_t flags, std::uint32_t mask);
// A playing channel that ChannelPause, ChannelStop or StreamFree cuts counts as
// stopped at once but fades out over the next kCutFadeFrames, so that the cut
// does not click.
// restart: from the first frame (a running fade to -1 then no longer stops it).
// Otherwise a paused or stopped channel resumes where it was; one that has
// ended starts again.
bool ChannelPlay(Handle channel, bool restart);
bool ChannelPause(Handle channel); // position kept; kErrorNotPlaying unless playing or paused
bool ChannelStop(Handle channel);  // position kept (ChannelPlay without restart resumes)
// Volume (kAttribVolume, a linear gain >= 0); cancels a running slide.
bool ChannelSetAttribute(Handle channel, std::uint32_t attrib, float value);
// Slides to value over time milliseconds of engine time, linearly; a value of -1
// fades to silence and then stops the channel (unless it is restarted or given a
// new volume first).
bool ChannelSlideAttribute(Handle channel, std::uint32_t attrib, float value, std::uint32_t time);

// Engine time and timers. EngineTime never takes the lock.
std::uint64_t EngineTime();
// Runs proc on the render thread when engine time reaches frame (at once, at the
// next block, when frame has passed). Rendering never passes a due timer. Timers
// due at one frame run after the end syncs of that frame, by frame, then in the
// order they were set.
TimerHandle TimerSet(std::uint64_t frame, TimerProc proc, void* user);
bool TimerRemove(TimerHandle timer);

// Offline device only: renders the next frames into interleaved stereo 16-bit
// samples on the calling thread (syncs and timers run on it too). The same calls
// give the same bytes. Write them to a file with WavFileWriter.
bool RenderOffline(std::span<std::int16_t> interleavedStereo);

// Any device: renders the next frames on the calling thread and discards them
// (a seek's replay), with every sync and timer at its frame, as RenderOffline
// does; the render thread waits meanwhile and the device plays out what it
// holds. kErrorNotAvailable from a sync or timer callback or during another
// such render.
bool RenderUnheard(std::uint64_t frames);

// RenderUnheard, many times faster: the same syncs and timers at the same
// frames, but nothing is mixed and resampled signals are not resampled. Back
// at the end, each channel makes the frames of where it stands (a resampled
// one resamples its current pass again), so that it plays on exactly as
// after RenderUnheard; only what would still sound of passes that were cut
// or ended during the skip (a few milliseconds), crossfades under way and the
// limiter's state are lost. A RenderUnheard of 0.5 s after it makes the
// output that of RenderUnheard from then on.
bool SkipUnheard(std::uint64_t frames);

// What the engine has done so far, for benchmarks and diagnostics.
struct EngineStats {
    int device;                   // kDeviceDefault (an SDL device), kDeviceNull or kDeviceOffline
    std::uint64_t deviceFrames;   // frames handed to the device (rendered, for offline)
    std::uint64_t underrunFrames; // frames the device asked for before they were rendered
};
bool GetEngineStats(EngineStats* stats);

} // namespace vorlane::audio
