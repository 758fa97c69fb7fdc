/*
 * Drives the player's main window through its track list and checks that the names and the order
 * of the entries survive in config.ini. A test may write that file first; Open then shows a
 * window, the test renames, drags or presses keys, and closing the window stores the changes, so
 * the file is read after the close. CloseAndReopen makes the round trip, after which the new
 * window has to show what the old one stored. Each test gets its own scratch folder, while one
 * fake player serves them all.
 */
#include "AppTestSupport.h"

#include "player/TrackSettings.h"
#include "sound/TrackTable.h"

#include <QFile>
#include <QMenu>

#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// Hands over a bare pointer without a length, so the id ends at its first zero byte. Default
// passes the size instead and needs no terminator.
QString Id(std::size_t TableIndex) {
    return QString::fromLatin1(TrackIds[TableIndex].data());
}
QString Default(std::size_t TableIndex) {
    return QString::fromUtf8(DefaultTrackNames[TableIndex].data(),
                             static_cast<qsizetype>(DefaultTrackNames[TableIndex].size()));
}

// A file that can't be opened reads as empty text, so a check that a section is empty also passes
// when there is no file at all.
QByteArray ReadFile(const QString& Name) {
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& Name, const QByteArray& Text) {
    QFile file(Name);
    // On failure QVERIFY returns from this helper, which must therefore return void. The failure
    // is recorded, but the calling test runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Text);
}

// The lines of a section, without the section line; empty when it is missing.
QList<QByteArray> SectionLines(const QByteArray& Text, const QByteArray& Section) {
    QList<QByteArray> lines;
    bool inside = false;
    for (const QByteArray& line : Text.split('\n')) {
        if (line.startsWith('[')) {
            // Any line starting with '[' ends the section before it, and sections of the same name
            // are read as one. Trimming also drops the '\r' of a Windows line end.
            inside = line.trimmed().compare("[" + Section + "]", Qt::CaseInsensitive) == 0;
        } else if (inside && !line.trimmed().isEmpty()) {
            // Blanks at the ends are lost here, so tests that care about exact bytes compare the
            // whole file instead.
            lines.append(line.trimmed());
        }
    }
    return lines;
}

QStringList Names(const TrackListBox& List) {
    QStringList names;
    for (int i = 0; i < List.count(); ++i) {
        names << List.item(i)->text();
    }
    return names;
}

} // namespace

class TrackListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> FFolder;
    // A plain member, not renewed by init: its state carries over from one test to the next. It is
    // declared before FWindow and so outlives the window that was given it.
    FakeTrackPlayer FPlayer;
    std::unique_ptr<TfrmMain> FWindow;

    void Open() {
        FWindow = std::make_unique<TfrmMain>(FPlayer);
        QVERIFY(ShowActive(*FWindow));
        // Every entry visible: taller than the screen, which only a resize
        // after showing allows.
        FWindow->resize(217, 1400);
    }
    void CloseAndReopen() {
        // The close has to come first, because Open builds the new window before the assignment
        // destroys the old one. The names and positions must be in the file by then.
        FWindow->close();
        Open();
    }
    // The reference belongs to the current window. After Open or CloseAndReopen a kept one
    // dangles, so tests call Tracks() again.
    TrackListBox& Tracks() { return *List(*FWindow); }

    // Index is the row in the list as it stands now, not the place in the track table; the two
    // differ once entries have moved. A null Text cancels the rename, an empty one is a name.
    void Rename(int Index, const QString& Text) { RenameEntry(*FWindow, Index, Text); }
    void Restore(int Index) {
        // The action takes no index and works on the selected entry, so the selection must be set
        // before the trigger.
        Tracks().Select(Index);
        Control<QAction>(*FWindow, "mnuRestoreName")->trigger();
    }

