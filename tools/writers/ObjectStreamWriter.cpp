/*
 * Turns recipes for projects, sequences and their parts into the bytes of object streams.
 * ProjectFile and SequenceFile write a header and class name, then hand each sound or family to
 * the smaller writers, which all append to one ByteWriter. Nothing is patched afterwards, so the
 * order of the calls is the file layout and each count must go out before its items. Init values
 * may nest, through WriteInitValue and its visitor calling each other.
 */
#include "tools/writers/ObjectStreamWriter.h"

#include "sound/InitValue.h"
#include "sound/Sound.h"

namespace vorlane::tools {
namespace {

namespace Class = InitValueClass;

// Needs one overload for each alternative of InitValueRecipe's variant, or std::visit does not
// compile. Each writes the class name first, since that tells a reader which body follows.
struct InitValueBodyWriter {
    ByteWriter& out;

    void operator()(const ConstF32Recipe& v) const {
        out.SizedString(Class::ConstF32).F32(v.value);
    }
    void operator()(const ConstS32Recipe& v) const {
        out.SizedString(Class::ConstS32).I32(v.value);
    }
    void operator()(const RangeF32Recipe& v) const {
        out.SizedString(Class::RangeF32).F32(v.min).F32(v.max);
    }
    void operator()(const Vector3Recipe& v) const {
        out.SizedString(Class::ConstVector3).F32(v.x).F32(v.y).F32(v.z);
    }
    void operator()(const PanningRecipe& v) const {
        out.SizedString(Class::VirtualPanning);
        for (const float value : v.values) {
            out.F32(value);
        }
    }
    // Two items come out as count 2, gap, item, gap, item, gap; an empty list is a count of 0 and
    // one gap. An item may itself be a sequence.
    void operator()(const SequenceF32Recipe& v) const {
        out.SizedString(Class::SequenceF32).U32(static_cast<std::uint32_t>(v.items.size()));
        for (const auto& item : v.items) {
            out.Zeros(4);
            WriteInitValue(out, item);
        }
        out.Zeros(4);
    }
    void operator()(const ForeignRecipe& v) const { out.SizedString(v.className).I32(v.body); }
};

} // namespace

InitValueRecipe F32(float value) {
    return {ConstF32Recipe{value}};
}
// The argument type picks the class name, so S32(0) and F32(0) give different bytes before the
// body even though both bodies are four zero bytes.
InitValueRecipe S32(std::int32_t value) {
    return {ConstS32Recipe{value}};
}
InitValueRecipe Range(float min, float max) {
    return {RangeF32Recipe{min, max}};
}
InitValueRecipe Vector3(float x, float y, float z) {
    return {Vector3Recipe{x, y, z}};
}
InitValueRecipe Panning(const std::array<float, 6>& values) {
    return {PanningRecipe{values}};
}
InitValueRecipe SequenceOf(std::vector<InitValueRecipe> items) {
    return {SequenceF32Recipe{std::move(items)}};
}
InitValueRecipe Foreign(std::string className, std::int32_t body) {
    return {ForeignRecipe{std::move(className), body}};
}

void WriteStreamHeader(ByteWriter& out, const StreamHeaderRecipe& header) {
    out.Text(header.tag).U32(header.format);
}

void WriteInitValue(ByteWriter& out, const InitValueRecipe& value) {
    std::visit(InitValueBodyWriter{out}, value.kind);
}

// An absent value is the single byte 0, and its label is then dropped. The calls in this file
// leave the label empty, but it is still written as a sized string when a value is present.
void WriteOptionalValue(ByteWriter& out, const OptionalValue& value, std::string_view label) {
    if (!value) {
        out.U8(0);
        return;
    }
    out.U8(1).SizedString(label);
    WriteInitValue(out, *value);
}

// The three plain words are written even when the optional values around them are absent, so the
// smallest block is 7 presence bytes and 12 bytes of words, 19 in all.
void WriteSoundValues(ByteWriter& out, const SoundValuesRecipe& values) {
    WriteOptionalValue(out, values.volume);
    WriteOptionalValue(out, values.fadeIn);
    out.U32(values.wordA);
    WriteOptionalValue(out, values.fadeOut);
    out.U32(values.wordB);
    WriteOptionalValue(out, values.valueA);
    WriteOptionalValue(out, values.loopCount);
    WriteOptionalValue(out, values.valueB);
    WriteOptionalValue(out, values.valueC);
    out.U32(values.wordC);
}

void WriteSetting(ByteWriter& out, const SettingRecipe& setting) {
    out.U8(setting.world).U8(setting.zone).U16(setting.node);
    WriteSoundValues(out, setting.values);
}

void WriteSoundBody(ByteWriter& out, const SoundRecipe& sound) {
    out.SizedString(sound.name).U16(sound.soundId).U16(sound.projectId);
    WriteSoundValues(out, sound.values);
    // The setting count stands apart from the settings: the 8 reserved bytes come between them,
    // even when the count is 0.
    out.U32(static_cast<std::uint32_t>(sound.settings.size()));
    for (const auto byte : sound.reserved) {
        out.U8(byte);
    }
    for (const auto& setting : sound.settings) {
        WriteSetting(out, setting);
    }
}

void WriteFamilyRecord(ByteWriter& out, const FamilyRecipe& family) {
    out.SizedString(family.className).SizedString(family.name);
    out.U32(static_cast<std::uint32_t>(family.members.size()));
    for (const auto& member : family.members) {
        out.SizedString(member);
    }
    out.I32(family.mode);
    // An empty note is not the same as none: it still writes 1 and a sized string, where a missing
    // one writes just 0.
    out.U8(family.note ? 1 : 0);
    if (family.note) {
        out.SizedString(*family.note);
    }
    WriteOptionalValue(out, family.volume);
    WriteOptionalValue(out, family.loopCount);
    WriteOptionalValue(out, family.startDelay);
    WriteOptionalValue(out, family.soundDelay);
    WriteOptionalValue(out, family.cycleDelay);
    // Written as given, with no entries after it whatever its value.
    out.I32(family.trailingCount);
}

std::vector<std::byte> ProjectFile(const ProjectRecipe& project) {
    ByteWriter out;
    WriteStreamHeader(out, project.header);
    out.SizedString(project.className);
    // One gap follows the count and one more each sound, so two sounds give gap, sound, gap,
    // sound, gap, and an empty project still has one gap.
    out.U32(static_cast<std::uint32_t>(project.sounds.size())).Zeros(4);
    for (const auto& sound : project.sounds) {
        out.SizedString(SoundClassName);
        WriteSoundBody(out, sound);
        out.Zeros(4);
    }
    return out.Take();
}

std::vector<std::byte> SequenceFile(const SequenceRecipe& sequence) {
    ByteWriter out;
    WriteStreamHeader(out, sequence.header);
    out.SizedString(sequence.className).SizedString(sequence.name);
    WriteOptionalValue(out, sequence.volume);
    WriteOptionalValue(out, sequence.loopCount);
    WriteOptionalValue(out, sequence.timeScale);
    out.U32(static_cast<std::uint32_t>(sequence.sounds.size()));
    for (const auto& sound : sequence.sounds) {
        // Here the gap comes before each sound and none follows the last, unlike in ProjectFile,
        // so the family count directly follows the last sound body.
        out.Zeros(4).SizedString(SoundClassName);
        WriteSoundBody(out, sound);
    }
    out.U32(static_cast<std::uint32_t>(sequence.families.size()));
    for (const auto& family : sequence.families) {
        out.Zeros(4);
        WriteFamilyRecord(out, family);
    }
    return out.Take();
}

} // namespace vorlane::tools
