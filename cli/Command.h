#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::cli {

// What a command gets: its own arguments (without the command name) and the
// streams to write to, so that tests can run commands in memory.
struct Invocation {
    std::vector<std::string> args;
    std::ostream& out;
    std::ostream& err;
};

// A bad command line: main prints the message with the command's usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;
    std::string usage;   // one line: "NAME ARGS..."
    std::string summary; // one line for the overview
    std::function<int(Invocation&)> run;
};

// Each command file registers itself with a static CommandRegistration.
class CommandRegistration {
public:
    explicit CommandRegistration(Command command);
};

const std::vector<Command>& Commands();

// Runs the command line (args without the program name); returns the exit code.
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// True when --help or -h is among the arguments.
bool WantsHelp(const std::vector<std::string>& args);

} // namespace vorlane::cli
