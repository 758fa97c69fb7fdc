#pragma once

#include "audio/output/DeviceChoice.h"

#include <functional>
#include <string>

namespace vorlane {

// The output device's events as work on the main thread: handler runs there,
// once per event, until it is replaced (an empty handler drops them).
using DeviceNoticeHandler =
    std::function<void(audio::DeviceEvent event, const std::string& device)>;
void SetDeviceNoticeHandler(DeviceNoticeHandler handler);

// What the user reads about an event: one sentence without a full stop.
std::string DescribeDeviceEvent(audio::DeviceEvent event, const std::string& device);

} // namespace vorlane
