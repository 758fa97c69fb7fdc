/*
 * Decodes Ogg Vorbis into interleaved floats. Open hands vorbisfile the source object itself,
 * whose static callbacks turn its reads, seeks and position queries into calls on the stored file.
 * Read then pulls decoded blocks, one plane per channel, and interleaves them until the caller's
 * buffer is full or decoding stops. Rate and channel count are fixed in Open, and Read relies on
 * them.
 */
#include "audio/output/OggSource.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SampleLoops.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace vorlane::audio {
namespace {

// vorbisfile returns one array per channel. Mono is already in output order and is copied whole;
// otherwise two planes are woven together, so out needs frames * channels floats.
void Interleave(float* const* planes, std::size_t frames, std::uint32_t channels,
                float* __restrict out) {
    const float* __restrict first = planes[0];
    if (channels == 1) {
        std::memcpy(out, first, frames * sizeof(float));
        return;
    }
    const float* __restrict second = planes[1];
    InSteps<8>(frames, [=](std::size_t frame) {
        out[2 * frame] = first[frame];
        out[2 * frame + 1] = second[frame];
    });
}

} // namespace

SourceResult OggSource::Open(const UserFile& file) {
    // vorbisfile keeps a pointer to the source as its data source: open it in place.
    std::unique_ptr<OggSource> source(new OggSource(file));
    // The close callback is null, so ov_clear leaves the file open for its owner.
    const ov_callbacks callbacks{ReadBytes, SeekBytes, nullptr, TellBytes};
    const int opened = ov_open_callbacks(source.get(), &source->vorbis_, nullptr, 0, callbacks);
    if (opened != 0) {
        return {nullptr, opened == OV_EREAD ? kErrorFileOpen : kErrorFileForm};
    }
    // Set before the format checks: a source rejected below is destroyed on return, and its
    // destructor must then release the decoder.
    source->open_ = true;
    const vorbis_info* info = ov_info(&source->vorbis_, -1);
    const auto rate = static_cast<std::uint32_t>(info->rate);
    const auto channels = static_cast<std::uint32_t>(info->channels);
    if ((channels != 1 && channels != 2) || rate < kMinSourceRate || rate > kMaxSourceRate) {
        return {nullptr, kErrorFormat};
    }
    source->rate_ = rate;
    source->channels_ = channels;
    const ogg_int64_t total = ov_pcm_total(&source->vorbis_, -1);
    // ov_pcm_total gives a negative code when the length can't be known, for example without
    // seeking; the hint is then 0.
    source->framesHint_ = total > 0 ? static_cast<std::uint64_t>(total) : 0;
    return {std::move(source), kOk};
}

OggSource::~OggSource() {
    if (open_) {
        ov_clear(&vorbis_);
    }
}

// Returns whole frames. One ov_read_float call may give fewer frames than asked, so the loop goes
// on: with 1000 wanted and 576 delivered, the next call asks for 424 and writes from frame 576.
std::size_t OggSource::Read(std::span<float> out) {
    const std::size_t wanted = out.size() / channels_;
    std::size_t done = 0;
    while (done < wanted) {
        float** planes = nullptr;
        int section = 0;
        const long got =
            ov_read_float(&vorbis_, &planes, static_cast<int>(wanted - done), &section);
        if (got == OV_HOLE) {
            continue; // a gap in the data: decoding goes on after it
        }
        // A later link of a chained file with another layout cannot be mixed in.
        if (got <= 0 ||
            static_cast<std::uint32_t>(ov_info(&vorbis_, section)->channels) != channels_) {
            // End of data, an error or a changed layout ends the read short, keeping the frames
            // already written.
            break;
        }
        const auto frames = static_cast<std::size_t>(got);
        Interleave(planes, frames, channels_, out.data() + done * channels_);
        done += frames;
    }
    return done;
}

bool OggSource::Rewind() {
    // Seeks to byte 0 rather than to a sample position, which needs no search through the pages.
    return ov_raw_seek(&vorbis_, 0) == 0;
}

// Follows fread and returns whole items, not bytes: 10 bytes read with size 4 count as 2. The
// early return avoids dividing by zero.
std::size_t OggSource::ReadBytes(void* buffer, std::size_t size, std::size_t count, void* self) {
    if (size == 0) {
        return 0;
    }
    auto& file = static_cast<OggSource*>(self)->file_;
    return file.Read(std::span(static_cast<std::byte*>(buffer), size * count)) / size;
}

int OggSource::SeekBytes(void* self, ogg_int64_t offset, int whence) {
    auto& file = static_cast<OggSource*>(self)->file_;
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<std::int64_t>(file.Position());
    } else if (whence == SEEK_END) {
        base = static_cast<std::int64_t>(file.Length());
    }
    // With SEEK_END, a length of 1000 and an offset of -100 give 900; a target before the start
    // fails with -1.
    const std::int64_t target = base + offset;
    return target >= 0 && file.Seek(static_cast<std::uint64_t>(target)) ? 0 : -1;
}

long OggSource::TellBytes(void* self) {
    const auto position = static_cast<OggSource*>(self)->file_.Position();
    // Held at the maximum of long, since a wrapped value could turn negative.
    return static_cast<long>(std::min<std::uint64_t>(position, std::numeric_limits<long>::max()));
}

} // namespace vorlane::audio
