#pragma once

#include "tools/writers/ByteWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::tools {

// The trailer form's last five bytes: a flag byte, then a u32 word.
struct ArchiveTrailer {
    std::uint32_t Word = 1;
    std::uint8_t Flag = 0;
};

// What a file record states in place of the truth, for damaged archives: a
// size other than the data's, an offset other than where the data is stored.
struct RecordedEntry {
    std::optional<std::uint32_t> Size = std::nullopt;
    std::optional<std::uint32_t> Offset = std::nullopt;
};

// Builds a sound.vlb from folders and files given as bytes. Paths are relative
// to the archive's root record, which the player mounts at "/sound": AddFile
// ("sequence/TO_01.bin", ...) is found as "/sound/sequence/TO_01". The root
// record is anonymous; folders and files keep the order in which they were
// added; adding a path twice stores two records of that name.
class ArchiveWriter {
public:
    ArchiveWriter();
    ~ArchiveWriter();
    ArchiveWriter(ArchiveWriter&&) noexcept;
    ArchiveWriter& operator=(ArchiveWriter&&) noexcept;

    ArchiveWriter& AddFile(std::string_view Path, std::vector<std::byte> Contents);
    ArchiveWriter& AddFile(std::string_view Path, std::string_view Contents);
    // The data is stored as usual; the file record states Recorded.
    ArchiveWriter& AddFile(std::string_view Path, std::vector<std::byte> Contents,
                           RecordedEntry Recorded);
    ArchiveWriter& AddFolder(std::string_view Path);
    // Without a trailer the archive has the plain form.
    ArchiveWriter& SetTrailer(std::optional<ArchiveTrailer> Trailer);

    // Header, tree, then every file's bytes in the order the tree lists them.
    std::vector<std::byte> Build() const;
    // Writes Build() to a file, creating its folder.
    void WriteTo(const std::string& FileName) const;

    // Signature and format word, for tests that write a tree by hand.
    static void WriteHeader(ByteWriter& Writer, bool TrailerForm = false);

private:
    struct Folder;
    Folder& FolderAt(std::string_view Path);

    std::unique_ptr<Folder> root_;
    std::optional<ArchiveTrailer> trailer_;
};

// Text as bytes, for file contents.
std::vector<std::byte> BytesOf(std::string_view Text);

} // namespace vorlane::tools
