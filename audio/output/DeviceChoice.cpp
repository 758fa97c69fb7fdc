/*
 * Keeps the process-wide choice of output and the event callback under one mutex, and decides
 * between libpulse and SDL for opening a device and for listing names. Choosing opens nothing
 * here: it raises a serial, which DeviceKeeper compares with the one it last opened for.
 */
#include "audio/output/DeviceChoice.h"

#include "audio/output/DeviceEvents.h"
#include "audio/output/OutputDevice.h"
#include "audio/output/PulseConnection.h"

#include <mutex>

namespace vorlane::audio {
namespace {

constexpr std::chrono::milliseconds kAnswerLimit{1000};

// Set from any thread, read by the render thread.
struct Shared {
    std::mutex mutex;
    Choice choice;
    DeviceEventProc proc = nullptr;
    void* user = nullptr;
};

Shared& TheShared() {
    static Shared shared;
    return shared;
}

} // namespace

// Copied under the lock, so that name and serial belong to the same choice.
Choice CurrentChoice() {
    const std::lock_guard lock(TheShared().mutex);
    return TheShared().choice;
}

void ReportDeviceEvent(DeviceEvent event, const std::string& device) {
    DeviceEventProc proc = nullptr;
    void* user = nullptr;
    {
        // Only the copy is made under the lock: a callback that calls ChooseOutputDevice would
        // otherwise deadlock on this mutex.
        const std::lock_guard lock(TheShared().mutex);
        proc = TheShared().proc;
        user = TheShared().user;
    }
    if (proc != nullptr) {
        proc(event, device.c_str(), user);
    }
}

// Where a sound server answers through libpulse, it is spoken to directly;
// otherwise SDL chooses (and may still reach the same server later).
std::unique_ptr<OutputDevice> OpenSystemDevice(std::size_t blockFrames, Wakeup& wakeup) {
    if (PulseWanted()) {
        // Only tests whether a server answers; the device is not given this connection.
        PulseConnection probe;
        if (probe.Connect(kAnswerLimit)) {
            return OpenPulseDevice(blockFrames, wakeup);
        }
    }
    return OpenSdlDevice(blockFrames, wakeup);
}

std::vector<std::string> OutputDeviceNames() {
    if (PulseWanted()) {
        PulseConnection connection;
        if (connection.Connect(kAnswerLimit)) {
            std::vector<std::string> names;
            for (const auto& sink : connection.Sinks()) {
                names.push_back(sink.description);
            }
            // A server that answers settles the list, even an empty one; SDL is not asked then.
            return names;
        }
    }
    return SdlOutputDeviceNames();
}

void ChooseOutputDevice(std::string_view name) {
    const std::lock_guard lock(TheShared().mutex);
    TheShared().choice.name = name;
    // Rises even when the same name is chosen again, so that too reopens an open output.
    ++TheShared().choice.serial;
}

std::string ChosenOutputDevice() {
    const std::lock_guard lock(TheShared().mutex);
    return TheShared().choice.name;
}

void SetDeviceEventProc(DeviceEventProc proc, void* user) {
    const std::lock_guard lock(TheShared().mutex);
    TheShared().proc = proc;
    TheShared().user = user;
}

} // namespace vorlane::audio
