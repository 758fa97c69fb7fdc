/*
 * Writes sound banks byte by byte, loads them through a fixture and checks the object graph that
 * results: headers, items, where sample data lies, and group members. The fixture's link recorder
 * stands in for the sounds, so the tests can see which pairs of sound and project ids a bank links
 * on loading and unlinks on destruction, and in what order. Well-formed banks cover both layouts,
 * shared and nested groups, unknown kinds and repeated ids. Damaged or too deeply nested banks
 * must throw a FormatError, and the damaged ones must do so before any link is made or undone.
 */
#include "audio/SoundGroupFile.h"
#include "archive/FormatError.h"
#include "audio/ImaSoundHelper.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInfos.h"
#include "tests/audio/BankFixture.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using test::RecordingLinks;
using tools::BankSample;
using tools::BankWriter;

// Gives null both for an item of another type and for the empty place of an unknown kind, so tests
// assert on the result before using it.
template <typename T> T* As(const std::unique_ptr<TRSoundGroupFile>& bank, std::size_t index) {
    return dynamic_cast<T*>(bank->FItems.at(index).get());
}

// Turns indexes into the item pointers a group should hold; comparing the vectors checks order and
// repeats as well as membership.
std::vector<TRBankItem*> Items(const std::unique_ptr<TRSoundGroupFile>& bank,
                               std::initializer_list<std::size_t> indexes) {
    std::vector<TRBankItem*> items;
    for (const auto index : indexes) {
        items.push_back(bank->FItems.at(index).get());
    }
    return items;
}

// Zeros serve as sample data here because loading makes no stream and these tests never play.
std::vector<std::byte> Bytes(std::size_t count) {
    return std::vector<std::byte>(count);
}

// Writes the low byte first, as the bank stores it: 50000 (0xC350) becomes 50 C3 00 00. The four
// bytes must already exist in the buffer.
void PutU32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFFU);
    }
}

class SoundGroupFileTest : public ::testing::Test {
protected:
    test::BankFixture fixture;
};

// The same items are written in each layout and must load alike although their codes differ: 4 is
// a sequence in layout A but a random group in layout B. Version 0 reads as layout B.
TEST_F(SoundGroupFileTest, BothLayoutsReadEveryItemKindWithItsFields) {
    struct Layout {
        std::uint32_t version;
        std::uint32_t headerSize;
        std::vector<std::uint32_t> kinds; // sample, silence, seq, random, multiple
    };
    for (const auto& layout : {Layout{BankWriter::kVersionLayoutA, 104, {1, 15, 4, 10, 12}},
                               Layout{0, 108, {1, 8, 2, 4, 5}},
                               Layout{BankWriter::kVersionLayoutB, 108, {1, 8, 2, 4, 5}}}) {
        // A fresh fixture for each layout keeps the links recorded for one bank out of the next
        // one's check.
        test::BankFixture bankFixture;
        BankWriter writer(layout.version);
        // The arguments are sound id, project id and item index. The item may come later in the
        // bank, as the sequence at index 2 does here.
        writer.Header(5, 7, 2);
        writer.Header(6, 7, 0);
        writer.Sample({.name = "music_a",
                       .encoding = 3,
                       .sampleRate = 22050,
                       .bitsPerSample = 4,
                       .channels = 2},
                      Bytes(300));
        writer.Silence(3);
        writer.Seq({0, 1}, 1);
        writer.Random({0});
        writer.Multiple({1, 0, 0});
        bankFixture.Write(writer);
        const auto bank = bankFixture.Load();

        EXPECT_EQ(bank->HeaderSize(), layout.headerSize);
        EXPECT_EQ(bank->FKindCodes, layout.kinds);
        EXPECT_EQ(bank->FDataStart, writer.DataAreaOffset());
        ASSERT_EQ(bank->FHeaders.size(), 2U);
        EXPECT_EQ(bank->FHeaders[0]->FSoundId, 5U);
        EXPECT_EQ(bank->FHeaders[0]->FProjectId, 7U);
        EXPECT_EQ(bank->FHeaders[0]->FItemIndex, 2U);

        const auto* sample = As<TRSoundInfos>(bank, 0);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->FDataSize, 300U);
        EXPECT_EQ(sample->FSampleRate, 22050U);
        EXPECT_EQ(sample->FBitsPerSample, 4U);
        EXPECT_EQ(sample->FChannels, 2U);
        EXPECT_EQ(sample->FEncoding, 3U);
        EXPECT_NE(dynamic_cast<TRSoundHelper_IMA*>(sample->FSource.get()), nullptr);
        EXPECT_EQ(sample->FDataEntry, bank->FEntry);
        // This is the first sample in the bank, so its data begins right where the data area does.
        EXPECT_EQ(sample->FDataOffset, bank->FDataStart);
        EXPECT_EQ(sample->FChannel, 0U); // no stream is made at load

        const auto* silence = As<TRSoundInfosNULL>(bank, 1);
        ASSERT_NE(silence, nullptr);
        EXPECT_EQ(silence->FDuration, 3U);
        const auto* seq = As<TRSoundGroupSeq>(bank, 2);
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(seq->FLoop, 1U);
        EXPECT_EQ(seq->FMembers, Items(bank, {0, 1}));
        ASSERT_NE(As<TRSoundGroupRandom>(bank, 3), nullptr);
        EXPECT_EQ(As<TRSoundGroupRandom>(bank, 3)->FMembers, Items(bank, {0}));
        ASSERT_NE(As<TRSoundGroupMultiple>(bank, 4), nullptr);
        EXPECT_EQ(As<TRSoundGroupMultiple>(bank, 4)->FMemberCount, 3U);
        // A member listed twice is kept twice, in the order of the list.
        EXPECT_EQ(As<TRSoundGroupMultiple>(bank, 4)->FMembers, Items(bank, {1, 0, 0}));

        EXPECT_EQ(bankFixture.links.linked,
                  (std::vector<RecordingLinks::Call>{{5, 7, bank->FItems[2].get()},
                                                     {6, 7, bank->FItems[0].get()}}));
    }
}

