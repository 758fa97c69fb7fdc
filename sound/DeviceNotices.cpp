/*
 * Hands output device events to the main thread and words them for the user. OnDeviceEvent takes a
 * share of the current handler under the mutex, then posts a call holding it and its own copy of
 * the device name. SetDeviceNoticeHandler swaps the handler and sets or clears the callback;
 * DescribeDeviceEvent uses no shared state.
 */
#include "sound/DeviceNotices.h"

#include "sound/MainThread.h"

#include <memory>
#include <mutex>

namespace vorlane {
namespace {

// Shared with the posted work, so that an event posted before the handler
// changes runs the handler of its time, or none once it is gone.
struct Current {
    std::mutex mutex;
    std::shared_ptr<const DeviceNoticeHandler> handler;
};

Current& TheCurrent() {
    static Current current;
    return current;
}

void OnDeviceEvent(audio::DeviceEvent event, const char* device, void* /*user*/) {
    std::shared_ptr<const DeviceNoticeHandler> handler;
    {
        // Held just while the pointer is copied, so posting happens outside this mutex.
        const std::lock_guard lock(TheCurrent().mutex);
        handler = TheCurrent().handler;
    }
    if (handler) {
        PostToMainThread([handler, event, name = std::string(device)] { (*handler)(event, name); });
    }
}

std::string DeviceLabel(const std::string& device) {
    return device.empty() ? "the default audio device" : "the audio device \"" + device + "\"";
}

} // namespace

void SetDeviceNoticeHandler(DeviceNoticeHandler handler) {
    // Read before the move below, which leaves handler unspecified.
    const bool set = static_cast<bool>(handler);
    {
        const std::lock_guard lock(TheCurrent().mutex);
        TheCurrent().handler =
            handler ? std::make_shared<const DeviceNoticeHandler>(std::move(handler)) : nullptr;
    }
    // Follows the store, so the first event after a handler is set already finds it.
    audio::SetDeviceEventProc(set ? OnDeviceEvent : nullptr, nullptr);
}

std::string DescribeDeviceEvent(audio::DeviceEvent event, const std::string& device) {
    switch (event) {
    case audio::DeviceEvent::Lost:
        return DeviceLabel(device) + " was lost: opening it again";
    case audio::DeviceEvent::Opened:
        return "playing on " + DeviceLabel(device);
    case audio::DeviceEvent::Unavailable:
        return "no audio device can be opened: playing silently until one can";
    case audio::DeviceEvent::ChosenMissing:
        return DeviceLabel(device) + " is not there: playing on the default";
    case audio::DeviceEvent::Underrun:
        return "the sound ran dry for a moment (an underrun)";
    }
    // Reached just for a value outside the cases above.
    return {};
}

} // namespace vorlane
