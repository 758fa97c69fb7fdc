/*
 * Turns the layer's free functions into calls on the single Engine and chooses the source a new
 * stream plays from. A file stream gets kept frames, a decoder or silence of a stated length; a
 * callback stream gets a ProcSource. Both kinds end in AddChannel, which takes over the source and
 * returns the handle. Failures detected here set the calling thread's error code and return 0, so
 * a caller should read ErrorGetCode before its next call into the layer.
 */
#include "audio/output/AudioOutput.h"

#include "audio/output/DecodedCache.h"
#include "audio/output/Engine.h"
#include "audio/output/FileSource.h"
#include "audio/output/LastError.h"
#include "audio/output/ProcSource.h"
#include "audio/output/StatedLengthSource.h"

#include <atomic>
#include <new>

namespace vorlane::audio {
namespace {

Engine& TheEngine() {
    return Engine::Instance();
}

// Lets a creating function set the error code and return the "none" handle in one statement.
Handle Failed(int code) {
    SetLastError(code);
    return 0;
}

} // namespace

bool Init(int device, std::uint32_t freq, std::uint32_t /*flags*/) {
    return TheEngine().Init(device, freq);
}

bool FadeOutForQuit() {
    return TheEngine().FadeOutForQuit();
}

bool Free() {
    return TheEngine().Free();
}

int ErrorGetCode() {
    return LastError();
}

namespace {

// Relaxed order is enough because no other data is published through this flag. It is read once
// per file stream, at creation, so streams that exist already keep the source they have.
std::atomic<bool> statedLengths{false};

// The frames kept for the key play, or the file is decoded (and, with a key,
// its first pass kept when a stream of the key was made before).
SourceResult KeptOrDecoded(const FileProcs& procs, void* user, const std::string* key) {
    if (key != nullptr) {
        // On a hit none of the callbacks runs during creation: the kept frames replace the file
        // entirely.
        if (auto kept = DecodedCache::Instance().Find(*key)) {
            return {std::make_unique<KeptSource>(std::move(kept)), kOk};
        }
    }
    SourceResult opened = OpenFileSource(UserFile(procs, user));
    // A failed open skips this, so its key is not passed to SeenBefore. Without a key the decoder
    // is returned bare and nothing is kept.
    if (opened.source && key != nullptr) {
        opened.source = std::make_unique<KeepingSource>(std::move(opened.source), *key,
                                                        DecodedCache::Instance().SeenBefore(*key));
    }
    return opened;
}

// Silence of the length the header states (known by key once read), or the
// decoder where it states none.
SourceResult StatedOrDecoded(const FileProcs& procs, void* user, const std::string* key) {
    if (key != nullptr) {
        if (const auto stated = StatedLengths::Instance().Find(*key)) {
            return {std::make_unique<StatedLengthSource>(*stated), kOk};
        }
    }
    SourceResult opened = OpenFileSource(UserFile(procs, user));
    // A failed open leaves here too, with its error. A file without a stated length is returned as
    // a plain decoder and nothing is stored for its key, so the key's next stream reads the header
    // again.
    if (!opened.source || opened.source->FramesHint() == 0) {
        return opened;
    }
    // The opened source serves just to read the length and is dropped on return; the stream plays
    // from the StatedLengthSource instead.
    const auto stated = StatedLength::Of(*opened.source);
    if (key != nullptr) {
        StatedLengths::Instance().Insert(*key, stated);
    }
    return {std::make_unique<StatedLengthSource>(stated), kOk};
}

// The header is read here, before the engine's lock is taken.
Handle CreateFileStream(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                        void* user, const std::string* key) {
    if (!TheEngine().Running()) {
        return 0;
    }
    // close is left out of this check because it may be null.
    if (system != kFileSystemNoBuffer || procs.length == nullptr || procs.read == nullptr ||
        procs.seek == nullptr) {
        return Failed(kErrorIllegalParam);
    }
    try {
        SourceResult opened = statedLengths.load(std::memory_order_relaxed)
                                  ? StatedOrDecoded(procs, user, key)
                                  : KeptOrDecoded(procs, user, key);
        // AddChannel is not reached, so close is not called and the user value stays with the
        // caller.
        if (!opened.source) {
            return Failed(opened.error);
        }
        // close goes to the channel rather than the source, so it still runs for a stream that
        // plays kept frames or stated silence and never reads the file.
        return TheEngine().AddChannel(TheEngine().NewHandle(), std::move(opened.source), flags,
                                      procs.close, user);
    } catch (const std::bad_alloc&) {
        return Failed(kErrorMemory);
    }
}

} // namespace

Handle StreamCreateFileUser(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                            void* user) {
    // A null key turns off both lookups, for kept frames and for stated lengths.
    return CreateFileStream(system, flags, procs, user, nullptr);
}

Handle StreamCreateFileUserKept(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                                void* user, std::string_view key) {
    // The lookups take a std::string, so the view is copied into one that lives until the stream
    // is made.
    const std::string name(key);
    return CreateFileStream(system, flags, procs, user, &name);
}

void SetStatedLengthStreams(bool on) {
    statedLengths.store(on, std::memory_order_relaxed);
}

void SetDecodedCacheBudget(std::size_t bytes) {
    DecodedCache::Instance().SetBudget(bytes);
}

std::size_t DecodedCacheBytes() {
    return DecodedCache::Instance().Bytes();
}

Handle StreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags, StreamProc proc,
                    void* user) {
    if (!TheEngine().Running()) {
        return 0;
    }
    if (proc == nullptr) {
        return Failed(kErrorIllegalParam);
    }
    // The two limit rates themselves are accepted; 3 channels or a rate of 500 Hz fails with
    // kErrorFormat.
    if ((chans != 1 && chans != 2) || freq < kMinSourceRate || freq > kMaxSourceRate) {
        return Failed(kErrorFormat);
    }
    // The handle is drawn before the source is built because ProcSource needs it, to pass to proc
    // as its channel.
    const Handle handle = TheEngine().NewHandle();
    return TheEngine().AddChannel(handle,
                                  std::make_unique<ProcSource>(handle, freq, chans, proc, user),
                                  flags, nullptr, nullptr);
}

