/*
 * Runs the command line on the small demo archive and checks that a track's families, soloed or
 * exported as stems, add up to its mix, and that extracted sample records match decoded ones. The
 * family tests first pick a track from the catalogue's printed text, then pass its name and family
 * names to render, play or export. What they judge is the result a user would see: exit codes,
 * error text and the files read back. Each test writes to a temporary folder of its own, so the
 * tests share only the archive.
 */
#include "sound/TrackTable.h"
#include "tests/demo/DemoFixture.h"
#include "tests/support/AudioReadBack.h"
#include "tests/support/CliRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane::test {
namespace {

using tools::DemoSize;

// Both members stay empty when no track qualifies, so callers check the families before using the
// track. The families are in sorted order, whatever order the catalogue prints.
struct FamilyTrack {
    std::string track;
    std::vector<std::string> families;
};

// The first track of the small demo whose sequence has at least `count`
// families, from the catalogue's text ("  NAME: FAMILY (kind) FAMILY (kind)").
FamilyTrack TrackWithFamilies(std::size_t count) {
    const auto catalogue = RunCli({"catalogue", DemoArchive::Path(DemoSize::Small)});
    std::istringstream lines(catalogue.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The first colon ends the name. The two leading spaces tell a sequence's line from other
        // output, and they also guarantee that the colon is at position 2 or later, so the
        // subtraction below can't wrap.
        const auto colon = line.find(':');
        if (line.rfind("  ", 0) != 0 || colon == std::string::npos) {
            continue;
        }
        // For "  NAME: A (kind)" the colon is at 6, so four characters from position 2 give
        // "NAME".
        FamilyTrack found{line.substr(2, colon - 2), {}};
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word) {
            // Splitting at spaces leaves each kind as a word that starts with its bracket; what
            // remains are the families.
            if (word.front() != '(') {
                found.families.push_back(word);
            }
        }
        std::ranges::sort(found.families);
        // The catalogue may name sequences that are not in the track table; those are passed over
        // even with enough families.
        if (found.families.size() >= count &&
            std::ranges::find(TrackIds, found.track) != TrackIds.end()) {
            return found;
        }
    }
    return {};
}

// Renders the track with the given mix options and returns its interleaved samples. The name
// becomes the file name, so a second call with the same name in one folder overwrites the first
// file; the samples already returned are unaffected.
std::vector<float> Render(const TempFolder& temp, const std::string& track,
                          const std::vector<std::string>& mix, const std::string& name) {
    std::vector<std::string> args{"render", DemoArchive::Path(DemoSize::Small), track,
                                  "-o",     temp.Path(name + ".wav"),           "--auto-advance"};
    args.insert(args.end(), mix.begin(), mix.end());
    const auto result = RunCli(args);
    EXPECT_EQ(result.code, 0) << result.err;
    return ReadAudioFile(temp.Path(name + ".wav")).samples;
}

// The families of a track heard one at a time add up to the whole; muting all
// but one is soloing that one; and muting takes nothing from the track's time.
TEST(DemoFamilyMix, SolosAddUpToTheFullRenderAndMutingIsSoloing) {
    const auto found = TrackWithFamilies(4);
    ASSERT_GE(found.families.size(), 4U) << "the small demo needs a track with four families";
    const TempFolder temp;
    const auto full = Render(temp, found.track, {}, "full");
    ASSERT_FALSE(full.empty());

    // Summed in double, so that adding up many families brings in no float rounding of its own to
    // count against the tolerance.
    std::vector<double> sum(full.size(), 0.0);
    for (const auto& family : found.families) {
        const auto solo = Render(temp, found.track, {"--solo", family}, "solo " + family);
        // Equal length is what shows that muting keeps the track's time, and it also keeps the
        // index into sum in range.
        ASSERT_EQ(solo.size(), full.size()) << family;
        // A silent solo would go unnoticed in the sum if another family's render carried its
        // sound.
        EXPECT_TRUE(std::ranges::any_of(solo, [](float s) { return s != 0; })) << family;
        for (std::size_t i = 0; i < solo.size(); ++i) {
            sum[i] += solo[i];
        }
    }
    double worst = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Scaled to 16-bit steps: a difference of 0.00005 is about 1.6 and passes, 0.0001 is about
        // 3.3 and fails.
        worst = std::max(worst, std::abs(sum[i] - full[i]) * 32768.0);
    }
    EXPECT_LE(worst, 2.0) << "LSB";

    const auto& last = found.families.back();
    // For families A, B, C and D this becomes --mute A --mute B --mute C, which leaves D alone.
    std::vector<std::string> muteOthers;
    for (const auto& family : found.families) {
        if (family != last) {
            muteOthers.insert(muteOthers.end(), {"--mute", family});
        }
    }
    // Compared sample for sample with no tolerance, unlike the sum: both option sets must lead to
    // the same mix.
    EXPECT_EQ(Render(temp, found.track, muteOthers, "mute others"),
              Render(temp, found.track, {"--solo", last}, "solo " + last));
}

