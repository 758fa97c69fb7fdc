/*
 * Prints the folder tree of an archive as indented text or, with --json, as one JSON object. Both
 * printers recurse through the subfolders of a folder before they list its files, following the
 * Next links of each list. An archive that opened with a load error is still printed, but the exit
 * status is then 1.
 */
#include "archive/TextHelpers.h"
#include "cli/Command.h"
#include "cli/JsonWriter.h"
#include "cli/OpenArchive.h"

#include <algorithm>
#include <ostream>

namespace vorlane::cli {
namespace {

void PrintText(std::ostream& out, const TVLBFolder& folder, std::size_t depth) {
    // Two spaces a level: a folder at depth 1 is indented by 2 and its files by 4.
    const std::string indent(2 * depth, ' ');
    out << indent << TerminalSafe(folder.Name) << "/\n";
    for (const auto* child = folder.FirstChild; child != nullptr; child = child->Next) {
        PrintText(out, *child, depth + 1);
    }
    for (const auto* item = folder.FirstItem; item != nullptr; item = item->Next) {
        out << indent << "  " << TerminalSafe(item->Name) << " (offset " << item->Offset
            << ", size " << item->Size << ")\n";
    }
}

// Writes a bare value, so the caller must just have written a key or be inside an array, as the
// recursion is within "folders".
void PrintJson(JsonWriter& json, const TVLBFolder& folder) {
    json.BeginObject().Key("name").String(folder.Name).Key("folders").BeginArray();
    for (const auto* child = folder.FirstChild; child != nullptr; child = child->Next) {
        PrintJson(json, *child);
    }
    json.EndArray().Key("files").BeginArray();
    for (const auto* item = folder.FirstItem; item != nullptr; item = item->Next) {
        json.BeginObject().Key("name").String(item->Name);
        json.Key("offset").Number(item->Offset).Key("size").Number(item->Size).EndObject();
    }
    json.EndArray().EndObject();
}

int RunTree(Invocation& call) {
    auto& args = call.args;
    // Removed before the arguments are counted, so --json may stand before or after the archive
    // and may be repeated.
    const bool asJson = std::erase(args, "--json") > 0;
    if (args.size() != 1) {
        throw UsageError("expected one ARCHIVE");
    }
    const auto archive = OpenArchive(args[0], call, "tree");
    const auto& mount = *archive->Current(); // Open leaves the mount folder current
    if (asJson) {
        JsonWriter json(call.out);
        json.BeginObject().Key("archive").String(args[0]).Key("mount").String("/sound");
        // The key is written in either case, with null for an archive that loaded without an
        // error, so readers can test its value alone.
        json.Key("error");
        if (archive->LoadError().empty()) {
            json.Null();
        } else {
            json.String(archive->LoadError());
        }
        json.Key("tree");
        PrintJson(json, mount);
        json.EndObject();
    } else {
        // PrintText adds only the slash after a name; with this one, a mount folder named sound
        // appears as "/sound/".
        call.out << '/';
        PrintText(call.out, mount, 0);
    }
    return archive->LoadError().empty() ? 0 : 1;
}

const CommandRegistration registration{{
    .name = "tree",
    .usage = "tree ARCHIVE [--json]",
    .summary = "the folder tree mounted at /sound: names, offsets and sizes",
    .run = RunTree,
}};

} // namespace
} // namespace vorlane::cli
