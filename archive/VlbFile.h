#pragma once

#include "archive/EntryStream.h"
#include "archive/FileStreamEx.h"
#include "archive/NameIndex.h"
#include "archive/Stream.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlane {

// One file of the archive: a byte range of the archive file.
struct TVLBItem {
    std::string Name;     // as stored in the archive
    std::string FileName; // the archive's path on disk
    std::shared_ptr<TFileStreamEx> Stream;
    std::int64_t Offset = 0;
    std::int64_t Size = 0;
    TVLBItem* Next = nullptr; // next file of the same folder, in archive order
};

struct TVLBFolder {
    std::string Name; // empty for the root
    TVLBFolder* Next = nullptr;
    TVLBFolder* FirstChild = nullptr;
    TVLBFolder* Parent = nullptr;
    TVLBItem* FirstItem = nullptr;
};

// The archive reader: reads sound.vlb's folder tree once, mounts it at a folder
// path and answers lookups. It owns every folder and item; records never move,
// so pointers to them stay valid for the reader's lifetime.
class TVLBFile {
public:
    TVLBFile();
    TVLBFile(const TVLBFile&) = delete;
    TVLBFile& operator=(const TVLBFile&) = delete;
    ~TVLBFile();

    // Never throws for a bad file: a missing or unreadable file, a bad signature
    // or a damaged tree is reported as "Error loading external file ..." in a
    // message box (when ShowErrors) and kept in LoadError(). A damaged tree keeps
    // everything read before the damage.
    void Open(const std::string& FileName, const std::string& MountPath, bool ShowErrors);

    TVLBFolder* ForceFolders(std::string_view Path);
    bool ChangeFolder(std::string_view Path);
    void FolderUp();
    void AddItem(std::string Name, std::int64_t Offset, std::int64_t Size);
    // Reads one folder record with everything inside it into the current folder.
    // Raises FormatError at damage, keeping what was read; the current folder is
    // the same afterwards either way. A folder deeper than kMaxFolderDepth below
    // the root is damage.
    void ReadFolder(Stream& stream);

    // Everything that walks the tree (the CLI's printers, JSON readers of their
    // output) may then recurse, and printed indentation stays short.
    static constexpr std::size_t kMaxFolderDepth = 64;

    // Archive naming rules apply: ".bin" is added to endings the archive does not
    // keep, and the path is lowered (A-Z only). Folders are never returned.
    const TVLBItem* FindItem(std::string_view Path) const;
    const TVLBItem* CurrentFirstItem() const { return FCurrent->FirstItem; }

    const TVLBFolder* Root() const { return FRoot; }
    const TVLBFolder* Current() const { return FCurrent; }
    const std::string& FileName() const { return FFileName; }
    // True once Open has got past the signature (also when the tree was damaged).
    bool IsOpen() const { return FStream != nullptr; }
    // The message of the last failed Open; empty when it went well.
    const std::string& LoadError() const { return FLoadError; }

private:
    // Chain ends, so that appending a subfolder or a file takes constant time,
    // and the depth below the root.
    struct Tails {
        TVLBFolder* LastChild = nullptr;
        TVLBItem* LastItem = nullptr;
        std::size_t Depth = 0;
    };

    std::string Load(const std::string& FileName, const std::string& Mount);
    void ReadFileRecords(Stream& stream);
    void EnterFolder(Stream& stream, std::string_view Name, std::int64_t At);
    TVLBFolder* StartOf(std::string_view Path) const;
    TVLBFolder* FindChild(const TVLBFolder* Folder, std::string_view Name) const;
    TVLBFolder* Step(TVLBFolder* Folder, std::string_view Piece) const;
    TVLBFolder* AddChild(TVLBFolder* Parent, std::string_view Name);
    void SetCurrent(TVLBFolder* Folder);

    std::deque<TVLBFolder> FFolders;
    std::deque<TVLBItem> FItems;
    NameIndex<TVLBFolder> FFolderIndex;
    NameIndex<TVLBItem> FItemIndex;
    std::unordered_map<const TVLBFolder*, Tails> FTails;
    Tails* FCurrentTails = nullptr;

    TVLBFolder* FCurrent = nullptr;
    TVLBFolder* FRoot = nullptr;
    std::shared_ptr<TFileStreamEx> FStream;
    std::string FFileName;
    std::string FLoadError;
};

// The bytes of one entry as a bounded stream: a window on the shared stream,
// clamped to the archive's size. Raises FormatError for an item without a stream.
EntryStream OpenItemStream(const TVLBItem& Item);
// The same window, but from the entry's first byte to the archive's end: the
// game's object, bank and sound pack readers stop by the counts of their own
// formats, not at the size the tree records for the entry.
EntryStream OpenItemReadOn(const TVLBItem& Item);

} // namespace vorlane
