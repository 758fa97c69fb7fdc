#include "audio/SoundGroup.h"
#include "audio/SoundInfos.h"
#include "sound/AutoAdvance.h"
#include "sound/FamilyMix.h"
#include "sound/Immortal.h"
#include "sound/Level.h"
#include "sound/LiveRegistry.h"
#include "sound/SequencerTrace.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"
#include "sound/TimeUnits.h"

#include <cstddef>

namespace vorlane {
namespace {

// A mute or solo while a sound plays slides its gain this long, so that it does
// not click.
constexpr std::uint32_t kMixSlideMs = 10;

LiveRegistry<TRSound>& LiveSounds() {
    static Immortal<LiveRegistry<TRSound>> sounds;
    return sounds.Get();
}

bool IsLastMember(const TRSoundGroup& group, const TRBankItem* item) {
    return !group.FMembers.empty() && group.FMembers.back() == item;
}

// The multiple group's last member when it is a group and the multiple has reached it: from
// then on that group is played as a source of its own, since no one record of it can repeat
// by itself.
TRSoundGroup* LastGroupReached(const TRSoundGroupMultiple& multiple) {
    if (multiple.FMembers.empty() ||
        multiple.FIndex + 1 != static_cast<std::int32_t>(multiple.FMembers.size())) {
        return nullptr;
    }
    return dynamic_cast<TRSoundGroup*>(multiple.FMembers.back());
}

void SetLoopFlag(audio::Handle channel, bool loop) {
    audio::ChannelFlags(channel, loop ? audio::kChannelFlagLoop : 0U, audio::kChannelFlagLoop);
}

bool LoopFlagSet(audio::Handle channel) {
    audio::ChannelInfo info{};
    return audio::ChannelGetInfo(channel, &info) && (info.flags & audio::kChannelFlagLoop) != 0;
}

} // namespace

TRSound::TRSound() {
    OnEnd.Bind(*this, &TRSound::MarkStopped);
    const SoundLock lock;
    FLiveId = LiveSounds().Add(this);
}

TRSound::~TRSound() {
    const SoundLock lock;
    Stop();
    LiveSounds().Remove(FLiveId);
}

void TRSound::EndSyncProc(audio::Handle sync, audio::Handle channel, std::uint32_t data,
                          void* user) {
    const SoundLock lock;
    auto* sound = LiveSounds().Find(LiveRegistry<TRSound>::IdOf(user));
    // A late end: the sound is gone, stopped, or has moved on to another record.
    if (sound == nullptr || !sound->IsPlaying() || sound->FCurrent == nullptr ||
        sound->FCurrent->FChannel != channel || sound->FSyncHandle != sync) {
        return;
    }
    sound->SampleEnded(sync, channel, data);
}

bool TRSound::IsPlaying() const {
    const SoundLock lock;
    return FSourceItem != nullptr && FSourceItem->FPlaying;
}

void TRSound::SetPlaying(bool Value) {
    if (FSourceItem != nullptr) {
        FSourceItem->FPlaying = Value;
    }
}

void TRSound::MarkStopped(std::uint32_t /*sync*/, std::uint32_t /*channel*/,
                          std::uint32_t /*data*/) {
    const SoundLock lock;
    SetPlaying(false);
}

void TRSound::SetSource(TRBankItem* Item) {
    const SoundLock lock;
    if (Item == FSourceItem) {
        return;
    }
    // Otherwise the old item would stay marked playing, with a channel nobody ends.
    Stop();
    FSourceItem = Item;
    SetPlaying(false);
    SetCurrent(nullptr);
}

void TRSound::Detach() {
    const SoundLock lock;
    Stop();
    FEnabled = false;
    FSourceItem = nullptr;
    SetCurrent(nullptr);
}

void TRSound::TakePlayValues() {
    const auto drawn = DrawPlayValues();
    FPlayLevel = drawn.level;
    FPlayFadeIn = drawn.fadeIn;
    FPlayFadeOut = drawn.fadeOut;
    FPlayLoops = drawn.loops;
}

void TRSound::Play() {
    const SoundLock lock;
    if (!FEnabled || FSourceItem == nullptr || IsPlaying()) {
        return;
    }
    TakePlayValues();
    FBaseLevel = FPlayLevel;
    const float startLevel = FBaseLevel + FExtraLevel;
    if (FOpened) {
        ReleaseSource();
    }
    OpenAll(FSourceItem);
    FOpened = true;
    FGain = LevelToGain(startLevel);
    SelectFirstRecord();
    if (!FLoopCount) {
        return; // opened but never started: no loop count in the data
    }
    FLoopsLeft = FPlayLoops;
    if (AutoAdvance && FLoopsLeft < 0) {
        FLoopsLeft = 0;
    }
    SetPlaying(true);
    FEmptyRecords.clear();
    FRecordCount = 0;
    FHeard = false;
    if (FCurrent == nullptr || FCurrent->FChannel == 0) {
        EndsNow(false, 0, 0, 0); // nothing to hear: stays playing, silent, until Stop
        return;
    }
    SetLoopFlag(FCurrent->FChannel, FirstRecordLoops());
    SetSourceVolume(0.0F);
    audio::ChannelPlay(FCurrent->FChannel, true);
    SlideSourceVolume(MillisecondsOf(FPlayFadeIn), MixedGain());
}

// The gain the channels get: the sound's own, times the family mix's.
float TRSound::MixedGain() {
    FMixGain = FamilyMix::Gain(MixName());
    return FGain * FMixGain;
}

void TRSound::ApplyFamilyMix() {
    const SoundLock lock;
    LiveSounds().ForEach([](TRSound& sound) {
        // FOpened: of the sounds bound to one item, the one that plays it.
        if (!sound.FOpened || !sound.IsPlaying() ||
            FamilyMix::Gain(sound.MixName()) == sound.FMixGain) {
            return;
        }
        sound.SlideSourceVolume(kMixSlideMs, sound.MixedGain());
    });
}

void TRSound::SelectFirstRecord() {
    for (int attempt = 0; attempt < 2 && FCurrent == nullptr; ++attempt) {
        if (auto* group = dynamic_cast<TRSoundGroup*>(FSourceItem)) {
            SetCurrent(group->Next());
        } else {
            SetCurrent(dynamic_cast<TRBaseSoundInfos*>(FSourceItem));
        }
    }
}

// The channel repeats by itself when the source is the record, or the last
// member of a multiple group, and repeats remain.
bool TRSound::FirstRecordLoops() const {
    if (FLoopsLeft == 0) {
        return false;
    }
    if (FSourceItem == FCurrent) {
        return true;
    }
    const auto* multiple = dynamic_cast<const TRSoundGroupMultiple*>(FSourceItem);
    return multiple != nullptr && IsLastMember(*multiple, FCurrent);
}

void TRSound::SetSourceVolume(float Value) {
    if (auto* record = dynamic_cast<TRSoundInfos*>(FSourceItem)) {
        record->SetVolume(Value);
    } else if (auto* group = dynamic_cast<TRSoundGroup*>(FSourceItem)) {
        group->SetVolume(Value);
    }
}

void TRSound::SlideSourceVolume(std::uint32_t TimeMs, float Value) {
    if (auto* record = dynamic_cast<TRSoundInfos*>(FSourceItem)) {
        record->SlideVolume(TimeMs, Value);
    } else if (auto* group = dynamic_cast<TRSoundGroup*>(FSourceItem)) {
        group->SlideVolume(TimeMs, Value);
    }
}

void TRSound::OpenAll(TRBankItem* Item) {
    if (auto* record = dynamic_cast<TRSoundInfos*>(Item)) {
        record->OpenStream();
    } else if (auto* group = dynamic_cast<TRSoundGroup*>(Item)) {
        group->Rewind();
        if (!group->FOpened) {
            group->FOpened = true;
            for (auto* member : group->FMembers) {
                OpenAll(member);
            }
        }
    }
    // A silence record makes its stream when it becomes current.
}

// Only the current record carries an end sync (SetCurrent), and it is gone
// before the tree closes, so closing frees streams and nothing else.
void TRSound::CloseAll(TRBankItem* Item) {
    if (auto* record = dynamic_cast<TRSoundInfos*>(Item)) {
        record->CloseStream();
    } else if (auto* group = dynamic_cast<TRSoundGroup*>(Item);
               group != nullptr && group->FOpened) {
        for (auto* member : group->FMembers) {
            CloseAll(member);
        }
        group->FOpened = false;
    }
}

void TRSound::ReleaseSource() {
    SetCurrent(nullptr);
    CloseAll(FSourceItem);
    FOpened = false;
}

void TRSound::SetCurrent(TRBaseSoundInfos* Record) {
    if (Record == FCurrent) {
        return;
    }
    if (FCurrent != nullptr) {
        audio::ChannelRemoveSync(FCurrent->FChannel, FSyncHandle);
    }
    FCurrent = Record;
    FSyncHandle = 0;
    if (FCurrent == nullptr) {
        return;
    }
    if (auto* silence = dynamic_cast<TRSoundInfosNULL*>(FCurrent)) {
        silence->RestartSilence(); // first: it may make the channel
    }
    FSyncHandle = audio::ChannelSetSync(FCurrent->FChannel, audio::kSyncEnd, 0, EndSyncProc,
                                        LiveRegistry<TRSound>::UserValue(FLiveId));
    TraceSound(TraceKind::RecordStart, *this);
}

void TRSound::CountRepeat() {
    TraceSound(TraceKind::SoundPass, *this);
    if (FLoopsLeft >= 0) {
        --FLoopsLeft;
    }
}

// The record after the one that ended, counting a repeat where the source's
// kind says one pass is over; toLast marks the move onto a multiple group's
// last member, which then repeats by itself.
TRBaseSoundInfos* TRSound::NextRecord(TRBankItem* source, bool& toLast) {
    if (auto* seq = dynamic_cast<TRSoundGroupSeq*>(source)) {
        auto* next = seq->Next();
        if (next == nullptr) {
            seq->Rewind();
            next = seq->Next();
            CountRepeat();
        }
        return next;
    }
    if (auto* multiple = dynamic_cast<TRSoundGroupMultiple*>(source)) {
        if (auto* last = LastGroupReached(*multiple)) {
            return NextRecord(last, toLast); // its passes are the repeats
        }
        auto* next = multiple->Next();
        if (next == FCurrent) {
            CountRepeat();
        } else {
            toLast = IsLastMember(*multiple, next);
        }
        return next;
    }
    if (auto* random = dynamic_cast<TRSoundGroupRandom*>(source)) {
        auto* next = random->Next();
        CountRepeat();
        return next;
    }
    CountRepeat();
    return dynamic_cast<TRBaseSoundInfos*>(source);
}

void TRSound::SampleEnded(std::uint32_t sync, std::uint32_t channel, std::uint32_t data) {
    const SoundLock lock;
    if (!IsPlaying()) {
        return;
    }
    const bool heard = NoteRecordEnd(channel);
    const auto before = FLoopsLeft;
    bool toLast = false;
    auto* next = NextRecord(FSourceItem, toLast);
    if (FLoopsLeft == -1 && before == 0) {
        Stop();
        OnEnd(sync, channel, data);
        return;
    }
    if (!heard && NothingMoreToHear(next)) {
        if (!EndsNow(true, sync, channel, data)) {
            SetCurrent(nullptr); // silent until Stop
        }
        return;
    }
    if (next == FCurrent) {
        RepeatCurrent();
        return;
    }
    if (FCurrent != nullptr && FCurrent->FChannel != 0) {
        audio::ChannelStop(FCurrent->FChannel);
    }
    SetCurrent(next);
    if (next == nullptr || next->FChannel == 0) {
        EndsNow(false, sync, channel, data); // nothing to hear
    } else if (FEnabled) {
        if (toLast) {
            SetLoopFlag(next->FChannel, true);
        }
        audio::ChannelPlay(next->FChannel, true);
    }
}

// Whether the record that ended on this channel yielded a frame; one that did
// not joins FEmptyRecords.
bool TRSound::NoteRecordEnd(audio::Handle channel) {
    if (audio::ChannelPassFrames(channel) > 0) {
        FHeard = true;
        FEmptyRecords.clear();
        return true;
    }
    FEmptyRecords.insert(FCurrent);
    return false;
}

// After a pass without a frame: true when what is left can yield none either,
// so that playing it on would spin at one frame. Either the record repeats
// through its loop flag (the output layer does not loop an empty pass), or
// every record of the source has ended empty in a row.
bool TRSound::NothingMoreToHear(const TRBaseSoundInfos* next) {
    if (next != nullptr && next == FCurrent && LoopFlagSet(next->FChannel)) {
        return true;
    }
    return FEmptyRecords.size() >= RecordCount();
}

std::size_t TRSound::RecordCount() {
    if (FRecordCount == 0) {
        auto* group = dynamic_cast<TRSoundGroup*>(FSourceItem);
        FRecordCount = group != nullptr ? group->RecordCount() : 1;
    }
    return FRecordCount;
}

bool TRSound::RepeatsForEver() const {
    const auto* seq = dynamic_cast<const TRSoundGroupSeq*>(FSourceItem);
    return FLoopsLeft < 0 || (seq != nullptr && seq->FLoop != 0);
}

// What is left yields no frame. Passes that take no time all end here when
// finiteEnds and their count is finite, and Auto advance ends the sound in any
// case; otherwise it stays playing, silent, until Stop, while time moves on.
bool TRSound::EndsNow(bool finiteEnds, std::uint32_t sync, std::uint32_t channel,
                      std::uint32_t data) {
    if (!AutoAdvance && !(finiteEnds && !RepeatsForEver())) {
        return false;
    }
    Stop();
    OnEnd(sync, channel, data);
    return true;
}

// The same record again. With the loop flag the channel goes on by itself;
// without it (a group drawing the record again) it is restarted, so the sound
// neither falls silent nor loses its next end. A silence is re-armed either way.
void TRSound::RepeatCurrent() {
    if (auto* silence = dynamic_cast<TRSoundInfosNULL*>(FCurrent)) {
        silence->RestartSilence();
    }
    if (FEnabled && !LoopFlagSet(FCurrent->FChannel)) {
        audio::ChannelPlay(FCurrent->FChannel, true);
    }
}

void TRSound::Stop() {
    const SoundLock lock;
    if (!IsPlaying()) {
        return;
    }
    FLoopsLeft = 0;
    SetPlaying(false);
    if (FCurrent == nullptr) {
        return;
    }
    audio::ChannelSlideAttribute(FCurrent->FChannel, audio::kAttribVolume, -1.0F,
                                 MillisecondsOf(FPlayFadeOut));
    // Closing frees every sample stream at once; a silence is left to its fade.
    ReleaseSource();
}

void TRSound::Pause() {
    const SoundLock lock;
    if (IsPlaying() && FCurrent != nullptr) {
        audio::ChannelPause(FCurrent->FChannel);
    }
}

void TRSound::Resume() {
    const SoundLock lock;
    if (IsPlaying() && FCurrent != nullptr) {
        audio::ChannelPlay(FCurrent->FChannel, false);
    }
}

void TRSound::SetVolume(std::uint32_t TimeMs, float Level) {
    const SoundLock lock;
    if (FSourceItem == nullptr) {
        return;
    }
    FExtraLevel = Level;
    const float gain = LevelToGain(Level + FBaseLevel);
    if (gain == FGain) {
        return;
    }
    FGain = gain;
    SlideSourceVolume(TimeMs, MixedGain());
}

} // namespace vorlane