TEST_F(SoundGroupFileTest, TheEndOfASampleNameDecidesWhereItsDataLies) {
    fixture.files.AddFile("data/stream.ss0", Bytes(64));
    BankWriter writer;
    writer.Sample({.name = "in_bank"}, Bytes(40));
    writer.Sample({.name = "lower.ss0"}, Bytes(40)); // the test is case-sensitive
    // The upper-case ending sends the lookup to a separate archive entry, which is found although
    // its own name is in lower case.
    writer.SampleRecord({.name = "stream.SS0", .dataSize = 64, .dataOffset = 8});
    writer.SampleRecord({.name = "absent.SS0", .dataSize = 64, .dataOffset = 8});
    writer.SampleRecord({.name = "nothing.LS0", .dataSize = 64, .dataOffset = 8});
    fixture.Write(writer);
    const auto bank = fixture.Load();
    const auto* streamFile = fixture.archive.FindItem("/sound/data/stream.ss0");
    ASSERT_NE(streamFile, nullptr);

    struct Expected {
        const TVLBItem* entry;
        std::uint32_t offset;
    };
    // Data inside the bank is placed relative to FDataStart, so the second sample lies 40 bytes
    // after the first. For the other endings the stored offset, 8, is kept as it is, and a null
    // entry marks data that was not found.
    const Expected expected[] = {{bank->FEntry, bank->FDataStart},
                                 {bank->FEntry, bank->FDataStart + 40},
                                 {streamFile, 8},
                                 {nullptr, 8},
                                 {nullptr, 8}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto* sample = As<TRSoundInfos>(bank, i);
        EXPECT_EQ(sample->FDataEntry, expected[i].entry) << sample->FName;
        EXPECT_EQ(sample->FDataOffset, expected[i].offset) << sample->FName;
    }
}

// Groups may hold other groups, and items may belong to several groups, so members are plain
// references to items the bank owns.
TEST_F(SoundGroupFileTest, MemberListsMayBeEmptySharedOrNested) {
    BankWriter writer;
    writer.Sample({.name = "a"}, Bytes(4));
    writer.Sample({.name = "b"}, Bytes(4));
    writer.Seq({});           // 2
    writer.Random({0, 1});    // 3
    writer.Multiple({3, 0});  // 4: a group in a group
    writer.Seq({0, 4, 4}, 0); // 5: shares item 0 and lists 4 twice
    fixture.Write(writer);
    const auto bank = fixture.Load();

    EXPECT_TRUE(As<TRSoundGroupSeq>(bank, 2)->FMembers.empty());
    EXPECT_EQ(As<TRSoundGroupMultiple>(bank, 4)->FMembers, Items(bank, {3, 0}));
    EXPECT_EQ(As<TRSoundGroupSeq>(bank, 5)->FMembers, Items(bank, {0, 4, 4}));
    EXPECT_TRUE(fixture.links.linked.empty()); // no headers: nothing linked, items kept
    EXPECT_EQ(bank->FItems.size(), 6U);
}

