// The window on the real player: the first activation loads an archive, and
// tracks play on the offline output, whose engine time the test drives block by
// block, letting the window handle what was posted in between.

#include "AppTestSupport.h"

#include "app/FacadeTrackPlayer.h"
#include "archive/TextHelpers.h"
#include "audio/output/AudioOutput.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/AutoAdvance.h"
#include "sound/TrackTable.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/SoundtrackFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

constexpr int kFirst = 48; // the three tracks are the last entries of the list
constexpr std::size_t kTrackFrames = 4410;
constexpr std::size_t kBlockFrames = 1024;

std::string TrackId(int Entry) {
    return std::string(TrackIds[static_cast<std::size_t>(Entry)]);
}
// What the list and the track box show without names of the user's own.
QString DefaultName(int Entry) {
    return QString::fromUtf8(DefaultTrackNames[static_cast<std::size_t>(Entry)].data());
}
// Each track plays a record of constant samples of its own value.
std::int16_t TrackValue(int Entry) {
    return static_cast<std::int16_t>(4000 * (Entry - kFirst + 1));
}

std::vector<std::byte> Constant(std::size_t Frames, std::int16_t Value) {
    const std::vector<std::int16_t> samples(Frames, Value);
    const auto bytes = std::as_bytes(std::span(samples));
    return {bytes.begin(), bytes.end()};
}

// A sequence, a project sound and a sequence, each 0.1 s long. The bank that
// the sound pack gives node 91 is refused (a group in it contains itself),
// after node 11's bank has linked the three tracks.
std::vector<std::byte> ThreeTrackArchive() {
    tools::BankWriter bank;
    for (int entry = kFirst; entry < kFirst + 3; ++entry) {
        const auto id = static_cast<std::uint16_t>(entry);
        bank.Header(
            id, 7,
            bank.Sample({.name = TrackId(entry)}, Constant(kTrackFrames, TrackValue(entry))));
    }
    tools::BankWriter damaged;
    damaged.Header(1, 7, damaged.Seq({0}));

    tools::ArchiveWriter files;
    files.AddFile(
        "music.snd",
        tools::ProjectFile({.sounds = {test::OnceSound(TrackId(kFirst + 1), kFirst + 1U)}}));
    for (const int entry : {kFirst, kFirst + 2}) {
        files.AddFile("sequence/" + LowerAscii(TrackId(entry)) + ".bin",
                      tools::SequenceFile(
                          test::OnceSequence(TrackId(entry), static_cast<std::uint16_t>(entry))));
    }
    files.AddFile("data/music.sb0", bank.Build());
    files.AddFile("data/damaged.sb0", damaged.Build());
    files.AddFile("data/gamesnd_vorlane.sp0",
                  tools::SoundPackFile(
                      {.nodes = {{"w6_z06_n011", {"music"}}, {"w6_z06_n091", {"damaged"}}}}));
    return files.Build();
}

} // namespace

class SoundtrackTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> FFolder;
    std::unique_ptr<test::RecordingMessageBoxes> FBoxes;
    QtMainThreadDispatcher FDispatcher;
    std::unique_ptr<Soundtrack> FObjects;
    std::unique_ptr<FacadeTrackPlayer> FTracks;
    std::unique_ptr<TfrmMain> FWindow;

    void Activate() {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(FWindow.get(), &activate);
    }
    QString TrackBox() { return Control<QLineEdit>(*FWindow, "edtTrack")->text(); }
    bool Stopped() { return !Control<QToolButton>(*FWindow, "btnStop")->isEnabled(); }
    void Start(int Entry) {
        List(*FWindow)->Select(Entry);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
    }

    // Renders one block and then lets the window handle what the sound side
    // posted; returns the block's peak.
    int RenderBlock() {
        std::vector<std::int16_t> block(2 * kBlockFrames);
        if (!audio::RenderOffline(block)) {
            qFatal("offline rendering failed");
        }
        QCoreApplication::processEvents();
        int peak = 0;
        for (const auto sample : block) {
            peak = std::max(peak, std::abs(int{sample}));
        }
        return peak;
    }

    // Renders until the window has stopped and some blocks beyond. Returns the
    // track box's texts in turn, each with the loudest sample heard while it showed.
    QStringList PlayUntilStopped() {
        QStringList phases;
        QString shown;
        int peak = 0;
        int quietBlocks = 0;
        for (int block = 0; block < 400 && quietBlocks < 8; ++block) {
            const QString text = TrackBox();
            if (block == 0 || text != shown) {
                if (block != 0) {
                    phases << QStringLiteral("%1 %2").arg(shown).arg(peak);
                }
                shown = text;
                peak = 0;
            }
            peak = std::max(peak, RenderBlock());
            quietBlocks = Stopped() ? quietBlocks + 1 : 0;
        }
        phases << QStringLiteral("%1 %2").arg(shown).arg(peak);
        return phases;
    }

