/*
 * Works on strings as raw bytes: splitting, cutting, ASCII case folding and escaping for output.
 * TerminalSafe walks its text from the front and asks PrintableUtf8Length at each byte of 0x80 or
 * more whether a whole sequence can be kept.
 */
#include "archive/TextHelpers.h"

#include <algorithm>

namespace vorlane {
namespace {

char LowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sign is tested before the cast, since a negative Count would become a huge size.
std::size_t Clamp(std::string_view Text, int Count) {
    return Count <= 0 ? 0 : std::min(Text.size(), static_cast<std::size_t>(Count));
}

// The length of the well-formed UTF-8 sequence at Text's start that encodes a
// printable code point (U+00A0 and above), or 0.
std::size_t PrintableUtf8Length(std::string_view Text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
    const auto lead = byte(0);
    // Leads below 0xC2 are continuation bytes or could only start overlong two-byte forms.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || Text.size() < length) {
        return 0;
    }
    // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For C3 A9 the lead gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
    char32_t code = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0U) != 0x80U) {
            return 0;
        }
        code = (code << 6U) | (byte(i) & 0x3FU);
    }
    // Indexed by length. Two-byte forms start at 0xA0 instead of 0x80, so that C2 85, a C1
    // control, is refused and comes out as \xc2\x85.
    const char32_t smallest[] = {0, 0, 0xA0, 0x800, 0x10000}; // shorter forms are overlong
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= smallest[length] && code <= 0x10FFFF && !surrogate ? length : 0;
}

} // namespace

std::string TerminalSafe(std::string_view Text) {
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string safe;
    safe.reserve(Text.size());
    while (!Text.empty()) {
        const auto byte = static_cast<unsigned char>(Text[0]);
        const auto utf8 = byte < 0x80 ? 0 : PrintableUtf8Length(Text);
        if (byte >= 0x20 && byte < 0x7F) {
            safe += Text[0];
        } else if (utf8 > 0) {
            safe += Text.substr(0, utf8);
        } else {
            safe += "\\x";
            safe += hex[byte >> 4U];
            safe += hex[byte & 0xFU];
        }
        // An escaped byte is consumed alone, so decoding resumes at the very next byte and a
        // broken sequence cannot swallow good text after it.
        Text.remove_prefix(std::max<std::size_t>(utf8, 1));
    }
    return safe;
}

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
    // Clamp never exceeds the text's size, so the subtraction cannot wrap.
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
