/*
 * Reads an archive's folder tree into memory and answers path lookups on it. Open calls Load,
 * which checks the signature, makes the mount folder current and lets ReadFolder fill the tree
 * from there; a failure comes back as text for FLoadError. Folders and items sit in deques,
 * chained in archive order and indexed by folder and name. The current folder is shared state:
 * paths without a leading "/" start at it and AddItem appends to it. Items found this way are
 * opened as windows on the one archive stream.
 */
#include "archive/VlbFile.h"

#include "archive/ArchiveHeader.h"
#include "archive/BufferedStream.h"
#include "archive/FormatError.h"
#include "archive/MessageBoxes.h"
#include "archive/PathHelpers.h"
#include "archive/StringReaders.h"
#include "archive/TextHelpers.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace vorlane {
namespace {

// Endings the archive stores as they are; every other file carries ".bin".
constexpr std::array<std::string_view, 21> kKeptEndings{
    ".jpg", ".zap", ".bin", ".vlb", ".bik", ".png", ".rle", ".dsc", ".asm", "hlsl", ".log",
    ".snd", ".sb0", ".ss0", ".seq", ".sp0", ".ls0", ".fnt", ".tga", ".txt", ".vls"};

bool KeepsItsName(std::string_view Path) {
    // Compares the last four characters whether or not they include the dot, which is how "x.hlsl"
    // matches "hlsl".
    const auto ending = LowerAscii(RightChars(Path, 4));
    return std::find(kKeptEndings.begin(), kKeptEndings.end(), ending) != kKeptEndings.end() ||
           RightChars(Path, 3) == ".ai"; // this test does not lower the path
}

} // namespace

// The root has no name and no parent. Step and FolderUp recognise it by that, and its depth counts
// as 0.
TVLBFile::TVLBFile() {
    FRoot = &FFolders.emplace_back();
    SetCurrent(FRoot);
}

TVLBFile::~TVLBFile() = default;

void TVLBFile::Open(const std::string& FileName, const std::string& MountPath, bool ShowErrors) {
    const auto reason = Load(FileName, MountPath.empty() ? "/" : MountPath);
    // Success stores an empty text, which also clears the error of an earlier Open.
    FLoadError =
        reason.empty() ? "" : "Error loading external file \"" + FileName + "\": " + reason;
    if (!reason.empty() && ShowErrors) {
        ShowMessage("Error loading file", FLoadError, MessageIcon::Warning);
    }
}

std::string TVLBFile::Load(const std::string& FileName, const std::string& Mount) {
    if (!FileExists(FileName)) {
        return "file not found";
    }
    try {
        FStream = std::make_shared<TFileStreamEx>(FileName);
        // Set before the tree is read, because AddItem copies the file name and the stream into
        // each item.
        FFileName = FileName;
        BufferedStream stream(*FStream);
        if (!ReadSignature(stream)) {
            // IsOpen tests this pointer, so a file with a bad signature must not leave it set.
            FStream.reset();
            return "bad signature";
        }
        Skip(stream, 4); // the format word matters to the start-up check only
        // The mount folder stays current after loading, since ReadFolder returns to the folder it
        // started in.
        SetCurrent(ForceFolders(Mount));
        ReadFolder(stream);
        return {};
    } catch (const FormatError& error) {
        // FStream is kept here, so items read before the damage can still be opened.
        return error.what();
    }
}

void TVLBFile::ReadFolder(Stream& stream) {
    struct Level {
        TVLBFolder* ReturnTo;
        unsigned SubfoldersLeft;
    };
    // An explicit stack: nesting depth is bounded by the file, not by the call stack.
    std::vector<Level> levels;
    // A record starts with its name and a one-byte subfolder count. The folder to return to is
    // noted first because EnterFolder changes the current one; for an empty name both are the
    // same.
    const auto enter = [&] {
        TVLBFolder* const returnTo = FCurrent;
        const auto at = stream.Position();
        EnterFolder(stream, ReadSizedString(stream), at);
        levels.push_back({returnTo, ReadU8(stream)});
    };
    TVLBFolder* const start = FCurrent;
    try {
        enter();
        while (!levels.empty()) {
            if (levels.back().SubfoldersLeft > 0) {
                // Counted down before enter, which pushes a new level and so changes what back()
                // refers to.
                --levels.back().SubfoldersLeft;
                enter();
                continue;
            }
            // The file records follow the last subfolder, so they are read once the count has
            // reached 0, while this level's folder is current again.
            ReadFileRecords(stream);
            SetCurrent(levels.back().ReturnTo);
            levels.pop_back();
        }
    } catch (...) {
        SetCurrent(start);
        throw;
    }
}

// An empty name reads into the current folder; a name may hold several levels ("a/b").
void TVLBFile::EnterFolder(Stream& stream, std::string_view Name, std::int64_t At) {
    if (Name.empty()) {
        return;
    }
    // The depth is worked out before any folder is created: at depth 63, "a/b" would reach 65 and
    // is refused whole. Empty pieces do not count, just as ForceFolders skips them.
    std::size_t depth = FTails[StartOf(Name)].Depth;
    ForEachPiece(Name, "/", [&](std::string_view piece) {
        depth += piece.empty() ? 0U : 1U;
        return true;
    });
    if (depth > kMaxFolderDepth) {
        throw FormatError(stream.Name(), stream.FileOffset(At),
                          "folders nested more than " + std::to_string(kMaxFolderDepth) + " deep");
    }
    SetCurrent(ForceFolders(Name));
}

