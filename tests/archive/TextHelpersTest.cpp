#include "archive/TextHelpers.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using Pieces = std::vector<std::string>;

TEST(TextHelpersTest, SplitStringKeepsEveryEmptyPiece) {
    const std::string longPiece(300, 'x'); // no length limit on a piece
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
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
}

} // namespace
} // namespace vorlane
