/*
 * Picks the audio output for the play command and reports what happens to it. The options are
 * first taken out of the arguments and then applied, which RunPlay does before it opens its
 * session. A DeviceReports object then holds the notice handler, while the dropped-sound texts are
 * worked out from the engine's counters on each call and need no such object.
 */
#include "cli/PlayDevice.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceChoice.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "sound/DeviceNotices.h"

#include <algorithm>

namespace vorlane::cli {

DeviceOptions TakeDeviceOptions(std::vector<std::string>& args) {
    DeviceOptions options;
    options.list = TakeFlag(args, "--list-devices");
    options.device = TakeValue(args, "--device");
    return options;
}

namespace {

std::string Listing(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "no audio device is there (the sound system cannot be reached)";
    }
    std::string text = "the audio devices are";
    for (const auto& name : names) {
        // The first name is told by its address, not its text, so a second device of the same name
        // still gets its comma: A and B give are "A", "B".
        text += (&name == &names.front() ? " \"" : ", \"") + name + "\"";
    }
    return text;
}

} // namespace

bool ApplyDeviceOptions(const DeviceOptions& options, std::ostream& out) {
    if (options.list) {
        for (const auto& name : audio::OutputDeviceNames()) {
            out << name << '\n';
        }
        return true;
    }
    if (options.device) {
        const auto names = audio::OutputDeviceNames();
        if (std::ranges::count(names, *options.device) == 0) {
            throw UsageError("no audio device \"" + *options.device + "\"; " + Listing(names));
        }
        audio::ChooseOutputDevice(*options.device);
    }
    return false;
}

DeviceReports::DeviceReports(std::ostream& err) {
    // The handler keeps a reference to err, so the stream must outlive this object, whose
    // destructor takes the handler away.
    SetDeviceNoticeHandler([&err](audio::DeviceEvent event, const std::string& device) {
        err << "play: " << DescribeDeviceEvent(event, device) << '\n' << std::flush;
    });
}

DeviceReports::~DeviceReports() {
    SetDeviceNoticeHandler(nullptr);
}

std::uint64_t DeviceReports::DroppedMs() {
    audio::EngineStats stats{};
    // Without statistics nothing counts as dropped. Otherwise one missing frame at 44100 Hz gives
    // (1000 + 44099) / 44100 = 1 ms.
    if (!audio::GetEngineStats(&stats)) {
        return 0;
    }
    // Up: a drop of a few frames is not "0 ms".
    return (stats.underrunFrames * 1000 + audio::kOutputRate - 1) / audio::kOutputRate;
}

std::string DeviceReports::StatusSuffix() {
    const std::uint64_t dropped = DroppedMs();
    return dropped > 0 ? " [dropped " + std::to_string(dropped) + " ms]" : "";
}

void DeviceReports::SayDroppedInAll(std::ostream& err) {
    if (const std::uint64_t dropped = DroppedMs(); dropped > 0) {
        err << "play: " << dropped << " ms of sound dropped in all (underruns)\n" << std::flush;
    }
}

} // namespace vorlane::cli
