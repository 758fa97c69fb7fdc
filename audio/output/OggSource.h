/*
 * Declares a decoder that can be made only through Open, which returns either a source ready to
 * read or an error code. The three private static functions are vorbisfile's callbacks: each
 * receives the object as self and reaches the data through file_.
 */
#pragma once

#include "audio/output/SampleSource.h"
#include "audio/output/UserFile.h"

#include <vorbis/vorbisfile.h>

namespace vorlane::audio {

// Ogg Vorbis through libvorbisfile, reading the caller's file callbacks.
class OggSource : public SampleSource {
public:
    static SourceResult Open(const UserFile& file);
    ~OggSource() override;

    std::uint32_t Rate() const override { return rate_; }
    std::uint32_t Channels() const override { return channels_; }
    std::uint32_t Bits() const override { return 0; }
    std::uint32_t Type() const override { return 2; }
    std::size_t Read(std::span<float> out) override;
    bool Rewind() override;
    std::uint64_t FramesHint() const override { return framesHint_; }

private:
    explicit OggSource(const UserFile& file) : file_(file) {}

    static std::size_t ReadBytes(void* buffer, std::size_t size, std::size_t count, void* self);
    static int SeekBytes(void* self, ogg_int64_t offset, int whence);
    static long TellBytes(void* self);

    UserFile file_;
    // Holds a pointer back to this object once opened, so the object must stay at its address.
    OggVorbis_File vorbis_{};
    // Tells the destructor whether vorbis_ needs clearing.
    bool open_ = false;
    std::uint32_t rate_ = 0;
    std::uint32_t channels_ = 0;
    std::uint64_t framesHint_ = 0;
};

} // namespace vorlane::audio
