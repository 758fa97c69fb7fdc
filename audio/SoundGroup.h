#pragma once

#include "audio/BankItem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vorlane {

class TRBaseSoundInfos;
class TRSoundInfos;

// A group of a bank's items (records or further groups), played one record at a
// time as Next picks them.
class TRSoundGroup : public TRBankItem {
public:
    using TRBankItem::TRBankItem;

    // The next record to play (a sample or silence record of the group tree), or
    // null; a member that is a group answers with its own Next.
    virtual TRBaseSoundInfos* Next() = 0;
    void Rewind() { FIndex = -1; }
    // Volume of every open sample record of the tree; silence records are left alone.
    void SetVolume(float Value);
    void SlideVolume(std::uint32_t TimeMs, float Value);
    void AddMember(TRBankItem* Item); // null items are not added
    // How many different records (sample or silence) the tree can play.
    std::size_t RecordCount();
    // Bytes of one entry of this kind's member list in the bank's link area.
    virtual std::uint32_t MemberEntrySize() const = 0;

    std::vector<TRBankItem*> FMembers; // not owned: items of the same bank
    std::uint32_t FMemberCount = 0;    // as stored
    std::int32_t FIndex = -1;          // the member Next returned last
    bool FOpened = false;

protected:
    static TRBaseSoundInfos* RecordOf(TRBankItem* member);
    std::int32_t Count() const { return static_cast<std::int32_t>(FMembers.size()); }

private:
    // Every record of the tree, each group visited once, so that groups sharing
    // members cost no more than the items there are.
    void ForEachRecord(const std::function<void(TRBaseSoundInfos&)>& action);
    void ForEachSampleRecord(const std::function<void(TRSoundInfos&)>& action);
};

// Plays its members in order; starts over after the last one when FLoop is set.
class TRSoundGroupSeq final : public TRSoundGroup {
public:
    using TRSoundGroup::TRSoundGroup;
    void LoadFromStream(Stream& stream) override;
    TRBaseSoundInfos* Next() override;
    std::uint32_t MemberEntrySize() const override { return 4; }

    std::uint32_t FLoop = 0;
};

// Plays one member drawn at random (earlier draws are not remembered).
class TRSoundGroupRandom final : public TRSoundGroup {
public:
    using TRSoundGroup::TRSoundGroup;
    void LoadFromStream(Stream& stream) override;
    TRBaseSoundInfos* Next() override;
    std::uint32_t MemberEntrySize() const override { return 16; }
};

// Plays its members in order and then stays on the last one.
class TRSoundGroupMultiple final : public TRSoundGroup {
public:
    using TRSoundGroup::TRSoundGroup;
    void LoadFromStream(Stream& stream) override;
    TRBaseSoundInfos* Next() override;
    std::uint32_t MemberEntrySize() const override { return 20; }
};

} // namespace vorlane
