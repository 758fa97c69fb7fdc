/*
 * Sorts the command-line arguments into flags, one archive name and an error text, and supplies
 * the help and version texts. Nothing is printed here and nothing exits: the caller acts on the
 * result.
 */
#include "app/CommandLine.h"

namespace vorlane {

PlayerArguments ParsePlayerArguments(std::span<const std::string> Arguments) {
    PlayerArguments parsed;
    bool options = true;
    for (const std::string& argument : Arguments) {
        // After -- everything is a file name: "--" followed by "-x.vlb" gives file = "-x.vlb".
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            parsed.help = true;
        } else if (options && argument == "--version") {
            parsed.version = true;
        } else if (options && argument.size() > 1 && argument.starts_with('-')) {
            // A lone "-" does not get here: it is one character long and counts as a file name.
            // Parsing goes on after an error, and a later one replaces it.
            parsed.error = "unknown option " + argument;
        } else if (parsed.file.empty()) {
            parsed.file = argument;
        } else {
            parsed.error = "only one archive can be opened";
        }
    }
    return parsed;
}

std::string PlayerHelpText() {
    return R"(Usage: vorlane-player [OPTION]... [FILE]
Plays the soundtrack of the game Vorlane from the game's sound archive.

Without FILE the player looks for sound.vlb where it was found last time, in
~/.local/share/vorlane/, in the working directory and in /, and otherwise asks.
With FILE it opens that archive, whatever its name. When the player is already
running, it is raised (and opens FILE) instead of starting a second one.

  -h, --help     show this help and exit
      --version  show the version and exit

Qt's options (-platform, -style, ...) are accepted as well.
See vorlane-player(1) for the keys and menus.
)";
}

std::string PlayerVersionText() {
    return "vorlane-player " VORLANE_VERSION "\n";
}

} // namespace vorlane
