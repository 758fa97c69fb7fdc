#pragma once

#include "tools/demo/DemoSoundtrack.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlane::test {

// The demo archives as make_demo_archive wrote them when the tests were built:
// building takes seconds, and every test runs in a process of its own.
class DemoArchive {
public:
    // The folder holding the archive as "sound.vlb", ending with "/". Tests only read it.
    static std::string Folder(tools::DemoSize size) {
        return size == tools::DemoSize::Small ? VORLANE_SMALL_DEMO_FOLDER
                                              : VORLANE_FULL_DEMO_FOLDER;
    }

    static std::string Path(tools::DemoSize size) { return Folder(size) + "sound.vlb"; }

    static const std::vector<std::byte>& Bytes(tools::DemoSize size) {
        static std::map<tools::DemoSize, std::vector<std::byte>> read;
        auto found = read.find(size);
        if (found == read.end()) {
            std::ifstream file(Path(size), std::ios::binary);
            const std::vector<char> chars{std::istreambuf_iterator<char>(file), {}};
            if (chars.empty()) {
                throw std::runtime_error("no demo archive at " + Path(size));
            }
            const auto* first = reinterpret_cast<const std::byte*>(chars.data());
            found = read.emplace(size, std::vector<std::byte>(first, first + chars.size())).first;
        }
        return found->second;
    }
};

} // namespace vorlane::test
