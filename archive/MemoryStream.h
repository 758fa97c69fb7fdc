/*
 * Keeps bytes, a name and a position, and answers the Stream interface from them: Seek sets the
 * position that the next Read starts at and moves on.
 */
#pragma once

#include "archive/Stream.h"

#include <string>
#include <vector>

namespace vorlane {

// A stream over bytes held in memory (built-in data, fixtures).
class MemoryStream : public Stream {
public:
    MemoryStream(std::vector<std::byte> data, std::string name);

    std::size_t Read(std::span<std::byte> buffer) override;
    // A negative position becomes 0, so Read never forms a pointer before the data.
    void Seek(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
    std::int64_t Position() const override { return position_; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    const std::string& Name() const override { return name_; }

private:
    std::vector<std::byte> data_;
    std::string name_;
    std::int64_t position_ = 0;
};

} // namespace vorlane
