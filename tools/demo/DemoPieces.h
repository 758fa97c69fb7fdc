#pragma once

#include "tools/demo/MusicStyle.h"

#include <string_view>

// Every track of the demo soundtrack is a piece of its own: the instruments and rhythms of its
// area in a key, mode, tempo and progression no other track of the area has.
namespace vorlane::tools {

struct DemoPiece {
    std::string_view track;
    AreaStyle style;
    // Its clips are stored in every record format the banks know; the others are Ogg Vorbis.
    bool showcase;
};

// Throws std::logic_error for an identifier that is no track.
const DemoPiece& PieceOf(std::string_view track);

} // namespace vorlane::tools
