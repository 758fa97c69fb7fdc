/*
 * Drives the timeline command through RunCli and judges it by its exit code, the tab-separated
 * line it prints and the image it writes. The fixture builds a fresh archive before each test,
 * with one track whose length is known, so the printed seconds can be checked exactly. The SVG is
 * parsed with libxml2 and then searched as text, the PNG is read back with cairo, and malformed
 * arguments are told apart from a missing track by exit codes 2 and 1.
 */
#include "cli/Command.h"
#include "tests/support/CliRun.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace vorlane::cli {
namespace {

using test::RunCli;

constexpr std::size_t kShort = 4410; // 0.1 s
// At 42 characters, a bar of about 130 pixels leaves roughly 3 pixels for each, so the label
// cannot fit. Shortening it could make the tooltip check fail.
constexpr const char* kLongName = "a_member_whose_name_is_longer_than_its_bar";

class TimelineCommandTest : public ::testing::Test {
protected:
    // TO_1A_Full: one family playing a 0.1 s record, then a second member after a
    // sound delay.
    void SetUp() override {
        const auto record = soundtrack.Constant(kShort, 5000);
        auto sequence = test::OnceSequence("TO_1A_Full", 10);
        sequence.sounds.push_back(test::OnceSound(kLongName, 11));
        // Families refer to their members by name, so this must be the same string as the name of
        // the sound pushed above.
        sequence.families[0].members.push_back(kLongName);
        sequence.families[0].soundDelay = tools::F32(0.05F);
        soundtrack.sequences = {sequence};
        soundtrack.bank.Header(10, 7, record);
        soundtrack.bank.Header(11, 7, record);
        archive = soundtrack.Write(temp);
    }

    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    std::string archive;
};

TEST_F(TimelineCommandTest, WritesAnSvgThatParsesWithTooltipsForNamesThatDoNotFit) {
    const auto svg = temp.Path("to.svg");
    // The track is asked for in lower case, while the expected output has the spelling stored in
    // the archive.
    const auto result = RunCli(
        {"timeline", archive, "to_1a_full", "-o", svg, "--auto-advance", "--size", "500x200"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Two 0.1 s members, 0.05 s apart: the track ends after 0.25 s.
    EXPECT_EQ(result.out, "TO_1A_Full\t" + svg + "\t0.250\t1\tended\n");

    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadFile(svg.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
    ASSERT_NE(doc, nullptr);
    const auto* root = xmlDocGetRootElement(doc.get());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    // xmlGetProp returns a copy that the caller must release with xmlFree, apart from the document
    // that owns root.
    const std::unique_ptr<xmlChar, decltype(xmlFree)> width(xmlGetProp(root, BAD_CAST "width"),
                                                            xmlFree);
    EXPECT_STREQ(reinterpret_cast<const char*>(width.get()), "500px");
    // A bar of 0.1 s is about 130 pixels wide here: the long name is a tooltip.
    std::ifstream file(svg);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(text.find("<title>" + std::string(kLongName) + "</title>"), std::string::npos);
    // A short name fits in its bar. Finding it in a title would mean that tooltips are written
    // whatever the width.
    EXPECT_EQ(text.find("<title>TO_1A_Full_m</title>"), std::string::npos);
}

TEST_F(TimelineCommandTest, WritesAPngOfTheRequestedSize) {
    const auto png = temp.Path("to.png");
    const auto result = RunCli(
        {"timeline", archive, "TO_1A_Full", "-o", png, "--seconds", "0.2", "--size", "640x180"});
    ASSERT_EQ(result.code, 0) << result.err;
    // The limit of 0.2 s falls before the natural end at 0.25 s, hence "cut" where the SVG test
    // expects "ended".
    EXPECT_EQ(result.out, "TO_1A_Full\t" + png + "\t0.200\t1\tcut\n");
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    // On failure cairo returns a surface in an error state, not null, so the status is what has to
    // be checked.
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), 640);
    EXPECT_EQ(cairo_image_surface_get_height(image.get()), 180);
}

TEST_F(TimelineCommandTest, RefusesBadArguments) {
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"timeline", "ARCHIVE", "TO_1A_Full"},
             {"timeline", "ARCHIVE", "TO_1A_Full", "-o", "x.jpg"},
             {"timeline", "ARCHIVE", "-o", "x.svg"},
             {"timeline", "ARCHIVE", "A", "B", "-o", "x.svg"},
             {"timeline", "ARCHIVE", "TO_1A_Full", "-o", "x.svg", "--size", "big"},
         }) {
        auto call = args;
        // ARCHIVE stands at index 1 in every row, because the real path is known only once SetUp
        // has run.
        call[1] = archive;
        EXPECT_EQ(RunCli(call).code, 2) << call[3];
    }
    EXPECT_EQ(RunCli({"timeline", archive, "nothing", "-o", temp.Path("x.svg")}).code, 1);
}

} // namespace
} // namespace vorlane::cli
