#pragma once

#include <cstddef>
#include <string_view>

namespace vorlane {

// What the sound catalogue asks of the player facade, which implements it (the
// facade sits above the catalogue). Nothing here shows a message. A file that
// fails to read raises FormatError: a project or sequence keeps what its reader
// kept and is registered all the same; a bank is not kept.
class SoundLoaders {
public:
    virtual ~SoundLoaders() = default;
    // Paths are absolute or relative to the archive's current folder; a path the
    // archive does not hold loads nothing.
    virtual void LoadProject(std::string_view Path) = 0;
    virtual void LoadSequence(std::string_view Path) = 0;
    virtual void LoadBuiltInSequence() = 0;
    // Appends exactly one bank, linked to the loaded sounds, or raises.
    virtual void LoadBank(std::string_view Path) = 0;
    // Banks by position; later banks move down by one.
    virtual void DeleteBank(std::size_t Index) = 0;
    virtual void RelinkBank(std::size_t Index) = 0;
};

} // namespace vorlane
