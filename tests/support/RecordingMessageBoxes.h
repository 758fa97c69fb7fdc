/*
 * Stands in for the program's message boxes during a test: the constructor installs the object,
 * Show appends each box to a list in call order, and the destructor uninstalls it.
 */
#pragma once

#include "archive/MessageBoxes.h"

#include <string>
#include <vector>

namespace vorlane::test {

// Records the message boxes shown while it is installed.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    struct Box {
        std::string Caption;
        std::string Text;
        MessageIcon Icon;
    };

    RecordingMessageBoxes() { SetMessageBoxes(this); }
    // Resets to null, not to a previously installed object, so instances do not nest.
    ~RecordingMessageBoxes() override { SetMessageBoxes(nullptr); }
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    void Show(std::string_view caption, std::string_view text, MessageIcon icon) override {
        Shown.push_back({std::string(caption), std::string(text), icon});
    }

    std::vector<Box> Shown;
};

} // namespace vorlane::test
