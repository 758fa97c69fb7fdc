/*
 * Checks the generated demo archive at its small size, from raw bytes up to audible sound. Helpers
 * load banks and list folders straight from the archive, and BankSurvey gathers what all the banks
 * contain, so that coverage is judged over the whole set and not for each bank. The decoding tests
 * work in two steps: they load a bank to find the indexes of the records they want, let go of
 * everything, then run the decode command on each index and measure the length and peak of the WAV
 * it writes.
 */
#include "archive/VlbFile.h"
#include "audio/SoundGroup.h"
#include "audio/SoundGroupFile.h"
#include "audio/SoundInfos.h"
#include "cli/Command.h"
#include "tests/demo/DemoFixture.h"
#include "tests/support/OutputFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/demo/DemoPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

namespace vorlane::test {
namespace {

using tools::DemoSize;

// The bank keeps a pointer to its entry, so the archive must outlive it. BankSurvey compares that
// pointer with each record's data entry to tell data held in the bank from data held in another
// file.
std::unique_ptr<TRSoundGroupFile> LoadBank(const TVLBFile& archive, const TVLBItem& entry) {
    auto bank = std::make_unique<TRSoundGroupFile>(archive, nullptr);
    bank->FEntry = &entry;
    auto stream = OpenItemStream(entry);
    bank->LoadFromStream(stream);
    return bank;
}

// Moves the archive's current folder as a side effect. A folder that cannot be entered gives an
// empty list, so callers notice it only through their own counts.
std::vector<const TVLBItem*> FilesOf(TVLBFile& archive, std::string_view folder) {
    std::vector<const TVLBItem*> files;
    if (archive.ChangeFolder(folder)) {
        for (const auto* item = archive.CurrentFirstItem(); item != nullptr; item = item->Next) {
            files.push_back(item);
        }
    }
    return files;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.ends_with(end);
}

TEST(DemoArchiveBuild, WritesTheSameBytesEveryTime) {
    // Compared inside EXPECT_TRUE, so a mismatch reports just false and does not print the
    // contents of two archives.
    EXPECT_TRUE(tools::BuildDemoArchive(DemoSize::Small) == DemoArchive::Bytes(DemoSize::Small));
}

TEST(DemoArchiveTree, HoldsProjectsSequencesThePackBanksAndTheStreamFile) {
    TVLBFile archive;
    archive.Open(DemoArchive::Path(DemoSize::Small), "/sound", false);
    ASSERT_TRUE(archive.LoadError().empty()) << archive.LoadError();

    for (const char* path :
         {"/sound/music.snd", "/sound/sanctuary.snd", "/sound/data/gamesnd_vorlane.sp0",
          "/sound/data/mus_to.sb0", "/sound/data/mus_mu.sb0", "/sound/data/MU_Credits.SS0"}) {
        EXPECT_NE(archive.FindItem(path), nullptr) << path;
    }
    // Sequences are found by the names their folder lists, and name the track they play.
    const auto sequences = FilesOf(archive, "/sound/sequence");
    EXPECT_EQ(sequences.size(), 7U);
    for (const auto* entry : sequences) {
        // Looks up the bare name without its folder and compares pointers, so two entries that
        // shared a name would make this fail for one of them.
        EXPECT_EQ(archive.FindItem(entry->Name), entry) << entry->Name;
    }
}

// What the banks of the small archive hold, gathered over all of them.
struct BankSurvey {
    std::set<std::uint32_t> versions;
    // Encoding, bits, channels and rate, in the same order as Format in the test below. Being a
    // set, it holds one entry however many records share a format.
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> formats;
    std::set<std::string> groupKinds;
    int silences = 0;
    int nestedGroups = 0;
    std::vector<const TVLBItem*> streamEntries;
    int unstored = 0;

    void Add(const TRSoundGroupFile& bank) {
        versions.insert(bank.FVersion);
        for (const auto& item : bank.FItems) {
            AddItem(bank, *item);
        }
    }

    // The first cast that succeeds decides the kind, and an item of no listed kind is passed over
    // without being counted.
    void AddItem(const TRSoundGroupFile& bank, const TRBankItem& item) {
        if (const auto* sample = dynamic_cast<const TRSoundInfos*>(&item)) {
            formats.insert({sample->FEncoding, sample->FBitsPerSample, sample->FChannels,
                            sample->FSampleRate});
            // A record without a data entry counts as unstored, and one whose entry is not the
            // bank's own is kept as streamed. The ordinary case, data inside the bank, adds
            // nothing beyond its format.
            if (sample->FDataEntry == nullptr) {
                ++unstored;
            } else if (sample->FDataEntry != bank.FEntry) {
                streamEntries.push_back(sample->FDataEntry);
            }
        } else if (dynamic_cast<const TRSoundInfosNULL*>(&item) != nullptr) {
            ++silences;
        } else if (const auto* group = dynamic_cast<const TRSoundGroup*>(&item)) {
            AddGroup(*group);
        }
    }

