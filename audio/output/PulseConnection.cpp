/*
 * Runs a libpulse context on its own threaded mainloop and turns its asynchronous calls into
 * bounded waits. Callbacks record a result and signal the loop; the waiting thread, holding the
 * loop's lock, then tests its condition again. Connecting, finishing an operation and listing the
 * sinks all go through that one wait, which also ends early once the connection has failed. The
 * failure flag is never cleared, so a broken connection has to be replaced by a new object.
 */
#include "audio/output/PulseConnection.h"

#include "audio/output/OutputDevice.h"
#include "audio/output/Wakeup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vorlane::audio {
bool PulseWanted() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver == nullptr || *driver == '\0' || std::string_view(driver) == "pulseaudio";
}

PulseConnection::PulseConnection(Wakeup* failure)
    : loop_(pa_threaded_mainloop_new()), failure_(failure) {}

PulseConnection::~PulseConnection() {
    if (loop_ == nullptr) {
        return;
    }
    if (context_ != nullptr) {
        {
            const PulseLock lock(*this);
            // Disconnecting changes the context's state; with the callback still set, a deliberate
            // close would be reported as a failure.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        context_ = nullptr;
    }
    // Must run without the loop's lock: stopping joins the loop's thread, which may need the lock
    // to finish. Hence the inner scope above.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::Connect(std::chrono::milliseconds limit) {
    if (loop_ == nullptr) {
        return false;
    }
    // The name the server shows for us: the program's.
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), program_invocation_short_name);
    if (context_ == nullptr) {
        return false;
    }
    pa_context_set_state_callback(context_, OnState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        // The context stays in place on failure; the destructor releases it.
        return false;
    }
    const PulseLock lock(*this);
    // A refused connection ends the wait through Failed(), well before the limit.
    return WaitUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, limit);
}

void PulseConnection::OnState(pa_context* context, void* self) {
    auto& connection = *static_cast<PulseConnection*>(self);
    // The loop's thread passes the server's requests on to the render thread:
    // it runs at the render thread's priority where the system allows.
    if (pa_context_get_state(context) == PA_CONTEXT_CONNECTING) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRealtimeNice);
    }
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        connection.NoteFailure();
    }
    connection.Signal();
}

void PulseConnection::NoteFailure() {
    failed_.store(true, std::memory_order_relaxed);
    if (failure_ != nullptr) {
        failure_->Notify();
    }
}

namespace {

struct Alarm {
    PulseConnection* connection;
    bool rang = false;
};

void Ring(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const timeval* /*when*/, void* user) {
    auto& alarm = *static_cast<Alarm*>(user);
    alarm.rang = true;
    alarm.connection->Signal();
}

} // namespace

// The wait gives up the lock while it sleeps, so callbacks can run. A signal meant for something
// else does no harm, since the loop tests everything again.
bool PulseConnection::WaitUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
    Alarm alarm{this};
    const auto micros = static_cast<pa_usec_t>(limit.count()) * 1000;
    pa_time_event* event = pa_context_rttime_new(context_, pa_rtclock_now() + micros, Ring, &alarm);
    while (!done() && !Failed() && !alarm.rang) {
        pa_threaded_mainloop_wait(loop_);
    }
    if (event != nullptr) {
        // The alarm lives on this stack frame, so its event must be freed, still under the lock,
        // before returning.
        pa_threaded_mainloop_get_api(loop_)->time_free(event);
    }
    // Asked afresh, so a condition met just as the alarm rang still counts as success.
    return done();
}

// Consumes the caller's reference to op. True means only that op stopped running, not that the
// server granted it.
bool PulseConnection::Finish(pa_operation* op, std::chrono::milliseconds limit) {
    if (op == nullptr) {
        return false;
    }
    const bool finished =
        WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, limit);
    if (!finished) {
        // Keeps the callback from running later with a user pointer that may be gone, such as the
        // query on the stack of Sinks.
        pa_operation_cancel(op);
    }
    pa_operation_unref(op);
    return finished;
}

void PulseConnection::Signalled(pa_context* /*context*/, int /*success*/, void* self) {
    static_cast<PulseConnection*>(self)->Signal();
}

void PulseConnection::StreamSignalled(pa_stream* /*stream*/, int /*success*/, void* self) {
    static_cast<PulseConnection*>(self)->Signal();
}

namespace {

constexpr std::chrono::milliseconds kQueryLimit{2000};

struct SinkQuery {
    PulseConnection* connection;
    std::string defaultName;
    std::vector<PulseConnection::Sink> sinks;
};

void OnServer(pa_context* /*context*/, const pa_server_info* info, void* user) {
    auto& query = *static_cast<SinkQuery*>(user);
    if (info != nullptr && info->default_sink_name != nullptr) {
        query.defaultName = info->default_sink_name;
    }
    query.connection->Signal();
}

void OnSink(pa_context* /*context*/, const pa_sink_info* info, int last, void* user) {
    auto& query = *static_cast<SinkQuery*>(user);
    // Called once per sink with last at 0, then once more with last nonzero and no sink to read.
    if (last == 0 && info != nullptr) {
        query.sinks.push_back(
            {info->name, info->description != nullptr ? info->description : info->name});
    }
    query.connection->Signal();
}

} // namespace

std::vector<PulseConnection::Sink> PulseConnection::Sinks() {
    SinkQuery query{this, {}, {}};
    const PulseLock lock(*this);
    // Each query has its own limit, so the two together can take about 4 seconds.
    if (!Finish(pa_context_get_server_info(context_, OnServer, &query), kQueryLimit) ||
        !Finish(pa_context_get_sink_info_list(context_, OnSink, &query), kQueryLimit)) {
        return {};
    }
    // With sinks A, B, C and default C the result is C, A, B; if no name matches, the server's
    // order stays.
    std::stable_partition(query.sinks.begin(), query.sinks.end(),
                          [&](const Sink& sink) { return sink.name == query.defaultName; });
    return query.sinks;
}

} // namespace vorlane::audio
