#pragma once

#include "tests/support/TempFolder.h"
#include "tools/demo/DemoSoundtrack.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vorlane::test {

// The demo archives, built once per test program (building takes seconds) and written to a
// temporary folder that goes with the program.
class DemoArchive {
public:
    static const std::vector<std::byte>& Bytes(tools::DemoSize size) {
        auto& built = Cache().bytes;
        auto found = built.find(size);
        if (found == built.end()) {
            found = built.emplace(size, tools::BuildDemoArchive(size)).first;
        }
        return found->second;
    }

    // The folder holding the archive as "sound.vlb", ending with "/".
    static const std::string& Folder(tools::DemoSize size) {
        auto& written = Cache().folders;
        auto found = written.find(size);
        if (found == written.end()) {
            const std::string name = size == tools::DemoSize::Small ? "small/" : "full/";
            Cache().temp.Write(name + "sound.vlb", Bytes(size));
            found = written.emplace(size, Cache().temp.Path(name)).first;
        }
        return found->second;
    }

    static std::string Path(tools::DemoSize size) { return Folder(size) + "sound.vlb"; }

private:
    struct Store {
        TempFolder temp;
        std::map<tools::DemoSize, std::vector<std::byte>> bytes;
        std::map<tools::DemoSize, std::string> folders;
    };
    static Store& Cache() {
        static Store store;
        return store;
    }
};

} // namespace vorlane::test
