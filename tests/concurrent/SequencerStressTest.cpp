#include "sound/AutoAdvance.h"
#include "sound/Sequence.h"
#include "sound/SoundLock.h"
#include "tests/sound/SequencerFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <random>
#include <thread>

namespace vorlane {
namespace {

using test::FamilyOf;
using test::Member;
using tools::S32;

// Minutes of engine time, rendered offline on one thread as fast as it goes,
// while another thread plays, stops, pauses, resumes and re-levels several
// sequences and a sound at random, as the window and the player would.
constexpr std::uint64_t kEngineFrames = 2 * 60 * audio::kOutputRate;
constexpr std::size_t kChunk = 2048;

// Sounds of one track, each its own: shared items or shared members would
// make one sound's end reach another's family.
constexpr std::array<std::size_t, 8> kFrames{300, 1200, 50, 2500, 700, 400, 90, 1500};
constexpr auto kSounds = static_cast<std::uint16_t>(kFrames.size());

tools::SequenceRecipe Track(int index) {
    const auto project = static_cast<std::uint16_t>(10 + index);
    std::vector<tools::SoundRecipe> sounds;
    for (std::uint16_t id = 1; id <= kSounds; ++id) {
        auto sound = Member(std::string(1, static_cast<char>('a' + id - 1)), id,
                            S32(id == 2   ? 1
                                : id == 6 ? -1
                                          : 0));
        sound.projectId = project;
        sounds.push_back(sound);
    }
    return {.name = "track" + std::to_string(index),
            .loopCount = S32(index - 1),
            .timeScale = tools::F32(1),
            .sounds = sounds,
            .families = {FamilyOf("long", {"a", "b", "c"}, 0, -1, {.sound = 0.01F, .cycle = 0.02F}),
                         FamilyOf("shuffle", {"d", "e"}, 2, 2, {.start = 0.005F}),
                         FamilyOf("PAD", {"f"}, 1, -1, {.sound = 0.003F}),
                         FamilyOf("random", {"g", "h"}, 1, 1)}};
}

class Stress {
public:
    Stress() {
        for (int track = 0; track < 4; ++track) {
            for (std::uint16_t id = 1; id <= kSounds; ++id) {
                const auto record = fixture.Constant(kFrames[id - 1U], 1000);
                fixture.bank.Header(id, static_cast<std::uint16_t>(10 + track), record);
            }
            sequences.push_back(&fixture.AddSequence(Track(track)));
        }
        solo = &fixture.AddSound(Member("solo", 99, S32(-1)));
        fixture.bank.Header(99, test::kProject, fixture.Constant(600, 1000));
        fixture.LoadBank();
    }

    // Renders at most a few chunks past the control thread's next call, so that
    // the calls spread over the whole engine time and still overlap rendering.
    void Render() {
        std::vector<std::int16_t> buffer(2 * kChunk);
        while (audio::EngineTime() < kEngineFrames) {
            if (audio::EngineTime() > controlDue + 4 * kChunk) {
                std::this_thread::yield();
                continue;
            }
            ASSERT_TRUE(audio::RenderOffline(buffer));
        }
        done = true;
    }

    void Control(std::uint32_t seed) {
        std::mt19937 random(seed);
        while (!done) {
            // About ten calls per second of engine time.
            if (audio::EngineTime() < controlDue) {
                std::this_thread::yield();
                continue;
            }
            controlDue = audio::EngineTime() + random() % (audio::kOutputRate / 5);
            auto& sequence = *sequences[random() % sequences.size()];
            switch (random() % 8) {
            case 0: // the window stops the playing track before it plays one
                sequence.Stop();
                sequence.Play(-static_cast<float>(random() % 10));
                break;
            case 1:
                sequence.Stop();
                break;
            case 2:
                sequence.Pause();
                break;
            case 3:
                sequence.Resume();
                break;
            case 4:
                sequence.SetVolume(static_cast<std::uint32_t>(random() % 50),
                                   -static_cast<float>(random() % 20));
                break;
            case 5:
                solo->Stop();
                solo->Play();
                break;
            case 6:
                (random() % 2 == 0 ? solo->Pause() : solo->Resume());
                break;
            default:
                fixture.mainThread.RunPending();
                break;
            }
        }
    }

    void StopAll() {
        for (auto* sequence : sequences) {
            sequence->Stop();
        }
        solo->Stop();
    }

    test::PlaybackFixture fixture;
    std::vector<TRSndSequence*> sequences;
    TRSound* solo = nullptr;
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> controlDue{0};
};

// Within one run of a family, members start and end one at a time, and no end
// comes without its start; a play of a sequence ends at most once.
void CheckTrace(const std::vector<TraceRecord>& events) {
    std::map<std::string, int> sounding;
    std::map<std::string, int> ends;
    for (const auto& event : events) {
        const auto family = event.sequence + "/" + event.family;
        if (event.kind == TraceKind::FamilyStart) {
            sounding[family] = 0;
        } else if (event.kind == TraceKind::MemberStart) {
            ASSERT_EQ(++sounding[family], 1) << family << " at " << event.frame;
        } else if (event.kind == TraceKind::MemberEnd) {
            ASSERT_EQ(--sounding[family], 0) << family << " at " << event.frame;
        } else if (event.kind == TraceKind::SequencePlay) {
            ends[event.sequence] = 0;
        } else if (event.kind == TraceKind::SequenceEnd) {
            ASSERT_EQ(++ends[event.sequence], 1) << event.sequence << " at " << event.frame;
        }
    }
}

void RunStress(bool autoAdvance) {
    Stress stress;
    AutoAdvance = autoAdvance;
    std::thread render([&] { stress.Render(); });
    std::thread control([&] { stress.Control(autoAdvance ? 11 : 7); });
    render.join();
    control.join();

    stress.StopAll();
    stress.fixture.Render(4096);
    for (const auto& item : stress.fixture.loaded->FItems) {
        EXPECT_FALSE(item->FPlaying);
    }
    for (const auto* sequence : stress.sequences) {
        for (const auto& family : sequence->FFamilies) {
            EXPECT_FALSE(family->HasWorker());
        }
    }
    const auto events = stress.fixture.trace.Events();
    EXPECT_GT(events.size(), 1000U);
    CheckTrace(events);
}

TEST(SequencerStressTest, RandomControlCallsAgainstPlayingSequences) {
    RunStress(false);
}

TEST(SequencerStressTest, RandomControlCallsInAutoAdvance) {
    RunStress(true);
}

} // namespace
} // namespace vorlane
