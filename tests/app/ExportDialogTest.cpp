/*
 * Drives the export dialog through its named controls and checks the arguments it builds and the
 * files an export leaves behind. The tests that export write a small archive into a scratch
 * folder, hand its path and the command-line program's to the dialog, start the run and wait for
 * Finished, which carries success and a message. Others open the dialog from a main window on a
 * FakeTrackPlayer and follow how the selected entry or the played take changes the choices.
 * Positions in the argument list matter throughout: index 2 holds -o, a track or --take, and after
 * --take index 3 holds the take's file.
 */
#include "AppTestSupport.h"

#include "app/ExportDialog.h"
#include "archive/ArchiveLocation.h"
#include "audio/Random.h"
#include "player/TakeFile.h"
#include "tests/support/SoundtrackFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// In milliseconds, and twice kEventDeadlineMs, because one wait covers a whole export and not a
// single event.
constexpr int kExportTimeoutMs = 120000;

// TO_1A_Full plays a 0.1 s record once; SP_4 repeats a 1 s record without end.
std::string WriteArchive(const ScratchFolder& folder) {
    test::SoundtrackArchive soundtrack;
    // The lengths follow from 44100 frames a second: 4410 / 44100 is 0.1 s, and 44100 / 44100 is 1
    // s.
    const auto once = soundtrack.Constant(4410, 4000);
    const auto second = soundtrack.Constant(44100, 3000);
    auto endless = test::EndlessSequence("SP_4", 11);
    soundtrack.sequences = {test::OnceSequence("TO_1A_Full", 10), endless};
    // The numbers 10 and 11 tie each record to the sequence built with the same number above.
    // Swapped, SP_4 would repeat the short record.
    soundtrack.bank.Header(10, 7, once);
    soundtrack.bank.Header(11, 7, second);
    const auto bytes = soundtrack.Build();
    auto path = folder.Path(QStringLiteral("sound.vlb")).toStdString();
    // A local object, so the file is flushed and closed on return, before an export opens it by
    // its path.
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// Hidden files are listed too, so a leftover under a hidden name would fail the comparisons.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// The album goes to FOLDER/album, every track playing that many cycles.
QString ChooseAlbum(ExportDialog& dialog, const ScratchFolder& folder, int cycles) {
    // Only names the folder; it does not exist until the export makes it.
    QString album = folder.Path(QStringLiteral("album"));
    Control<QLineEdit>(dialog, "edtFolder")->setText(album);
    Control<QRadioButton>(dialog, "radCycles")->setChecked(true);
    Control<QSpinBox>(dialog, "spnCycles")->setValue(cycles);
    return album;
}

} // namespace

// Each test makes its own objects, and their order counts: the player comes before the window that
// refers to it, and the scratch folder before the dialog, so that the folder is removed last.
class ExportDialogTest : public QObject {
    Q_OBJECT

private slots:
    void fileMenuOpensTheDialog() {
        FakeTrackPlayer player;
        TfrmMain window(player);
        Control<QAction>(window, "mnuExport")->trigger();
        auto* dialog = window.findChild<ExportDialog*>();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        // Opening the dialog must not start an export by itself.
        QVERIFY(!dialog->Running());
    }

