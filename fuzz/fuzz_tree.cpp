// The archive reader: header and folder tree of a whole sound.vlb, then lookups.
#include "archive/VlbFile.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

// Visits every folder and file, as the CLI's tree command does, without recursion.
std::size_t CountEntries(const vorlane::TVLBFolder& root) {
    std::size_t count = 0;
    std::vector<const vorlane::TVLBFolder*> pending{&root};
    while (!pending.empty()) {
        const auto* folder = pending.back();
        pending.pop_back();
        ++count;
        for (const auto* item = folder->FirstItem; item != nullptr; item = item->Next) {
            ++count;
        }
        for (const auto* child = folder->FirstChild; child != nullptr; child = child->Next) {
            pending.push_back(child);
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = vorlane::fuzz::Scratch().Write("sound.vlb", vorlane::fuzz::Bytes(data, size));
    vorlane::TVLBFile archive;
    archive.Open(path, "/sound", true);
    CountEntries(*archive.Root());
    for (const auto* lookup : {"/sound/data/gamesnd_vorlane.sp0", "/sound/sequence/to_01",
                               "sequence/../x", "/sound//a.snd", "/"}) {
        if (const auto* item = archive.FindItem(lookup)) {
            auto stream = vorlane::OpenItemStream(*item);
            std::byte first{};
            stream.Read(std::span(&first, 1));
        }
    }
    return 0;
}