bool StreamFree(Handle channel) {
    return TheEngine().FreeChannel(channel);
}

// For example, 1.5 seconds of a 22050 Hz stereo stream are 33075 frames of 4 bytes, 132300 bytes.
std::uint64_t ChannelSeconds2Bytes(Handle channel, double seconds) {
    return TheEngine().Seconds2Bytes(channel, seconds);
}

// The param argument is ignored; an end sync needs no position.
Handle ChannelSetSync(Handle channel, std::uint32_t type, std::uint64_t /*param*/, SyncProc proc,
                      void* user) {
    return TheEngine().SetSync(channel, type, proc, user);
}

bool ChannelRemoveSync(Handle channel, Handle sync) {
    return TheEngine().RemoveSync(channel, sync);
}

bool ChannelGetInfo(Handle channel, ChannelInfo* info) {
    return TheEngine().GetInfo(channel, info);
}

std::uint64_t ChannelPassFrames(Handle channel) {
    return TheEngine().PassFrames(channel);
}

std::uint64_t ChannelLateness(Handle channel) {
    return TheEngine().Lateness(channel);
}

// With kChannelFlagLoop as mask, flags of 4 turn looping on and 0 turn it off; a mask of 0 changes
// nothing and returns the current flags.
std::uint32_t ChannelFlags(Handle channel, std::uint32_t flags, std::uint32_t mask) {
    return TheEngine().Flags(channel, flags, mask);
}

bool ChannelPlay(Handle channel, bool restart) {
    return TheEngine().Play(channel, restart);
}

bool ChannelPause(Handle channel) {
    return TheEngine().Pause(channel);
}

bool ChannelStop(Handle channel) {
    return TheEngine().Stop(channel);
}

bool ChannelSetAttribute(Handle channel, std::uint32_t attrib, float value) {
    return TheEngine().SetVolume(channel, attrib, value);
}

bool ChannelSlideAttribute(Handle channel, std::uint32_t attrib, float value, std::uint32_t time) {
    return TheEngine().SlideVolume(channel, attrib, value, time);
}

std::uint64_t EngineTime() {
    // Time 0 is a valid result, so the code is cleared to tell it from a failure. This also wipes
    // an earlier error of the same thread.
    SetLastError(kOk);
    return TheEngine().Time();
}

// frame is an absolute engine time, not a delay: for 10 ms from now, pass EngineTime() + 441.
TimerHandle TimerSet(std::uint64_t frame, TimerProc proc, void* user) {
    return TheEngine().SetTimer(frame, proc, user);
}

bool TimerRemove(TimerHandle timer) {
    return TheEngine().RemoveTimer(timer);
}

// The span counts samples, two per frame: 441 frames need 882. The two functions below count
// frames instead.
bool RenderOffline(std::span<std::int16_t> interleavedStereo) {
    return TheEngine().RenderOffline(interleavedStereo);
}

bool RenderUnheard(std::uint64_t frames) {
    return TheEngine().RenderUnheard(frames);
}

bool SkipUnheard(std::uint64_t frames) {
    return TheEngine().SkipUnheard(frames);
}

bool GetEngineStats(EngineStats* stats) {
    return TheEngine().Stats(stats);
}

} // namespace vorlane::audio