TEST(DemoFamilyMix, NamesTheTrackFamiliesForAnUnknownOneAndRefusesRepeats) {
    const auto found = TrackWithFamilies(2);
    ASSERT_FALSE(found.families.empty());
    const TempFolder temp;
    const std::string archive = DemoArchive::Path(DemoSize::Small);
    // The name can only be checked against the track's own families, so this fails with code 1,
    // while the repeated options below are a usage error with code 2.
    const auto unknown = RunCli({"render", archive, found.track, "-o", temp.Path("x.wav"),
                                 "--seconds", "1", "--mute", "NoSuchFamily"});
    EXPECT_EQ(unknown.code, 1);
    // The front of the sorted list is expected right after "its families: ", so the message must
    // list them in sorted order too.
    EXPECT_NE(unknown.err.find("no family \"NoSuchFamily\" in " + found.track +
                               "; its families: " + found.families.front()),
              std::string::npos)
        << unknown.err;
    // The refusal has to come before the output file is created, or leave none behind.
    EXPECT_FALSE(std::filesystem::exists(temp.Path("x.wav")));

    const auto& family = found.families.front();
    // Muting and soloing the same family counts as naming it twice, just like two mutes.
    for (const auto& twice : {std::vector<std::string>{"--mute", family, "--mute", family},
                              std::vector<std::string>{"--mute", family, "--solo", family}}) {
        std::vector<std::string> args{"play", archive, found.track};
        args.insert(args.end(), twice.begin(), twice.end());
        const auto result = RunCli(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_NE(result.err.find("is given twice"), std::string::npos) << result.err;
    }
}

// A folder per track with the mix and a file per family, one length, tagged,
// the families adding up to the mix.
TEST(DemoFamilyMix, StemsAreAFilePerFamilyAndTheMixThatAddUp) {
    const auto found = TrackWithFamilies(4);
    ASSERT_GE(found.families.size(), 4U);
    const TempFolder temp;
    const auto result =
        RunCli({"export", DemoArchive::Path(DemoSize::Small), found.track, "-o", temp.Path("stems"),
                "--format", "wav", "--stems", "--track-list", temp.Write("list.ini", "")});
    ASSERT_EQ(result.code, 0) << result.err;
    // The one exported track gets number 01, which starts both the folder's name and the mix's
    // file name; stems are named by family alone.
    const auto folder = temp.Path("stems/01 - " + found.track + "/");
    const auto mix = ReadAudioFile(folder + "01 - " + found.track + ".wav");
    ASSERT_GT(mix.Frames(), 0U);
    EXPECT_EQ(mix.tags.at("TITLE"), found.track);
    std::vector<double> sum(mix.samples.size(), 0.0);
    for (const auto& family : found.families) {
        const auto stem = ReadAudioFile(folder + family + ".wav");
        // Checked before summing, since the loop below indexes sum, sized from the mix, by the
        // stem's samples.
        ASSERT_EQ(stem.Frames(), mix.Frames()) << family;
        EXPECT_EQ(stem.tags.at("TITLE"), found.track + " (" + family + ")");
        for (std::size_t i = 0; i < stem.samples.size(); ++i) {
            sum[i] += stem.samples[i];
        }
    }
    double worst = 0;
    for (std::size_t i = 0; i < mix.samples.size(); ++i) {
        worst = std::max(worst, std::abs(sum[i] - mix.samples[i]) * 32768.0);
    }
    EXPECT_LE(worst, 2.0) << "LSB";
    // Directory iteration also returns dot files, so a leftover temporary file would raise the
    // count. Four families must give exactly five entries.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, found.families.size() + 1); // nothing hidden left behind
}

// Each stem is a job for the workers: one or three, the files are the same.
TEST(DemoFamilyMix, StemsAreTheSameBytesForAnyNumberOfWorkers) {
    const auto found = TrackWithFamilies(2);
    ASSERT_FALSE(found.families.empty());
    const TempFolder temp;
    const auto list = temp.Write("list.ini", "");
    // The worker count goes into the folder name as well as into -j, so the two exports can't
    // overwrite each other and differ in nothing else.
    const auto folderOf = [&](const std::string& jobs) {
        auto out = temp.Path("stems" + jobs);
        const auto result =
            RunCli({"export", DemoArchive::Path(DemoSize::Small), found.track, "-o", out, "--stems",
                    "--cycles", "1", "--fade", "1", "-j", jobs, "--track-list", list});
        EXPECT_EQ(result.code, 0) << result.err;
        return out;
    };
    const auto one = folderOf("1");
    const auto three = folderOf("3");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(one)) {
        if (entry.is_regular_file()) {
            // The path below the first folder is looked up below the second, so the names and
            // layout must agree as well as the contents.
            const auto relative = std::filesystem::relative(entry.path(), one);
            // Compared inside EXPECT_TRUE, so a mismatch prints the relative path and not two
            // whole audio files.
            EXPECT_TRUE(test::ReadFile(entry.path().string()) ==
                        test::ReadFile((std::filesystem::path(three) / relative).string()))
                << relative;
            ++files;
        }
    }
    // Without this count, an export that wrote nothing would pass, as the loop would have compared
    // no files.
    EXPECT_EQ(files, found.families.size() + 1);
}

