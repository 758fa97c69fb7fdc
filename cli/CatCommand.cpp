/*
 * Copies one archive entry to the output in blocks of 64 KiB, then checks that the position
 * reached equals the size the entry states. Bytes go out as they are read, so a short entry has
 * already written what it had when the error is thrown.
 */
#include "cli/Command.h"
#include "cli/OpenArchive.h"

#include <array>
#include <ostream>
#include <stdexcept>

namespace vorlane::cli {
namespace {

int RunCat(Invocation& call) {
    if (call.args.size() != 2) {
        throw UsageError("expected ARCHIVE and PATH");
    }
    const auto archive = OpenArchive(call.args[0], call, "cat");
    const auto* item = archive->FindItem(call.args[1]);
    if (item == nullptr) {
        throw std::runtime_error("no entry \"" + call.args[1] + "\" in " + call.args[0]);
    }
    auto stream = OpenItemStream(*item);
    std::array<std::byte, std::size_t{64} * 1024> block{};
    while (const auto got = stream.Read(block)) {
        // Only the bytes just read are written, since the last block is usually partial: 150000
        // bytes end with a block of 18928 when the earlier reads are full.
        call.out.write(reinterpret_cast<const char*>(block.data()),
                       static_cast<std::streamsize>(got));
    }
    if (stream.Position() != item->Size) {
        throw std::runtime_error("entry \"" + call.args[1] +
                                 "\" is cut short: " + std::to_string(stream.Position()) + " of " +
                                 std::to_string(item->Size) + " bytes");
    }
    return 0;
}

const CommandRegistration registration{{
    .name = "cat",
    .usage = "cat ARCHIVE PATH",
    .summary = "write the bytes of the entry at PATH to stdout",
    .run = RunCat,
}};

} // namespace
} // namespace vorlane::cli