private slots:
    void init() {
        FFolder = std::make_unique<ScratchFolder>();
        const auto archive = ThreeTrackArchive();
        std::ofstream("sound.vlb", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
        FBoxes = std::make_unique<test::RecordingMessageBoxes>();
        FObjects = std::make_unique<Soundtrack>(audio::kDeviceOffline, &FDispatcher);
        FTracks = std::make_unique<FacadeTrackPlayer>(*FObjects, "sound.vlb");
        FWindow = std::make_unique<TfrmMain>(*FTracks);
        FWindow->show();
        Activate();
    }
    void cleanup() {
        FWindow.reset();
        FTracks.reset();
        FObjects.reset();
        QCoreApplication::processEvents(); // ends posted meanwhile find no window
        FBoxes.reset();
        FFolder.reset();
        AutoAdvance = false;
    }

    void loadingErrorIsShownOnceAndWhatLoadedStays() {
        QCOMPARE(FBoxes->Shown.size(), std::size_t{1});
        QVERIFY(FBoxes->Shown[0].Text.find("\"/sound/data/damaged.sb0\"") != std::string::npos);
        QVERIFY(FBoxes->Shown[0].Text.find("contains itself") != std::string::npos);
        QVERIFY(FBoxes->Shown[0].Icon == MessageIcon::Error);
        QCOMPARE(SoundPlayer->FBanks.size(), std::size_t{1});
        Activate(); // later activations load nothing
        QCOMPARE(FBoxes->Shown.size(), std::size_t{1});
        QCOMPARE(SoundPlayer->FBanks.size(), std::size_t{1});
    }

    void tracksPlayToTheirEnd_data() {
        QTest::addColumn<bool>("autoAdvance");
        QTest::addColumn<QStringList>("phases");
        const auto phase = [](int Entry) {
            return QStringLiteral("%1 %2").arg(DefaultName(Entry)).arg(TrackValue(Entry));
        };
        QTest::newRow("Auto advance plays through to the last entry and stops")
            << true << QStringList{phase(kFirst), phase(kFirst + 1), phase(kFirst + 2), " 0"};
        QTest::newRow("without Auto advance the first end stops")
            << false << QStringList{phase(kFirst), " 0"};
    }

    void tracksPlayToTheirEnd() {
        QFETCH(bool, autoAdvance);
        QFETCH(QStringList, phases);
        if (autoAdvance) {
            Control<QAction>(*FWindow, "mnuAutoAdvance")->trigger();
        }
        Start(kFirst);
        QCOMPARE(PlayUntilStopped(), phases);
        QVERIFY(Control<QAction>(*FWindow, "mnuAutoAdvance")->isEnabled());
    }

    void renamingThePlayingTrackUpdatesTheTrackBox() {
        Control<QAction>(*FWindow, "mnuAutoAdvance")->trigger();
        Start(kFirst + 1);
        RenderBlock();
        RenameEntry(*FWindow, kFirst + 1, QStringLiteral("The choice"));
        QCOMPARE(TrackBox(), QStringLiteral("The choice"));
        // Its end still leads to the entry below, under its own name.
        const QStringList phases = PlayUntilStopped();
        QCOMPARE(phases.first(), QStringLiteral("The choice %1").arg(TrackValue(kFirst + 1)));
        QCOMPARE(phases.at(1),
                 QStringLiteral("%1 %2").arg(DefaultName(kFirst + 2)).arg(TrackValue(kFirst + 2)));
    }
};

QTEST_MAIN(SoundtrackTest)
#include "SoundtrackTest.moc"
