/*
 * Turns a take into key and value strings and back, and keeps them in one section of an ini file.
 * Writing goes through ValuesOfTake and reading through TakeOfValues, which is handed a lookup
 * function, so its checks do not depend on where the values are stored. Both carry the archive's
 * fingerprint, which ties a take to the archive it was played from.
 */
#include "player/TakeFile.h"

#include "archive/IniFile.h"
#include "audio/Random.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace vorlane {
namespace {

constexpr std::string_view kSection = "Take";
// Changing this changes the fingerprint of larger files, so takes already saved for them would be
// refused.
constexpr std::size_t kHashedBytes = std::size_t{1} << 20;

// Takes the hash so far, so that a second block can continue from the first. The cast matters
// where char is signed: a negative byte would otherwise be sign-extended and flip the upper bits
// too.
std::uint64_t Fnv1a(std::uint64_t hash, std::span<const char> bytes) {
    for (const char byte : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001B3ULL;
    }
    return hash;
}

// Names go in one value, separated by '|', which family names do not hold and
// which neither ini writer (ours, QSettings) escapes.
constexpr char kSeparator = '|';

std::string Joined(const std::vector<std::string>& Names) {
    std::string joined;
    for (const auto& name : Names) {
        if (!joined.empty()) {
            joined += kSeparator;
        }
        joined += name;
    }
    return joined;
}

// Undoes Joined. Empty pieces are dropped, so "a||b" gives a and b, and an empty text gives no
// names.
std::vector<std::string> Split(std::string_view Text) {
    std::vector<std::string> names;
    while (!Text.empty()) {
        const auto end = std::min(Text.find(kSeparator), Text.size());
        if (end > 0) {
            names.emplace_back(Text.substr(0, end));
        }
        // The last piece has no separator after it: for "ab" end is 2, and the min keeps 3
        // characters from being removed out of 2.
        Text.remove_prefix(std::min(end + 1, Text.size()));
    }
    return names;
}

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// whatever the locale.
std::string LevelText(float Level) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.begin(), text.end(), Level);
    return {text.begin(), end};
}

} // namespace

std::string ArchiveFingerprint(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(Path, error);
    if (!file || error) {
        return {};
    }
    std::vector<char> bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kHashedBytes)));
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    hash = Fnv1a(hash, bytes);
    // A file of up to 1 MiB is read whole both times, and one below 2 MiB has its middle hashed
    // twice.
    file.seekg(static_cast<std::streamoff>(size - bytes.size()));
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    hash = Fnv1a(hash, bytes);
    // One check serves both reads, since a stream that has failed stays failed through the seek.
    if (!file) {
        return {};
    }
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(size) + "-" + hex.data();
}

TakeValues ValuesOfTake(const Take& Take, std::string_view Fingerprint) {
    return {{"Archive", std::string(Fingerprint)},
            {"Track", Take.track},
            {"AutoAdvance", Take.autoAdvance ? "1" : "0"},
            {"Level", LevelText(Take.level)},
            {"Muted", Joined(Take.muted)},
            {"Soloed", Joined(Take.soloed)},
            {"Generator", Take.generatorState}};
}

Take TakeOfValues(const std::function<std::optional<std::string>(std::string_view)>& Value,
                  std::string_view Fingerprint, const std::string& Source) {
    const auto required = [&](std::string_view key) {
        auto value = Value(key);
        if (!value || value->empty()) {
            throw TakeFileError(Source + ": not a take: no " + std::string(key));
        }
        return *value;
    };
    // Looked up without required, so that an empty value is compared rather than reported as
    // missing. It comes first, so that a take of another archive is named as such before its other
    // values are judged.
    const auto archive = Value("Archive");
    if (!archive) {
        throw TakeFileError(Source + ": not a take: no Archive");
    }
    if (*archive != Fingerprint) {
        throw TakeFileError(Source + ": a take of another archive");
    }
    Take take;
    take.track = required("Track");
    const auto mode = required("AutoAdvance");
    if (mode != "0" && mode != "1") {
        throw TakeFileError(Source + ": damaged: AutoAdvance is neither 0 nor 1");
    }
    take.autoAdvance = mode == "1";
    const auto level = required("Level");
    const auto [end, error] =
        std::from_chars(level.data(), level.data() + level.size(), take.level);
    // The whole text must be the number: "-3x" stops at the x and is refused. from_chars also
    // accepts "inf" and "nan", hence the test for a finite value.
    if (error != std::errc() || end != level.data() + level.size() || !std::isfinite(take.level) ||
        take.level > 0) {
        throw TakeFileError(Source + ": damaged: Level is no volume");
    }
    // A missing key counts as an empty list here, unlike the required values.
    take.muted = Split(Value("Muted").value_or(""));
    take.soloed = Split(Value("Soloed").value_or(""));
    take.generatorState = required("Generator");
    // Checked on the generator itself, which is left as it was.
    const auto state = RandomState();
    if (!SetRandomState(take.generatorState)) {
        throw TakeFileError(Source + ": holds a generator state that cannot be");
    }
    // The trial has replaced the running state, so without this, reading a take would change later
    // draws elsewhere in the process.
    SetRandomState(state);
    return take;
}

void WriteTakeFile(const std::string& Path, const Take& Take, std::string_view Fingerprint) {
    IniFile file(Path);
    try {
        file.WriteStrings(kSection, ValuesOfTake(Take, Fingerprint));
        file.UpdateFile();
    } catch (const std::exception& error) {
        throw TakeFileError("cannot write " + Path + ": " + error.what());
    }
}

Take ReadTakeFile(const std::string& Path, std::string_view Fingerprint) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(Path, error)) {
        throw TakeFileError(Path + ": no such take file");
    }
    const IniFile file(Path);
    if (!file.ReadError().empty()) {
        throw TakeFileError("cannot read " + Path + ": " + file.ReadError());
    }
    // The lambda refers to the local file, which is enough because TakeOfValues calls it only
    // while it runs.
    return TakeOfValues([&file](std::string_view key) { return file.Read(kSection, key); },
                        Fingerprint, Path);
}

} // namespace vorlane
