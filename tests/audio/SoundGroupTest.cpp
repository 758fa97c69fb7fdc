/*
 * Calls Next on hand-built sound groups and compares the records returned with the order that each
 * kind of group should follow. The fixture owns both sides: records are created first, then linked
 * into groups by raw pointer, and a group can itself be a member of another group. Calls gathers
 * several results in a row, so a test can compare a whole run, including the null results after
 * the end.
 */
#include "audio/SoundGroup.h"
#include "audio/Random.h"
#include "audio/SoundInfos.h"

#include <gtest/gtest.h>

#include <deque>

namespace vorlane {
namespace {

// Records and groups outside any bank, for the run-time side of groups.
class SoundGroupTest : public ::testing::Test {
protected:
    // A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
    // stay valid.
    TRSoundInfos* Record() { return &records.emplace_back(nullptr); }
    template <typename Group> Group* Make(std::initializer_list<TRBankItem*> members) {
        auto& group = groups.emplace_back(std::make_unique<Group>(nullptr));
        for (auto* member : members) {
            group->AddMember(member);
        }
        return static_cast<Group*>(group.get());
    }
    static std::vector<TRBaseSoundInfos*> Calls(TRSoundGroup& group, std::size_t count) {
        std::vector<TRBaseSoundInfos*> got;
        for (std::size_t i = 0; i < count; ++i) {
            got.push_back(group.Next());
        }
        return got;
    }

    // Declared before groups, so the groups that point to these records are destroyed first.
    std::deque<TRSoundInfos> records;
    std::vector<std::unique_ptr<TRSoundGroup>> groups;
};

TEST_F(SoundGroupTest, EachKindPicksItsNextMemberInItsOwnOrder) {
    auto* a = Record();
    auto* b = Record();
    auto* c = Record();
    auto* once = Make<TRSoundGroupSeq>({a, b, c});
    auto* looping = Make<TRSoundGroupSeq>({a, b, c});
    looping->FLoop = 1;
    auto* multiple = Make<TRSoundGroupMultiple>({a, b, c});
    auto* single = Make<TRSoundGroupRandom>({b});

    using List = std::vector<TRBaseSoundInfos*>;
    // Three members and six calls: the sequence ends after c and keeps answering null until
    // Rewind.
    EXPECT_EQ(Calls(*once, 6), (List{a, b, c, nullptr, nullptr, nullptr}));
    once->Rewind();
    EXPECT_EQ(once->Next(), a);
    EXPECT_EQ(Calls(*looping, 5), (List{a, b, c, a, b}));
    // This kind stays on its last member instead of ending or starting over.
    EXPECT_EQ(Calls(*multiple, 5), (List{a, b, c, c, c}));
    multiple->Rewind();
    EXPECT_EQ(multiple->Next(), a);
    EXPECT_EQ(Calls(*single, 3), (List{b, b, b}));

    for (TRSoundGroup* empty : std::initializer_list<TRSoundGroup*>{
             Make<TRSoundGroupSeq>({}), Make<TRSoundGroupRandom>({}),
             Make<TRSoundGroupMultiple>({})}) {
        EXPECT_EQ(empty->Next(), nullptr);
        EXPECT_EQ(empty->Next(), nullptr);
    }
}

TEST_F(SoundGroupTest, RandomDrawsIndexesFromTheSharedGenerator) {
    auto* a = Record();
    auto* b = Record();
    auto* c = Record();
    auto* random = Make<TRSoundGroupRandom>({a, b, c});
    const std::vector<TRBaseSoundInfos*> members{a, b, c};

    // Both passes start from the same seed, so Next must take exactly one RandomIndex(3) draw per
    // call; one extra draw would shift the results that follow.
    SeedRandom(1234);
    std::vector<std::uint32_t> expected;
    expected.reserve(20);
    for (int i = 0; i < 20; ++i) {
        expected.push_back(RandomIndex(3));
    }
    SeedRandom(1234);
    for (const auto index : expected) {
        EXPECT_EQ(random->Next(), members[index]);
        EXPECT_EQ(random->FIndex, static_cast<std::int32_t>(index));
    }
}

TEST_F(SoundGroupTest, AMemberGroupAnswersWithItsOwnNext) {
    auto* a = Record();
    auto* b = Record();
    auto* c = Record();
    auto* d = Record();
    auto* inner = Make<TRSoundGroupRandom>({b, c});
    auto* outer = Make<TRSoundGroupSeq>({a, inner, d});
    EXPECT_EQ(outer->Next(), a);
    const auto* second = outer->Next();
    EXPECT_TRUE(second == b || second == c);
    EXPECT_EQ(outer->Next(), d);
    EXPECT_EQ(outer->Next(), nullptr);

    // An empty inner group yields nothing for its turn.
    auto* gap = Make<TRSoundGroupSeq>({a, Make<TRSoundGroupMultiple>({}), d});
    // A null in the middle is not the end of the outer sequence: the third call still reaches d.
    EXPECT_EQ(Calls(*gap, 3), (std::vector<TRBaseSoundInfos*>{a, nullptr, d}));
}

} // namespace
} // namespace vorlane
