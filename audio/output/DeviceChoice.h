#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane::audio {

// Which sound card the engine plays on, and what it tells about it. The names
// are those the sound system gives its outputs; an empty name is the
// system's default.

// The outputs there are now (the default not among them); empty when the sound
// system cannot be reached.
std::vector<std::string> OutputDeviceNames();
// Takes effect at once when the engine plays (the device is reopened), else
// at the next open. A name that is not there plays on the default, with a
// ChosenMissing event, until it comes back.
void ChooseOutputDevice(std::string_view name);
std::string ChosenOutputDevice();

enum class DeviceEvent {
    Lost,          // the device stopped taking frames or went away
    Opened,        // playing again after Lost, Unavailable or a new choice
    Unavailable,   // no device opens: time goes on silently, opening is tried again
    ChosenMissing, // the chosen device is not there: the default plays
    Underrun,      // the device ran dry (GetEngineStats counts the frames)
};
// device: the name the event is about ("" for the default). Runs on the
// render thread with no lock of the layer held; it must not call Free.
using DeviceEventProc = void (*)(DeviceEvent event, const char* device, void* user);
void SetDeviceEventProc(DeviceEventProc proc, void* user); // null proc: none

} // namespace vorlane::audio
