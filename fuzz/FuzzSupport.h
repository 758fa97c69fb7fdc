#pragma once

#include "archive/MessageBoxes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Shared by the fuzz targets: the input as bytes, a scratch folder for readers
// that open files by name, and message boxes that say nothing (set at start).
namespace vorlane::fuzz {

inline std::span<const std::byte> Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const std::byte*>(data), size};
}

// One folder per fuzzing process, removed at exit; each input overwrites its files.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorlane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch folder");
        }
        folder_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Write(std::string_view Name, std::span<const std::byte> Contents) const {
        const auto path = (folder_ / Name).string();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(Contents.data()),
                   static_cast<std::streamsize>(Contents.size()));
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + path);
        }
        return path;
    }
    std::string Path(std::string_view Name) const { return (folder_ / Name).string(); }

private:
    std::filesystem::path folder_;
};

inline const ScratchFolder& Scratch() {
    static const ScratchFolder folder;
    return folder;
}

// Readers report damage in message boxes; thousands of inputs a second would
// flood stderr.
class QuietMessageBoxes final : public MessageBoxes {
public:
    void Show(std::string_view /*caption*/, std::string_view /*text*/,
              MessageIcon /*icon*/) override {}
};

} // namespace vorlane::fuzz

// Each target is one file that includes this once: libFuzzer calls it at start.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    static vorlane::fuzz::QuietMessageBoxes quiet;
    vorlane::SetMessageBoxes(&quiet);
    return 0;
}
