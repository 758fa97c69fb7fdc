#include "export/AudioFileWriter.h"
#include "tests/support/AudioReadBack.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorlane {
namespace {

// The writer resamples to Opus's 48 kHz itself: whatever the length and
// however it comes in pieces, the file decodes to that length at 48 kHz,
// rounded, and its header names 44.1 kHz as the source's rate.
TEST(OpusFileWriterTest, DecodesToTheInputsLengthAt48kHz) {
    const test::TempFolder temp;
    struct Case {
        std::size_t frames;
        std::size_t piece;
    };
    for (const auto& [frames, piece] : std::vector<Case>{
             {1, 1}, {146, 146}, {147, 1}, {44100, 44100}, {44101, 1000}, {100000, 256}}) {
        SCOPED_TRACE(std::to_string(frames) + " in pieces of " + std::to_string(piece));
        const auto path = temp.Path("tone.opus");
        const auto writer = OpenOpusFile(path, {{"TITLE", "Tone"}}, {});
        std::vector<float> samples(2 * frames, 0.25F);
        for (std::size_t at = 0; at < frames; at += piece) {
            writer->Write(std::span(samples).subspan(2 * at, 2 * std::min(piece, frames - at)));
        }
        writer->Finish();
        const auto file = test::ReadAudioFile(path);
        EXPECT_EQ(file.Frames(), (frames * 48000 + 22050) / 44100);
        EXPECT_EQ(file.inputRate, 44100U);
        EXPECT_EQ(file.tags.at("TITLE"), "Tone");
    }
}

// A failure under libopusenc comes back as the file's own error.
TEST(OpusFileWriterTest, AWriteErrorNamesTheFile) {
    std::vector<float> samples(2 * 44100, 0.25F);
    try {
        const auto writer = OpenOpusFile("/dev/full", {}, {});
        writer->Write(samples);
        writer->Finish();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace vorlane
