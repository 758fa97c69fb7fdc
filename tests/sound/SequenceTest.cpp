/*
 * Writes sequences and projects to bytes with the recipe writers, loads them through the stream
 * readers and checks the objects that result. The expectations cover how a family's kind is
 * derived, how member names become pointers to the sequence's own sounds, and where the end events
 * of sounds and families lead. Further tests hand the readers wrong headers, unknown classes, a
 * cut-off entry and huge counts, to fix which input is quietly left empty and which throws
 * FormatError. Nothing is played here, so no bank or output is needed.
 */
#include "sound/Sequence.h"
#include "archive/EntryStream.h"
#include "archive/FormatError.h"
#include "archive/MessageBoxes.h"
#include "sound/BuiltInSequence.h"
#include "sound/Location.h"
#include "sound/Project.h"
#include "tests/sound/ObjectStreamFixtures.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using test::StreamOf;
using tools::F32;
using tools::S32;

// The stream is a local and is gone before the caller sees the sequence. If loading throws, the
// partly filled sequence is destroyed with its unique_ptr, so a test that wants to look at what
// was read before an error has to own the object itself.
std::unique_ptr<TRSndSequence> ReadSequence(const std::vector<std::byte>& bytes) {
    auto stream = StreamOf(bytes);
    auto sequence = std::make_unique<TRSndSequence>();
    sequence->LoadFromStream(stream);
    return sequence;
}

// Goes through the writer, so a test using this overload checks that writer and reader agree on
// the layout. Only the built-in track below ties that layout to bytes that the writer did not
// produce.
std::unique_ptr<TRSndSequence> ReadSequence(const tools::SequenceRecipe& recipe) {
    return ReadSequence(tools::SequenceFile(recipe));
}

std::unique_ptr<TRSndProject> ReadProject(const std::vector<std::byte>& bytes) {
    auto stream = StreamOf(bytes);
    auto project = std::make_unique<TRSndProject>();
    project->LoadFromStream(stream);
    return project;
}

// With the default ids, several sounds of one recipe share the pair 1 and 1. That does no harm
// here, because families find their members by name.
tools::SoundRecipe Sound(std::string name, std::uint16_t soundId = 1, std::uint16_t projectId = 1) {
    return {.name = std::move(name), .soundId = soundId, .projectId = projectId};
}

// Installs itself as the message box handler for its lifetime, so it must be created before the
// load whose messages it should catch. Copying is deleted because the installed pointer is this
// very object. The destructor sets the handler to null instead of restoring an earlier one, so two
// of these must not overlap.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    RecordingMessageBoxes() { SetMessageBoxes(this); }
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;
    ~RecordingMessageBoxes() override { SetMessageBoxes(nullptr); }
    void Show(std::string_view /*caption*/, std::string_view text, MessageIcon /*icon*/) override {
        texts.emplace_back(text);
    }
    std::vector<std::string> texts;
};

// Works in two halves: the recipe must give exactly the built-in bytes, and those bytes must load
// into the expected objects. A change to the writer's layout shows up in the first half, a change
// to the reader in the second.
TEST(BuiltInSequenceTest, IsTheWrittenTrackAndLoadsAsOneSoundInOnePadFamily) {
    const tools::SoundRecipe sound{
        .name = "FULL_Play_MU_SP_2A_full",
        .soundId = 106,
        .projectId = 107,
        .values = {.volume = F32(0),
                   .fadeIn = F32(0),
                   .fadeOut = F32(0),
                   .valueA = F32(1),
                   .loopCount = S32(0),
                   .valueC = tools::Vector3(1, 0, 0)},
        .reserved = {1, 0, 0, 0, 0, 0, 0, 0},
    };
    tools::ByteWriter body;
    tools::WriteSoundBody(body, sound);
    // Checked apart from the whole, so that a mismatch inside the sound body can be told from one
    // in the sequence or family parts.
    EXPECT_EQ(body.Size(), 328U);
    const auto written = tools::SequenceFile({
        .name = "SP_2A_Full",
        .volume = F32(-11),
        .loopCount = S32(0),
        .timeScale = F32(1),
        .sounds = {sound},
        .families = {{.name = "FULL",
                      .members = {"FULL_Play_MU_SP_2A_full"},
                      .volume = F32(0),
                      .loopCount = S32(0),
                      .startDelay = F32(0),
                      .soundDelay = F32(0),
                      .cycleDelay = F32(0)}},
    });
    const auto builtIn = BuiltInSequenceBytes();
    ASSERT_EQ(builtIn.size(), 809U);
    // The form of std::equal with both end iterators also compares the lengths, so the written
    // file must be 809 bytes too, and a shorter one fails instead of being read past its end.
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), written.begin(), written.end()));

    const auto sequence = ReadBuiltInSequence();
    EXPECT_EQ(sequence->FName, "SP_2A_Full");
    EXPECT_EQ(SingleValue(sequence->FVolume.get()), -11.0F);
    // The recipe gives the sequence no project id of its own; 107 is taken over from its sound.
    EXPECT_EQ(sequence->FProjectId, 107);
    ASSERT_EQ(sequence->FSounds.size(), 1U);
    const auto& played = *sequence->FSounds[0];
    EXPECT_EQ(played.FSoundId, 106);
    ASSERT_EQ(sequence->FFamilies.size(), 1U);
    const auto& family = *sequence->FFamilies[0];
    EXPECT_EQ(family.FName, "FULL");
    EXPECT_EQ(family.FMembers, std::vector<TRSound*>{sequence->FSounds[0].get()});
    // FULL is not one of the pad names in the kinds table below, so the flag comes from the mode
    // and the single stored member.
    EXPECT_TRUE(family.FIsPad);
    EXPECT_EQ(sequence->FPadTotal, 1);
    // The end of a sound travels upwards: the sound reports to its family, and the family reports
    // to the sequence.
    EXPECT_EQ(played.OnEnd.Target(), &family);
    EXPECT_EQ(family.OnEnd.Target(), sequence.get());
}

