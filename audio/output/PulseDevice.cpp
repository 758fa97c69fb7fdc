#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceKeeper.h"
#include "audio/output/OutputDevice.h"
#include "audio/output/PulseConnection.h"
#include "audio/output/Wakeup.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorlane::audio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = 4;
// What the server holds for us: near what mpv asks for (100 ms) and no less
// than pipewire-pulse needs to run its graph at mpv's quantum (2048 frames,
// half of 93 ms), so that the server wakes no more often than for mpv; short
// enough that a volume change, which is rendered, reaches the sink in about
// 100 ms (96-99 ms measured on PulseAudio; 116 ms with 100 ms held). The engine
// renders straight into it.
constexpr pa_usec_t kTargetMicros = 93'000;
constexpr std::chrono::milliseconds kConnectLimit{1000};
// A stream holding frames that the server has not asked to refill for this
// long is lost (many requests: a busy machine is late, not gone); a new one
// may take longer over its first few.
constexpr std::chrono::milliseconds kStall{1000};
constexpr std::chrono::milliseconds kStartStall{3000};
constexpr std::uint64_t kStartingRequests = 4;
// While no server answers, opening is tried again this often.
constexpr std::chrono::milliseconds kRetry{250};
constexpr std::chrono::milliseconds kDrainLimit{400};

