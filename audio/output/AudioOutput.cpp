#include "audio/output/AudioOutput.h"

#include "audio/output/Engine.h"
#include "audio/output/FileSource.h"
#include "audio/output/LastError.h"
#include "audio/output/ProcSource.h"

#include <new>

namespace vorlane::audio {
namespace {

Engine& TheEngine() {
    return Engine::Instance();
}

Handle Failed(int code) {
    SetLastError(code);
    return 0;
}

} // namespace

bool Init(int device, std::uint32_t freq, std::uint32_t /*flags*/) {
    return TheEngine().Init(device, freq);
}

bool Free() {
    return TheEngine().Free();
}

int ErrorGetCode() {
    return LastError();
}

// The header is read here, before the engine's lock is taken.
Handle StreamCreateFileUser(std::uint32_t system, std::uint32_t flags, const FileProcs& procs,
                            void* user) {
    if (!TheEngine().Running()) {
        return 0;
    }
    if (system != kFileSystemNoBuffer || procs.length == nullptr || procs.read == nullptr ||
        procs.seek == nullptr) {
        return Failed(kErrorIllegalParam);
    }
    try {
        SourceResult opened = OpenFileSource(UserFile(procs, user));
        if (!opened.source) {
            return Failed(opened.error);
        }
        return TheEngine().AddChannel(TheEngine().NewHandle(), std::move(opened.source), flags,
                                      procs.close, user);
    } catch (const std::bad_alloc&) {
        return Failed(kErrorMemory);
    }
}

Handle StreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags, StreamProc proc,
                    void* user) {
    if (!TheEngine().Running()) {
        return 0;
    }
    if (proc == nullptr) {
        return Failed(kErrorIllegalParam);
    }
    if ((chans != 1 && chans != 2) || freq < kMinSourceRate || freq > kMaxSourceRate) {
        return Failed(kErrorFormat);
    }
    const Handle handle = TheEngine().NewHandle();
    return TheEngine().AddChannel(handle,
                                  std::make_unique<ProcSource>(handle, freq, chans, proc, user),
                                  flags, nullptr, nullptr);
}

bool StreamFree(Handle channel) {
    return TheEngine().FreeChannel(channel);
}

std::uint64_t ChannelSeconds2Bytes(Handle channel, double seconds) {
    return TheEngine().Seconds2Bytes(channel, seconds);
}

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
    SetLastError(kOk);
    return TheEngine().Time();
}

TimerHandle TimerSet(std::uint64_t frame, TimerProc proc, void* user) {
    return TheEngine().SetTimer(frame, proc, user);
}

bool TimerRemove(TimerHandle timer) {
    return TheEngine().RemoveTimer(timer);
}

bool RenderOffline(std::span<std::int16_t> interleavedStereo) {
    return TheEngine().RenderOffline(interleavedStereo);
}

bool GetEngineStats(EngineStats* stats) {
    return TheEngine().Stats(stats);
}

} // namespace vorlane::audio