    void exportsTheTracksThatCanSound() {
        ScratchFolder folder;
        ExportDialog dialog(QStringLiteral(VORLANE_CLI_BUILD_PATH),
                            QString::fromStdString(WriteArchive(folder)));
        const QString album = ChooseAlbum(dialog, folder, 2);
        Control<QCheckBox>(dialog, "chkNormalize")->setChecked(true);
        QVERIFY(dialog.Arguments().contains(QStringLiteral("--normalize")));
        // The spy is connected before the click, so the signal cannot be missed.
        QSignalSpy finished(&dialog, &ExportDialog::Finished);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnExport"), Qt::LeftButton);
        // Running is true as soon as the click returns; the end is only seen once wait runs the
        // event loop.
        QVERIFY(dialog.Running());
        QVERIFY(finished.wait(kExportTimeoutMs));
        QVERIFY2(finished.first().at(0).toBool(),
                 qPrintable(Control<QLabel>(dialog, "lblStatus")->text()));
        // Only the archive's two tracks are written, and the numbers count exported tracks: SP_4
        // gets 02, although list entry 1 is MU_Menu_LP. QDir sorts without regard to case, which
        // puts cover.png before Vorlane.m3u8.
        QCOMPARE(FilesIn(album), (QStringList{"01 - TO_1A_Full.flac", "02 - SP_4.flac", "cover.png",
                                              "Vorlane.m3u8"}));
        QCOMPARE(Control<QPushButton>(dialog, "btnExport")->isEnabled(), true);

        // Opened again, it keeps the choices but starts without the last run's
        // message, progress and focus.
        dialog.show();
        // Moves the focus off the Export button first, so that finding it there after reopening
        // proves the reset.
        Control<QLineEdit>(dialog, "edtFolder")->setFocus();
        dialog.hide();
        dialog.show();
        QCOMPARE(Control<QLabel>(dialog, "lblStatus")->text(), QString());
        QCOMPARE(Control<QProgressBar>(dialog, "barProgress")->value(), 0);
        QCOMPARE(dialog.focusWidget(), Control<QPushButton>(dialog, "btnExport"));
        QCOMPARE(Control<QLineEdit>(dialog, "edtFolder")->text(), album);
    }

    void oneCycleIsOneCycle() {
        ExportDialog dialog(QStringLiteral(VORLANE_CLI_BUILD_PATH), QString());
        auto* cycles = Control<QSpinBox>(dialog, "spnCycles");
        // Two is the starting value. The steps to 1 and then 3 show that the suffix changes with
        // the value in both directions.
        QCOMPARE(cycles->text(), QStringLiteral("2 cycles"));
        cycles->setValue(1);
        QCOMPARE(cycles->text(), QStringLiteral("1 cycle"));
        cycles->setValue(3);
        QCOMPARE(cycles->text(), QStringLiteral("3 cycles"));
    }

    // A thousand cycles of a second each: cancelled long before the end.
    void aCancelledExportLeavesNoFile() {
        ScratchFolder folder;
        ExportDialog dialog(QStringLiteral(VORLANE_CLI_BUILD_PATH),
                            QString::fromStdString(WriteArchive(folder)));
        const QString album = ChooseAlbum(dialog, folder, 1000);
        QSignalSpy finished(&dialog, &ExportDialog::Finished);
        dialog.StartExport();
        auto* progress = Control<QProgressBar>(dialog, "barProgress");
        // Waits until the work is under way; cancelling earlier would not show that a file already
        // begun is removed.
        QTRY_VERIFY_WITH_TIMEOUT(progress->maximum() > 1, kExportTimeoutMs); // rendering
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
        // Cancelling still ends in Finished, only later and with false as its first argument.
        QVERIFY(finished.wait(kExportTimeoutMs));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY2(finished.first().at(1).toString().contains(QStringLiteral("No file was kept")),
                 qPrintable(finished.first().at(1).toString()));
        QVERIFY(!QDir(album).exists()); // the export made it, and it stayed empty
    }