// Every sample record of the loaded banks is written, with the bytes decode
// writes for it, and listed in the index with the sounds that use it.
TEST(DemoFamilyMix, ExtractWritesEverySampleRecordAsDecodeDoes) {
    const TempFolder temp;
    const std::string archive = DemoArchive::Path(DemoSize::Small);
    const auto result = RunCli({"extract", archive, "-o", temp.Path("samples")});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto index = test::ReadFile(temp.Path("samples/index.json"));
    const auto count = [&index](const std::string& text) {
        std::size_t found = 0;
        for (auto at = index.find(text); at != std::string::npos; at = index.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    // A sample whose file is null was listed but not written. With 40 samples and 3 nulls, 37
    // files are expected. The subtraction relies on null files appearing only on sample entries.
    const auto listed = count("\"kind\": \"sample\"") - count("\"file\": null");
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path("samples"))) {
        if (entry.path().extension() == ".wav") {
            written.push_back(entry.path());
        }
    }
    ASSERT_GT(listed, 0U);
    EXPECT_EQ(written.size(), listed);
    EXPECT_EQ(index.find("\"error\""), std::string::npos);
    EXPECT_NE(index.find("\"in\": "), std::string::npos) << "no record has a user";

    // A few of them against decode: the bank's folder and the record's index
    // are in the name.
    std::ranges::sort(written);
    // The step is a quarter of the count, so 40 files give indices 0, 10, 20 and 30, and 10 files
    // give 0, 2, 4, 6 and 8. Below four files the quarter is 0, and the minimum of 1 keeps the
    // loop moving.
    for (std::size_t i = 0; i < written.size(); i += std::max<std::size_t>(1, written.size() / 4)) {
        const auto& file = written[i];
        const auto bank = "/sound/data/" + file.parent_path().filename().string() + ".sb0";
        // The name starts with the index padded to three digits; going through a number drops the
        // zeros, so "007" becomes "7" for decode.
        const auto item = std::to_string(std::stoul(file.filename().string().substr(0, 3)));
        const auto decoded = RunCli({"decode", archive, bank, item, temp.Path("decoded.wav")});
        // Each round writes to the same decoded.wav, so a failed decode must stop the test here,
        // before an earlier round's file is compared.
        ASSERT_EQ(decoded.code, 0) << decoded.err;
        EXPECT_EQ(test::ReadFile(file.string()), test::ReadFile(temp.Path("decoded.wav"))) << file;
    }
}

} // namespace
} // namespace vorlane::test
