#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

class IniFile;

// The list's names and order are kept in TrackSettingsFile (see
// archive/ArchiveLocation.h), sections "Tracks" (names that differ from the
// default) and "ItemIndex" (positions of tracks that are not at their table index).

// One list entry: the track's index in the track table and its display name.
struct TrackEntry {
    std::size_t TableIndex;
    std::string Name;
};

// The list in the stored order with the stored names; every track once.
// Missing keys give the table order and the default names.
std::vector<TrackEntry> ReadTrackList(const IniFile& Settings);
// Stores the list (every track once, in list order) in the two sections; a
// stored value that already reads back as the entry's name or position stays
// byte for byte. The caller updates the file.
void WriteTrackList(IniFile& Settings, std::span<const TrackEntry> List);

// Names are stored as they are, unless that would not read back the same:
// then they are stored in double quotes with backslash escapes.
std::string EncodeTrackName(std::string_view Name);
std::string DecodeTrackName(std::string_view Value);

} // namespace vorlane
