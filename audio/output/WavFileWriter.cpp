/*
 * Streams samples through a large stdio buffer and completes the header once the length is known.
 * Write appends and counts bytes; Finish then goes back and overwrites the header in place, which
 * works because its size is fixed. A null file_ marks the finished state, in which Write and
 * Finish throw std::logic_error.
 */
#include "audio/output/WavFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/WavHeader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vorlane::audio {

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

namespace {
constexpr std::size_t kBufferBytes = 1U << 20U;
} // namespace

WavFileWriter::WavFileWriter(const std::string& path)
    : path_(path), buffer_(kBufferBytes), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
        Fail("cannot create");
    }
    // A render writes hundreds of megabytes: a few large writes, not one per block.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    // The first output to the file: setvbuf has to come before it.
    WriteHeader(0);
}

WavFileWriter::~WavFileWriter() {
    if (file_ != nullptr) {
        std::fclose(file_); // NOLINT(cppcoreguidelines-owning-memory): owned here
    }
}

void WavFileWriter::Write(std::span<const std::int16_t> interleavedStereo) {
    if (file_ == nullptr) {
        throw std::logic_error("WavFileWriter: write after Finish");
    }
    if (std::fwrite(interleavedStereo.data(), sizeof(std::int16_t), interleavedStereo.size(),
                    file_) != interleavedStereo.size()) {
        Fail("cannot write");
    }
    dataBytes_ += interleavedStereo.size_bytes();
}

void WavFileWriter::Finish() {
    if (file_ == nullptr) {
        throw std::logic_error("WavFileWriter: Finish called twice");
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
        Fail("cannot seek in");
    }
    // Without the limit, 5,000,000,000 bytes would wrap to 705,032,704.
    WriteHeader(static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes_, UINT32_MAX)));
    // Cleared before closing, because the FILE is gone even when fclose fails and the destructor
    // must not close it again.
    std::FILE* file = std::exchange(file_, nullptr);
    // The new header may still be buffered, so a write error can first show up here.
    if (std::fclose(file) != 0) { // NOLINT(cppcoreguidelines-owning-memory)
        Fail("cannot close");
    }
}

void WavFileWriter::WriteHeader(std::uint32_t dataBytes) {
    const auto header = WavHeader(2, kOutputRate, 16, dataBytes);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        Fail("cannot write");
    }
}

void WavFileWriter::Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + path_ + ": " + std::strerror(errno));
}

} // namespace vorlane::audio
