/*
 * Checks the file name built from a track's number, the total, its name and the format, one rule
 * or edge case per row.
 */
#include "export/ExportFileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane {
namespace {

TEST(ExportFileNameTest, KeepsNamesEveryFileSystemAccepts) {
    struct Case {
        std::size_t number;
        std::size_t total;
        std::string name;
        std::string file;
    };
    // The number is as wide as the total, but at least two digits: 7 of 120 gives 007, 3 of 9
    // gives 03.
    for (const auto& [number, total, name, file] :
         std::vector<Case>{{1, 51, "Main theme", "01 - Main theme.flac"},
                           {7, 120, "a/b\\c:d*e?f\"g<h>i|j", "007 - a_b_c_d_e_f_g_h_i_j.flac"},
                           {12, 12, " Dots and blanks. . ", "12 - Dots and blanks.flac"},
                           {3, 9, "tab\there", "03 - tab_here.flac"},
                           {4, 9, "..", "04 - _.flac"},
                           {5, 9, "Éclair", "05 - Éclair.flac"}}) {
        EXPECT_EQ(ExportFileName(number, total, name, AudioFormat::Flac), file);
    }
}

} // namespace
} // namespace vorlane
