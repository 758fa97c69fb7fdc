// Sound banks: headers, items, member lists and group nesting, then the groups'
// choices as playback makes them.
#include "archive/FormatError.h"
#include "archive/MemoryStream.h"
#include "archive/VlbFile.h"
#include "audio/Random.h"
#include "audio/SoundGroup.h"
#include "audio/SoundGroupFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorlane::SeedRandom(1);
    const auto bytes = vorlane::fuzz::Bytes(data, size);
    vorlane::MemoryStream stream({bytes.begin(), bytes.end()}, "fuzz.sb0");
    const vorlane::TVLBFile archive; // stream files (".SS0") are looked up and not found
    vorlane::TRSoundGroupFile bank(archive, nullptr);
    try {
        bank.LoadFromStream(stream);
    } catch (const vorlane::FormatError&) {
        return 0;
    }
    for (const auto& item : bank.FItems) {
        if (auto* group = dynamic_cast<vorlane::TRSoundGroup*>(item.get())) {
            group->Rewind();
            for (int pick = 0; pick < 4; ++pick) {
                group->Next();
            }
        }
    }
    return 0;
}
