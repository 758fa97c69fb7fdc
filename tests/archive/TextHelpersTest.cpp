/*
 * Checks the splitting, clamping, case folding and escaping helpers against literal results, with
 * an eye to the edges: empty text, counts beyond the text, and bytes outside ASCII.
 */
#include "archive/TextHelpers.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using Pieces = std::vector<std::string>;

TEST(TextHelpersTest, SplitStringKeepsEveryEmptyPiece) {
    const std::string longPiece(300, 'x'); // no length limit on a piece
    // Text with n delimiters gives n + 1 pieces, so empty text still gives one empty piece and
    // "a//b" gives three. A delimiter of several characters is matched as a whole.
    const struct {
        std::string text;
        std::string delimiter;
        Pieces pieces;
    } cases[] = {
        {"/sound/data/gamesnd_vorlane.sp0", "/", {"", "sound", "data", "gamesnd_vorlane.sp0"}},
        {"", "/", {""}},
        {"a/", "/", {"a", ""}},
        {"a//b", "/", {"a", "", "b"}},
        {"12,3", ",", {"12", "3"}},
        {"a::b", "::", {"a", "b"}},
        {longPiece + "/y", "/", {longPiece, "y"}},
    };
    for (const auto& c : cases) {
        // Has to be new for each case, because SplitString adds to what the list already holds.
        Pieces list;
        EXPECT_EQ(SplitString(c.text, c.delimiter, list), c.pieces) << c.text;
    }
}

TEST(TextHelpersTest, SplitStringAppendsToTheCallersList) {
    Pieces list{"kept"};
    auto& result = SplitString("a,b", ",", list);
    EXPECT_EQ(&result, &list);
    EXPECT_EQ(list, (Pieces{"kept", "a", "b"}));
}

TEST(TextHelpersTest, LeftAndRightCharsClampToTheText) {
    EXPECT_EQ(LeftChars("abcdef", 2), "ab");
    EXPECT_EQ(RightChars("abcdef", 2), "ef");
    EXPECT_EQ(RightChars("ab", 4), "ab");
    EXPECT_EQ(LeftChars("ab", 4), "ab");
    EXPECT_EQ(LeftChars("", 3), "");
    EXPECT_EQ(RightChars("abc", 0), "");
    EXPECT_EQ(LeftChars("abc", -1), "");
}

TEST(TextHelpersTest, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_EQ(LowerAscii("Sound/DATA_1.SB0 \xC3\x89"), "sound/data_1.sb0 \xC3\x89");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("ItemIndex", "ITEMINDEX"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("Tracks", "Track"));
    // In UTF-8 these are the capital and small form of one accented letter, which stay different
    // here.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
}

TEST(TextHelpersTest, TerminalSafeEscapesControlBytesAndBrokenUtf8Only) {
    // Some literals are split after \x9b because the hex escape would otherwise swallow the digit
    // 1. The text with a NUL passes its length, since the string would end there without it.
    const struct {
        std::string text;
        std::string safe;
    } cases[] = {
        {"Plain name_01.snd", "Plain name_01.snd"},
        {"\x1b[2J\x07\t\r\n\x7f", "\\x1b[2J\\x07\\x09\\x0d\\x0a\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"\xc2\x9b"
         "1m",
         "\\xc2\\x9b1m"}, // C1 control (CSI) in UTF-8
        {"\x9b"
         "1m",
         "\\x9b1m"},                                             // C1 control as a raw byte
        {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"}, // overlong, surrogate
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalSafe(c.text), c.safe) << c.text;
        // This works because an escape consists of printable ASCII and a backslash passes through
        // unchanged.
        EXPECT_EQ(TerminalSafe(c.safe), c.safe) << "escaping twice changes nothing";
    }
}

} // namespace
} // namespace vorlane