// An unknown item leaves a null in its place. If it were dropped, later items would move up, and
// the indexes in headers and member lists would name the wrong ones.
TEST_F(SoundGroupFileTest, UnknownKindCodesKeepTheItemPositions) {
    BankWriter writer(BankWriter::kVersionLayoutA);
    writer.Header(1, 1, 1);
    writer.Header(2, 1, 3);
    writer.Sample({.name = "a"}, Bytes(4));
    writer.RawItem(2); // a layout B code: unknown in layout A
    writer.RawItem(99);
    writer.Seq({0, 1, 2, 0});
    fixture.Write(writer);
    auto bank = fixture.Load();

    EXPECT_EQ(bank->FItems[1], nullptr);
    EXPECT_EQ(bank->FItems[2], nullptr);
    EXPECT_EQ(bank->FKindCodes, (std::vector<std::uint32_t>{1, 2, 99, 4}));
    // The list 0, 1, 2, 0 loses its two unknown items but keeps both mentions of item 0.
    EXPECT_EQ(As<TRSoundGroupSeq>(bank, 3)->FMembers, Items(bank, {0, 0}));
    // Only the header naming a known item links; every header unlinks.
    EXPECT_EQ(fixture.links.linked,
              (std::vector<RecordingLinks::Call>{{2, 1, bank->FItems[3].get()}}));
    // Destroying the bank is what unlinks. The recorder gets no item then, only the two ids.
    bank.reset();
    EXPECT_EQ(fixture.links.unlinked,
              (std::vector<RecordingLinks::Call>{{1, 1, nullptr}, {2, 1, nullptr}}));
}

TEST_F(SoundGroupFileTest, RelinkLinksAgainAndDeletionDetachesEverySoundOfTheHeaders) {
    BankWriter writer;
    writer.Header(10, 3, 1);
    writer.Header(11, 3, 0);
    writer.Silence(1);
    writer.Sample({.name = "a"}, Bytes(4));
    fixture.Write(writer);
    auto bank = fixture.Load();
    ASSERT_EQ(fixture.links.linked.size(), 2U);
    // Repeats the links of the load in the same order, without unlinking first.
    bank->Relink();
    ASSERT_EQ(fixture.links.linked.size(), 4U);
    EXPECT_EQ(fixture.links.linked[2], fixture.links.linked[0]);
    EXPECT_TRUE(fixture.links.unlinked.empty());
    bank.reset();
    EXPECT_EQ(fixture.links.unlinked,
              (std::vector<RecordingLinks::Call>{{10, 3, nullptr}, {11, 3, nullptr}}));
}

// Every link visits every sound of its pair of ids, so a pair that many headers
// repeat links once: where its first header stands (the order in which sounds
// register), with its last header's item (the one that wins).
TEST_F(SoundGroupFileTest, RepeatedIdsLinkAndUnlinkOnceWithTheLastItem) {
    BankWriter writer;
    writer.Silence(1);
    writer.Silence(2);
    writer.Silence(3);
    // The pair 1/5 comes with item 0 and later with item 2, so its single link carries item 2 but
    // stays in first place. The pair 1/6 shares the sound id but has another project id, so it
    // links on its own.
    writer.Header(1, 5, 0);
    writer.Header(2, 5, 1);
    writer.Header(1, 5, 2);
    writer.Header(1, 6, 0);
    writer.Header(2, 5, 1);
    fixture.Write(writer);
    auto bank = fixture.Load();
    EXPECT_EQ(fixture.links.linked,
              (std::vector<RecordingLinks::Call>{{1, 5, bank->FItems[2].get()},
                                                 {2, 5, bank->FItems[1].get()},
                                                 {1, 6, bank->FItems[0].get()}}));
    bank.reset();
    // Five headers, but three distinct pairs, so three unlinks in the order of the links.
    EXPECT_EQ(fixture.links.unlinked, (std::vector<RecordingLinks::Call>{
                                          {1, 5, nullptr}, {2, 5, nullptr}, {1, 6, nullptr}}));
}

