#pragma once

#include "archive/VlbFile.h"
#include "audio/BankLinks.h"
#include "audio/SoundGroupFile.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BankWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlane::test {

// Records what a bank asks of the sounds above it.
struct RecordingLinks : BankLinks {
    struct Call {
        std::uint16_t soundId;
        std::uint16_t projectId;
        TRBankItem* item; // null for Unlink
        bool operator==(const Call&) const = default;
    };
    void Link(std::uint16_t SoundId, std::uint16_t ProjectId, TRBankItem* Item) override {
        linked.push_back({SoundId, ProjectId, Item});
    }
    void Unlink(std::uint16_t SoundId, std::uint16_t ProjectId) override {
        unlinked.push_back({SoundId, ProjectId, nullptr});
    }
    std::vector<Call> linked;
    std::vector<Call> unlinked;
};

// An archive holding banks (and stream files) under "/sound/data/", opened with
// the reader, from which banks are loaded as the player loads them.
class BankFixture {
public:
    static constexpr const char* kBankPath = "/sound/data/test.sb0";

    // Writes the archive: `bank` as data/test.sb0 after the files already added.
    void Write(const tools::BankWriter& bank) { Write(bank.Build()); }
    void Write(std::vector<std::byte> bankBytes) {
        files.AddFile("data/test.sb0", std::move(bankBytes));
        path = folder.Write("sound.vlb", files.Build());
        archive.Open(path, "/sound", false);
    }

    // Loads the bank; raises what the reader raises.
    std::unique_ptr<TRSoundGroupFile> Load(BankLinks* bankLinks) {
        const auto* entry = archive.FindItem(kBankPath);
        auto bank = std::make_unique<TRSoundGroupFile>(archive, bankLinks);
        bank->FEntry = entry;
        auto stream = OpenItemStream(*entry);
        bank->LoadFromStream(stream);
        return bank;
    }
    std::unique_ptr<TRSoundGroupFile> Load() { return Load(&links); }

    TempFolder folder;
    tools::ArchiveWriter files;
    std::string path;
    TVLBFile archive;
    RecordingLinks links;
};

} // namespace vorlane::test