private slots:
    void init() { FFolder = std::make_unique<ScratchFolder>(); }
    void cleanup() {
        // Runs after failed tests too. The window goes first, so that it never outlives the folder
        // it worked in.
        FWindow.reset();
        FFolder.reset();
    }

    void firstRunShowsTheTableAndStoresNothing() {
        Open();
        QCOMPARE(Tracks().count(), 51);
        for (std::size_t i = 0; i < TrackCount; ++i) {
            QCOMPARE(Tracks().item(static_cast<int>(i))->text(), Default(i));
        }
        QCOMPARE(Tracks().item(1)->text(), QStringLiteral("Main theme"));
        QCOMPARE(Tracks().item(50)->text(), QStringLiteral("Curtains"));
        // A negative index means that no entry is selected.
        QVERIFY(Tracks().SelectedIndex() < 0);
        FWindow->close();
        const QByteArray file = ReadFile(QStringLiteral("config.ini"));
        QVERIFY(SectionLines(file, "Tracks").isEmpty());
        QVERIFY(SectionLines(file, "ItemIndex").isEmpty());
    }

    void renamesAndMovesAreStoredAsDocumented() {
        Open();
        Rename(11, QStringLiteral("Spiral"));
        // Moves TO_1 from row 4 to row 0, which pushes rows 0 to 3 down by one. Rows from 5 on
        // keep their table position, so five entries are stored and no more.
        Drag(Tracks(), EntryCentre(Tracks(), 4),
             {EntryCentre(Tracks(), 2), EntryCentre(Tracks(), 0)});
        FWindow->close();
        const QByteArray file = ReadFile(QStringLiteral("config.ini"));
        QCOMPARE(SectionLines(file, "Tracks"), QList<QByteArray>{"SP_2=Spiral"});
        QList<QByteArray> positions = SectionLines(file, "ItemIndex");
        // The order of the lines in the file is left open, so they are sorted by byte value: '='
        // comes before 'A' and 'O' before 'o', hence TO_1, TO_1A_Full, TO_1B_Full,
        // Tone_Calibration.
        std::sort(positions.begin(), positions.end());
        QCOMPARE(positions, (QList<QByteArray>{"MU_Menu_LP=2", "TO_1=0", "TO_1A_Full=3",
                                               "TO_1B_Full=4", "Tone_Calibration=1"}));
        Open();
        QCOMPARE(Tracks().item(0)->text(), Id(4));
        QCOMPARE(Tracks().item(2)->text(), QStringLiteral("Main theme"));
        QCOMPARE(Tracks().item(11)->text(), QStringLiteral("Spiral"));
    }

    void renameCancelRestore() {
        Open();
        // QString() is null and QString("") is empty but not null. The two compare equal, so the
        // difference between cancelling and an empty name rests on isNull alone.
        Rename(3, QString()); // cancelled
        QCOMPARE(Tracks().item(3)->text(), Id(3));
        Rename(3, QStringLiteral("to_1b_full")); // differs in case only: a name of its own
        Rename(1, QString(""));                  // the empty name is a name too
        Rename(2, QStringLiteral("Temporary"));
        Rename(2, Id(2)); // back to the default, character for character
        CloseAndReopen();
        QCOMPARE(Tracks().item(3)->text(), QStringLiteral("to_1b_full"));
        QCOMPARE(Tracks().item(1)->text(), QString());
        QCOMPARE(Tracks().item(2)->text(), Id(2));
        // Rows 1 and 3 remain. Row 2 got its default text back and counts as not renamed, so it
        // has no line.
        QCOMPARE(SectionLines(ReadFile(QStringLiteral("config.ini")), "Tracks").size(), 2);

        Restore(3);
        Restore(1);
        QCOMPARE(Tracks().item(1)->text(), QStringLiteral("Main theme"));
        CloseAndReopen();
        QVERIFY(SectionLines(ReadFile(QStringLiteral("config.ini")), "Tracks").isEmpty());
    }

    void anyNameSurvivesTheFile() {
        // Each name strains another part of the file format: outer blanks, quotes, '=', comment
        // and section signs, line breaks, backslashes, text beyond Latin-1 and a zero character.
        // The 14 names go to rows 0 to 13, and "a=b=c" lands on row 3, TO_1B_Full.
        const QStringList names{
            QStringLiteral("  blanks around  "),
            QStringLiteral("\"quoted\""),
            QStringLiteral("\"half"),
            QStringLiteral("a=b=c"),
            QStringLiteral("; not a comment"),
            QStringLiteral("# nor this"),
            QStringLiteral("[Tracks]"),
            QStringLiteral("line\nbreak\r\nand\ttab"),
            QStringLiteral("back\\slash \\n \\x41 \\"),
            QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c \U0001F3B5"),
            QStringLiteral("\\"),
            QStringLiteral("\""),
            QStringLiteral(" "),
            QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        };
        Open();
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Sets the text on the item itself rather than through Rename, so closing must also
            // store names that did not come from the rename command.
            Tracks().item(static_cast<int>(i))->setText(names[i]);
        }
        CloseAndReopen();
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(Tracks().item(static_cast<int>(i))->text(), names[i]);
        }
        // The other rows must keep their defaults: a line break or "[Tracks]" inside a name must
        // not spill over into further entries.
        for (int i = static_cast<int>(names.size()); i < Tracks().count(); ++i) {
            QCOMPARE(Tracks().item(i)->text(), Default(static_cast<std::size_t>(i)));
        }
        // Plain names are stored as typed.
        QVERIFY(ReadFile(QStringLiteral("config.ini")).contains("\nTO_1B_Full=a=b=c"));
    }

    void storedValuesStayByteForByteUnlessEdited() {
        // Holds bytes that are not valid UTF-8, quotes that aren't needed and blanks around a
        // number. Reading them and writing them back in a tidier form would change the file. The
        // two positions swap the first two rows, so TO_1 stays on row 4.
        const QByteArray stored =
            "[Tracks]\nSP_2=Caf\xE9 in Latin-1\nSP_4=\"quoted, needlessly\"\n"
            "TO_1=\xFF\xFE\n[ItemIndex]\nTone_Calibration= 1 \nMU_Menu_LP=0\n";
        WriteFile(QStringLiteral("config.ini"), stored);
        Open();
        QCOMPARE(Tracks().item(0)->text(), QStringLiteral("Main theme"));
        CloseAndReopen();
        QCOMPARE(ReadFile(QStringLiteral("config.ini")), stored);

        Rename(4, QStringLiteral("Edited")); // TO_1
        CloseAndReopen();
        // Just the value of the edited entry may differ. The invalid byte in SP_2 must still be
        // there, although the file was rewritten.
        QByteArray edited = stored;
        edited.replace("TO_1=\xFF\xFE", "TO_1=Edited");
        QCOMPARE(ReadFile(QStringLiteral("config.ini")), edited);

        // A file the user made read-only is kept as it is.
        QFile::setPermissions(QStringLiteral("config.ini"), QFile::ReadOwner);
        Rename(4, QStringLiteral("Not saved"));
        FWindow->close();
        QCOMPARE(ReadFile(QStringLiteral("config.ini")), edited);
    }

    void draggingTheFirstEntryToTheEndAndBack() {
        Open();
        TrackListBox& list = Tracks();
        // The points are taken before the drag starts and visit each row in turn, while the
        // entries shift under the pointer. All rows must be visible for this, which the tall
        // window of Open provides.
        std::vector<QPoint> down;
        for (int i = 1; i < list.count(); ++i) {
            down.push_back(EntryCentre(list, i));
        }
        Drag(list, EntryCentre(list, 0), down);
        QCOMPARE(list.item(50)->text(), Id(0));
        QCOMPARE(list.item(0)->text(), QStringLiteral("Main theme"));
        QCOMPARE(list.SelectedIndex(), 50);
        CloseAndReopen();
        // Taking row 0 to the end moves each of the other 50 entries up by one, so no entry keeps
        // its table position and all 51 are stored.
        QCOMPARE(SectionLines(ReadFile(QStringLiteral("config.ini")), "ItemIndex").size(), 51);
        QCOMPARE(Tracks().item(50)->text(), Id(0));

        // Goes back in a single jump across all rows. Every entry is then at its table position
        // again, so the section must become empty.
        Drag(Tracks(), EntryCentre(Tracks(), 50), {EntryCentre(Tracks(), 0)});
        CloseAndReopen();
        QVERIFY(SectionLines(ReadFile(QStringLiteral("config.ini")), "ItemIndex").isEmpty());
        for (std::size_t i = 0; i < TrackCount; ++i) {
            QCOMPARE(Tracks().item(static_cast<int>(i))->text(), Default(i));
        }
    }

    // Alt+Up and Alt+Down move the selected entry as a drag does, and are kept
    // the same way; at either end they do nothing.
    void altUpAndDownMoveTheSelectedEntry() {
        Open();
        TrackListBox& list = Tracks();
        list.Select(0);
        for (int i = 0; i < 50; ++i) {
            QTest::keyClick(&list, Qt::Key_Down, Qt::AltModifier);
        }
        // The 50 presses before took the entry from row 0 to row 50; this one finds it at the end
        // and must change nothing.
        QTest::keyClick(&list, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(list.item(50)->text(), Id(0));
        QCOMPARE(list.SelectedIndex(), 50);
        CloseAndReopen();
        QCOMPARE(SectionLines(ReadFile(QStringLiteral("config.ini")), "ItemIndex").size(), 51);
        Tracks().Select(50);
        QTest::keyClick(&Tracks(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(Tracks().item(49)->text(), Id(0));
        QCOMPARE(Tracks().SelectedIndex(), 49);
    }

    void storedPositions_data() {
        QTest::addColumn<QByteArray>("positions");
        QTest::addColumn<QStringList>("firstEntries");
        // An entry without a stored position counts with its table index, starting at 0 for
        // Tone_Calibration. Both entries at -1 therefore come before it.
        QTest::newRow("equal positions sit side by side")
            << QByteArray("SP_4=-1\nSP_1=-1\n") << QStringList{"SP_1", "SP_4", "Tone_Calibration"};
        // SP_4 at -7 leads. The values "first", "2.5" and the empty one are ignored, so TO_1 and
        // TO_2A stay at their table positions 4 and 5.
        QTest::newRow("not a whole number counts as absent")
            << QByteArray("TO_1=first\nTO_2A=2.5\nSP_1=\nSP_4=-7\n")
            << QStringList{"SP_4",       "Tone_Calibration", "Main theme",
                           "TO_1A_Full", "TO_1B_Full",       "TO_1",
                           "TO_2A"};
        // Positions order the entries and are not row numbers: 1000 sends Tone_Calibration to the
        // end, and the smallest 32-bit value puts Curtains first. Main theme, at 1, follows it.
        QTest::newRow("gaps and large values")
            << QByteArray("Tone_Calibration=1000\nMU_Menu_Credit=-2147483648\n")
            << QStringList{"Curtains", "Main theme"};
    }

    void storedPositions() {
        QFETCH(QByteArray, positions);
        QFETCH(QStringList, firstEntries);
        WriteFile(QStringLiteral("config.ini"),
                  "[config]\nsource=/somewhere/\n[ItemIndex]\n" + positions);
        Open();
        QStringList first = Names(Tracks()).mid(0, firstEntries.size());
        if (QTest::currentDataTag() == QByteArray("equal positions sit side by side")) {
            // Sorts the two tied names alone; the third must still be in its place.
            std::sort(first.begin(), first.begin() + 2); // their order is not fixed
        }
        QCOMPARE(first, firstEntries);
        // Odd positions must neither drop an entry nor double one.
        QCOMPARE(Tracks().count(), 51);
        FWindow->close();
        QVERIFY(ReadFile(QStringLiteral("config.ini")).contains("source=/somewhere/"));
    }

    void renamingThePlayingTrackUpdatesTheTrackBox() {
        Open();
        Tracks().Select(5);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        auto* box = Control<QLineEdit>(*FWindow, "edtTrack");
        Rename(6, QStringLiteral("Another"));
        // The box follows the playing track, not the entry that was renamed last.
        QCOMPARE(box->text(), Id(5));
        Rename(5, QStringLiteral("Playing"));
        QCOMPARE(box->text(), QStringLiteral("Playing"));
        Restore(5);
        QCOMPARE(box->text(), Id(5));
        Control<QToolButton>(*FWindow, "btnStop")->click();
        // Nothing plays after the stop, so renaming the same entry must leave the box empty.
        Rename(5, QStringLiteral("Stopped"));
        QCOMPARE(box->text(), QString());
    }

    void contextMenuAndHints() {
        Open();
        TrackListBox& list = Tracks();
        Rename(7, QStringLiteral("Synth"));
        auto* menu = Control<QMenu>(*FWindow, "popTracks");
        auto* restore = Control<QAction>(*FWindow, "mnuRestoreName");
        // Point is in list coordinates, but a scroll area gets its context menu event on the
        // viewport, so it is mapped first. The event is sent by hand after press and release.
        // sendEvent returns once the handler is done, so the menu must open without blocking for
        // the checks that follow to run.
        const auto rightClick = [&list](QPoint Point) {
            SendMouse(list, QEvent::MouseButtonPress, Point, Qt::RightButton, Qt::RightButton);
            SendMouse(list, QEvent::MouseButtonRelease, Point, Qt::RightButton, Qt::NoButton);
            const QPoint local = list.viewport()->mapFrom(&list, Point);
            QContextMenuEvent event(QContextMenuEvent::Mouse, local,
                                    list.viewport()->mapToGlobal(local));
            QApplication::sendEvent(list.viewport(), &event);
        };
        rightClick(EntryCentre(list, 7));
        QCOMPARE(list.SelectedIndex(), 7);
        QVERIFY(menu->isVisible());
        QVERIFY(restore->isVisible());
        menu->close();
        rightClick(EntryCentre(list, 8));
        QVERIFY(menu->isVisible());
        QVERIFY(!restore->isVisible());
        menu->close();
        rightClick(QPoint(20, list.height() - 5)); // below the last entry
        QCOMPARE(list.SelectedIndex(), -1);
        QVERIFY(!menu->isVisible());

        // The hint shows the id of a renamed entry, here row 7; row 8 still has its default name
        // and gets none.
        SendMouse(list, QEvent::MouseMove, EntryCentre(list, 7), Qt::NoButton, Qt::NoButton);
        QCOMPARE(list.toolTip(), Id(7));
        SendMouse(list, QEvent::MouseMove, EntryCentre(list, 8), Qt::NoButton, Qt::NoButton);
        QCOMPARE(list.toolTip(), QString());
    }

    void dragScrollsUpNearTheTopEdge() {
        Open();
        FWindow->resize(217, 300);
        TrackListBox& list = Tracks();
        list.SetTopIndex(5);
        QCOMPARE(list.TopIndex(), 5);
        const QPoint start = EntryCentre(list, 8);
        const QPoint nearTop(start.x(), 2);
        // Three points near the top edge scroll one row each, taking the top index from 5 to 2.
        // The middle one is a pixel aside, so that the pointer really moves each time.
        Drag(list, start, {nearTop, nearTop + QPoint(1, 0), nearTop});
        QCOMPARE(list.TopIndex(), 2);
        // Just below the strip that scrolls: with a frame of 1 pixel this is y = 6. The top index
        // must then stay at 5.
        const QPoint below(start.x(), 4 + list.frameWidth() + 1);
        list.SetTopIndex(5);
        Drag(list, EntryCentre(list, 8), {below, below + QPoint(1, 0)});
        QCOMPARE(list.TopIndex(), 5);
    }
};

// Supplies main, so this file becomes a test program of its own. The moc file is included because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TrackListTest)
#include "TrackListTest.moc"
