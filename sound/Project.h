#pragma once

#include "archive/Stream.h"
#include "sound/Sound.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlane {

inline constexpr std::string_view ProjectClassName = "snd::Project";

// A project file: a flat list of sounds sharing a project id.
class TRSndProject {
public:
    // Reads a project file from its first byte. A wrong tag, format or class
    // name leaves the project empty. A damaged stream raises FormatError; the
    // sounds read completely before the damage stay.
    void LoadFromStream(Stream& stream);

    std::vector<std::unique_ptr<TRSound>> FSounds;
    std::uint16_t FProjectId = 0; // that of the first sound
};

} // namespace vorlane
