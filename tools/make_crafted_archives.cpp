// Writes the crafted archives at the sizes that once froze or exhausted the
// player: make_crafted_archives OUT_FOLDER writes nested-folders.vlb,
// silence-bank.vlb, shared-bank-list.vlb, wide-family.vlb and shared-ids.vlb.
// Try them with vorlane-cli (tree, catalogue, render) under /usr/bin/time -v.
#include "tools/writers/CraftedArchives.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Builds five archives in memory through the archive builders, then writes them one after another
// into the output folder, which is created if absent. A file of the same name is overwritten. The
// first failure ends the run with exit code 1 and leaves the files already written in place; a
// wrong argument count gives 2.
int main(int argc, char** argv) {
    namespace tools = vorlane::tools;
    if (argc != 2) {
        std::cerr << "usage: make_crafted_archives OUT_FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        const std::vector<std::pair<std::string, std::vector<std::byte>>> archives{
            {"nested-folders.vlb", tools::NestedFoldersArchive(100'000)},
            {"silence-bank.vlb", tools::SilenceBankArchive(50'000)},
            {"shared-bank-list.vlb", tools::SharedBankListArchive(4'000, 4'000)},
            {"wide-family.vlb", tools::WideFamilyArchive(200'000, 20'000)},
            {"shared-ids.vlb", tools::SharedIdsArchive(4'000, 4'000)},
        };
        for (const auto& [name, bytes] : archives) {
            std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            // The stream buffers its writes, so flushing here brings a full disk to light while it
            // can still be reported; the destructor would drop the error. A failed open is caught
            // here too.
            if (!file.flush()) {
                throw std::runtime_error("cannot write " + (folder / name).string());
            }
            std::cout << (folder / name).string() << ": " << bytes.size() << " bytes\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "make_crafted_archives: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
