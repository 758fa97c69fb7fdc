#pragma once

#include "audio/output/DeviceChoice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlane::audio {

// What the devices share with the choice of DeviceChoice.h.
struct Choice {
    std::string name;        // "" for the default
    std::uint64_t serial{0}; // counts the choices made
};
Choice CurrentChoice();
// To the event callback, if one is set.
void ReportDeviceEvent(DeviceEvent event, const std::string& device);
// The outputs as SDL names them (OutputDeviceNames when SDL plays).
std::vector<std::string> SdlOutputDeviceNames();

} // namespace vorlane::audio
