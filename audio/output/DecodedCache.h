#pragma once

#include "audio/output/SampleSource.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vorlane::audio {

// The decoded frames of a whole stream, kept to play again.
struct DecodedFrames {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    std::uint32_t type = 0;
    std::vector<float> samples; // interleaved

    std::size_t Bytes() const { return samples.size() * sizeof(float); }
};

// The process-wide cache of decoded streams by key, within a budget in bytes:
// the least recently used go first. Its own lock is taken last and it calls
// nothing, so any thread may use it, also under the engine's lock. What a
// stream still plays stays alive after it leaves the cache.
class DecodedCache {
public:
    static constexpr std::size_t kDefaultBudget = 64U << 20U;

    static DecodedCache& Instance();

    std::shared_ptr<const DecodedFrames> Find(const std::string& key);
    // Whether a stream of the key was made before (since the last Clear);
    // notes that one is now.
    bool SeenBefore(const std::string& key);
    // Ignored when the frames alone exceed the budget.
    void Insert(const std::string& key, std::shared_ptr<const DecodedFrames> frames);
    void SetBudget(std::size_t bytes);
    std::size_t Budget() const;
    std::size_t Bytes() const;
    void Clear();

    // glibc's largest mmap threshold on 64-bit systems.
    static constexpr int kMaxMmapThreshold = 32 << 20;

private:
    DecodedCache() = default;
    using Entry = std::pair<std::string, std::shared_ptr<const DecodedFrames>>;
    void EvictTo(std::size_t bytes);

    mutable std::mutex mutex_;
    std::size_t budget_ = kDefaultBudget;
    std::size_t bytes_ = 0;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::unordered_set<std::string> seen_;
};

// Plays kept frames.
class KeptSource final : public SampleSource {
public:
    explicit KeptSource(std::shared_ptr<const DecodedFrames> frames) : frames_(std::move(frames)) {}

    std::uint32_t Rate() const override { return frames_->rate; }
    std::uint32_t Channels() const override { return frames_->channels; }
    std::uint32_t Bits() const override { return frames_->bits; }
    std::uint32_t Type() const override { return frames_->type; }
    std::size_t Read(std::span<float> out) override;
    bool Rewind() override {
        position_ = 0;
        return true;
    }
    std::optional<std::uint64_t> FramesLeft() const override {
        return (frames_->samples.size() - position_) / frames_->channels;
    }
    void Skip(std::size_t frames) override;

private:
    std::shared_ptr<const DecodedFrames> frames_;
    std::size_t position_ = 0; // in samples
};

// Decodes through its decoder and keeps what a whole pass from the first
// frame gives, unless that grows beyond the cache's budget: the cache gets it,
// and from the next rewind on this source plays it too. Only a pass that
// plays again is kept (a rewind, or data whose stream was made before):
// keeping costs fresh memory for every frame, and most records of a
// soundtrack that play once play once only.
class KeepingSource final : public SampleSource {
public:
    KeepingSource(std::unique_ptr<SampleSource> decoder, std::string key, bool keepFirstPass);

    std::uint32_t Rate() const override { return decoder_->Rate(); }
    std::uint32_t Channels() const override { return decoder_->Channels(); }
    std::uint32_t Bits() const override { return decoder_->Bits(); }
    std::uint32_t Type() const override { return decoder_->Type(); }
    std::size_t Read(std::span<float> out) override;
    bool Rewind() override;
    std::optional<std::uint64_t> FramesLeft() const override {
        return kept_ ? kept_->FramesLeft() : std::nullopt;
    }
    void Skip(std::size_t frames) override;

private:
    void StartRecording();
    void Record(std::span<const float> decoded);

    std::unique_ptr<SampleSource> decoder_;
    std::string key_;
    std::unique_ptr<DecodedFrames> recording_; // null when not recording
    bool tooLarge_ = false;
    std::unique_ptr<KeptSource> kept_; // once a pass is kept
};

} // namespace vorlane::audio
