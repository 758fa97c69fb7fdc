#pragma once

#include "export/CoverPicture.h"

#include <optional>

namespace vorlane::cli {

// The About box's picture, the album's cover unless another is given; null in
// a build without the window (its artwork is painted with Qt).
std::optional<CoverPicture> DefaultCover();

} // namespace vorlane::cli
