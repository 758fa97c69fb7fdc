#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane {

struct CoverPicture;

// The file formats the player writes, each encoded by its own library.
enum class AudioFormat { Flac, Opus, Ogg, Wav };

// "flac", "opus", "ogg" or "wav" (ASCII case ignored); null for anything else.
std::optional<AudioFormat> ParseAudioFormat(std::string_view name);
// The file name extension without the dot.
std::string_view ExtensionOf(AudioFormat format);

// Field names in upper case (TITLE, TRACKNUMBER, ...), values UTF-8, in order.
using AudioTags = std::vector<std::pair<std::string, std::string>>;

struct AudioFileOptions {
    int bitsPerSample = 16; // FLAC: 16 or 24; the other formats are 16-bit or float
    // Vorbis quality -1 to 10 (Ogg) or bit rate in kbit/s (Opus); null for the default.
    std::optional<double> quality;
    // Ogg stream serial number: fixed, so that the same input gives the same bytes.
    std::uint32_t serial = 0x564C5230;
    // The front cover, or null: a PICTURE block in FLAC, a METADATA_BLOCK_PICTURE
    // comment in Opus and Ogg; WAV has none. Not owned.
    const CoverPicture* cover = nullptr;
    // Opus: the identification header's output gain, 1/256 dB, which decoders apply.
    std::int16_t opusOutputGain = 0;
};

// One audio file being written: 44.1 kHz stereo, tags given at open (every
// format here stores them ahead of the audio). Samples are interleaved floats
// of full scale 1; formats with integer samples round them to the nearest
// step and hold them to full scale. Failures throw std::runtime_error naming
// the file. A writer destroyed without Finish leaves an incomplete file,
// which its owner removes.
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    virtual void Write(std::span<const float> interleavedStereo) = 0;
    // Flushes the encoder and closes the file.
    virtual void Finish() = 0;
};

std::unique_ptr<AudioFileWriter> OpenAudioFile(AudioFormat format, const std::string& path,
                                               const AudioTags& tags,
                                               const AudioFileOptions& options);

// The writers behind OpenAudioFile.
std::unique_ptr<AudioFileWriter> OpenFlacFile(const std::string& path, const AudioTags& tags,
                                              const AudioFileOptions& options);
std::unique_ptr<AudioFileWriter> OpenOpusFile(const std::string& path, const AudioTags& tags,
                                              const AudioFileOptions& options);
std::unique_ptr<AudioFileWriter> OpenVorbisFile(const std::string& path, const AudioTags& tags,
                                                const AudioFileOptions& options);
std::unique_ptr<AudioFileWriter> OpenTaggedWavFile(const std::string& path, const AudioTags& tags,
                                                   const AudioFileOptions& options);

// Appends comments to a finished FLAC file's tags in the padding its writer
// left, so that the audio is not rewritten. Throws std::runtime_error naming it.
void AddFlacTags(const std::string& path, const AudioTags& tags);
// Sets a finished Opus file's output gain and appends comments in the padding
// its writer left after its comments, so that the audio is not rewritten.
// Throws std::runtime_error naming it.
void AddOpusGains(const std::string& path, std::int16_t outputGain, const AudioTags& tags);

// A float sample as a signed integer of the given width, rounded, held to range.
std::int32_t QuantizeSample(float sample, int bitsPerSample);

} // namespace vorlane
