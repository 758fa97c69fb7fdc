#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// An album's front cover: PNG bytes with what a picture block states of them.
struct CoverPicture {
    std::vector<std::uint8_t> png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0; // bits per pixel
};

// Reads the PNG's header; throws std::runtime_error naming `name` when the
// bytes are no PNG.
CoverPicture CoverPictureOf(std::vector<std::uint8_t> png, std::string_view name);
// The PNG file at path; throws std::runtime_error naming it.
CoverPicture ReadCoverPicture(const std::string& path);

// The cover as a FLAC picture block (type 3, front cover) in base64: the value
// of a METADATA_BLOCK_PICTURE Vorbis comment.
std::string MetadataBlockPicture(const CoverPicture& cover);

} // namespace vorlane
