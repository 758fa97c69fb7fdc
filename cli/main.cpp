/*
 * Passes the arguments after the program name to Run.
 */
#include "cli/Command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vorlane::cli::Run(args, std::cout, std::cerr);
}
