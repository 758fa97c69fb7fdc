/*
 * Wraps bytes or a writer's content in a named memory stream, so that tests can feed loaders
 * without files on disk.
 */
#pragma once

#include "archive/MemoryStream.h"
#include "tools/writers/ByteWriter.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vorlane::test {

inline MemoryStream StreamOf(std::vector<std::byte> bytes, std::string name = "test.snd") {
    return MemoryStream(std::move(bytes), std::move(name));
}

inline MemoryStream StreamOf(tools::ByteWriter& writer) {
    return StreamOf(writer.Take());
}

} // namespace vorlane::test
