// Writes the demo soundtrack: make_demo_archive OUT_FOLDER [--small] writes
// OUT_FOLDER/sound.vlb (--small: a few tracks of a few seconds).
#include "tools/demo/DemoSoundtrack.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns the command line into a size choice, builds the whole archive in memory and puts it in the
// output folder by way of a temporary file. A wrong argument count or an unknown second argument
// prints the usage text and gives exit code 2; an exception from building or writing gives 1.
int Usage() {
    std::cerr << "usage: make_demo_archive OUT_FOLDER [--small]\n";
    return 2;
}

// Written beside the target and renamed, so that a reader never sees half an archive.
void WriteFile(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Appends to the whole name, so sound.vlb becomes sound.vlb.part in the same folder, where the
    // rename need not cross file systems.
    const auto partial = std::filesystem::path(path).concat(".part");
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    // The inner block has closed the file by now. A failed write throws before this point, so an
    // existing archive is replaced only by a fully written one.
    std::filesystem::rename(partial, path);
}

} // namespace

int main(int argc, char** argv) {
    using vorlane::tools::DemoSize;
    if (argc < 2 || argc > 3) {
        return Usage();
    }
    DemoSize size = DemoSize::Full;
    if (argc == 3) {
        if (std::string_view(argv[2]) != "--small") {
            return Usage();
        }
        size = DemoSize::Small;
    }
    try {
        const auto path = std::filesystem::path(argv[1]) / "sound.vlb";
        const auto bytes = vorlane::tools::BuildDemoArchive(size);
        WriteFile(path, bytes);
        std::cout << path.string() << ": " << bytes.size() << " bytes, "
                  << vorlane::tools::DemoTrackIds(size).size() << " tracks\n";
    } catch (const std::exception& error) {
        std::cerr << "make_demo_archive: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
