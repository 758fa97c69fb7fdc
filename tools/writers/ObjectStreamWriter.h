#pragma once

#include "sound/Family.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/StreamHeader.h"
#include "tools/writers/ByteWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlane::tools {

// Init values to write. Build them with the helpers below: F32(-11), S32(0),
// Range(1, 2), Vector3(1, 0, 0), Panning({...}), SequenceOf({F32(1)}),
// Foreign("name", 7).
struct InitValueSpec;

struct ConstF32Spec {
    float value = 0.0F;
};
struct ConstS32Spec {
    std::int32_t value = 0;
};
struct RangeF32Spec {
    float min = 0.0F;
    float max = 0.0F;
};
struct Vector3Spec {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};
struct PanningSpec {
    std::array<float, 6> values{};
};
struct SequenceF32Spec {
    // No default initialiser: that would need InitValueSpec complete here.
    std::vector<InitValueSpec> items; // each preceded by a zero gap, one more gap at the end
};
// Any class name followed by a 4-byte body (what a reader makes of unknown names).
struct ForeignSpec {
    std::string className{};
    std::int32_t body = 0;
};

struct InitValueSpec {
    std::variant<ConstF32Spec, ConstS32Spec, RangeF32Spec, Vector3Spec, SequenceF32Spec,
                 PanningSpec, ForeignSpec>
        kind{};
};

InitValueSpec F32(float value);
InitValueSpec S32(std::int32_t value);
InitValueSpec Range(float min, float max);
InitValueSpec Vector3(float x, float y, float z);
InitValueSpec Panning(const std::array<float, 6>& values);
InitValueSpec SequenceOf(std::vector<InitValueSpec> items);
InitValueSpec Foreign(std::string className, std::int32_t body);

using OptionalValue = std::optional<InitValueSpec>;

// The values a sound and each setting store; absent ones are written as a 0 byte.
struct SoundValuesSpec {
    OptionalValue volume{};
    OptionalValue fadeIn{};
    std::uint32_t wordA = 0;
    OptionalValue fadeOut{};
    std::uint32_t wordB = 0;
    OptionalValue valueA{};
    OptionalValue loopCount{};
    OptionalValue valueB{};
    OptionalValue valueC{};
    std::uint32_t wordC = 0;
};

struct SettingSpec {
    std::uint8_t world = 0;
    std::uint8_t zone = 0;
    std::uint16_t node = 0;
    SoundValuesSpec values{};
};

struct SoundSpec {
    std::string name{};
    std::uint16_t soundId = 0;
    std::uint16_t projectId = 0;
    SoundValuesSpec values{};
    std::vector<SettingSpec> settings{};
    std::array<std::uint8_t, 8> reserved{}; // the 8 bytes after the setting count
};

struct FamilySpec {
    std::string name{};
    std::vector<std::string> members{};
    std::int32_t mode = 0;
    std::optional<std::string> note{}; // the discarded string behind a presence byte
    OptionalValue volume{};
    OptionalValue loopCount{};
    OptionalValue startDelay{};
    OptionalValue soundDelay{};
    OptionalValue cycleDelay{};
    std::int32_t trailingCount = 0;
    std::string className{FamilyClassName};
};

struct StreamHeaderSpec {
    std::string tag{StreamHeaderTag};
    std::uint32_t format = 4;
};

struct ProjectSpec {
    std::vector<SoundSpec> sounds{};
    StreamHeaderSpec header{};
    std::string className{ProjectClassName};
};

struct SequenceSpec {
    std::string name{};
    OptionalValue volume{};
    OptionalValue loopCount{};
    OptionalValue timeScale{};
    std::vector<SoundSpec> sounds{};
    std::vector<FamilySpec> families{};
    StreamHeaderSpec header{};
    std::string className{SequenceClassName};
};

// The pieces, for hand-built streams.
void WriteStreamHeader(ByteWriter& out, const StreamHeaderSpec& header = {});
void WriteInitValue(ByteWriter& out, const InitValueSpec& value);
void WriteOptionalValue(ByteWriter& out, const OptionalValue& value, std::string_view label = {});
void WriteSoundValues(ByteWriter& out, const SoundValuesSpec& values);
void WriteSetting(ByteWriter& out, const SettingSpec& setting);
void WriteSoundBody(ByteWriter& out, const SoundSpec& sound); // without the class name
void WriteFamilyRecord(ByteWriter& out, const FamilySpec& family);

// Whole files as they stand in the archive.
std::vector<std::byte> ProjectFile(const ProjectSpec& project);
std::vector<std::byte> SequenceFile(const SequenceSpec& sequence);

} // namespace vorlane::tools
