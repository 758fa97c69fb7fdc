/*
 * Edits ini text as a list of lines, so that comments, blank lines and spacing nobody touched are
 * written back byte for byte. The entries of lines_ are views into text_, the file as read, or
 * into edits_, which holds new and changed lines; both must outlive them. Lookups use an index of
 * name hashes that is built on first use and dropped when lines are inserted or removed. Changes
 * stay in memory until UpdateFile joins the lines and replaces the file through AtomicFile. A
 * failed read leaves no lines and a message in readError_, which blocks saving.
 */
#include "archive/IniFile.h"

#include "archive/AtomicFile.h"
#include "archive/FileStreamEx.h"
#include "archive/FormatError.h"
#include "archive/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace vorlane {
namespace {

// A line without its line ending.
std::string_view Content(std::string_view line) {
    // The order matters: "a=1\r\n" loses its "\n" first, and only then is the "\r" at the end.
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string_view> SectionNameOf(std::string_view line) {
    const auto text = Trim(Content(line));
    // The first "]" ends the name and the rest of the line is ignored: "[ Main ] x" gives "Main".
    // "[]" is a section with an empty name.
    const auto close = text.find(']');
    if (!text.starts_with('[') || close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(text.substr(1, close - 1));
}

std::optional<std::string_view> KeyOf(std::string_view line) {
    const auto text = Content(line);
    const auto equals = text.find('=');
    const auto key = Trim(text.substr(0, equals));
    // A line without "=", with nothing before it, or starting like a comment or a header is no
    // key. " volume = 5" gives "volume".
    if (equals == std::string_view::npos || key.empty() || key.find_first_of(";#[") == 0) {
        return std::nullopt;
    }
    return key;
}

std::string_view ValueOf(std::string_view line) {
    const auto text = Content(line);
    // Only the first "=" separates, and the value is not trimmed: "a= b=c" gives " b=c". Callers
    // pass only lines that KeyOf accepts.
    return text.substr(text.find('=') + 1);
}

void CheckName(std::string_view Name, std::string_view Forbidden, const char* What) {
    // Refuses names that would not read back as written: outer blanks would be trimmed, and a
    // leading ";", "#" or "[" would make KeyOf skip the line.
    if (Name.empty() || Trim(Name) != Name || Name.find_first_of(Forbidden) != std::string::npos ||
        Name.find_first_of(";#[") == 0) {
        throw std::invalid_argument(std::string("unusable ini ") + What + " \"" +
                                    std::string(Name) + "\"");
    }
}

[[noreturn]] void ThrowSystemError(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A file the user made read-only is theirs to keep: root could replace it too.
bool IsReadOnly(const std::string& Path) {
    struct stat info {};
    // The mode bits are tested apart from access, which grants root writing whatever they say. A
    // missing file is not read-only, so it can still be created.
    return ::stat(Path.c_str(), &info) == 0 &&
           ((info.st_mode & 0222U) == 0 || ::access(Path.c_str(), W_OK) != 0);
}

} // namespace

IniFile::IniFile(std::string FileName) : fileName_(std::move(FileName)) {
    std::error_code error;
    // A missing file is a valid empty start. If the check itself fails, the code goes on to open
    // the file, so that the failure is recorded.
    if (!std::filesystem::exists(fileName_, error) && !error) {
        return;
    }
    try {
        TFileStreamEx file(fileName_);
        Text text;
        text.Size = static_cast<std::size_t>(file.Size());
        text.Bytes = std::make_unique_for_overwrite<char[]>(text.Size);
        ReadExact(file, std::as_writable_bytes(std::span(text.Bytes.get(), text.Size)));
        Adopt(std::move(text));
        // Lines added later take the ending of the first line.
        if (!lines_.empty() && lines_.front().ends_with("\r\n")) {
            newline_ = "\r\n";
        }
    } catch (const FormatError& failure) {
        lines_.clear();
        text_ = {};
        // Kept so that UpdateFile refuses to replace a file whose contents were never seen.
        readError_ = failure.what();
    }
}

void IniFile::Adopt(Text Whole) {
    // Frees the bytes that the old lines point to, so whatever is still needed must already be in
    // Whole.
    text_ = std::move(Whole);
    edits_.clear();
    lines_.clear();
    const std::string_view whole(text_.Bytes.get(), text_.Size);
    lines_.reserve(static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')) + 1);
    for (std::size_t start = 0; start < whole.size();) {
        // The last line may lack its "\n". In "a\nb" the first line ends at 1 + 1 = 2; then find
        // gives npos, the minimum is 2, and the second line ends at 3, the size.
        const auto end = std::min(whole.find('\n', start), whole.size() - 1) + 1;
        lines_.push_back(whole.substr(start, end - start));
        start = end;
    }
}

std::string_view IniFile::Own(std::string Line) {
    // The view points into the stored string, and a short string keeps its characters inside the
    // object, so edits_ must not move its elements as it grows.
    return edits_.emplace_back(std::move(Line));
}

namespace {

// FNV-1a over names with ASCII case folded: no copies of the names are made.
constexpr std::uint64_t kHashStart = 14695981039346656037ULL;

std::uint64_t HashName(std::uint64_t Hash, std::string_view Name) {
    for (const char c : Name) {
        const auto folded = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        Hash = (Hash ^ folded) * 1099511628211ULL;
    }
    // Closing each name keeps section "ab" with key "c" from hashing the same characters as
    // section "a" with key "bc".
    return (Hash ^ '\n') * 1099511628211ULL; // no name holds a line break
}

} // namespace

template <typename Entry>
std::span<const Entry> IniFile::EntriesOf(const std::vector<Entry>& Entries, std::uint64_t Hash) {
    // Entries must be sorted by hash. The comparison ignores the zeros in the probe, and the
    // result is empty when no entry has the hash.
    const auto [first, last] =
        std::equal_range(Entries.begin(), Entries.end(), Entry{Hash, 0, 0},
                         [](const auto& A, const auto& B) { return A.Hash < B.Hash; });
    return {first, last};
}

const IniFile::Index& IniFile::Indexed() const {
    if (index_) {
        return *index_;
    }
    auto& index = index_.emplace();
    index.keys.reserve(lines_.size());
    std::uint64_t section = kHashStart;
    // Keys above the first header belong to no section and stay out of the index, so no lookup
    // finds them.
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = SectionNameOf(lines_[i])) {
            if (inSection) {
                // A section's end is known only when the next header turns up; the last one keeps
                // the end of the file, set when it was added.
                index.sections.back().End = i;
            }
            // Each key's hash continues from this one, so a single number stands for section and
            // key together.
            section = HashName(kHashStart, *name);
            index.sections.push_back({section, i, lines_.size()});
            inSection = true;
        } else if (const auto key = KeyOf(lines_[i]); key && inSection) {
            index.keys.push_back({HashName(section, *key), i, index.sections.back().Line});
        }
    }
    const auto byHashThenLine = [](const auto& A, const auto& B) {
        // std::sort does not keep equal elements in order, so the line number breaks ties between
        // repeated names.
        return A.Hash != B.Hash ? A.Hash < B.Hash : A.Line < B.Line;
    };
    std::sort(index.sections.begin(), index.sections.end(), byHashThenLine);
    std::sort(index.keys.begin(), index.keys.end(), byHashThenLine);
    return index;
}

std::vector<IniFile::SectionLines> IniFile::FindSections(std::string_view Section) const {
    std::vector<SectionLines> found;
    for (const auto& entry : EntriesOf(Indexed().sections, HashName(kHashStart, Section))) {
        const auto name = SectionNameOf(lines_[entry.Line]);
        // Different names can share a hash, so the names themselves decide. A section that occurs
        // several times gives several ranges.
        if (name && EqualsIgnoringAsciiCase(*name, Section)) {
            found.push_back({entry.Line, entry.End});
        }
    }
    return found;
}

std::optional<std::size_t> IniFile::FindKey(std::string_view Section, std::string_view Key) const {
    const auto hash = HashName(HashName(kHashStart, Section), Key);
    for (const auto& entry : EntriesOf(Indexed().keys, hash)) {
        const auto key = KeyOf(lines_[entry.Line]);
        const auto section = SectionNameOf(lines_[entry.Header]);
        if (key && section && EqualsIgnoringAsciiCase(*key, Key) &&
            EqualsIgnoringAsciiCase(*section, Section)) {
            return entry.Line; // the first in the file: entries of a hash are in line order
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Read(std::string_view Section, std::string_view Key) const {
    const auto line = FindKey(Section, Key);
    // A key with nothing after "=" gives an empty string, a missing key gives no value; ReadString
    // therefore uses Default only for the latter.
    return line ? std::optional<std::string>(ValueOf(lines_[*line])) : std::nullopt;
}

std::string IniFile::ReadString(std::string_view Section, std::string_view Key,
                                std::string_view Default) const {
    return Read(Section, Key).value_or(std::string(Default));
}

IniFile::KeyValues IniFile::ReadSection(std::string_view Section) const {
    KeyValues values;
    std::unordered_set<std::string> seen;
    for (const auto& section : FindSections(Section)) {
        for (auto i = section.Header + 1; i < section.End; ++i) {
            const auto key = KeyOf(lines_[i]);
            // The first of several equal keys wins, as in FindKey, even across repeated sections:
            // "Volume=3" followed by "volume=5" gives only Volume with 3.
            if (key && seen.insert(LowerAscii(*key)).second) {
                values.emplace_back(*key, ValueOf(lines_[i]));
            }
        }
    }
    return values;
}

bool IniFile::SectionExists(std::string_view Section) const {
    return !FindSections(Section).empty();
}

void IniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
    WriteStrings(Section, {{std::string(Key), std::string(Value)}});
}

void IniFile::WriteStrings(std::string_view Section, const KeyValues& Values) {
    // All names are checked before the first change, so a bad one throws with the lines untouched.
    CheckName(Section, "]\r\n", "section");
    for (const auto& pair : Values) {
        CheckName(pair.first, "=\r\n", "key");
    }
    // Keys the section lacks, in order, each with its line; they go in together.
    std::vector<std::string> added;
    // Finds a new key given twice in Values, which FindKey cannot see because it is not in lines_
    // yet.
    std::unordered_map<std::string, std::size_t> addedAt;
    for (const auto& [Key, Value] : Values) {
        std::string value(Value);
        // A line break inside a value would start a new line in the file, so "a\nb" is stored as
        // "a b".
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        if (const auto line = FindKey(Section, Key)) {
            auto& text = lines_[*line];
            const auto content = Content(text);
            // Keeps the indent, the key's spelling and the line ending: " Vol = 3\r\n" set to "7"
            // becomes " Vol =7\r\n".
            auto replaced = std::string(content.substr(0, content.find('=') + 1)) + value +
                            std::string(text.substr(content.size()));
            if (replaced != text) {
                // The index stays valid, since neither the key nor its line number changes.
                text = Own(std::move(replaced));
                changed_ = true;
            }
        } else if (const auto [at, isNew] = addedAt.try_emplace(LowerAscii(Key), added.size());
                   isNew) {
            added.push_back(Key + "=");
            added.back().append(value).append(newline_);
        } else {
            // The later value wins under the first spelling. The keys differ at most in case, so
            // Key.size() + 1 also measures the stored "key=".
            added[at->second] = added[at->second].substr(0, Key.size() + 1) + value + newline_;
        }
    }
    if (added.empty()) {
        return;
    }
    const auto sections = FindSections(Section);
    if (sections.empty()) {
        std::vector<std::string> lines;
        if (!lines_.empty() && !Trim(Content(lines_.back())).empty()) {
            lines.push_back(newline_); // a blank line between sections
        }
        lines.push_back("[" + std::string(Section) + "]" + newline_);
        lines.insert(lines.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        InsertLines(lines_.size(), std::move(lines));
        return;
    }
    // After the section's last non-blank line, so blank lines keep separating it.
    auto at = sections.front().End;
    while (at > sections.front().Header + 1 && Trim(Content(lines_[at - 1])).empty()) {
        --at;
    }
    InsertLines(at, std::move(added));
}

void IniFile::InsertLines(std::size_t At, std::vector<std::string> Texts) {
    // Without this, the first new line would run on from a last line that has no ending.
    if (At > 0 && !lines_[At - 1].ends_with('\n')) {
        lines_[At - 1] = Own(std::string(lines_[At - 1]) + newline_);
    }
    std::vector<std::string_view> added;
    added.reserve(Texts.size());
    for (auto& text : Texts) {
        added.push_back(Own(std::move(text)));
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(At), added.begin(), added.end());
    changed_ = true;
    // Lines from At on have moved, so the line numbers in the index no longer hold.
    index_.reset();
}

template <typename Predicate> void IniFile::EraseLines(Predicate Drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Drop is called once for each line, from the top down; both callers rely on this to track
        // which section they are in. kept never passes i, so no line is overwritten before it is
        // tested.
        if (!Drop(lines_[i])) {
            lines_[kept++] = lines_[i];
        }
    }
    if (kept != lines_.size()) {
        changed_ = true;
        index_.reset();
    }
    lines_.resize(kept);
}

void IniFile::DeleteKey(std::string_view Section, std::string_view Key) {
    // The span below points at this string, so it has to be a named local.
    const std::string key(Key);
    DeleteKeys(Section, std::span(&key, 1));
}

void IniFile::DeleteKeys(std::string_view Section, std::span<const std::string> Keys) {
    std::unordered_set<std::string> doomed;
    for (const auto& key : Keys) {
        if (FindKey(Section, key)) {
            doomed.insert(LowerAscii(key));
        }
    }
    if (doomed.empty()) {
        return; // spares a pass over the file
    }
    bool inside = false;
    // Goes through every section of this name and removes every duplicate of a key; otherwise a
    // later duplicate would become the value that FindKey returns. The header stays even if its
    // section ends up empty.
    EraseLines([&](std::string_view line) {
        if (const auto name = SectionNameOf(line)) {
            inside = EqualsIgnoringAsciiCase(*name, Section);
            return false;
        }
        const auto key = inside ? KeyOf(line) : std::nullopt;
        return key && doomed.contains(LowerAscii(*key));
    });
}

void IniFile::EraseSection(std::string_view Section) {
    bool inside = false;
    EraseLines([&](std::string_view line) {
        if (const auto name = SectionNameOf(line)) {
            inside = EqualsIgnoringAsciiCase(*name, Section);
        }
        // Drops the header too, with the comments and blank lines up to the next header.
        return inside;
    });
}

IniFile::Text IniFile::WholeText() const {
    Text text;
    // Summing the sizes first allows one allocation of the exact length. Line endings are part of
    // the lines, so nothing is put between them.
    for (const auto line : lines_) {
        text.Size += line.size();
    }
    text.Bytes = std::make_unique_for_overwrite<char[]>(text.Size);
    auto* end = text.Bytes.get();
    for (const auto line : lines_) {
        end = std::copy(line.begin(), line.end(), end);
    }
    return text;
}

void IniFile::UpdateFile() {
    // Without changes nothing is touched, and a file that could not be read raises no error here.
    if (!changed_) {
        return;
    }
    if (!readError_.empty()) {
        ThrowSystemError(EIO, "not overwriting " + fileName_ + ", which could not be read (" +
                                  readError_ + ")");
    }
    std::error_code error;
    // Renaming over a symbolic link would replace the link, so the file it leads to is replaced
    // instead.
    const auto target = std::filesystem::is_symlink(fileName_, error)
                            ? std::filesystem::weakly_canonical(fileName_).string()
                            : fileName_;
    // A rename needs write permission on the folder, not on the file, so it would not stop at a
    // read-only file by itself.
    if (IsReadOnly(target)) {
        ThrowSystemError(EACCES, "not replacing " + target + ", which is read-only");
    }
    RemoveStaleTemporariesOf(target);
    auto file = AtomicFile::Locked(target);
    auto text = WholeText();
    file.Write({text.Bytes.get(), text.Size});
    file.Commit();
    // Reached only when Commit succeeded; after a throw the changes still count as unsaved and a
    // later call tries again. The index survives Adopt, because the joined text splits into the
    // same lines at the same numbers.
    changed_ = false;
    Adopt(std::move(text)); // the edits are in the new text: they need not be kept twice
}

} // namespace vorlane
