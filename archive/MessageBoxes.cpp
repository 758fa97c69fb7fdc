/*
 * Sends messages through one process-wide pointer that starts at a stderr implementation and can
 * be swapped at run time.
 */
#include "archive/MessageBoxes.h"

#include "archive/TextHelpers.h"

#include <atomic>
#include <iostream>

namespace vorlane {
namespace {

class StderrMessageBoxes final : public MessageBoxes {
public:
    void Show(std::string_view caption, std::string_view text, MessageIcon /*icon*/) override {
        std::cerr << TerminalSafe(caption) << ": " << TerminalSafe(text) << '\n';
    }
};

StderrMessageBoxes stderrBoxes;
std::atomic<MessageBoxes*> current{&stderrBoxes};

} // namespace

void SetMessageBoxes(MessageBoxes* boxes) {
    // The atomic protects the pointer alone: the object behind it must outlive any ShowMessage
    // call that may have loaded it.
    current = boxes != nullptr ? boxes : &stderrBoxes;
}

void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) {
    current.load()->Show(caption, text, icon);
}

} // namespace vorlane