TEST(FamilyTest, KindFollowsNameModeAndStoredMemberCount) {
    struct Case {
        std::string name;
        std::int32_t mode;
        int members;
        bool pad, isLong, shuffle;
        std::int32_t nearEnd;
    };
    // The names PAD and EFXPAD make a pad whatever the mode and count, but only in capitals: "pad"
    // with mode 1 has no kind. For other names mode 0 decides by count, 2 members giving a pad and
    // 3 a long family, and mode 2 gives a shuffle. Modes 1 and 7 set no flag. The near-end count
    // is 2 of 3 and 8 of 10 members, so it is not a fixed distance from the end, and it stays 0
    // for the other kinds.
    const Case cases[] = {
        {"PAD", 1, 5, true, false, false, 0},  {"EFXPAD", 2, 5, true, false, false, 0},
        {"pad", 1, 5, false, false, false, 0}, {"A", 0, 2, true, false, false, 0},
        {"A", 0, 3, false, true, false, 2},    {"A", 0, 10, false, true, false, 8},
        {"A", 2, 3, false, false, true, 0},    {"A", 1, 3, false, false, false, 0},
        {"A", 7, 3, false, false, false, 0},
    };
    tools::SequenceRecipe recipe{.name = "kinds", .sounds = {Sound("x")}};
    for (const auto& c : cases) {
        // Stored names count even when no sound has them.
        std::vector<std::string> members(static_cast<std::size_t>(c.members), "missing");
        recipe.families.push_back({.name = c.name, .members = members, .mode = c.mode});
    }
    const auto sequence = ReadSequence(recipe);
    ASSERT_EQ(sequence->FFamilies.size(), std::size(cases));
    int pads = 0, longs = 0, shuffles = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& family = *sequence->FFamilies[i];
        SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode) + " K " +
                     std::to_string(c.members));
        EXPECT_EQ(family.FIsPad, c.pad);
        EXPECT_EQ(family.FIsLong, c.isLong);
        EXPECT_EQ(family.FIsShuffle, c.shuffle);
        EXPECT_EQ(family.FNearEndCount, c.nearEnd);
        // No stored name matches the sound "x", so nothing is bound. The kinds above can therefore
        // only come from the number of stored names, not from the number of bound members.
        EXPECT_TRUE(family.FMembers.empty());
        // A bool adds 0 or 1, so the sums are taken from the table itself: 3 pads, 2 long families
        // and 1 shuffle. A new row needs no change to the totals below.
        pads += c.pad;
        longs += c.isLong;
        shuffles += c.shuffle;
    }
    EXPECT_EQ(sequence->FPadTotal, pads);
    EXPECT_EQ(sequence->FLongTotal, longs);
    EXPECT_EQ(sequence->FShuffleTotal, shuffles);
}

