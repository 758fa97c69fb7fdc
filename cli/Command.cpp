/*
 * Keeps the program's commands in one sorted list and passes a command line to the one its first
 * argument names. Registrations fill the list, then Run searches it and PrintOverview prints it.
 * Run is also where exceptions end: a usage error gives exit code 2, another standard exception 1,
 * each with a message on the error stream.
 */
#include "cli/Command.h"

#include "archive/TextHelpers.h"
#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace vorlane::cli {
namespace {

// A local static is built on first use, so registrations in other source files find it ready
// whatever order their static objects start in.
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

void PrintOverview(std::ostream& out) {
    out << "usage: vorlane-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& command : Commands()) {
        out << "  " << command.usage << "\n      " << command.summary << "\n";
    }
    out << "\n'vorlane-cli COMMAND --help' describes one command.\n";
}

} // namespace

CommandRegistration::CommandRegistration(Command command) {
    auto& commands = Registry();
    commands.push_back(std::move(command));
    // Sorted after each insertion, because the order in which source files register is not fixed.
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

const std::vector<Command>& Commands() {
    return Registry();
}

bool WantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // With no arguments the overview is an error message with code 2; asked for, it is normal
        // output with code 0.
        PrintOverview(args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    const auto& commands = Commands();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& c) { return c.name == args[0]; });
    if (found == commands.end()) {
        err << "vorlane-cli: unknown command '" << TerminalSafe(args[0]) << "' (try --help)\n";
        return 2;
    }
    audio::KeepFreedMemoryForDecodedFrames(); // commands render offline, or play briefly
    Invocation invocation{{args.begin() + 1, args.end()}, out, err};
    // Help is answered before the command runs, so it works without the command's required
    // arguments.
    if (WantsHelp(invocation.args)) {
        out << "usage: vorlane-cli " << found->usage << "\n" << found->summary << "\n";
        return 0;
    }
    try {
        return found->run(invocation);
    } catch (const UsageError& error) {
        err << "vorlane-cli " << found->name << ": " << TerminalSafe(error.what())
            << "\nusage: vorlane-cli " << found->usage << "\n";
        return 2;
    } catch (const std::exception& error) {
        err << "vorlane-cli " << found->name << ": " << TerminalSafe(error.what()) << "\n";
        return 1;
    }
}

} // namespace vorlane::cli
