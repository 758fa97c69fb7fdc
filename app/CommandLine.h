#pragma once

#include <span>
#include <string>

namespace vorlane {

// What vorlane-player was asked on its command line.
struct PlayerArguments {
    bool help = false;
    bool version = false;
    std::string file;  // an archive to open instead of searching; empty: search
    std::string error; // a usage error, to print before exiting with status 2
};

// Reads the program's arguments without its name. Qt's own options must be gone
// already, except for --help and --version, which are looked at before the
// window system is asked for (they work without a display).
PlayerArguments ParsePlayerArguments(std::span<const std::string> Arguments);

std::string PlayerHelpText();
std::string PlayerVersionText();

} // namespace vorlane