// Two sounds share the name A on purpose, and F1 lists A twice. Both entries resolve to the first
// A, since the lookup stops at the first match, and the second A is never a member.
TEST(FamilyTest, MembersAreBoundByExactNameAndTheLastFamilyGetsTheEnd) {
    const auto sequence = ReadSequence({
        .name = "bind",
        .sounds = {Sound("A"), Sound("B"), Sound("A")},
        .families = {{.name = "F1", .members = {"A", "a", "B", "A", "gone"}, .mode = 1},
                     {.name = "F2", .members = {"B"}, .mode = 1}},
    });
    const auto* a = sequence->FSounds[0].get();
    const auto* b = sequence->FSounds[1].get();
    const auto& f1 = *sequence->FFamilies[0];
    const auto& f2 = *sequence->FFamilies[1];
    // Five stored names give three members: "a" differs in case and "gone" has no sound, so both
    // are dropped, while the repeated A is kept in its place. FMemberNames still holds all five,
    // so the two lists cannot be matched by index.
    EXPECT_EQ(f1.FMembers,
              (std::vector<TRSound*>{sequence->FSounds[0].get(), sequence->FSounds[1].get(),
                                     sequence->FSounds[0].get()}));
    EXPECT_EQ(f1.FMemberNames, (std::vector<std::string>{"A", "a", "B", "A", "gone"}));
    EXPECT_EQ(f1.FSequence, sequence.get());
    EXPECT_EQ(a->OnEnd.Target(), &f1);
    // B is a member of both families, but its end event has a single target, and binding F2
    // replaced F1. F1 still lists B as a member without hearing its end.
    EXPECT_EQ(b->OnEnd.Target(), &f2);
    // A sound that no family has bound is the target of its own end event.
    EXPECT_EQ(sequence->FSounds[2]->OnEnd.Target(), sequence->FSounds[2].get());
    EXPECT_EQ(sequence->FindSound("a"), nullptr);
    EXPECT_EQ(sequence->FindSound("A"), a);
}

TEST(FamilyTest, RecordFieldsAndAWrongClassName) {
    const auto sequence = ReadSequence({
        .name = "fields",
        .families = {{.name = "F",
                      .mode = 2,
                      .note = "ignored",
                      .volume = F32(-3),
                      .loopCount = S32(-1),
                      .startDelay = F32(1),
                      .soundDelay = F32(2),
                      .cycleDelay = F32(5)},
                     {.name = "G", .className = "snd::Family"}},
    });
    // G stays where it is stored, empty: no name, members or values, mode -1.
    ASSERT_EQ(sequence->FFamilies.size(), 2U);
    const auto& empty = *sequence->FFamilies[1];
    EXPECT_EQ(empty.FName, "");
    EXPECT_EQ(empty.FMode, -1);
    EXPECT_TRUE(empty.FMembers.empty());
    EXPECT_EQ(FamilyKind(empty), "plain");
    // The value objects are missing altogether, not present with a zero, so the pointer itself is
    // compared.
    EXPECT_EQ(empty.FVolume, nullptr);
    const auto& family = *sequence->FFamilies[0];
    EXPECT_EQ(family.FMode, 2);
    EXPECT_EQ(SingleValue(family.FVolume.get()), -3.0F);
    EXPECT_EQ(IntegerValue(family.FLoopCount.get()), -1);
    EXPECT_EQ(SingleValue(family.FStartDelay.get()), 1.0F);
    EXPECT_EQ(SingleValue(family.FSoundDelay.get()), 2.0F);
    EXPECT_EQ(SingleValue(family.FCycleDelay.get()), 5.0F);
}

TEST(FamilyTest, PositiveTrailingCountShowsQuestionMarksAndEndsTheRecord) {
    RecordingMessageBoxes boxes;
    const auto sequence = ReadSequence({
        .name = "odd",
        .sounds = {Sound("A")},
        .families = {{.name = "F", .members = {"A"}, .trailingCount = 2}},
    });
    // One text, although the trailing count is 2: the message is shown once for the record, not
    // once per counted entry. The family read so far stays, with its member bound.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"???"});
    ASSERT_EQ(sequence->FFamilies.size(), 1U);
    EXPECT_EQ(sequence->FFamilies[0]->FMembers.size(), 1U);
}

TEST(SequenceTest, HeaderValuesSoundsAndLookups) {
    auto recipe = tools::SequenceRecipe{
        .name = "track",
        .volume = F32(-2),
        .loopCount = S32(3),
        .timeScale = F32(0.5F),
        .sounds = {Sound("A", 4, 5), Sound("B", 4, 6), Sound("C", 4, 6), Sound("D", 9, 6)},
    };
    const auto sequence = ReadSequence(recipe);
    EXPECT_EQ(sequence->FName, "track");
    EXPECT_EQ(IntegerValue(sequence->FLoopCount.get()), 3);
    EXPECT_EQ(SingleValue(sequence->FTimeScale.get()), 0.5F);
    EXPECT_EQ(sequence->FProjectId, 6); // the last sound's
    EXPECT_EQ(sequence->FSounds.size(), 4U);
}

TEST(SequenceTest, WrongTagFormatOrClassLeavesItEmpty) {
    for (auto recipe : {tools::SequenceRecipe{.header = {.tag = "ubi/b0-L"}},
                        tools::SequenceRecipe{.header = {.format = 3}},
                        tools::SequenceRecipe{.className = "snd::Project"}}) {
        // The name and the sound are filled in so that the empty result proves the refusal. Each
        // recipe spoils one thing only, and loading returns normally instead of throwing.
        recipe.name = "x";
        recipe.sounds = {Sound("A")};
        const auto sequence = ReadSequence(recipe);
        EXPECT_EQ(sequence->FName, "");
        EXPECT_TRUE(sequence->FSounds.empty());
    }
}

