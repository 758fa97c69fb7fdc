#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorlane::cli {

// play's choice of output device.
struct DeviceOptions {
    bool list = false;                 // --list-devices
    std::optional<std::string> device; // --device NAME
};
DeviceOptions TakeDeviceOptions(std::vector<std::string>& args);

// Lists the devices on out (true: the command is done), or chooses the named
// one; a name that is not there is a UsageError that lists those that are.
bool ApplyDeviceOptions(const DeviceOptions& options, std::ostream& out);

// While this exists, the device's events are lines on err (run on the main
// thread).
class DeviceReports {
public:
    explicit DeviceReports(std::ostream& err);
    ~DeviceReports();
    DeviceReports(const DeviceReports&) = delete;
    DeviceReports& operator=(const DeviceReports&) = delete;

    // For the status line: " [dropped N ms]" once the device ran dry, else "".
    static std::string StatusSuffix();
    // At the end of play: the sound the device ran dry of, in all, if any.
    static void SayDroppedInAll(std::ostream& err);

private:
    static std::uint64_t DroppedMs(); // rounded up
};

} // namespace vorlane::cli
