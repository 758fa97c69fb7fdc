#pragma once

#include "audio/BankItem.h"
#include "audio/SilentHelper.h"
#include "audio/SoundHelper.h"
#include "audio/output/AudioOutput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorlane {

struct TVLBItem;

// A record: a sample or a silence, something that plays on a channel.
class TRBaseSoundInfos : public TRBankItem {
public:
    using TRBankItem::TRBankItem;

    audio::Handle FChannel = 0;
};

// Encodings of sample records.
enum SampleEncoding : std::uint32_t {
    kEncodingPcm = 1,
    kEncodingSs0 = 2,
    kEncodingIma = 3,
    kEncodingOgg = 4,
};

// A sample record. Its data stays in the archive until the record is opened;
// then a stream of the audio output reads it through the record's source.
class TRSoundInfos final : public TRBaseSoundInfos {
public:
    using TRBaseSoundInfos::TRBaseSoundInfos;
    ~TRSoundInfos() override;

    // Reads the body, then sets the data location and creates the source.
    void LoadFromStream(Stream& stream) override;

    // Makes the record's stream; leaves the record closed when it has no data or
    // no source, the archive cannot be opened, or the data cannot be played.
    void OpenStream();
    void CloseStream();
    void SetVolume(float Value);
    void SlideVolume(std::uint32_t TimeMs, float Value);

    std::uint32_t FEncoding = 0;
    RecordFileHandle FFileHandle;         // the record's own handle on the archive
    const TVLBItem* FDataEntry = nullptr; // the file holding the data; null = no data
    std::uint32_t FDataOffset = 0;        // of the data inside FDataEntry's file
    std::uint32_t FDataSize = 0;
    std::uint32_t FChannels = 0;
    std::uint32_t FBitsPerSample = 0;
    std::uint32_t FSampleRate = 0;
    std::uint32_t FPosition = 0;            // the source's read position
    std::string FName;                      // as stored; decides the data location
    std::unique_ptr<TRSoundHelper> FSource; // null for unknown encodings
    bool FStreamOpen = false;

private:
    void CreateSource();
    void FreeChannel();
    std::string DataKey(std::uint32_t flags) const;
};

// A silence record: a stream of zeros of whole seconds.
class TRSoundInfosNULL final : public TRBaseSoundInfos {
public:
    using TRBaseSoundInfos::TRBaseSoundInfos;
    ~TRSoundInfosNULL() override;

    // Reads the body.
    void LoadFromStream(Stream& stream) override;
    // Makes the silence heard in full once more; makes its stream the first time.
    void RestartSilence();

    std::uint16_t FDuration = 0xFFFF; // seconds
    std::unique_ptr<TRSilentHelper> FSilence;
};

} // namespace vorlane
