#include "tools/demo/DemoArrangements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <variant>

namespace vorlane::tools {
namespace {

using enum Arrangement;

constexpr std::array kArrangements{Full, Band, Pads, Solo, Drive, Duet, Groove};

float SecondsOf(const OptionalValue& value) {
    return std::get<ConstF32Recipe>(value->kind).value;
}

// Every form opens with the motif and brings it back or closes on an outro; its length lets
// the melody end where a cycle of the beds ends (an odd number of half phrases after a bed
// entry, which starts the beds half a phrase early), and only arrangements with drums or a pad
// enter with them. Over the seeds, every entry an arrangement allows is drawn.
TEST(DemoForm, FormsFollowTheGrammarAndEndWithTheBeds) {
    for (const Arrangement arrangement : kArrangements) {
        std::set<Entry> entries;
        for (unsigned variation = 0; variation < 4; ++variation) {
            for (std::uint64_t seed = 0; seed < 32; ++seed) {
                const TrackForm form = FormOf(arrangement, variation, seed);
                entries.insert(form.entry);
                if (arrangement == Pads) {
                    EXPECT_TRUE(form.sections.empty());
                    continue;
                }
                SCOPED_TRACE(std::to_string(static_cast<int>(arrangement)) + " variation " +
                             std::to_string(variation) + " seed " + std::to_string(seed));
                ASSERT_GE(form.sections.size(), 4U);
                EXPECT_LE(form.sections.size(), 6U);
                EXPECT_EQ(form.sections.front(), Section::A);
                EXPECT_TRUE(std::find(form.sections.begin() + 1, form.sections.end(),
                                      Section::Return) != form.sections.end() ||
                            form.sections.back() == Section::Outro);
                EXPECT_EQ(form.sections.size() % 2 == 1, form.entry == Entry::Bed);
            }
        }
        const bool drums = arrangement == Full || arrangement == Band || arrangement == Drive ||
                           arrangement == Groove;
        const bool bed = arrangement != Band && arrangement != Groove;
        std::set<Entry> allowed;
        if (arrangement != Pads) {
            allowed.insert(Entry::Solo);
        }
        if (bed) {
            allowed.insert(Entry::Bed);
        }
        if (drums) {
            allowed.insert(Entry::Drums);
        }
        EXPECT_EQ(entries, allowed) << static_cast<int>(arrangement);
    }
}

// The sequence plays the entry alone at once, the melody half a phrase later with a member per
// section, and the beds with the entry or with the melody.
TEST(DemoForm, TheEntryStartsAloneAndTheMelodyHalfAPhraseLater) {
    const AreaTiming timing{20.0, 2.5};
    for (const Entry entry : {Entry::Bed, Entry::Drums, Entry::Solo}) {
        const TrackForm form{entry, {Section::A, Section::B, Section::Build, Section::Return}};
        const SequenceRecipe sequence = ArrangeSequence("TO_1", Drive, form, timing, 300);
        SCOPED_TRACE(static_cast<int>(entry));
        ASSERT_EQ(sequence.families.size(), 4U);
        const FamilyRecipe& intro = sequence.families[0];
        const FamilyRecipe& pad = sequence.families[1];
        const FamilyRecipe& melody = sequence.families[2];
        EXPECT_EQ(intro.name, "Intro");
        EXPECT_EQ(intro.members.size(), 1U);
        EXPECT_EQ(SecondsOf(intro.startDelay), 0.0F);
        EXPECT_EQ(melody.members.size(), form.sections.size());
        EXPECT_EQ(SecondsOf(melody.startDelay), 10.0F);
        EXPECT_NEAR(SecondsOf(pad.startDelay), entry == Entry::Bed ? 0.0 : 10.0, 0.05);
        for (const std::string& member : melody.members) {
            EXPECT_TRUE(std::any_of(sequence.sounds.begin(), sequence.sounds.end(),
                                    [&](const SoundRecipe& sound) { return sound.name == member; }))
                << member;
        }
    }
}

} // namespace
} // namespace vorlane::tools
