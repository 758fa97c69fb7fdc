#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// Calls Visit(piece) for every piece of Text between occurrences of Delimiter,
// empty pieces included ("/a/" gives "", "a", ""); stops early when Visit
// returns false. An empty Delimiter yields Text as one piece. Pieces view Text.
template <typename Visitor>
bool ForEachPiece(std::string_view Text, std::string_view Delimiter, Visitor&& Visit) {
    if (Delimiter.empty()) {
        return Visit(Text);
    }
    for (;;) {
        const auto at = Text.find(Delimiter);
        if (at == std::string_view::npos) {
            return Visit(Text);
        }
        if (!Visit(Text.substr(0, at))) {
            return false;
        }
        Text.remove_prefix(at + Delimiter.size());
    }
}

// Appends the pieces of Text between occurrences of Delimiter to List and
// returns List. Pieces may be of any length.
std::vector<std::string>& SplitString(std::string_view Text, std::string_view Delimiter,
                                      std::vector<std::string>& List);

// The first / last Count characters of Text, or all of it when it is shorter;
// nothing for a Count of 0 or less.
std::string LeftChars(std::string_view Text, int Count);
std::string RightChars(std::string_view Text, int Count);

// ASCII-only case handling: archive names and ini keys are bytes, not text in a locale.
std::string LowerAscii(std::string_view Text);
bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B);

// Text from an archive made safe for a terminal and for one-line messages:
// printable ASCII and well-formed UTF-8 stay as they are; control bytes (C0, DEL,
// the C1 range U+0080-U+009F) and bytes that are not UTF-8 become \xHH. Escaping
// twice changes nothing, so text may pass through it at every layer.
std::string TerminalSafe(std::string_view Text);

} // namespace vorlane
