#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane {

// A settings file of "[Section]" lines followed by "Key=Value" lines. Section and
// key names match without regard to ASCII case; lines starting with ';' or '#'
// are comments. Changes are made in memory and leave every other line byte for
// byte; UpdateFile writes them atomically.
//
// Values are stored as they are: no trimming, no quoting; everything after the
// first '=' is the value. A value cannot hold a line break: CR and LF are written
// as spaces, so that a value can never add lines to the file (callers that need
// line breaks encode them).
class IniFile {
public:
    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    // Reads the file. A missing file reads as empty; an unreadable one too, but
    // then ReadError() says why and UpdateFile refuses to overwrite it.
    explicit IniFile(std::string FileName);
    // Lines are views into buffers this object owns: moving keeps them valid,
    // copying would not.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    IniFile(IniFile&&) noexcept = default;
    IniFile& operator=(IniFile&&) noexcept = default;
    ~IniFile() = default;

    std::optional<std::string> Read(std::string_view Section, std::string_view Key) const;
    std::string ReadString(std::string_view Section, std::string_view Key,
                           std::string_view Default = {}) const;
    // Every key of the section in file order, each with its (first) value.
    KeyValues ReadSection(std::string_view Section) const;
    bool SectionExists(std::string_view Section) const;

    // Replaces the key's value where it stands, or appends the key to the section,
    // creating the section at the end of the file if needed. Throws
    // std::invalid_argument for a name that could not be read back as written.
    void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
    // WriteString for each pair in order, at the cost of one.
    void WriteStrings(std::string_view Section, const KeyValues& Values);
    void DeleteKey(std::string_view Section, std::string_view Key);
    // DeleteKey for each key, in one pass over the file.
    void DeleteKeys(std::string_view Section, std::span<const std::string> Keys);
    void EraseSection(std::string_view Section);

    // When something changed: writes a temporary file in the same folder, flushes
    // it to disk and renames it over the file (following a symbolic link), so the
    // old file stays whole until the new one is complete, even when the process is
    // killed; temporary files left by killed saves are removed first. A file
    // without write permission is not replaced. Throws std::system_error.
    void UpdateFile();

    const std::string& FileName() const { return fileName_; }
    const std::string& ReadError() const { return readError_; }

private:
    struct SectionLines {
        std::size_t Header; // index of the "[Section]" line
        std::size_t End;    // one past its last line
    };

    // Where sections and keys are, built in one pass when first needed after a
    // line was added or removed, so that lookups do not grow with the file.
    // Entries are sorted by a hash of their names (ASCII case ignored) and then
    // by line; a lookup checks the names, so a collision costs nothing but time.
    struct SectionEntry {
        std::uint64_t Hash;
        std::size_t Line; // of the section's header
        std::size_t End;  // one past the section's last line
    };
    struct KeyEntry {
        std::uint64_t Hash;
        std::size_t Line;
        std::size_t Header; // of the key's section
    };
    struct Index {
        std::vector<SectionEntry> sections;
        std::vector<KeyEntry> keys;
    };

    const Index& Indexed() const;
    template <typename Entry>
    static std::span<const Entry> EntriesOf(const std::vector<Entry>& Entries, std::uint64_t Hash);
    std::vector<SectionLines> FindSections(std::string_view Section) const;
    std::optional<std::size_t> FindKey(std::string_view Section, std::string_view Key) const;
    void InsertLines(std::size_t At, std::vector<std::string> Texts);
    std::string_view Own(std::string Line);
    // Takes Text as the file's contents: every line a view into it.
    struct Text {
        std::unique_ptr<char[]> Bytes; // not zeroed first: a large file is written over at once
        std::size_t Size = 0;
    };
    void Adopt(Text Whole);
    // Drops, in one pass, the lines for which Drop(line) holds; Drop sees them
    // in file order, so it can follow the sections.
    template <typename Predicate> void EraseLines(Predicate Drop);
    Text WholeText() const;

    std::string fileName_;
    std::string readError_;
    // The file is read into one buffer and its lines are views into it, so that a
    // large file costs no allocation per line; changed and added lines live in
    // edits_, which never moves its strings, until the next save adopts them.
    Text text_;
    std::deque<std::string> edits_;
    std::vector<std::string_view> lines_; // each with its own line ending, if it had one
    std::string newline_ = "\n";
    bool changed_ = false;
    mutable std::optional<Index> index_; // empty once lines were added or removed
};

} // namespace vorlane
