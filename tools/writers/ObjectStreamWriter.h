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
struct InitValueRecipe;

struct ConstF32Recipe {
    float value = 0.0F;
};
struct ConstS32Recipe {
    std::int32_t value = 0;
};
struct RangeF32Recipe {
    float min = 0.0F;
    float max = 0.0F;
};
struct Vector3Recipe {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};
struct PanningRecipe {
    std::array<float, 6> values{};
};
struct SequenceF32Recipe {
    // No default initialiser: that would need InitValueRecipe complete here.
    std::vector<InitValueRecipe> items; // each preceded by a zero gap, one more gap at the end
};
// Any class name followed by a 4-byte body (what a reader makes of unknown names).
struct ForeignRecipe {
    std::string className{};
    std::int32_t body = 0;
};

struct InitValueRecipe {
    std::variant<ConstF32Recipe, ConstS32Recipe, RangeF32Recipe, Vector3Recipe, SequenceF32Recipe,
                 PanningRecipe, ForeignRecipe>
        kind{};
};

InitValueRecipe F32(float value);
InitValueRecipe S32(std::int32_t value);
InitValueRecipe Range(float min, float max);
InitValueRecipe Vector3(float x, float y, float z);
InitValueRecipe Panning(const std::array<float, 6>& values);
InitValueRecipe SequenceOf(std::vector<InitValueRecipe> items);
InitValueRecipe Foreign(std::string className, std::int32_t body);

using OptionalValue = std::optional<InitValueRecipe>;

// The values a sound and each setting store; absent ones are written as a 0 byte.
struct SoundValuesRecipe {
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

struct SettingRecipe {
    std::uint8_t world = 0;
    std::uint8_t zone = 0;
    std::uint16_t node = 0;
    SoundValuesRecipe values{};
};

struct SoundRecipe {
    std::string name{};
    std::uint16_t soundId = 0;
    std::uint16_t projectId = 0;
    SoundValuesRecipe values{};
    std::vector<SettingRecipe> settings{};
    std::array<std::uint8_t, 8> reserved{}; // the 8 bytes after the setting count
};

struct FamilyRecipe {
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

struct StreamHeaderRecipe {
    std::string tag{StreamHeaderTag};
    std::uint32_t format = 4;
};

struct ProjectRecipe {
    std::vector<SoundRecipe> sounds{};
    StreamHeaderRecipe header{};
    std::string className{ProjectClassName};
};

struct SequenceRecipe {
    std::string name{};
    OptionalValue volume{};
    OptionalValue loopCount{};
    OptionalValue timeScale{};
    std::vector<SoundRecipe> sounds{};
    std::vector<FamilyRecipe> families{};
    StreamHeaderRecipe header{};
    std::string className{SequenceClassName};
};

// The pieces, for hand-built streams.
void WriteStreamHeader(ByteWriter& out, const StreamHeaderRecipe& header = {});
void WriteInitValue(ByteWriter& out, const InitValueRecipe& value);
void WriteOptionalValue(ByteWriter& out, const OptionalValue& value, std::string_view label = {});
void WriteSoundValues(ByteWriter& out, const SoundValuesRecipe& values);
void WriteSetting(ByteWriter& out, const SettingRecipe& setting);
void WriteSoundBody(ByteWriter& out, const SoundRecipe& sound); // without the class name
void WriteFamilyRecord(ByteWriter& out, const FamilyRecipe& family);

// Whole files as they stand in the archive.
std::vector<std::byte> ProjectFile(const ProjectRecipe& project);
std::vector<std::byte> SequenceFile(const SequenceRecipe& sequence);

} // namespace vorlane::tools