TEST_F(SoundGroupFileTest, DamagedBanksAreRefusedWithoutLinkingAnything) {
    // A sound header, three items (sample, seq [0], random [0, 1]), then damage.
    const auto make = [] {
        BankWriter writer;
        writer.Header(1, 1, 0);
        writer.Sample({.name = "a"}, Bytes(4));
        writer.Seq({0});
        writer.Random({0, 1});
        return writer;
    };
    const auto base = make();
    // A patchAt of 0 means no bytes are changed, and an errorAt of `never` means the reported
    // offset is not checked. A case damages the bank either by its patch or by its shorter length.
    struct Case {
        const char* what;
        std::size_t patchAt;
        std::uint32_t value;
        std::size_t keep; // bytes of the bank kept
        std::size_t errorAt;
    };
    const std::size_t all = base.Build().size();
    const std::size_t seqCount = base.ItemOffset(1) + 40;
    // Member lists lie apart from the items, in the link area, while an item holds its member
    // count.
    const std::size_t randomList = base.LinkAreaOffset() + 4;
    const std::size_t never = SIZE_MAX;
    // The counts are far larger than the bank could hold, so they must be refused against its
    // size. With three items the valid indexes are 0 to 2, which makes 3 the first bad one. The
    // random group is item 2, so a 2 in its own list closes a loop, and that error is reported at
    // the group's item rather than at the list entry.
    for (const auto& c : {
             Case{"item count past the end", 8, 0x7FFFFFFF, all, never},
             Case{"header count past the end", 4, 50000, all, never},
             Case{"cut inside the item table", 0, 0, base.ItemOffset(2) + 30, never},
             Case{"header names item 3 of 3", base.HeaderOffset(0) + 8, 3, all,
                  base.HeaderOffset(0) + 8},
             Case{"member names item 7", randomList, 7, all, randomList},
             Case{"member count past the end", seqCount, 1000000, all, never},
             Case{"member list cut", 0, 0, all - 10, never},
             Case{"random group lists itself", randomList + 16, 2, all, base.ItemOffset(2)},
         }) {
        test::BankFixture bankFixture;
        auto bytes = base.Build();
        if (c.patchAt != 0) {
            PutU32(bytes, c.patchAt, c.value);
        }
        bytes.resize(c.keep);
        bankFixture.Write(bytes);
        // Caught by hand because the file and offset inside the error are checked too. A bank that
        // loads is recorded as a failure, and the loop goes on to the next case.
        try {
            bankFixture.Load();
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.File(), bankFixture.path) << c.what;
            if (c.errorAt != never) {
                const auto bankStart = bankFixture.archive.FindItem(test::BankFixture::kBankPath);
                // The case gives an offset within the bank, while the error counts from the start
                // of the archive, so the bank's own position is added.
                EXPECT_EQ(error.Offset(), bankStart->Offset + static_cast<std::int64_t>(c.errorAt))
                    << c.what;
            }
        }
        EXPECT_TRUE(bankFixture.links.linked.empty()) << c.what;
        // No link was made, so none may be undone: unlinking here would detach sounds that another
        // bank may have linked.
        EXPECT_TRUE(bankFixture.links.unlinked.empty()) << c.what;
    }
}

TEST_F(SoundGroupFileTest, GroupsNestedTooDeeplyAreRefusedButSharedMembersAreFine) {
    // Each group lists the next one twice: 2^40 paths, 40 levels.
    const auto chain = [](std::uint32_t levels) {
        // Item 0 is the sample and items 1 to `levels` are the groups. Each lists the next one
        // twice, except the last, which lists the sample, so item 1 is the top and the depth
        // equals `levels`.
        BankWriter writer;
        writer.Sample({.name = "a"}, Bytes(4));
        for (std::uint32_t level = 1; level < levels; ++level) {
            writer.Seq({level + 1, level + 1});
        }
        writer.Seq({0});
        return writer;
    };
    test::BankFixture deep;
    deep.Write(chain(40));
    // 40 levels are refused and 32 below are accepted. The check must not walk each path, because
    // the number of paths doubles with every level.
    EXPECT_THROW(deep.Load(), FormatError);

    fixture.Write(chain(32));
    const auto bank = fixture.Load();
    auto* top = As<TRSoundGroupSeq>(bank, 1);
    // Goes down through all 32 groups to the one sample at the bottom.
    EXPECT_EQ(top->Next(), bank->FItems[0].get());
    // Following both mentions at each of the 31 doubled levels would mean 2^31 visits to the last
    // group, so a walk that forgets where it has been would seem to hang here.
    top->SetVolume(0.5F); // visits each group once
}

} // namespace
} // namespace vorlane
