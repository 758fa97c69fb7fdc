#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace vorlane::audio {

// Writes the engine's output (44.1 kHz, stereo, 16-bit) to a WAV file: the
// header first with sizes 0, the samples as they come, the sizes at Finish.
// Failures throw std::runtime_error naming the file.
class WavFileWriter {
public:
    explicit WavFileWriter(const std::string& path);
    ~WavFileWriter(); // closes without Finish: the sizes stay 0
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    void Write(std::span<const std::int16_t> interleavedStereo);
    // Writes the sizes (held to 32 bits past 4 GB) and closes the file.
    void Finish();

private:
    void WriteHeader(std::uint32_t dataBytes);
    [[noreturn]] void Fail(const char* what) const;

    std::string path_;
    std::vector<char> buffer_; // the file's; outlives it
    std::FILE* file_;
    std::uint64_t dataBytes_ = 0;
};

} // namespace vorlane::audio