// An entry whose bytes lie outside the archive is kept: the tree's counts alone
// decide where it ends, and reading such an entry delivers what the archive holds.
void TVLBFile::ReadFileRecords(Stream& stream) {
    const auto count = ReadU32(stream);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto name = ReadSizedString(stream);
        // The record holds the size before the offset, the reverse of AddItem's parameters. Both
        // are unsigned 32-bit values widened to 64 bits, so large ones do not turn negative.
        const std::int64_t size = ReadU32(stream);
        const std::int64_t offset = ReadU32(stream);
        AddItem(std::move(name), offset, size);
    }
}

void TVLBFile::AddItem(std::string Name, std::int64_t Offset, std::int64_t Size) {
    auto& item =
        FItems.emplace_back(TVLBItem{std::move(Name), FFileName, FStream, Offset, Size, nullptr});
    if (FCurrentTails->LastItem == nullptr) {
        FCurrent->FirstItem = &item;
    } else {
        FCurrentTails->LastItem->Next = &item;
    }
    FCurrentTails->LastItem = &item;
    // The index views the name inside the stored item, which the deque never moves. A second file
    // of the same name joins the chain, but lookups keep returning the first.
    FItemIndex.Add(FCurrent, item.Name, &item);
}

// Creates only the levels that do not exist yet. Empty pieces are skipped, so "/a//b/" leads to
// the same folder as "/a/b".
TVLBFolder* TVLBFile::ForceFolders(std::string_view Path) {
    TVLBFolder* folder = StartOf(Path);
    ForEachPiece(Path, "/", [&](std::string_view piece) {
        if (!piece.empty()) {
            TVLBFolder* const child = FindChild(folder, piece);
            folder = child != nullptr ? child : AddChild(folder, piece);
        }
        return true;
    });
    return folder;
}

bool TVLBFile::ChangeFolder(std::string_view Path) {
    // The walk uses a local pointer, so a path that fails halfway leaves the current folder alone.
    // Step refuses an empty piece below the root, so "a/" fails while "/" succeeds.
    TVLBFolder* folder = StartOf(Path);
    const bool found = ForEachPiece(Path, "/", [&](std::string_view piece) {
        folder = Step(folder, piece);
        return folder != nullptr;
    });
    if (found) {
        SetCurrent(folder);
    }
    return found;
}

void TVLBFile::FolderUp() {
    if (FCurrent->Parent != nullptr) {
        SetCurrent(FCurrent->Parent);
    }
}

const TVLBItem* TVLBFile::FindItem(std::string_view Path) const {
    // "/Snd/Hit" becomes "/snd/hit.bin". The conditional yields a view, possibly of a temporary
    // string, so LowerAscii must copy it within this same expression.
    const auto name = LowerAscii(KeepsItsName(Path) ? Path : std::string(Path) + ".bin");
    const auto slash = name.rfind('/');
    TVLBFolder* folder = StartOf(name);
    // Without a slash the file is looked up directly in the current folder. For "/a.bin" the part
    // before the slash is empty and Step stays at the root.
    if (slash != std::string::npos) {
        const bool found =
            ForEachPiece(std::string_view(name).substr(0, slash), "/", [&](std::string_view piece) {
                folder = Step(folder, piece);
                return folder != nullptr;
            });
        if (!found) {
            return nullptr;
        }
    }
    const auto file = std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    return FItemIndex.Find(folder, file);
}

TVLBFolder* TVLBFile::StartOf(std::string_view Path) const {
    return Path.starts_with('/') ? FRoot : FCurrent;
}

TVLBFolder* TVLBFile::FindChild(const TVLBFolder* Folder, std::string_view Name) const {
    return FFolderIndex.Find(Folder, Name);
}

// One piece of a walk. An empty piece stays where it is, which is only valid at a
// folder without a name: the root after a leading "/".
TVLBFolder* TVLBFile::Step(TVLBFolder* Folder, std::string_view Piece) const {
    if (Piece.empty()) {
        return Folder->Name.empty() ? Folder : nullptr;
    }
    return FindChild(Folder, Piece);
}

TVLBFolder* TVLBFile::AddChild(TVLBFolder* Parent, std::string_view Name) {
    auto& child = FFolders.emplace_back(TVLBFolder{std::string(Name), nullptr, nullptr, Parent});
    auto& tails = FTails[Parent];
    if (tails.LastChild == nullptr) {
        Parent->FirstChild = &child;
    } else {
        tails.LastChild->Next = &child;
    }
    tails.LastChild = &child;
    FTails[&child].Depth = tails.Depth + 1; // map references survive rehashing
    // The key must view child.Name, not the parameter, whose characters belong to the caller.
    FFolderIndex.Add(Parent, child.Name, &child);
    return &child;
}

// The folder and its tails must change together, because AddItem links through both.
void TVLBFile::SetCurrent(TVLBFolder* Folder) {
    FCurrent = Folder;
    FCurrentTails = &FTails[Folder]; // map references survive rehashing
}

namespace {

void NeedsStream(const TVLBItem& Item) {
    if (!Item.Stream) {
        throw FormatError(Item.FileName, Item.Offset,
                          "entry \"" + Item.Name + "\" has no archive stream");
    }
}

} // namespace

EntryStream OpenItemStream(const TVLBItem& Item) {
    // Must come first, as the next line dereferences the stream pointer.
    NeedsStream(Item);
    return EntryStream(*Item.Stream, Item.Offset, Item.Size);
}

EntryStream OpenItemReadOn(const TVLBItem& Item) {
    NeedsStream(Item);
    // The largest size means no limit of its own, leaving the archive's end as the bound.
    return EntryStream(*Item.Stream, Item.Offset, std::numeric_limits<std::int64_t>::max());
}

} // namespace vorlane
