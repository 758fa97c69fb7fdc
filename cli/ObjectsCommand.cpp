/*
 * Prints the project or sequence stored at one archive path as a JSON object. RunObjects opens the
 * entry, ObjectClass reads the header and class name to pick the type and rewinds, Load fills the
 * object, and the Write functions walk it into one shared JsonWriter. Because they share it, their
 * calls must follow JSON order, with a key ahead of each value inside an object. Damage met during
 * the load is not fatal: what was read is printed, followed by the error, and the exit status is
 * 1.
 */
#include "archive/BufferedStream.h"
#include "archive/FormatError.h"
#include "archive/StringReaders.h"
#include "archive/TextHelpers.h"
#include "archive/VlbFile.h"
#include "cli/Command.h"
#include "cli/JsonWriter.h"
#include "cli/ObjectNames.h"
#include "cli/OpenArchive.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/StreamHeader.h"

#include <optional>
#include <ostream>

namespace vorlane::cli {
namespace {

void WriteInitValue(JsonWriter& json, const TRSndInitValue& value);

// The class a reader made, under its name in the stream.
template <typename T>
const T* As(JsonWriter& json, const TRSndInitValue& value, std::string_view className) {
    // A match leaves the JSON object open with its class already written, and the caller must add
    // the fields and end it. Without a match nothing is written, so the next class can be tried.
    const auto* made = dynamic_cast<const T*>(&value);
    if (made != nullptr) {
        json.BeginObject().Key("class").String(className);
    }
    return made;
}

// The chain stops at the first class that matches. Its As call has opened the object, the branch
// adds the fields, and the EndObject after the chain closes it for all branches.
void WriteInitValue(JsonWriter& json, const TRSndInitValue& value) {
    namespace Class = InitValueClass;
    if (const auto* v = As<TRSndInitValueConst_ubiF32>(json, value, Class::ConstF32)) {
        json.Key("value").Number(v->FValue);
    } else if (const auto* s = As<TRSndInitValueConst_ubiS32>(json, value, Class::ConstS32)) {
        json.Key("value").Number(s->FValue);
    } else if (const auto* r = As<TRSndInitValueRange_ubiF32>(json, value, Class::RangeF32)) {
        json.Key("min").Number(r->FMin).Key("max").Number(r->FMax);
    } else if (const auto* q = As<TRSndInitValueSequence_ubiF32>(json, value, Class::SequenceF32)) {
        json.Key("items").BeginArray();
        for (const auto& item : q->FItems) {
            // Items are init values of their own, so the function calls itself, and each item
            // becomes a complete object with its own class inside the array.
            WriteInitValue(json, *item);
        }
        json.EndArray();
    } else if (const auto* w =
                   As<TRSndInitValueConst_ubiVector3>(json, value, Class::ConstVector3)) {
        json.Key("x").Number(w->FX).Key("y").Number(w->FY).Key("z").Number(w->FZ);
    } else if (const auto* p = As<TRSndVirtualPanning>(json, value, Class::VirtualPanning)) {
        json.Key("values").BeginArray();
        for (const float x : p->FValues) {
            json.Number(x);
        }
        json.EndArray();
    } else {
        return;
    }
    json.EndObject();
}

// The key is written first in both cases, so an absent value shows up as null instead of as a
// missing member.
void WriteOptional(JsonWriter& json, std::string_view key, const TRSndInitValue* value) {
    json.Key(key);
    if (value == nullptr) {
        json.Null();
    } else {
        WriteInitValue(json, *value);
    }
}

// Writes the values that a sound and its settings have in common; WriteSound passes both here. The
// members go into an object the caller has already opened, and it stays open for more.
void WriteSoundValues(JsonWriter& json, const TRSoundValues& values) {
    WriteOptional(json, "volume", values.FVolume.get());
    WriteOptional(json, "fadeIn", values.FFadeIn.get());
    json.Key("wordA").Number(values.FWordA);
    WriteOptional(json, "fadeOut", values.FFadeOut.get());
    json.Key("wordB").Number(values.FWordB);
    WriteOptional(json, "valueA", values.FValueA.get());
    WriteOptional(json, "loopCount", values.FLoopCount.get());
    WriteOptional(json, "valueB", values.FValueB.get());
    WriteOptional(json, "valueC", values.FValueC.get());
    json.Key("wordC").Number(values.FWordC);
}

void WriteSound(JsonWriter& json, const TRSound& sound) {
    json.BeginObject();
    json.Key("name").String(sound.FName);
    json.Key("soundId").Number(sound.FSoundId).Key("projectId").Number(sound.FProjectId);
    WriteSoundValues(json, sound);
    json.Key("settings").BeginArray();
    for (const auto& setting : sound.FSettings) {
        json.BeginObject();
        json.Key("world").Number(setting->FWorld).Key("zone").Number(setting->FZone);
        json.Key("node").Number(setting->FNode);
        WriteSoundValues(json, *setting);
        json.EndObject();
    }
    json.EndArray().EndObject();
}

void WriteSounds(JsonWriter& json, const std::vector<std::unique_ptr<TRSound>>& sounds) {
    json.Key("sounds").BeginArray();
    for (const auto& sound : sounds) {
        WriteSound(json, *sound);
    }
    json.EndArray();
}

void WriteFamily(JsonWriter& json, const TRSndFamilly& family) {
    json.BeginObject();
    json.Key("name").String(family.FName);
    json.Key("mode").Number(family.FMode).Key("kind").String(FamilyKind(family));
    json.Key("nearEndCount").Number(family.FNearEndCount);
    json.Key("members").BeginArray();
    for (const auto& name : family.FMemberNames) {
        json.String(name);
    }
    // FMembers holds pointers, so "found" gives the names of the sounds behind them, while
    // "members" gives the stored names. A name in the first array but not in the second has no
    // sound linked to it.
    json.EndArray().Key("found").BeginArray();
    for (const auto* member : family.FMembers) {
        json.String(member->FName);
    }
    json.EndArray();
    WriteOptional(json, "volume", family.FVolume.get());
    WriteOptional(json, "loopCount", family.FLoopCount.get());
    WriteOptional(json, "startDelay", family.FStartDelay.get());
    WriteOptional(json, "soundDelay", family.FSoundDelay.get());
    WriteOptional(json, "cycleDelay", family.FCycleDelay.get());
    json.EndObject();
}

// Adds members to the object that RunObjects has opened. The name is written as null so that
// projects and sequences begin with the same three members.
void WriteProject(JsonWriter& json, const TRSndProject& project) {
    json.Key("class").String(ProjectClassName).Key("name").Null();
    json.Key("projectId").Number(project.FProjectId);
    WriteSounds(json, project.FSounds);
}

void WriteSequence(JsonWriter& json, const TRSndSequence& sequence) {
    json.Key("class").String(SequenceClassName).Key("name").String(sequence.FName);
    json.Key("projectId").Number(sequence.FProjectId);
    WriteOptional(json, "volume", sequence.FVolume.get());
    WriteOptional(json, "loopCount", sequence.FLoopCount.get());
    WriteOptional(json, "timeScale", sequence.FTimeScale.get());
    json.Key("familyTotals").BeginObject();
    json.Key("pad").Number(sequence.FPadTotal).Key("long").Number(sequence.FLongTotal);
    json.Key("shuffle").Number(sequence.FShuffleTotal).EndObject();
    WriteSounds(json, sequence.FSounds);
    json.Key("families").BeginArray();
    for (const auto& family : sequence.FFamilies) {
        WriteFamily(json, *family);
    }
    json.EndArray();
}

// The class name behind the stream header, or why the entry holds no object stream.
std::string ObjectClass(Stream& stream, std::string_view path) {
    const auto format = ReadStreamHeader(stream);
    if (format != ObjectStreamFormat) {
        throw std::runtime_error(std::string(path) + ": not an object stream of format 4");
    }
    // The class name follows the header, so it is read only once the format is known to be the
    // expected one.
    auto className = ReadSizedString(stream);
    if (className != ProjectClassName && className != SequenceClassName) {
        throw std::runtime_error(std::string(path) + ": holds \"" + className +
                                 "\", not a project or sequence");
    }
    // The loader gets the stream from its first byte, header included, so the bytes consumed by
    // the check have to be given back.
    stream.Seek(0);
    return className;
}

// Reads the object; a damaged stream keeps what was read before the damage.
template <typename T> std::optional<FormatError> Load(T& object, Stream& stream) {
    // Only FormatError becomes a return value; other exceptions pass through to the caller. An
    // empty result means the whole object was read.
    try {
        object.LoadFromStream(stream);
        return std::nullopt;
    } catch (const FormatError& error) {
        return error;
    }
}

// A wrong argument count, a missing entry or an entry of another kind throws before the JsonWriter
// exists, so no partial JSON is printed in those cases.
int RunObjects(Invocation& call) {
    if (call.args.size() != 2) {
        throw UsageError("expected ARCHIVE and PATH");
    }
    const auto& path = call.args[1];
    const auto archive = OpenArchive(call.args[0], call, "objects");
    const auto* item = archive->FindItem(path);
    if (item == nullptr) {
        throw std::runtime_error("no entry \"" + path + "\" in " + call.args[0]);
    }
    // The buffered stream reads through window, so window must be declared first: locals are
    // destroyed in reverse order.
    auto window = OpenItemReadOn(*item);
    BufferedStream stream(window); // many small fields: a read each would cost a system call
    const auto className = ObjectClass(stream, path);
    std::optional<FormatError> error;
    {
        // The inner block ends the writer's life before the error is reported, so the last JSON
        // line is finished by then. The error variable sits outside the block to survive it.
        JsonWriter json(call.out);
        json.BeginObject();
        if (className == ProjectClassName) {
            TRSndProject project;
            // The result is kept, not acted on yet: the object is written either way, and fields
            // the load never reached show the values they were constructed with.
            error = Load(project, stream);
            WriteProject(json, project);
        } else {
            TRSndSequence sequence;
            error = Load(sequence, stream);
            WriteSequence(json, sequence);
        }
        // This member is present after a good load too, as null, so a consumer can test it without
        // looking at the exit status.
        json.Key("error");
        if (error) {
            json.BeginObject().Key("file").String(error->File());
            json.Key("offset").Number(error->Offset()).Key("message").String(error->what());
            json.EndObject();
        } else {
            json.Null();
        }
        json.EndObject();
    }
    if (error) {
        // The message is filtered for the terminal here, while the JSON above takes it unfiltered
        // because JsonWriter escapes control characters itself.
        call.err << "vorlane-cli objects: " << TerminalSafe(error->what()) << "\n";
        return 1;
    }
    return 0;
}

// At namespace scope this is constructed during static initialization; no code here refers to it
// by name.
const CommandRegistration registration{{
    .name = "objects",
    .usage = "objects ARCHIVE PATH",
    .summary = "print the project or sequence file at PATH as JSON",
    .run = RunObjects,
}};

} // namespace
} // namespace vorlane::cli
