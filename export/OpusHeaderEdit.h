#pragma once

#include <cstdint>
#include <span>

namespace vorlane {

// Sets the input rate that an Ogg page holding an Opus identification header
// records, and the page's checksum; false when the page is not such a page.
bool SetOpusInputRate(std::span<unsigned char> page, std::uint32_t rate);

} // namespace vorlane