    void AddGroup(const TRSoundGroup& group) {
        const auto* seq = dynamic_cast<const TRSoundGroupSeq*>(&group);
        // Sequences are split by their loop flag. "multiple" is the fallback for a group that is
        // neither a sequence nor random, so a new group class would be counted there unnoticed.
        groupKinds.insert(seq != nullptr ? (seq->FLoop != 0 ? "seq, looping" : "seq")
                          : dynamic_cast<const TRSoundGroupRandom*>(&group) != nullptr
                              ? "random"
                              : "multiple");
        // Counts direct members only: a group holding two records and one group adds 1. Deeper
        // nesting is counted when the inner group is itself visited as an item of the bank.
        nestedGroups += static_cast<int>(
            std::count_if(group.FMembers.begin(), group.FMembers.end(), [](const TRBankItem* m) {
                return dynamic_cast<const TRSoundGroup*>(m) != nullptr;
            }));
    }
};

TEST(DemoArchiveBanks, CoverBothLayoutsEveryRecordFormatAndEveryGroupKind) {
    const OfflineOutput output; // silence records make their streams at load
    TVLBFile archive;
    archive.Open(DemoArchive::Path(DemoSize::Small), "/sound", false);
    BankSurvey survey;
    // Declared after the output and the archive, so the banks are destroyed before both.
    std::vector<std::unique_ptr<TRSoundGroupFile>> banks;
    for (const auto* entry : FilesOf(archive, "/sound/data")) {
        // The folder also holds the stream file and the .sp0 file, which are not loaded as banks
        // here. The comparison is case-sensitive and relies on entry names being in lower case.
        if (EndsWith(entry->Name, ".sb0")) {
            banks.push_back(LoadBank(archive, *entry));
            survey.Add(*banks.back());
        }
    }

    EXPECT_EQ(survey.versions.size(), 2U);
    EXPECT_TRUE(survey.versions.contains(TRSoundGroupFile::kVersionLayoutA));
    using Format = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    // encoding (1 PCM, 3 IMA ADPCM, 4 Ogg Vorbis), bits, channels, rate
    for (const Format& format : std::vector<Format>{{1, 8, 1, 22050},
                                                    {1, 8, 2, 22050},
                                                    {1, 16, 1, 22050},
                                                    {1, 16, 2, 44100},
                                                    {1, 16, 2, 48000},
                                                    {3, 16, 1, 48000},
                                                    {3, 16, 2, 44100},
                                                    {4, 16, 2, 44100},
                                                    {4, 16, 2, 48000}}) {
        // Only presence is required, so further formats may be added freely. The group kinds below
        // must match exactly, so a new kind there means changing the expected set.
        EXPECT_TRUE(survey.formats.contains(format))
            << std::get<0>(format) << " " << std::get<1>(format) << " bits " << std::get<2>(format)
            << " channels " << std::get<3>(format) << " Hz";
    }
    EXPECT_EQ(survey.groupKinds,
              (std::set<std::string>{"seq", "seq, looping", "random", "multiple"}));
    EXPECT_GT(survey.silences, 0);
    EXPECT_GT(survey.nestedGroups, 0);
    // Asserted, not expected, because the next line reads element 0.
    ASSERT_EQ(survey.streamEntries.size(), 1U);
    EXPECT_EQ(survey.streamEntries[0]->Name, "mu_credits.ss0");
    EXPECT_EQ(survey.unstored, 1); // the ".LS0" record
}

struct Decoded {
    std::size_t frames = 0;
    double peakDb = -200.0;
};

// The record through the decode command: the frames the player hears and how loud.
Decoded Decode(const std::string& archive, const std::string& bank, std::size_t index,
               const std::string& wav) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args{"decode", archive, bank, std::to_string(index), wav};
    EXPECT_EQ(cli::Run(args, out, err), 0) << err.str();
    std::ifstream file(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    Decoded decoded;
    int peak = 0;
    // Samples start after a 44-byte WAV header. Testing at + 1 keeps a stray last byte from being
    // read as half a sample.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
        // Widened to int first, so that -32768 yields 32768, which 16 bits cannot hold.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // A frame is 4 bytes, two 16-bit channels: a file of 176444 bytes holds 44100 frames. A file
    // with no more than a header counts as 0 frames and avoids unsigned wrap-around.
    decoded.frames = bytes.size() > 44 ? (bytes.size() - 44) / 4 : 0;
    // The floor of 1 keeps log10 away from zero: silence comes out at about -90 dB, and a peak of
    // 16384 at about -6 dB.
    decoded.peakDb = 20.0 * std::log10(std::max(peak, 1) / 32768.0);
    return decoded;
}

// Every record of a music bank is heard as generated: sound at a sane level, for about as
// long as a clip. Garbage from a wrong encoding would be near full scale or silent.
TEST(DemoArchiveBanks, EveryRecordOfAnAreaBankDecodesToMusic) {
    const auto archivePath = DemoArchive::Path(DemoSize::Small);
    // Indexes are kept instead of pointers, since the bank, the archive and the output are all
    // gone when this block ends, before the decode command opens the archive for itself.
    std::vector<std::size_t> records;
    {
        const OfflineOutput output;
        TVLBFile archive;
        archive.Open(archivePath, "/sound", false);
        const auto bank = LoadBank(archive, *archive.FindItem("/sound/data/mus_to.sb0"));
        for (std::size_t i = 0; i < bank->FItems.size(); ++i) {
            if (dynamic_cast<const TRSoundInfos*>(bank->FItems[i].get()) != nullptr) {
                // This is the position among all items, groups and silences included, and not a
                // count of records, because it is passed to the decode command as it is.
                records.push_back(i);
            }
        }
    }
    ASSERT_GE(records.size(), 10U); // every kind of the piece stored in every format
    const TempFolder temp;
    for (const std::size_t index : records) {
        const auto decoded =
            Decode(archivePath, "/sound/data/mus_to.sb0", index, temp.Path("record.wav"));
        // Divided by 44100 for every record, whatever rate it is stored at, since the frames
        // counted are those of the decoded WAV.
        const double seconds = static_cast<double>(decoded.frames) / 44100.0;
        // A quarter of a clip: half a bar of percussion to a bar of the slowest piece.
        EXPECT_GT(seconds, 0.5) << "record " << index;
        EXPECT_LT(seconds, 3.5) << "record " << index;
        // The window from -20 to -2 dB means a peak between about 3277 and 26028 of 32768.
        EXPECT_GT(decoded.peakDb, -20.0) << "record " << index;
        EXPECT_LT(decoded.peakDb, -2.0) << "record " << index;
    }
}

TEST(DemoArchiveBanks, TheStreamFileRecordDecodesFromItsOwnFile) {
    const TempFolder temp;
    std::size_t streamIndex = 0;
    {
        const OfflineOutput output;
        TVLBFile archive;
        archive.Open(DemoArchive::Path(DemoSize::Small), "/sound", false);
        const auto bank = LoadBank(archive, *archive.FindItem("/sound/data/mus_mu.sb0"));
        // Finds the first record whose data lies in an entry other than the bank's own. A record
        // with no entry at all is skipped, as it has nothing to decode.
        const auto found =
            std::find_if(bank->FItems.begin(), bank->FItems.end(), [&](const auto& item) {
                const auto* sample = dynamic_cast<const TRSoundInfos*>(item.get());
                return sample != nullptr && sample->FDataEntry != nullptr &&
                       sample->FDataEntry != bank->FEntry;
            });
        // Must come before the subtraction, which for end() would give an index one past the last
        // item.
        ASSERT_NE(found, bank->FItems.end());
        streamIndex = static_cast<std::size_t>(found - bank->FItems.begin());
    }
    const auto decoded = Decode(DemoArchive::Path(DemoSize::Small), "/sound/data/mus_mu.sb0",
                                streamIndex, temp.Path("credits.wav"));
    // Four mixes of a quarter clip each.
    const double clip = tools::DemoClipSeconds(tools::PieceOf("MU_Menu_Credit").style,
                                               tools::ClipKind::Pad, DemoSize::Small);
    // The expected length follows from the generator's own clip length for this style, so a change
    // of tempo there needs no new number here. The tolerance of 0.1 s is 4410 frames.
    EXPECT_NEAR(static_cast<double>(decoded.frames) / 44100.0, 4.0 * clip, 0.1);
    EXPECT_GT(decoded.peakDb, -20.0);
    EXPECT_LT(decoded.peakDb, -0.5);
}

} // namespace
} // namespace vorlane::test
