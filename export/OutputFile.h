#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace vorlane {

// A file opened for writing whose failures throw std::runtime_error naming it.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile(); // closes without checking: the owner removes an unfinished file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::span<const std::byte> bytes);
    void Write(const void* data, std::size_t size);
    void Seek(long offset);
    void Close();

private:
    [[noreturn]] void Fail(const char* what) const;

    std::string path_;
    std::FILE* file_;
};

} // namespace vorlane
