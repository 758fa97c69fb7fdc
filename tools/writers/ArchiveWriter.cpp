/*
 * Collects folders and files in an in-memory tree and serialises it into one archive. Adding an
 * entry walks down from the root and creates the folders that are lacking. Build writes the header
 * and then the folder records recursively; each file record gets a zero offset and an entry in a
 * pending list, and a second pass over that list patches the offsets while appending the contents.
 * The list points into the tree, so the tree must not change while Build runs.
 */
#include "tools/writers/ArchiveWriter.h"

#include "archive/ArchiveHeader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vorlane::tools {

namespace {

struct PendingData {
    std::size_t OffsetAt; // where the file record's offset field is
    const std::vector<std::byte>* Contents;
    std::optional<std::uint32_t> RecordedOffset;
};

} // namespace

struct ArchiveWriter::Folder {
    struct File {
        std::string Name;
        std::vector<std::byte> Contents;
        RecordedEntry Recorded;
    };
    std::string Name;
    std::vector<std::unique_ptr<Folder>> Folders;
    std::vector<File> Files;

    // Matches the exact name, else appends a new folder. The reference survives later additions
    // because the vector holds pointers: growth moves those, not the folders.
    Folder& Child(std::string_view name) {
        const auto found = std::find_if(Folders.begin(), Folders.end(),
                                        [&](const auto& folder) { return folder->Name == name; });
        if (found != Folders.end()) {
            return **found;
        }
        return *Folders.emplace_back(std::make_unique<Folder>(Folder{std::string(name), {}, {}}));
    }

    // The folder record; file offsets are patched once the data's place is known.
    void Write(ByteWriter& writer, std::vector<PendingData>& pending) const {
        // The count is stored in one byte: 256 would wrap to 0, and the first child's bytes would
        // be read as the file count.
        if (Folders.size() > 255) {
            throw std::length_error("folder \"" + Name + "\" has more than 255 subfolders");
        }
        writer.SizedString(Name).U8(static_cast<std::uint8_t>(Folders.size()));
        for (const auto& child : Folders) {
            child->Write(writer, pending);
        }
        writer.U32(static_cast<std::uint32_t>(Files.size()));
        for (const auto& file : Files) {
            writer.SizedString(file.Name).U32(
                file.Recorded.Size.value_or(static_cast<std::uint32_t>(file.Contents.size())));
            // Size() is taken before the placeholder is written, so it is the placeholder's own
            // position.
            pending.push_back({writer.Size(), &file.Contents, file.Recorded.Offset});
            writer.U32(0);
        }
    }
};

// These four are defined here because root_ can only delete a complete Folder, and the header just
// declares it. A moved-from writer has no root and must be assigned to before further use.
ArchiveWriter::ArchiveWriter() : root_(std::make_unique<Folder>()) {}
ArchiveWriter::~ArchiveWriter() = default;
ArchiveWriter::ArchiveWriter(ArchiveWriter&&) noexcept = default;
ArchiveWriter& ArchiveWriter::operator=(ArchiveWriter&&) noexcept = default;

// For "a/b" this steps to "a", then "b". An empty path gives the root; a leading or doubled slash
// leads to a folder with an empty name.
ArchiveWriter::Folder& ArchiveWriter::FolderAt(std::string_view Path) {
    Folder* folder = root_.get();
    while (!Path.empty()) {
        const auto slash = Path.find('/');
        folder = &folder->Child(Path.substr(0, slash));
        Path = slash == std::string_view::npos ? std::string_view() : Path.substr(slash + 1);
    }
    return *folder;
}

ArchiveWriter& ArchiveWriter::AddFile(std::string_view Path, std::vector<std::byte> Contents) {
    return AddFile(Path, std::move(Contents), {});
}

ArchiveWriter& ArchiveWriter::AddFile(std::string_view Path, std::vector<std::byte> Contents,
                                      RecordedEntry Recorded) {
    const auto slash = Path.rfind('/');
    auto& folder = FolderAt(slash == std::string_view::npos ? "" : Path.substr(0, slash));
    // Without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
    folder.Files.push_back({std::string(Path.substr(slash + 1)), std::move(Contents), Recorded});
    return *this;
}

ArchiveWriter& ArchiveWriter::AddFile(std::string_view Path, std::string_view Contents) {
    return AddFile(Path, BytesOf(Contents));
}

ArchiveWriter& ArchiveWriter::AddFolder(std::string_view Path) {
    FolderAt(Path);
    return *this;
}

ArchiveWriter& ArchiveWriter::SetTrailer(std::optional<ArchiveTrailer> Trailer) {
    trailer_ = Trailer;
    return *this;
}

void ArchiveWriter::WriteHeader(ByteWriter& Writer, bool TrailerForm) {
    Writer.U32(kSignatureLength).Text(kSignatureText).U8(0);
    Writer.Bytes(TrailerForm ? kTrailerFormWord : kPlainFormWord);
}

std::vector<std::byte> ArchiveWriter::Build() const {
    ByteWriter writer;
    WriteHeader(writer, trailer_.has_value());
    std::vector<PendingData> pending;
    root_->Write(writer, pending);
    // Size() is read before the contents are appended, so it is their start, counted from the
    // archive's first byte. A recorded offset alters only the record; the bytes still go in, which
    // keeps later offsets true.
    for (const auto& data : pending) {
        writer.PatchU32(data.OffsetAt,
                        data.RecordedOffset.value_or(static_cast<std::uint32_t>(writer.Size())));
        writer.Bytes(*data.Contents);
    }
    if (trailer_) {
        writer.U8(trailer_->Flag).U32(trailer_->Word);
    }
    return writer.Take();
}

void ArchiveWriter::WriteTo(const std::string& FileName) const {
    const auto folder = std::filesystem::path(FileName).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    const auto bytes = Build();
    std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so this one check after the flush covers
    // them too.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + FileName);
    }
}

std::vector<std::byte> BytesOf(std::string_view Text) {
    const auto bytes = std::as_bytes(std::span(Text));
    return {bytes.begin(), bytes.end()};
}

} // namespace vorlane::tools
