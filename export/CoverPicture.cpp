/*
 * Reads a PNG's width, height and bits per pixel from fixed offsets in its header, without
 * decoding the image. CoverPictureOf checks the signature and header chunk before it reads those
 * fields, and ReadCoverPicture passes it the bytes of a file. MetadataBlockPicture then lays the
 * fields and the whole PNG out as one big-endian block and returns it as base64 text.
 */
#include "export/CoverPicture.h"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vorlane {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// 29 bytes. Once a picture is at least this long, every fixed offset read below (up to 25) is in
// bounds.
constexpr std::size_t kHeaderEnd = 8 + 8 + 13; // signature, IHDR's length and type, IHDR
constexpr std::uint32_t kFrontCover = 3;

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::size_t value) {
    // Highest byte first, low 32 bits only: 640 (0x280) becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void AppendText(std::vector<std::uint8_t>& out, std::string_view text) {
    AppendBigEndian32(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Samples per pixel of a PNG colour type (grey, -, RGB, palette, grey+alpha, -, RGBA).
std::uint32_t ChannelsOf(std::uint8_t colourType) {
    // Zero marks the numbers that are not PNG colour types, which CoverPictureOf rejects.
    constexpr std::array<std::uint32_t, 7> channels{1, 0, 3, 1, 2, 0, 4};
    return colourType < channels.size() ? channels[colourType] : 0;
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each started group of three bytes takes four digits: 4 bytes need (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Bytes past the end count as zero, and their digits become '='. A lone 0x4D gives the
        // group 0x4D0000, digits 19 and 16, so "TQ==".
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                    (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                                    (left > 2 ? bytes[i + 2] : 0);
        text += digits[group >> 18 & 63];
        text += digits[group >> 12 & 63];
        text += left > 1 ? digits[group >> 6 & 63] : '=';
        text += left > 2 ? digits[group & 63] : '=';
    }
    return text;
}

} // namespace

CoverPicture CoverPictureOf(std::vector<std::uint8_t> png, std::string_view name) {
    // The size test must come first, because the later tests read at fixed offsets. The chunk type
    // sits at 12, after the signature and a four-byte length.
    if (png.size() < kHeaderEnd ||
        !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin()) ||
        std::string_view(reinterpret_cast<const char*>(png.data()) + 12, 4) != "IHDR" ||
        ChannelsOf(png[25]) == 0) {
        throw std::runtime_error(std::string(name) + " is not a PNG picture");
    }
    CoverPicture cover;
    cover.width = BigEndian32(png.data() + 16);
    cover.height = BigEndian32(png.data() + 20);
    // PNG states bits per sample, the picture block bits per pixel: 8-bit RGBA gives 8 * 4 = 32.
    cover.depth = png[24] * ChannelsOf(png[25]);
    // Moved last, since the fields above are read from these bytes.
    cover.png = std::move(png);
    return cover;
}

CoverPicture ReadCoverPicture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (file.bad()) {
        throw std::runtime_error("cannot read " + path);
    }
    return CoverPictureOf(std::move(bytes), path);
}

std::string MetadataBlockPicture(const CoverPicture& cover) {
    std::vector<std::uint8_t> block;
    // The fields ahead of the PNG take 41 bytes, so 64 spare bytes avoid a regrowth.
    block.reserve(cover.png.size() + 64);
    AppendBigEndian32(block, kFrontCover);
    AppendText(block, "image/png");
    AppendText(block, ""); // description
    AppendBigEndian32(block, cover.width);
    AppendBigEndian32(block, cover.height);
    AppendBigEndian32(block, cover.depth);
    AppendBigEndian32(block, 0); // colours: not an indexed picture's count
    AppendBigEndian32(block, cover.png.size());
    block.insert(block.end(), cover.png.begin(), cover.png.end());
    return Base64(block);
}

} // namespace vorlane
