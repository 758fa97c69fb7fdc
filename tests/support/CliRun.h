#pragma once

#include "cli/Command.h"

#include <sstream>
#include <string>
#include <vector>

namespace vorlane::test {

// What a vorlane-cli command line gave: exit code and both output streams.
struct CliResult {
    int code;
    std::string out;
    std::string err;
};

inline CliResult RunCli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace vorlane::test
