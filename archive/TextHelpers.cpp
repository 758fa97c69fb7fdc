#include "archive/TextHelpers.h"

#include <algorithm>

namespace vorlane {
namespace {

char LowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t Clamp(std::string_view Text, int Count) {
    return Count <= 0 ? 0 : std::min(Text.size(), static_cast<std::size_t>(Count));
}

} // namespace

std::vector<std::string>& SplitString(std::string_view Text, std::string_view Delimiter,
                                      std::vector<std::string>& List) {
    ForEachPiece(Text, Delimiter, [&](std::string_view piece) {
        List.emplace_back(piece);
        return true;
    });
    return List;
}

std::string LeftChars(std::string_view Text, int Count) {
    return std::string(Text.substr(0, Clamp(Text, Count)));
}

std::string RightChars(std::string_view Text, int Count) {
    return std::string(Text.substr(Text.size() - Clamp(Text, Count)));
}

std::string LowerAscii(std::string_view Text) {
    std::string lowered(Text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAsciiChar);
    return lowered;
}

bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
               return LowerAsciiChar(a) == LowerAsciiChar(b);
           });
}

} // namespace vorlane
