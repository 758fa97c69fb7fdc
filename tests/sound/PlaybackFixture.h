#pragma once

#include "audio/BankLinks.h"
#include "audio/SoundGroupFile.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/Trace.h"
#include "sound/TrackEnded.h"
#include "tests/audio/BankFixture.h"
#include "tests/sound/ObjectStreamFixtures.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/BankWriter.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlane::test {

inline std::vector<std::byte> PcmBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::byte> bytes(2 * samples.size());
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Binds bank items to the test's sounds by their ids, as the player does.
struct SoundLinks final : BankLinks {
    void Link(std::uint16_t SoundId, std::uint16_t ProjectId, TRBankItem* Item) override {
        for (auto* sound : sounds) {
            if (sound->FSoundId == SoundId && sound->FProjectId == ProjectId) {
                sound->SetSource(Item);
            }
        }
    }
    void Unlink(std::uint16_t SoundId, std::uint16_t ProjectId) override {
        for (auto* sound : sounds) {
            if (sound->FSoundId == SoundId && sound->FProjectId == ProjectId) {
                sound->Detach();
            }
        }
    }
    std::vector<TRSound*> sounds;
};

// Sounds and sequences that play the items of one bank on the offline output,
// with the sequencer's trace on and a main-thread queue that Render runs.
// Build the bank (records, groups, headers), add sounds and sequences, then
// LoadBank, which links them.
class PlaybackFixture {
public:
    PlaybackFixture() {
        SetTraceSink(&trace);
        SetMainThreadDispatcher(&mainThread);
        SetTrackEndedHandler([this] { ++tracksEnded; });
    }
    ~PlaybackFixture() {
        SetTraceSink(nullptr);
        SetMainThreadDispatcher(nullptr);
        SetTrackEndedHandler({});
        AutoAdvance = false;
        sequences.clear();
        sounds.clear();
        links.sounds.clear();
        loaded.reset();
    }
    PlaybackFixture(const PlaybackFixture&) = delete;
    PlaybackFixture& operator=(const PlaybackFixture&) = delete;

    // A mono 44.1 kHz record of these samples; returns its item index.
    std::uint32_t Record(const std::vector<std::int16_t>& samples) {
        const tools::BankSample sample{.name = "r" + std::to_string(records++)};
        return bank.Sample(sample, PcmBytes(samples));
    }
    std::uint32_t Constant(std::size_t frames, std::int16_t value) {
        return Record(std::vector<std::int16_t>(frames, value));
    }

    TRSound& AddSound(const tools::SoundRecipe& recipe) {
        tools::ByteWriter body;
        tools::WriteSoundBody(body, recipe);
        auto stream = StreamOf(body);
        auto& sound = *sounds.emplace_back(std::make_unique<TRSound>());
        sound.LoadFromStream(stream);
        links.sounds.push_back(&sound);
        return sound;
    }
    TRSndSequence& AddSequence(std::unique_ptr<TRSndSequence> sequence) {
        for (auto& sound : sequence->FSounds) {
            links.sounds.push_back(sound.get());
        }
        return *sequences.emplace_back(std::move(sequence));
    }
    TRSndSequence& AddSequence(const tools::SequenceRecipe& recipe) {
        auto stream = StreamOf(tools::SequenceFile(recipe));
        auto sequence = std::make_unique<TRSndSequence>();
        sequence->LoadFromStream(stream);
        return AddSequence(std::move(sequence));
    }

    void LoadBank() {
        files.Write(bank);
        loaded = files.Load(&links);
    }
    TRBankItem* Item(std::uint32_t index) const { return loaded->FItems.at(index).get(); }

    // The next frames (one side of the mix); then runs what was posted to the
    // main thread.
    std::vector<std::int16_t> Render(std::size_t frames) {
        auto left = Side(OfflineOutput::Render(frames, 777), 0);
        mainThread.RunPending();
        return left;
    }

    std::vector<TraceRecord> Events(std::string_view kind) const {
        std::vector<TraceRecord> found;
        for (auto& event : trace.Events()) {
            if (event.kind == kind) {
                found.push_back(event);
            }
        }
        return found;
    }
    std::vector<std::uint64_t> Frames(std::string_view kind) const {
        std::vector<std::uint64_t> frames;
        for (const auto& event : Events(kind)) {
            frames.push_back(event.frame);
        }
        return frames;
    }

    OfflineOutput output; // first in, last out: everything below uses it
    BankFixture files;
    tools::BankWriter bank;
    SoundLinks links;
    std::unique_ptr<TRSoundGroupFile> loaded;
    std::vector<std::unique_ptr<TRSound>> sounds;
    std::vector<std::unique_ptr<TRSndSequence>> sequences;
    TraceLog trace;
    MainThreadQueue mainThread;
    int tracksEnded = 0;

private:
    int records = 0;
};

// Counts a sound's ends and notes their engine frames.
struct EndCounter {
    void OnEnd(std::uint32_t /*sync*/, std::uint32_t /*channel*/, std::uint32_t /*data*/) {
        frames.push_back(audio::EngineTime());
    }
    std::vector<std::uint64_t> frames;
};

} // namespace vorlane::test