std::int64_t Nanoseconds(Clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

// A playback stream on the server, written by the render thread as the server
// asks (its requests wake the render thread), kTargetMicros deep. A cut to silence
// flushes what the server holds, so that it is heard at once. Its
// DeviceKeeper opens, falls back and reopens; a broken connection or stream,
// or one that stops asking, is lost: stream and connection are closed.
class PulseDevice final : public OutputDevice, private KeptOutputs {
public:
    PulseDevice(std::size_t blockFrames, Wakeup& wakeup)
        : block_(blockFrames), wakeup_(wakeup), keeper_(*this, blockFrames, played_, underrun_) {}
    ~PulseDevice() override { Close(); }

    int Kind() const override { return keeper_.Kind(); }
    void Check() override { keeper_.Check(); }

    std::size_t FramesWanted() override {
        if (keeper_.OnFallback()) {
            return keeper_.FallbackWanted();
        }
        if (stream_ == nullptr) {
            return 0;
        }
        const PulseLock lock(*connection_);
        const std::size_t bytes = pa_stream_writable_size(stream_);
        if (bytes == static_cast<std::size_t>(-1)) {
            return 0;
        }
        const std::size_t wanted = bytes / kFrameBytes / block_ * block_;
        // The rounds after a cut hold its fade; beyond them the sound went on.
        if (wanted > 0 && cut_.load(std::memory_order_relaxed) && ++roundsAfterCut_ > 2) {
            cut_.store(false, std::memory_order_relaxed);
        }
        staged_.reserve(2 * wanted);
        roundFrames_ = wanted;
        return wanted;
    }

    Sleep Idle() const override { return keeper_.Idle(kStall); }

    void Write(std::span<const std::int16_t> frames) override {
        if (keeper_.WriteToFallback(frames)) {
            return;
        }
        // Blocks of this round from before a flush are not to be heard either.
        if (dropStaged_.exchange(false, std::memory_order_relaxed)) {
            roundFrames_ -= std::min(roundFrames_, staged_.size() / 2);
            staged_.clear();
        }
        staged_.insert(staged_.end(), frames.begin(), frames.end());
        played_.fetch_add(frames.size() / 2, std::memory_order_relaxed);
        if (staged_.size() / 2 >= roundFrames_) {
            Send();
        }
    }

    // The server plays out what it holds meanwhile.
    Sleep Rest() override {
        Send();
        resting_.store(true, std::memory_order_relaxed);
        return keeper_.Rest();
    }

    void Wake() override {
        resting_.store(false, std::memory_order_relaxed);
        MarkProgress();
        // A resume after a cut: the fade's silence the server still holds
        // would only delay it.
        if (!keeper_.Wake() && cut_.exchange(false, std::memory_order_relaxed)) {
            FlushServer();
        }
        roundsAfterCut_ = 0;
    }

    // From any thread, under the engine's lock.
    void Flush() override {
        dropStaged_.store(true, std::memory_order_relaxed);
        cut_.store(true, std::memory_order_relaxed);
        const std::lock_guard guard(streamMutex_);
        if (stream_ != nullptr) {
            FlushServer();
        }
    }

    // Plays out what the server holds, then closes.
    void Finish() override {
        Send();
        if (stream_ != nullptr && !Broken()) {
            resting_.store(true, std::memory_order_relaxed);
            const PulseLock lock(*connection_);
            connection_->Finish(
                pa_stream_drain(stream_, PulseConnection::StreamSignalled, connection_.get()),
                kDrainLimit);
        }
        Close();
    }

    std::uint64_t FramesPlayed() const override { return played_.load(std::memory_order_relaxed); }
    std::uint64_t UnderrunFrames() const override {
        return underrun_.load(std::memory_order_relaxed);
    }

private:
    // A round's blocks go to the server at once: each write wakes the server.
    void Send() {
        if (dropStaged_.exchange(false, std::memory_order_relaxed)) {
            staged_.clear();
        }
        if (stream_ != nullptr && !staged_.empty()) {
            const PulseLock lock(*connection_);
            pa_stream_write(stream_, staged_.data(), staged_.size() * sizeof(std::int16_t), nullptr,
                            0, PA_SEEK_RELATIVE);
        }
        staged_.clear();
        roundFrames_ = 0;
    }

    void FlushServer() {
        const PulseLock lock(*connection_);
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
    }

    // What the keeper asks, on the render thread.
    bool Start() override {
        auto connection = std::make_unique<PulseConnection>(&wakeup_);
        if (!connection->Connect(kConnectLimit)) {
            return false;
        }
        const std::lock_guard guard(streamMutex_);
        connection_ = std::move(connection);
        return true;
    }
    bool OpenOutput(const std::string& name) override {
        if (name.empty()) {
            return Connect(nullptr);
        }
        const auto sink = SinkNamed(name);
        return sink && Connect(sink->c_str());
    }
    bool IsOpen() const override { return stream_ != nullptr; }
    void Release() override { Close(); }
    bool Has(const std::string& name) override { return SinkNamed(name).has_value(); }
    bool Broken() const override {
        return connection_->Failed() || streamFailed_.load(std::memory_order_relaxed);
    }
    // Holding frames and not asked for more for kStall.
    bool Stalled(Clock::time_point now) override {
        const std::uint64_t requests = requests_.load(std::memory_order_relaxed);
        if (requests != lastRequests_ || resting_.load(std::memory_order_relaxed)) {
            lastRequests_ = requests;
            lastProgress_ = now;
            return false;
        }
        const bool starting = requests < openedRequests_ + kStartingRequests;
        return now - lastProgress_ > (starting ? kStartStall : kStall);
    }
    // Where the chosen output went away, the server moves the stream.
    bool TakeMoved() override { return moved_.exchange(false, std::memory_order_relaxed); }
    std::chrono::milliseconds RetryInterval() const override { return kRetry; }

    void MarkProgress() {
        lastRequests_ = requests_.load(std::memory_order_relaxed);
        lastProgress_ = Clock::now();
    }

    // The server's name of the output the user knows by description.
    std::optional<std::string> SinkNamed(const std::string& description) const {
        for (const auto& sink : connection_->Sinks()) {
            if (sink.description == description) {
                return sink.name;
            }
        }
        return std::nullopt;
    }

    // sink: null for the server's default. Starts as soon as a block is there.
    bool Connect(const char* sink) {
        const pa_sample_spec format{PA_SAMPLE_S16LE, kOutputRate, 2};
        const pa_buffer_attr attr{
            .maxlength = static_cast<std::uint32_t>(-1),
            .tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetMicros, &format)),
            .prebuf = static_cast<std::uint32_t>(block_ * kFrameBytes),
            .minreq = static_cast<std::uint32_t>(-1),
            .fragsize = static_cast<std::uint32_t>(-1),
        };
        pa_stream* stream = nullptr;
        {
            const PulseLock lock(*connection_);
            stream = pa_stream_new(connection_->Context(), "Music", &format, nullptr);
            if (stream == nullptr) {
                return false;
            }
            SetCallbacks(stream, true);
            const bool ready =
                pa_stream_connect_playback(stream, sink, &attr, PA_STREAM_NOFLAGS, nullptr,
                                           nullptr) == 0 &&
                connection_->WaitUntil(
                    [stream] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                    kConnectLimit);
            if (!ready) {
                SetCallbacks(stream, false);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
                streamFailed_.store(false, std::memory_order_relaxed);
                return false;
            }
        }
        const std::lock_guard guard(streamMutex_);
        stream_ = stream;
        MarkProgress();
        openedRequests_ = lastRequests_;
        return true;
    }

    void SetCallbacks(pa_stream* stream, bool set) {
        void* self = set ? this : nullptr;
        pa_stream_set_state_callback(stream, set ? OnState : nullptr, self);
        pa_stream_set_write_callback(stream, set ? OnRequest : nullptr, self);
        pa_stream_set_underflow_callback(stream, set ? OnUnderflow : nullptr, self);
        pa_stream_set_started_callback(stream, set ? OnStarted : nullptr, self);
        pa_stream_set_moved_callback(stream, set ? OnMoved : nullptr, self);
    }

    // The stream first (Flush no longer sees it), then the connection.
    void Close() override {
        pa_stream* stream = nullptr;
        {
            const std::lock_guard guard(streamMutex_);
            stream = std::exchange(stream_, nullptr);
        }
        if (stream != nullptr) {
            const PulseLock lock(*connection_);
            SetCallbacks(stream, false);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        std::unique_ptr<PulseConnection> connection;
        {
            const std::lock_guard guard(streamMutex_);
            connection = std::move(connection_);
        }
        connection.reset();
        streamFailed_.store(false, std::memory_order_relaxed);
        underflowAt_.store(0, std::memory_order_relaxed);
    }

    // The stream's callbacks, on the mainloop's thread under its lock: no
    // lock of ours, no wait.
    static void OnState(pa_stream* stream, void* self) {
        auto& device = *static_cast<PulseDevice*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            device.streamFailed_.store(true, std::memory_order_relaxed);
            device.wakeup_.Notify();
        }
        device.connection_->Signal();
    }
    static void OnRequest(pa_stream* /*stream*/, std::size_t /*bytes*/, void* self) {
        auto& device = *static_cast<PulseDevice*>(self);
        device.requests_.fetch_add(1, std::memory_order_relaxed);
        device.wakeup_.Notify();
    }
    // A gap while playing: how long it lasts is known when the server starts again.
    static void OnUnderflow(pa_stream* /*stream*/, void* self) {
        auto& device = *static_cast<PulseDevice*>(self);
        if (!device.resting_.load(std::memory_order_relaxed)) {
            device.underflowAt_.store(Nanoseconds(Clock::now()), std::memory_order_relaxed);
        }
    }
    static void OnStarted(pa_stream* /*stream*/, void* self) {
        auto& device = *static_cast<PulseDevice*>(self);
        const std::int64_t at = device.underflowAt_.exchange(0, std::memory_order_relaxed);
        if (at != 0) {
            const auto gap = static_cast<double>(Nanoseconds(Clock::now()) - at);
            device.underrun_.fetch_add(static_cast<std::uint64_t>(gap * kOutputRate / 1e9) + 1,
                                       std::memory_order_relaxed);
        }
    }
    static void OnMoved(pa_stream* /*stream*/, void* self) {
        auto& device = *static_cast<PulseDevice*>(self);
        device.moved_.store(true, std::memory_order_relaxed);
        device.wakeup_.Notify();
    }

    std::size_t block_;
    Wakeup& wakeup_;
    std::vector<std::int16_t> staged_; // written, not yet sent
    std::size_t roundFrames_ = 0;      // what the server asked for this round
    // Replaced by the render thread under streamMutex_, which Flush takes.
    std::mutex streamMutex_;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;

    std::atomic<bool> dropStaged_{false};
    std::atomic<bool> cut_{false}; // the last sound sent ends in a cut
    std::atomic<bool> streamFailed_{false};
    std::atomic<bool> moved_{false};
    std::atomic<bool> resting_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::int64_t> underflowAt_{0};
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint64_t> underrun_{0};

    // The render thread's own.
    std::uint64_t lastRequests_ = 0;
    std::uint64_t openedRequests_ = 0;
    Clock::time_point lastProgress_;
    unsigned roundsAfterCut_ = 0;
    DeviceKeeper keeper_;
};

} // namespace

std::unique_ptr<OutputDevice> OpenPulseDevice(std::size_t blockFrames, Wakeup& wakeup) {
    return std::make_unique<PulseDevice>(blockFrames, wakeup);
}

} // namespace vorlane::audio
