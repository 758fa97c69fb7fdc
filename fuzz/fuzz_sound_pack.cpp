// The sound pack: node table and bank lists, then the bank choice for a few
// locations (the loaders only note what would be loaded).
#include "archive/VlbFile.h"
#include "fuzz/FuzzSupport.h"
#include "player/SoundBank.h"
#include "player/SoundLoaders.h"
#include "sound/Location.h"
#include "tools/writers/ArchiveWriter.h"

#include <string>
#include <vector>

namespace {

class CountingLoaders final : public vorlane::SoundLoaders {
public:
    void LoadProject(std::string_view /*Path*/) override {}
    void LoadSequence(std::string_view /*Path*/) override {}
    void LoadBuiltInSequence() override {}
    void LoadBank(std::string_view /*Path*/) override { ++banks; }
    void DeleteBank(std::size_t /*Index*/) override { --banks; }
    void RelinkBank(std::size_t /*Index*/) override {}

    std::size_t banks = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = vorlane::fuzz::Bytes(data, size);
    // Banks named "a" and "b" exist, so that selecting loads and unloads something.
    vorlane::tools::ArchiveWriter files;
    files.AddFile("data/gamesnd_vorlane.sp0", {bytes.begin(), bytes.end()})
        .AddFile("data/a.sb0", "a")
        .AddFile("data/b.sb0", "b");
    const auto path = vorlane::fuzz::Scratch().Write("sound.vlb", files.Build());

    vorlane::TVLBFile archive;
    archive.Open(path, "/sound", false);
    CountingLoaders loaders;
    vorlane::TRSoundBank catalogue(archive, loaders);
    catalogue.Scan();
    for (const vorlane::LocationKey key : {vorlane::LocationKey{6, 6, 11}, {6, 6, 91}, {1, 1, 1}}) {
        vorlane::SetLocation(key);
        catalogue.SelectBanks(key.node != 91);
    }
    vorlane::SetLocation({});
    return 0;
}
