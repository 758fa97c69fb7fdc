/*
 * Holds whole decoded streams in memory under a byte budget and plays them again without decoding.
 * While a pass is recorded, what the decoder returns is also copied into a buffer; the read that
 * returns nothing closes the pass, offers the buffer to the cache and sets the source to play from
 * it. Cache and players share the frames by shared_ptr, so an evicted stream lives on while
 * something plays it.
 */
#include "audio/output/DecodedCache.h"

#include <malloc.h>

#include <algorithm>

namespace vorlane::audio {

DecodedCache& DecodedCache::Instance() {
    static DecodedCache cache;
    return cache;
}

// Buffers below the 32 MiB threshold come from the heap, where free leaves up to 128 MiB (2 x 64
// MiB) at the top for reuse; blocks from mmap go back to the system on each free.
void KeepFreedMemoryForDecodedFrames() {
    mallopt(M_MMAP_THRESHOLD, DecodedCache::kMaxMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * DecodedCache::kDefaultBudget));
}

std::shared_ptr<const DecodedFrames> DecodedCache::Find(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
}

// Eviction leaves seen_ alone, so a key stays seen after its frames are gone.
bool DecodedCache::SeenBefore(const std::string& key) {
    const std::lock_guard lock(mutex_);
    return !seen_.insert(key).second;
}

void DecodedCache::Insert(const std::string& key, std::shared_ptr<const DecodedFrames> frames) {
    const std::lock_guard lock(mutex_);
    if (frames->Bytes() > budget_ || index_.contains(key)) {
        return;
    }
    // The size check above keeps this from wrapping: with a budget of 64 MiB and 10 MiB of frames,
    // old entries go until at most 54 MiB remain.
    EvictTo(budget_ - frames->Bytes());
    bytes_ += frames->Bytes();
    order_.emplace_front(key, std::move(frames));
    index_.emplace(key, order_.begin());
}

void DecodedCache::SetBudget(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    budget_ = bytes;
    EvictTo(budget_);
}

std::size_t DecodedCache::Budget() const {
    const std::lock_guard lock(mutex_);
    return budget_;
}

std::size_t DecodedCache::Bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

void DecodedCache::Clear() {
    const std::lock_guard lock(mutex_);
    EvictTo(0);
    seen_.clear();
}

void DecodedCache::EvictTo(std::size_t bytes) {
    while (bytes_ > bytes) {
        // The count and the index come first, as both need the entry that pop_back destroys.
        bytes_ -= order_.back().second->Bytes();
        index_.erase(order_.back().first);
        order_.pop_back();
    }
}

std::size_t KeptSource::Read(std::span<float> out) {
    const std::size_t channels = frames_->channels;
    // Rounded down to whole frames: in stereo, room for 7 floats takes 3 frames, 6 samples.
    const std::size_t count =
        std::min(out.size() / channels, (frames_->samples.size() - position_) / channels) *
        channels;
    std::copy_n(frames_->samples.begin() + static_cast<std::ptrdiff_t>(position_), count,
                out.begin());
    position_ += count;
    return count / channels;
}

void KeptSource::Skip(std::size_t frames) {
    position_ = std::min(frames_->samples.size(), position_ + frames * frames_->channels);
}

KeepingSource::KeepingSource(std::unique_ptr<SampleSource> decoder, std::string key,
                             bool keepFirstPass)
    : decoder_(std::move(decoder)), key_(std::move(key)) {
    if (keepFirstPass) {
        StartRecording();
    }
}

void KeepingSource::StartRecording() {
    recording_ = std::make_unique<DecodedFrames>(DecodedFrames{
        decoder_->Rate(), decoder_->Channels(), decoder_->Bits(), decoder_->Type(), {}});
    const std::uint64_t samples = decoder_->FramesHint() * decoder_->Channels();
    // Capped by the budget, since Record drops a longer pass anyway.
    recording_->samples.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(samples, DecodedCache::Instance().Budget() / sizeof(float))));
}

std::size_t KeepingSource::Read(std::span<float> out) {
    if (kept_) {
        return kept_->Read(out);
    }
    const std::size_t frames = decoder_->Read(out);
    if (recording_) {
        Record(out.first(frames * decoder_->Channels()));
    }
    return frames;
}

void KeepingSource::Record(std::span<const float> decoded) {
    if (decoded.empty()) {
        std::shared_ptr<const DecodedFrames> whole = std::move(recording_);
        DecodedCache::Instance().Insert(key_, whole);
        kept_ = std::make_unique<KeptSource>(std::move(whole));
        return;
    }
    if ((recording_->samples.size() + decoded.size()) * sizeof(float) >
        DecodedCache::Instance().Budget()) {
        recording_.reset(); // too large to keep: it streams
        tooLarge_ = true;
        return;
    }
    recording_->samples.insert(recording_->samples.end(), decoded.begin(), decoded.end());
}

void KeepingSource::Skip(std::size_t frames) {
    if (kept_) {
        kept_->Skip(frames);
    } else {
        // Not decoder_->Skip, which would move the decoder past frames the recording never gets.
        SampleSource::Skip(frames);
    }
}

bool KeepingSource::Rewind() {
    if (kept_) {
        return kept_->Rewind();
    }
    // Replaces a half-filled recording, which would otherwise take the first frames a second time;
    // after one overflow none is tried again.
    if (!tooLarge_) {
        StartRecording();
    }
    return decoder_->Rewind();
}

} // namespace vorlane::audio
