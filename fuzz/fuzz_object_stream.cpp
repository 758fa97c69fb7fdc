// The engine object stream: the same bytes read as a project and as a sequence
// (sounds, settings, families, init values), then what playback draws from them.
#include "archive/FormatError.h"
#include "archive/MemoryStream.h"
#include "audio/Random.h"
#include "fuzz/FuzzSupport.h"
#include "sound/Family.h"
#include "sound/InitValue.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"

#include <memory>
#include <vector>

namespace {

template <typename Object> std::unique_ptr<Object> Read(std::span<const std::byte> bytes) {
    vorlane::MemoryStream stream({bytes.begin(), bytes.end()}, "fuzz");
    auto object = std::make_unique<Object>();
    try {
        object->LoadFromStream(stream);
    } catch (const vorlane::FormatError&) {
        // What was read whole before the damage stays: it must be usable.
    }
    return object;
}

// Evaluates what a start of the sound would draw.
void Draw(const vorlane::TRSound& sound) {
    sound.DrawPlayValues();
    sound.MatchesLocation();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorlane::SeedRandom(1);
    const auto bytes = vorlane::fuzz::Bytes(data, size);
    const auto project = Read<vorlane::TRSndProject>(bytes);
    for (const auto& sound : project->FSounds) {
        Draw(*sound);
    }
    const auto sequence = Read<vorlane::TRSndSequence>(bytes);
    for (const auto& sound : sequence->FSounds) {
        Draw(*sound);
    }
    vorlane::SingleValue(sequence->FTimeScale.get());
    for (const auto& family : sequence->FFamilies) {
        vorlane::SingleValue(family->FStartDelay.get());
        sequence->FindSound(family->FName);
    }
    return 0;
}