    // All tracks, or the one the window's list has selected.
    void exportsAllTracksOrTheSelectedOne() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        List(window)->Select(1);
        Control<QAction>(window, "mnuExport")->trigger();
        auto* dialog = window.findChild<ExportDialog*>();
        auto* selected = Control<QRadioButton>(*dialog, "radSelected");
        QVERIFY(selected->isEnabled());
        // The button shows the name from the list, while the argument below is the track's
        // identifier, MU_Menu_LP.
        QVERIFY(selected->text().contains(QStringLiteral("Main theme")));
        QCOMPARE(dialog->Arguments().at(2), QStringLiteral("-o")); // all: no TRACK
        selected->setChecked(true);
        QCOMPARE(dialog->Arguments().at(2), QStringLiteral("MU_Menu_LP"));
        // Nothing unchecks the button here. With no entry selected it is disabled, and the
        // arguments fall back to all tracks.
        List(window)->Select(-1);
        QVERIFY(!selected->isEnabled());
        QCOMPARE(dialog->Arguments().at(2), QStringLiteral("-o"));
    }

    // The take goes to the export as a file, in its own mode; the album is that
    // one track.
    void exportsTheTakeYouAreHearing() {
        ScratchFolder folder;
        const auto archive = WriteArchive(folder);
        ExportDialog dialog(QStringLiteral(VORLANE_CLI_BUILD_PATH),
                            QString::fromStdString(archive));
        auto* radTake = Control<QRadioButton>(dialog, "radTake");
        auto* radCycles = Control<QRadioButton>(dialog, "radCycles");
        QVERIFY(!radTake->isEnabled());
        // A fixed seed puts the same random state into the takes on each run.
        SeedRandom(7);
        const Take endless{"SP_4", RandomState(), false, {}, {}, -3};
        dialog.SetTake(endless, QStringLiteral("Battle"));
        QCOMPARE(radTake->text(), QStringLiteral("The take you are hearing: Battle"));
        radTake->setChecked(true);
        QVERIFY(radCycles->isChecked()); // it would repeat without end
        QVERIFY(radCycles->isEnabled());
        QVERIFY(dialog.Arguments().contains(QStringLiteral("--cycles")));

        const Take ends{"TO_1A_Full", RandomState(), true, {}, {}, -3};
        // Replaces the take while its button is checked. The choice stays, but this track ends by
        // itself, so the cycles are unchecked and disabled.
        dialog.SetTake(ends, QStringLiteral("Opening"));
        QVERIFY(radTake->isChecked());
        QVERIFY(!radCycles->isChecked());
        QVERIFY(!radCycles->isEnabled());
        const QString album = folder.Path(QStringLiteral("album"));
        Control<QLineEdit>(dialog, "edtFolder")->setText(album);
        const auto args = dialog.Arguments();
        QCOMPARE(args.at(2), QStringLiteral("--take"));
        QVERIFY(!args.contains(QStringLiteral("--cycles")));
        QSignalSpy finished(&dialog, &ExportDialog::Finished);
        dialog.StartExport();
        QVERIFY(finished.wait(kExportTimeoutMs));
        QVERIFY2(finished.first().at(0).toBool(),
                 qPrintable(Control<QLabel>(dialog, "lblStatus")->text()));
        // SP_4 is in the archive as well, but a take exports its own track alone.
        QCOMPARE(FilesIn(album),
                 (QStringList{"01 - TO_1A_Full.flac", "cover.png", "Vorlane.m3u8"}));
        // Reads back the file named after --take, with the fingerprint of the same archive. It
        // must equal the whole take that was set, not just its track.
        QVERIFY(ReadTakeFile(args.at(3).toStdString(), ArchiveFingerprint(archive)) == ends);

        // Without a take the arguments return to all tracks, although the take's button was the
        // one checked, and the cycles can be chosen again.
        dialog.SetTake(std::nullopt, {});
        QVERIFY(!radTake->isEnabled());
        QCOMPARE(dialog.Arguments().at(2), QStringLiteral("-o"));
        QVERIFY(radCycles->isEnabled());
    }

    // Offered once the window has played a take, with its track's name.
    void offersTheTakeTheWindowPlays() {
        FakeTrackPlayer player;
        TfrmMain window(player);
        Control<QAction>(window, "mnuExport")->trigger();
        auto* dialog = window.findChild<ExportDialog*>();
        auto* radTake = Control<QRadioButton>(*dialog, "radTake");
        QCOMPARE(radTake->text(), QStringLiteral("The take you are hearing (none has played)"));
        QVERIFY(!radTake->isEnabled());
        // The dialog is already open at this point, so playing a track has to update it in place.
        List(window)->Select(1);
        Control<QToolButton>(window, "btnPlay")->click();
        QVERIFY(radTake->isEnabled());
        QVERIFY(radTake->text().contains(QStringLiteral("Main theme")));
        radTake->setChecked(true);
        QCOMPARE(dialog->Arguments().at(2), QStringLiteral("--take"));
    }
};

QTEST_MAIN(ExportDialogTest)
#include "ExportDialogTest.moc"
