/*
 * Checks that gains and tags can be written into a finished Opus file by patching its headers, its
 * size unchanged. A tone is encoded with a cover too big for one Ogg page, so the edit meets a
 * comment header spread over several pages, and the file is decoded before and after to compare. A
 * second file is offered more tag text than it has room for and must stay byte for byte the same.
 */
#include "export/AudioFileWriter.h"
#include "export/CoverPicture.h"
#include "tests/support/AudioReadBack.h"
#include "tests/support/TempFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vorlane {
namespace {

// A PNG of noise, which does not compress: its comment spans several Ogg pages.
CoverPicture NoiseCover(int side) {
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    // The fixed seed gives the same noise on every run, so the size the test relies on does not
    // vary.
    std::mt19937 random(7);
    auto* pixels = cairo_image_surface_get_data(surface);
    // The stride is the length of a row in bytes, any padding included, so this fills the whole
    // buffer.
    for (int i = 0; i < cairo_image_surface_get_stride(surface) * side; ++i) {
        pixels[i] = static_cast<unsigned char>(random());
    }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(surface);
    std::vector<std::uint8_t> png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo hands over the PNG in pieces, so each one is appended.
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return CoverPictureOf(std::move(png), "noise");
}

std::string WriteTone(const std::string& path, const CoverPicture& cover) {
    AudioFileOptions options;
    // The options hold just the cover's address; the caller's cover outlives the writer.
    options.cover = &cover;
    const auto writer = OpenOpusFile(path, {{"TITLE", "Tone"}}, options);
    std::vector<float> samples(2 * 44100);
    for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const auto sample = static_cast<float>(
            0.25 * std::sin(2 * std::numbers::pi * 441 * static_cast<double>(frame) / 44100));
        samples[2 * frame] = sample;
        samples[2 * frame + 1] = sample;
    }
    writer->Write(samples);
    writer->Finish();
    return test::ReadFile(path);
}

// The gain and the tags go into the headers without moving a byte of audio;
// what decoders read then is as if the writer had been given them.
TEST(OpusGainsTest, SetTheHeaderGainAndAddTagsInPlace) {
    const test::TempFolder temp;
    const auto cover = NoiseCover(200);
    // An Ogg page holds at most 255 segments of 255 bytes, 65025 in all. The noise is 200 * 200 *
    // 3 = 120000 bytes, about 160000 in Base64, which is above 130050.
    ASSERT_GT(MetadataBlockPicture(cover).size(), 2 * 65025U); // three pages at least
    const auto path = temp.Path("tone.opus");
    const auto bytes = WriteTone(path, cover);
    const auto before = test::ReadAudioFile(path);

    constexpr std::int16_t kGain = -1234;
    AddOpusGains(path, kGain, {{"R128_TRACK_GAIN", "-300"}, {"R128_ALBUM_GAIN", "0"}});
    EXPECT_EQ(test::ReadFile(path).size(), bytes.size());
    const auto after = test::ReadAudioFile(path);
    EXPECT_EQ(after.outputGain, kGain);
    EXPECT_EQ(after.tags.at("TITLE"), "Tone");
    EXPECT_EQ(after.tags.at("R128_TRACK_GAIN"), "-300");
    EXPECT_EQ(after.tags.at("R128_ALBUM_GAIN"), "0");
    EXPECT_EQ(after.tags.at("METADATA_BLOCK_PICTURE"), MetadataBlockPicture(cover));
    ASSERT_EQ(after.samples.size(), before.samples.size());
    // The header gain counts 1/256 dB: -1234 is about -4.82 dB, a factor of about 0.574.
    const double scale = std::pow(10.0, kGain / 256.0 / 20);
    for (std::size_t i = 0; i < before.samples.size(); i += 997) {
        EXPECT_NEAR(after.samples[i], before.samples[i] * scale, 1e-4) << i;
    }

    // More than the padding holds: refused, the file as it was.
    const auto file = temp.Path("again.opus");
    const auto unchanged = WriteTone(file, cover);
    EXPECT_THROW(AddOpusGains(file, 0, {{"COMMENT", std::string(4096, 'x')}}), std::runtime_error);
    EXPECT_TRUE(test::ReadFile(file) == unchanged);
}

} // namespace
} // namespace vorlane
