/*
 * Turns the track list into two settings sections and back, storing only what differs from the
 * track table. Reading gives each table track one entry, fills gaps from the defaults and sorts by
 * position. Writing compares the list with the stored values in decoded form, collects deletions
 * and changes, and then applies them by section. Names pass through EncodeTrackName and
 * DecodeTrackName, which must stay inverse to each other.
 */
#include "player/TrackSettings.h"

#include "archive/IniFile.h"
#include "sound/TrackTable.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace vorlane {
namespace {

constexpr std::string_view TracksSection = "Tracks";
constexpr std::string_view PositionsSection = "ItemIndex";

bool IsControl(unsigned char Byte) {
    return Byte < 0x20 || Byte == 0x7F;
}
bool IsBlank(unsigned char Byte) {
    return Byte == ' ' || IsControl(Byte);
}

// A leading quote alone is enough to need quoting: the name "a" with its quotes, stored bare,
// would decode to a without them. Backslashes inside a name need none, since escapes are read only
// between quotes.
bool NeedsQuotes(std::string_view Name) {
    if (Name.empty()) {
        return false;
    }
    if (IsBlank(static_cast<unsigned char>(Name.front())) ||
        IsBlank(static_cast<unsigned char>(Name.back())) || Name.front() == '"') {
        return true;
    }
    return std::any_of(Name.begin(), Name.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A whole number, blanks around it allowed; nothing else.
std::optional<std::int32_t> ParsePosition(std::string_view Text) {
    while (!Text.empty() && Text.front() == ' ') {
        Text.remove_prefix(1);
    }
    while (!Text.empty() && Text.back() == ' ') {
        Text.remove_suffix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    // The whole text must be used up, so "7x" is refused, as are an empty text and a number beyond
    // 32 bits. A minus sign is accepted.
    if (error != std::errc() || end != Text.data() + Text.size() || Text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string EncodeTrackName(std::string_view Name) {
    if (!NeedsQuotes(Name)) {
        return std::string(Name);
    }
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string value = "\"";
    for (const char c : Name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '"':
            value += "\\\"";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\r':
            value += "\\r";
            break;
        case '\t':
            value += "\\t";
            break;
        default:
            // Two hex digits, high half first: byte 0x1F becomes \x1F. Bytes from 0x80 up are not
            // control bytes and pass unchanged, which keeps multi-byte characters whole.
            if (IsControl(byte)) {
                value += "\\x";
                value += Hex[byte >> 4];
                value += Hex[byte & 0x0F];
            } else {
                value += c;
            }
        }
    }
    value += '"';
    return value;
}

std::string DecodeTrackName(std::string_view Value) {
    if (Value.size() < 2 || Value.front() != '"' || Value.back() != '"') {
        return std::string(Value);
    }
    const std::string_view inner = Value.substr(1, Value.size() - 2);
    std::string name;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept.
        if (inner[i] != '\\' || i + 1 == inner.size()) {
            name += inner[i];
            continue;
        }
        const char escaped = inner[i + 1];
        switch (escaped) {
        case '\\':
            name += '\\';
            ++i;
            break;
        case '"':
            name += '"';
            ++i;
            break;
        case 'n':
            name += '\n';
            ++i;
            break;
        case 'r':
            name += '\r';
            ++i;
            break;
        case 't':
            name += '\t';
            ++i;
            break;
        case 'x':
            // Both digits must lie inside the quotes. For \x1F the result is 1 * 16 + 15 = 31, and
            // i skips three characters here and the fourth in the loop. Otherwise only the
            // backslash is added, and the x follows as an ordinary character on the next pass.
            if (i + 3 < inner.size() && HexDigit(inner[i + 2]) >= 0 &&
                HexDigit(inner[i + 3]) >= 0) {
                name += static_cast<char>(HexDigit(inner[i + 2]) * 16 + HexDigit(inner[i + 3]));
                i += 3;
                break;
            }
            [[fallthrough]];
        default:
            name += '\\'; // not an escape: kept as written
        }
    }
    return name;
}

std::vector<TrackEntry> ReadTrackList(const IniFile& Settings) {
    struct Stored {
        TrackEntry Entry;
        std::int64_t Position;
    };
    std::vector<Stored> stored;
    for (std::size_t i = 0; i < TrackCount; ++i) {
        const auto name = Settings.Read(TracksSection, TrackIds[i]);
        const auto position = Settings.Read(PositionsSection, TrackIds[i]);
        // A missing or unreadable position falls back to the table index, so a bad value can
        // change the order but never lose a track. With three tracks and only track 2 stored, at
        // 0, the sort keys are 0, 1, 0 and the order is 0, 2, 1.
        const auto parsed = position ? ParsePosition(*position) : std::nullopt;
        stored.push_back({{i, name ? DecodeTrackName(*name) : std::string(DefaultTrackNames[i])},
                          parsed ? *parsed : static_cast<std::int64_t>(i)});
    }
    // Ties keep the table order.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const Stored& a, const Stored& b) { return a.Position < b.Position; });
    std::vector<TrackEntry> list;
    list.reserve(stored.size());
    for (auto& entry : stored) {
        list.push_back(std::move(entry.Entry));
    }
    return list;
}

void WriteTrackList(IniFile& Settings, std::span<const TrackEntry> List) {
    // The inverse of the list: table indices 2, 0, 1 in list order give positionOf 1, 2, 0. This
    // relies on the list holding every track exactly once.
    std::vector<std::size_t> positionOf(TrackCount);
    for (std::size_t position = 0; position < List.size(); ++position) {
        positionOf[List[position].TableIndex] = position;
    }
    // Gathered, then applied a section at a time: each change costs one pass.
    std::vector<std::string> namesGone;
    IniFile::KeyValues names;
    std::vector<std::string> positionsGone;
    IniFile::KeyValues positions;
    bool positionsFirst = false; // a missing section is made where its first key came
    for (std::size_t i = 0; i < List.size(); ++i) {
        const TrackEntry& entry = List[i];
        const std::string id(TrackIds[entry.TableIndex]);
        if (entry.Name == DefaultTrackNames[entry.TableIndex]) {
            // No key is needed, as reading without one gives the default name.
            namesGone.push_back(id);
        } else if (const auto stored = Settings.Read(TracksSection, id);
                   !stored || DecodeTrackName(*stored) != entry.Name) {
            // Reached only when the decoded name differs, so a value that is quoted without need
            // but means the same name is not rewritten.
            names.emplace_back(id, EncodeTrackName(entry.Name));
        }
        // Walks the table beside the list: a key for each track not at its own place.
        const std::string own(TrackIds[i]);
        if (entry.TableIndex == i) {
            // A track at its own index needs no key either; a leftover one would move it on the
            // next read.
            positionsGone.push_back(own);
        } else if (const auto stored = Settings.Read(PositionsSection, own);
                   !stored || ParsePosition(*stored) != static_cast<std::int64_t>(positionOf[i])) {
            // Becomes true if a position is gathered while no name has been. A name from the same
            // pass counts as earlier, because it is added above.
            positionsFirst = positionsFirst || names.empty();
            positions.emplace_back(own, std::to_string(positionOf[i]));
        }
    }
    Settings.DeleteKeys(TracksSection, namesGone);
    Settings.DeleteKeys(PositionsSection, positionsGone);
    if (positionsFirst) {
        Settings.WriteStrings(PositionsSection, positions);
    }
    Settings.WriteStrings(TracksSection, names);
    if (!positionsFirst) {
        Settings.WriteStrings(PositionsSection, positions);
    }
}

} // namespace vorlane