TEST(ProjectTest, ReadsSoundsSkipsOtherEntriesAndTakesTheFirstId) {
    tools::ByteWriter out;
    tools::WriteStreamHeader(out);
    // The count of 3 includes the entry of the other class. That entry is just its class name, so
    // the reader must go straight on to the next class name; skipping any further bytes would lose
    // sound B.
    out.SizedString("snd::Project").U32(3).Zeros(4);
    out.SizedString("snd::Sound");
    tools::WriteSoundBody(out, Sound("A", 1, 5));
    out.Zeros(4);
    out.SizedString("snd::Other"); // no body
    out.SizedString("snd::Sound");
    tools::WriteSoundBody(out, Sound("B", 1, 9));
    out.Zeros(4);
    const auto project = ReadProject(out.Data());
    ASSERT_EQ(project->FSounds.size(), 2U);
    EXPECT_EQ(project->FSounds[1]->FName, "B");
    // The first sound's id, 5, and not the 9 of the last one. A sequence does the opposite and
    // takes the last.
    EXPECT_EQ(project->FProjectId, 5);

    EXPECT_EQ(ReadProject(tools::ProjectFile({}))->FProjectId, 0);
    EXPECT_TRUE(
        ReadProject(tools::ProjectFile({.sounds = {Sound("A")}, .className = "snd::Sequence"}))
            ->FSounds.empty());
}

// A damaged file inside an archive: the reader sees only the entry's bytes, stops
// with an error at the damage, and keeps what it read completely before it.
TEST(DamagedStreamTest, ReadingStopsAtTheEntryEndAndKeepsWhatWasComplete) {
    const auto whole = tools::SequenceFile({
        .name = "cut",
        .sounds = {Sound("A"), Sound("B")},
        .families = {{.name = "F1", .members = {"A"}}, {.name = "F2", .members = {"B"}}},
    });
    // Cut inside the second family; the entry's true end lies just behind the cut,
    // so only the window keeps the reader from completing it.
    const auto cut = static_cast<std::int64_t>(whole.size()) - 6;
    tools::ByteWriter archive;
    // The 100 bytes in front make offsets within the entry differ from offsets within the archive,
    // so the checks below can tell which of them an error reports.
    archive.Zeros(100).Bytes(whole);
    auto base = StreamOf(archive.Take(), "sound.vlb");
    EntryStream entry(base, 100, cut);

    // Owned by the test and not made by ReadSequence, because it has to outlive the exception to
    // be examined.
    TRSndSequence sequence;
    try {
        sequence.LoadFromStream(entry);
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.File(), "sound.vlb");
        EXPECT_GE(error.Offset(), 100);
        // The end is included, since a read that runs out of data may be reported exactly where
        // the window closes, at 100 + cut.
        EXPECT_LE(error.Offset(), 100 + cut);
    }
    EXPECT_EQ(sequence.FSounds.size(), 2U);
    ASSERT_EQ(sequence.FFamilies.size(), 1U);
    EXPECT_EQ(sequence.FFamilies[0]->FName, "F1");
    // The unfinished family bound nothing.
    EXPECT_EQ(sequence.FSounds[1]->OnEnd.Target(), sequence.FSounds[1].get());
}

TEST(DamagedStreamTest, AbsurdCountsEndAtTheDataWithoutHugeAllocations) {
    // If a reader reserved room for this many 8-byte pointers before reading, it would ask for
    // about 32 GiB. The three streams put the number in different places: the sequence's sound
    // count, the length of its name, and a count inside a sound's body.
    constexpr std::uint32_t absurd = 0xFFFFFFF0;
    tools::ByteWriter sounds;
    tools::WriteStreamHeader(sounds);
    sounds.SizedString("snd::Sequence").SizedString("s").U8(0).U8(0).U8(0).U32(absurd);

    tools::ByteWriter name;
    tools::WriteStreamHeader(name);
    name.SizedString("snd::Sequence").U32(absurd);

    tools::ByteWriter settings;
    tools::WriteStreamHeader(settings);
    settings.SizedString("snd::Project").U32(1).Zeros(4).SizedString("snd::Sound");
    settings.SizedString("s").U16(1).U16(1).Zeros(7 + 3 * 4).U32(absurd).Zeros(8);

    // The exception type matters: a failed allocation would throw something other than FormatError
    // and fail the test.
    EXPECT_THROW(ReadSequence(sounds.Data()), FormatError);
    EXPECT_THROW(ReadSequence(name.Data()), FormatError);
    EXPECT_THROW(ReadProject(settings.Data()), FormatError);
}

} // namespace
} // namespace vorlane
