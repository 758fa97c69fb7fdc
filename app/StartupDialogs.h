#pragma once

#include "archive/ArchiveLocation.h"
#include "archive/MessageBoxes.h"

namespace vorlane {

// Start-up's open-file dialog, shown on its own before any window exists.
class QtArchiveFileDialog final : public ArchiveFileDialog {
public:
    std::optional<std::string> Execute(std::string_view Title, std::string_view Filter) override;
};

// Message boxes of the core as modal Qt message boxes. From another thread the
// box is handed to the main thread, without waiting.
class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(std::string_view Caption, std::string_view Text, MessageIcon Icon) override;
};

} // namespace vorlane
