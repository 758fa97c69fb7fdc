/*
 * Returns the picture whose bytes VORLANE_ABOUT_PICTURE includes at compile time, or no picture
 * when that macro is not defined.
 */
#include "cli/DefaultCover.h"

#include <array>
#include <cstdint>

namespace vorlane::cli {

std::optional<CoverPicture> DefaultCover() {
#ifdef VORLANE_ABOUT_PICTURE
    static constexpr auto bytes = std::to_array<std::uint8_t>({
#include VORLANE_ABOUT_PICTURE
    });
    return CoverPictureOf({bytes.begin(), bytes.end()}, "the About picture");
#else
    return std::nullopt;
#endif
}

} // namespace vorlane::cli
