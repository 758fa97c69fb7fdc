#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceEvents.h"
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
// What the server holds for us, as much as mpv asks for: the server then wakes
// as rarely as it does for mpv. The engine renders straight into it.
constexpr pa_usec_t kTargetMicros = 100'000;
constexpr std::chrono::milliseconds kConnectLimit{1000};
// A stream with nothing to play stays open this long before it closes.
constexpr std::chrono::milliseconds kLinger{1000};
// A stream holding frames that the server has not asked to refill for this
// long is lost (many requests: a busy machine is late, not gone); a new one
// may take longer over its first few.
constexpr std::chrono::milliseconds kStall{1000};
constexpr std::chrono::milliseconds kStartStall{3000};
constexpr std::uint64_t kStartingRequests = 4;
// While no server answers, or the chosen output is missing, opening is tried
// again this often.
constexpr std::chrono::milliseconds kRetry{250};
constexpr std::chrono::milliseconds kUnderrunReport{1000};
constexpr std::chrono::milliseconds kDrainLimit{400};

std::int64_t Nanoseconds(Clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

// A playback stream on the server, written by the render thread as the server
// asks (its requests wake the render thread), 100 ms deep. A cut to silence
// flushes what the server holds, so that it is heard at once. A broken
// connection or stream, or one that stops asking, is lost: it is closed and
// the chosen output, else the default, opened again; while no server answers
// the null device keeps time in its place.
class PulseDevice : public OutputDevice {
public:
    PulseDevice(std::size_t blockFrames, Wakeup& wakeup) : block_(blockFrames), wakeup_(wakeup) {}
    ~PulseDevice() override { Close(); }

    int Kind() const override {
        return onFallback_.load(std::memory_order_relaxed) ? kDeviceNull : kDeviceDefault;
    }

    void Check() override {
        const auto now = Clock::now();
        if (fallback_) {
            if (now >= nextTry_) {
                TryLeaveFallback();
            }
            return;
        }
        if (stream_ == nullptr) {
            return;
        }
        if (CurrentChoice().serial != choice_) {
            Reopen(std::nullopt);
        } else if (Lost(now)) {
            Reopen(DeviceEvent::Lost);
        } else if (moved_.exchange(false, std::memory_order_relaxed)) {
            NoteMove(now);
        } else if (missing_ && now >= nextTry_) {
            nextTry_ = now + kRetry * 4;
            if (SinkNamed(chosen_)) {
                Reopen(std::nullopt);
            }
        }
        ReportUnderruns(now);
    }

    std::size_t FramesWanted() override {
        if (fallback_) {
            played_.store(fallbackBase_ + fallback_->FramesPlayed(), std::memory_order_relaxed);
            return fallback_->FramesWanted();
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

    // Woken by the server's requests; the timeout only lets a stall be found.
    Sleep Idle() const override {
        if (fallback_) {
            return std::min<std::chrono::microseconds>(*fallback_->Idle(), kRetry);
        }
        return std::chrono::duration_cast<std::chrono::microseconds>(kStall) / 3;
    }

    void Write(std::span<const std::int16_t> frames) override {
        if (fallback_) {
            fallback_->Write(frames);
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
        if (fallback_ || stream_ == nullptr) {
            return std::nullopt;
        }
        const auto now = Clock::now();
        if (!restingSince_) {
            restingSince_ = now;
        }
        const auto rested =
            std::chrono::duration_cast<std::chrono::microseconds>(now - *restingSince_);
        if (rested >= kLinger) {
            Close();
            return std::nullopt;
        }
        return kLinger - rested;
    }

    // Opens lazily: nothing is opened before the first frame is to play.
    void Wake() override {
        restingSince_.reset();
        resting_.store(false, std::memory_order_relaxed);
        MarkProgress();
        if (fallback_) {
            fallback_->Wake();
            TryLeaveFallback();
        } else if (stream_ == nullptr) {
            Reopen(std::nullopt);
        } else if (Broken()) {
            Reopen(DeviceEvent::Lost);
        } else if (cut_.exchange(false, std::memory_order_relaxed)) {
            // A resume after a cut: the fade's silence the server still holds
            // would only delay it.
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

    bool Broken() const {
        return connection_->Failed() || streamFailed_.load(std::memory_order_relaxed);
    }

    // Broken, or holding frames and not asked for more for kStall.
    bool Lost(Clock::time_point now) {
        if (Broken()) {
            return true;
        }
        const std::uint64_t requests = requests_.load(std::memory_order_relaxed);
        if (requests != lastRequests_ || resting_.load(std::memory_order_relaxed)) {
            lastRequests_ = requests;
            lastProgress_ = now;
            return false;
        }
        const bool starting = requests < openedRequests_ + kStartingRequests;
        return now - lastProgress_ > (starting ? kStartStall : kStall);
    }

    void MarkProgress() {
        lastRequests_ = requests_.load(std::memory_order_relaxed);
        lastProgress_ = Clock::now();
    }

    // The server moved the stream: where the chosen output went away, the
    // default plays and the choice is looked for again; a move by the user
    // stands.
    void NoteMove(Clock::time_point now) {
        if (opened_.empty() || SinkNamed(chosen_)) {
            return;
        }
        opened_.clear();
        missing_ = true;
        nextTry_ = now + kRetry * 4;
        ReportDeviceEvent(DeviceEvent::ChosenMissing, chosen_);
    }

    void ReportUnderruns(Clock::time_point now) {
        const std::uint64_t frames = underrun_.load(std::memory_order_relaxed);
        if (frames != reportedUnderrun_ && now >= nextUnderrunReport_) {
            reportedUnderrun_ = frames;
            nextUnderrunReport_ = now + kUnderrunReport;
            ReportDeviceEvent(DeviceEvent::Underrun, opened_);
        }
    }

    void Reopen(std::optional<DeviceEvent> why) {
        const bool wasOpen = stream_ != nullptr;
        Close();
        if (why) {
            ReportDeviceEvent(*why, opened_);
        }
        if (Open()) {
            if (why || (wasOpen && !missing_)) {
                ReportDeviceEvent(DeviceEvent::Opened, opened_);
            }
            return;
        }
        Close();
        EnterFallback();
    }

    void EnterFallback() {
        fallback_ = MakeNullDevice(block_);
        fallback_->Wake();
        fallbackBase_ = played_.load(std::memory_order_relaxed);
        onFallback_.store(true, std::memory_order_relaxed);
        nextTry_ = Clock::now() + kRetry;
        ReportDeviceEvent(DeviceEvent::Unavailable, chosen_);
    }

    void TryLeaveFallback() {
        nextTry_ = Clock::now() + kRetry;
        if (!Open()) {
            Close();
            return;
        }
        fallback_.reset();
        onFallback_.store(false, std::memory_order_relaxed);
        ReportDeviceEvent(DeviceEvent::Opened, opened_);
    }

    // The chosen output, else the default (saying so once).
    bool Open() {
        auto connection = std::make_unique<PulseConnection>(&wakeup_);
        if (!connection->Connect(kConnectLimit)) {
            return false;
        }
        {
            const std::lock_guard guard(streamMutex_);
            connection_ = std::move(connection);
        }
        const Choice choice = CurrentChoice();
        choice_ = choice.serial;
        const bool wasMissing = missing_;
        chosen_ = choice.name;
        missing_ = false;
        if (!chosen_.empty()) {
            if (const auto sink = SinkNamed(chosen_); sink && Connect(sink->c_str())) {
                opened_ = chosen_;
                return true;
            }
        }
        if (!Connect(nullptr)) {
            return false;
        }
        opened_.clear();
        missing_ = !chosen_.empty();
        nextTry_ = Clock::now() + kRetry * 4;
        if (missing_ && !wasMissing) {
            ReportDeviceEvent(DeviceEvent::ChosenMissing, chosen_);
        }
        return true;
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
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kOutputRate, 2};
        const pa_buffer_attr attr{
            .maxlength = static_cast<std::uint32_t>(-1),
            .tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetMicros, &spec)),
            .prebuf = static_cast<std::uint32_t>(block_ * kFrameBytes),
            .minreq = static_cast<std::uint32_t>(-1),
            .fragsize = static_cast<std::uint32_t>(-1),
        };
        pa_stream* stream = nullptr;
        {
            const PulseLock lock(*connection_);
            stream = pa_stream_new(connection_->Context(), "Music", &spec, nullptr);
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
    void Close() {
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
    std::optional<Clock::time_point> restingSince_;
    std::uint64_t choice_ = 0;
    std::string chosen_;
    std::string opened_; // "" for the default
    bool missing_ = false;
    std::unique_ptr<OutputDevice> fallback_;
    std::atomic<bool> onFallback_{false};
    std::uint64_t fallbackBase_ = 0;
    Clock::time_point nextTry_;
    std::uint64_t lastRequests_ = 0;
    std::uint64_t openedRequests_ = 0;
    Clock::time_point lastProgress_;
    std::uint64_t reportedUnderrun_ = 0;
    Clock::time_point nextUnderrunReport_;
    unsigned roundsAfterCut_ = 0;
};

} // namespace

std::unique_ptr<OutputDevice> OpenPulseDevice(std::size_t blockFrames, Wakeup& wakeup) {
    return std::make_unique<PulseDevice>(blockFrames, wakeup);
}

} // namespace vorlane::audio
