#pragma once

#include <string_view>

namespace vorlane {

enum class MessageIcon { Information, Warning, Error };

// How the core shows a message box to the user: the window implements it with
// real message boxes, the command-line tool prints to stderr (the default).
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void Show(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
};

// Process-wide; nullptr restores the default (stderr). Not owned.
void SetMessageBoxes(MessageBoxes* boxes);
void ShowMessage(std::string_view caption, std::string_view text,
                 MessageIcon icon = MessageIcon::Information);

} // namespace vorlane
