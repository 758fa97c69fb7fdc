/*
 * Loads sample and silence records from a bank and plays them through the audio output. A sample
 * record learns at load where its data lies and gets a source for its encoding; opening it later
 * positions the archive file and hands that source to a stream as the callbacks' user value. The
 * source works on the record's own fields, so the load, the open and the reads share one state. A
 * silence record makes its stream on first play and keeps it for later ones.
 */
#include "audio/SoundInfos.h"

#include "archive/FormatError.h"
#include "archive/StringReaders.h"
#include "archive/VlbFile.h"
#include "audio/ImaSoundHelper.h"
#include "audio/SoundGroupFile.h"

#include <string>

namespace vorlane {

// The stream holds a raw pointer to FSource, so it is freed here, before the members are
// destroyed.
TRSoundInfos::~TRSoundInfos() {
    FreeChannel();
}

void TRSoundInfos::LoadFromStream(Stream& stream) {
    FDataSize = ReadU32(stream);
    Skip(stream, 4);
    const auto dataOffset = ReadU32(stream);
    Skip(stream, 48);
    FSampleRate = ReadU32(stream);
    FBitsPerSample = ReadU32(stream);
    FChannels = ReadU32(stream);
    FEncoding = ReadU32(stream);
    FName = ReadFixedName(stream);
    Skip(stream, 8);

    // The location depends on the end of the name, so the offset read earlier waits in a local
    // until FName is known.
    const auto location = FOwner->LocateData(FName, dataOffset);
    FDataEntry = location.Entry;
    FDataOffset = location.Offset;
    CreateSource();
}

void TRSoundInfos::CreateSource() {
    // These are references into this record, so the record must stay at its address as long as
    // FSource lives.
    const SampleFieldRefs fields{FFileHandle, FPosition,      FDataSize,
                                 FChannels,   FBitsPerSample, FSampleRate};
    switch (FEncoding) {
    case kEncodingPcm:
        FSource = std::make_unique<TRSoundHelper_PCM>(fields);
        break;
    case kEncodingSs0:
        FSource = std::make_unique<TRSoundHelper_SS0>(fields);
        break;
    case kEncodingIma:
        FSource = std::make_unique<TRSoundHelper_IMA>(fields);
        break;
    case kEncodingOgg:
        FSource = std::make_unique<TRSoundHelper_OGG>(fields);
        break;
    default:
        break; // no source: the record is never opened
    }
}

void TRSoundInfos::OpenStream() {
    if (FStreamOpen || FDataEntry == nullptr || !FSource) {
        return;
    }
    // A handle left by an earlier attempt that failed further on is used again.
    if (!FFileHandle) {
        try {
            FFileHandle = std::make_unique<RecordFile>(FDataEntry->FileName, FDataEntry->Offset,
                                                       FDataEntry->Size);
        } catch (const FormatError&) {
            return;
        }
    }
    const auto base = static_cast<std::uint32_t>(FDataEntry->Offset) + FDataOffset;
    FFileHandle->Seek(base);
    FSource->FBase = base;
    // Creating the stream already reads the header through the callbacks, so base and position
    // must be set before it.
    FPosition = 0;
    // The cast relies on CreateSource having made the IMA source for this same FEncoding.
    if (FEncoding == kEncodingIma && !static_cast<TRSoundHelper_IMA&>(*FSource).ReadPreamble()) {
        return;
    }
    const auto flags = FChannels == 1 ? audio::kStreamFlagMono : 0U;
    FChannel = audio::StreamCreateFileUserKept(audio::kFileSystemNoBuffer, flags, FileProcs,
                                               FSource.get(), DataKey(flags));
    if (audio::ErrorGetCode() == audio::kOk) {
        FStreamOpen = true;
    }
}

// Names the decoded frames: records that share their data and format (one
// record in several banks or sounds) decode once.
std::string TRSoundInfos::DataKey(std::uint32_t flags) const {
    // A mono 16-bit PCM record at 44100 Hz gives a key ending in ":1:44100:16:1:2": encoding,
    // rate, bits, channels, flags.
    std::string key = FDataEntry->FileName;
    for (const std::int64_t field :
         {FDataEntry->Offset, std::int64_t{FDataOffset}, std::int64_t{FDataSize},
          std::int64_t{FEncoding}, std::int64_t{FSampleRate}, std::int64_t{FBitsPerSample},
          std::int64_t{FChannels}, std::int64_t{flags}}) {
        key += ':' + std::to_string(field);
    }
    return key;
}

void TRSoundInfos::CloseStream() {
    if (!FStreamOpen) {
        return;
    }
    FreeChannel();
    FStreamOpen = false;
}

// Zeroing the handle makes a second call do nothing, as when the destructor runs after
// CloseStream.
void TRSoundInfos::FreeChannel() {
    if (FChannel != 0) {
        audio::ChannelStop(FChannel);
        audio::StreamFree(FChannel);
        FChannel = 0;
    }
}

// Without a channel the value is dropped, not stored for the next open.
void TRSoundInfos::SetVolume(float Value) {
    if (FChannel != 0) {
        audio::ChannelSetAttribute(FChannel, audio::kAttribVolume, Value);
    }
}

void TRSoundInfos::SlideVolume(std::uint32_t TimeMs, float Value) {
    if (FChannel != 0) {
        audio::ChannelSlideAttribute(FChannel, audio::kAttribVolume, Value, TimeMs);
    }
}

// FSilence is the stream's user value and must outlive it, so the stream goes first.
TRSoundInfosNULL::~TRSoundInfosNULL() {
    if (FChannel != 0) {
        audio::ChannelStop(FChannel);
        audio::StreamFree(FChannel);
    }
}

void TRSoundInfosNULL::LoadFromStream(Stream& stream) {
    Skip(stream, 18);
    FDuration = ReadU16(stream);
    Skip(stream, 136);
}

// The stream is made when the record first plays, not when the bank is read: a
// bank may hold tens of thousands of silences, and every stream is a channel of
// the output with buffers of its own.
void TRSoundInfosNULL::RestartSilence() {
    if (FChannel == 0) {
        if (!FSilence) {
            FSilence = std::make_unique<TRSilentHelper>();
        }
        FChannel = audio::StreamCreate(audio::kOutputRate, 1, 0, SilenceStreamProc, FSilence.get());
    }
    // Runs on every call, so a stream that already exists starts its count of seconds afresh.
    FSilence->SetDuration(FDuration, FChannel);
}

} // namespace vorlane
