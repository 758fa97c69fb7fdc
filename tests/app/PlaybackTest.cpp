/*
 * Drives the main window by buttons, keys, mouse, menus and slider, and checks it two ways: the
 * state read back from its controls, and the ordered calls that a fake player recorded. Expected
 * calls are put together from start and stop pieces, so a replaced track reads as the stop of one
 * followed by the start of another. Take hands over the recorded calls and empties the record, so
 * a comparison covers what happened since the previous Take. Auto advance is a global flag, which
 * is why it is reset around every test. Track ends are either posted, taking effect once events
 * are processed, or delivered by calling the window directly.
 */
#include "AppTestSupport.h"

#include <QMessageBox>

#include "sound/AutoAdvance.h"
#include "sound/TrackTable.h"

#include <QMenu>
#include <QSlider>

#include <memory>
#include <thread>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// The index counts in TrackIds and is not checked, so it must be within the table. It equals the
// list row only until an entry is dragged.
std::string TrackId(int TableIndex) {
    return std::string(TrackIds[static_cast<std::size_t>(TableIndex)]);
}
QString Id(int TableIndex) {
    return QString::fromStdString(TrackId(TableIndex));
}

// The calls of one start, in order. SetVolume appears without its value; the values are kept
// apart, in the fake player's Levels.
std::vector<std::string> Started(int TableIndex) {
    const std::string id = TrackId(TableIndex);
    return {"PlaySequence " + id, "PlaySound " + id, "SetVolume"};
}

std::vector<std::string> Stopped(int TableIndex) {
    const std::string id = TrackId(TableIndex);
    return {"StopSequence " + id, "StopSound " + id};
}

// Takes the first list by value, so it can grow and be returned without touching the caller's.
// Join({"PauseAll"}, Stopped(5)) gives PauseAll, then the two stop calls for track 5.
std::vector<std::string> Join(std::vector<std::string> First,
                              const std::vector<std::string>& Then) {
    First.insert(First.end(), Then.begin(), Then.end());
    return First;
}

} // namespace

// Qt Test runs init and cleanup around each test slot and each data row, and a slot ending in
// _data supplies the rows for the slot of the same name.
class PlaybackTest : public FakeWindowTest {
    Q_OBJECT

    TrackListBox& Tracks() { return *List(*FWindow); }
    // Qt ignores click() on a disabled button, so this acts only where a user could.
    void Click(const char* Button) { Control<QToolButton>(*FWindow, Button)->click(); }
    // Goes through the selection and PLAY as a user would. While a track is paused this therefore
    // resumes that track and does not start Index.
    void Start(int Index) {
        Tracks().Select(Index);
        Click("btnPlay");
    }

    // "stopped", or "playing N" / "paused N" with N the list index shown in the track box.
    QString State() {
        const bool pause = Control<QToolButton>(*FWindow, "btnPause")->isEnabled();
        const bool stop = Control<QToolButton>(*FWindow, "btnStop")->isEnabled();
        const bool menu = Control<QAction>(*FWindow, "mnuAutoAdvance")->isEnabled();
        const QString text = Control<QLineEdit>(*FWindow, "edtTrack")->text();
        // Stopped needs all four signs to agree: Pause and Stop disabled, the Auto advance item
        // enabled and the track box empty.
        if (!pause && !stop && menu && text.isEmpty()) {
            return QStringLiteral("stopped");
        }
        // A mixture, such as Stop enabled while the Auto advance item is enabled too, yields a
        // text that no test expects, so the comparison fails and prints it.
        if (!pause || !stop || menu) {
            return QStringLiteral("inconsistent controls");
        }
        // The controls checked above do not tell paused from playing, so that comes from the
        // player.
        const bool paused = FPlayer->Paused;
        // The first entry with the same text wins, so entry texts must be distinct for N to be
        // right. N is the current row and follows a dragged entry.
        for (int i = 0; i < Tracks().count(); ++i) {
            if (Tracks().item(i)->text() == text) {
                return QStringLiteral("%1 %2").arg(paused ? "paused" : "playing").arg(i);
            }
        }
        return QStringLiteral("unknown track ") + text;
    }

private slots:
    void init() {
        Open();
        QVERIFY(ShowActive(*FWindow));
        // Set after the window is up, so a test begins with it off whatever opening did.
        AutoAdvance = false;
    }
    void cleanup() {
        Close();
        AutoAdvance = false;
    }

    void playWithNothingSelectedDoesNothing() {
        Click("btnPlay");
        QCOMPARE(State(), QStringLiteral("stopped"));
        // Loads are counted in Loads and not in Calls, so opening the window leaves this list
        // empty.
        QVERIFY(FPlayer->Calls.empty());
    }

    void buttonsFollowTheStateTable() {
        Start(3);
        QCOMPARE(State(), QStringLiteral("playing 3"));
        QCOMPARE(FPlayer->Take(), Started(3));

        Start(5); // PLAY on another entry replaces the track
        QCOMPARE(State(), QStringLiteral("playing 5"));
        // The old track is stopped completely before the new one starts.
        QCOMPARE(FPlayer->Take(), Join(Stopped(3), Started(5)));

        Click("btnPause");
        QCOMPARE(State(), QStringLiteral("paused 5"));
        Start(7); // PLAY while paused resumes the same track, whatever is selected
        QCOMPARE(FPlayer->Take(), (std::vector<std::string>{"PauseAll", "ResumeAll"}));
        QCOMPARE(State(), QStringLiteral("playing 5"));

        Click("btnPause");
        Click("btnPause"); // PAUSE toggles
        QCOMPARE(FPlayer->Take(), (std::vector<std::string>{"PauseAll", "ResumeAll"}));
        QCOMPARE(State(), QStringLiteral("playing 5"));

        Click("btnPause");
        Click("btnStop"); // STOP from paused
        QCOMPARE(State(), QStringLiteral("stopped"));
        // There is no ResumeAll in between: a paused track is stopped directly.
        QCOMPARE(FPlayer->Take(), Join({"PauseAll"}, Stopped(5)));

        Click("btnPause"); // disabled buttons do nothing
        Click("btnStop");
        QVERIFY(FPlayer->Calls.empty());
    }

    void doubleClickStartsAfreshEvenWhenPaused() {
        Start(2);
        Click("btnPause");
        // Drops the calls of the start and the pause, so the comparison below begins at the double
        // click.
        FPlayer->Take();
        TrackListBox& list = Tracks();
        const QPoint point = EntryCentre(list, 4);
        // Qt delivers a double click as press, release and then a double-click event in place of
        // the second press, so the same order is sent here.
        SendMouse(list, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        SendMouse(list, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        SendMouse(list, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(State(), QStringLiteral("playing 4"));
        // The PLAY button would have resumed track 2 here; a double click stops it and starts
        // entry 4.
        QCOMPARE(FPlayer->Take(), Join(Stopped(2), Started(4)));
    }

    // The selection is made after the setup steps, so the started and the selected entry can
    // differ. A selection of -1 means none.
    void keys_data() {
        QTest::addColumn<QString>("setup"); // what happened before: plays, pauses, stops
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("selectedAfter");

        const int none = Qt::NoModifier;
        QTest::newRow("Enter starts the selection")
            << "" << 3 << int(Qt::Key_Return) << none << "playing 3" << 3;
        QTest::newRow("Enter on the started entry pauses")
            << "play 3" << 3 << int(Qt::Key_Enter) << none << "paused 3" << 3;
        QTest::newRow("Enter on another entry starts it")
            << "play 3" << 5 << int(Qt::Key_Return) << none << "playing 5" << 5;
        // The resumed track is the paused one, 3, and the selection stays on 5.
        QTest::newRow("Enter while paused resumes")
            << "play 3,pause" << 5 << int(Qt::Key_Return) << none << "playing 3" << 5;
        QTest::newRow("Enter after a stop starts again")
            << "play 4,stop" << 4 << int(Qt::Key_Return) << none << "playing 4" << 4;
        // Starting the first entry also selects it, so the selection goes from -1 to 0.
        QTest::newRow("Space with nothing selected starts the first")
            << "" << -1 << int(Qt::Key_Space) << none << "playing 0" << 0;
        QTest::newRow("Space starts the selection")
            << "" << 7 << int(Qt::Key_Space) << none << "playing 7" << 7;
        QTest::newRow("Space pauses")
            << "play 3" << 6 << int(Qt::Key_Space) << none << "paused 3" << 6;
        QTest::newRow("Space resumes")
            << "play 3,pause" << 6 << int(Qt::Key_Space) << none << "playing 3" << 6;
        // Counted from the started entry, not from the selection: 3 - 1 = 2, although 9 is
        // selected.
        QTest::newRow("Left plays the entry before the started one")
            << "play 3" << 9 << int(Qt::Key_Left) << none << "playing 2" << 2;
        QTest::newRow("Left after a stop")
            << "play 3,stop" << 9 << int(Qt::Key_Left) << none << "playing 2" << 2;
        // The selection moves from 3 to 2, but a start while paused resumes, so track 3 is what
        // sounds.
        QTest::newRow("Left while paused moves and resumes")
            << "play 3,pause" << 3 << int(Qt::Key_Left) << none << "playing 3" << 2;
        // There is no wrapping to the other end: Left stays at 0 and Right, further down, stays at
        // 50, the last row.
        QTest::newRow("Left from the first entry")
            << "play 0" << 0 << int(Qt::Key_Left) << none << "playing 0" << 0;
        QTest::newRow("Right plays the entry after the started one")
            << "play 3" << 9 << int(Qt::Key_Right) << none << "playing 4" << 4;
        // Not the mirror image of Left, which starts entry 2 even after a stop.
        QTest::newRow("Right when stopped")
            << "play 3,stop" << 3 << int(Qt::Key_Right) << none << "stopped" << 3;
        QTest::newRow("Right from the last entry")
            << "play 50" << 50 << int(Qt::Key_Right) << none << "playing 50" << 50;
        QTest::newRow("Up") << "play 3" << 3 << int(Qt::Key_Up) << none << "playing 3" << 2;
        QTest::newRow("Up at the top") << "" << 0 << int(Qt::Key_Up) << none << "stopped" << 0;
        // Up leaves an empty selection empty, while Down, below, goes from -1 to the first entry.
        QTest::newRow("Up with nothing selected")
            << "" << -1 << int(Qt::Key_Up) << none << "stopped" << -1;
        QTest::newRow("Down") << "" << 3 << int(Qt::Key_Down) << none << "stopped" << 4;
        QTest::newRow("Down at the bottom")
            << "" << 50 << int(Qt::Key_Down) << none << "stopped" << 50;
        QTest::newRow("Down with nothing selected")
            << "" << -1 << int(Qt::Key_Down) << none << "stopped" << 0;
        QTest::newRow("other keys do nothing")
            << "play 3" << 3 << int(Qt::Key_F5) << none << "playing 3" << 3;
        // With a modifier held, keys that otherwise act must change neither the state nor the
        // selection.
        QTest::newRow("Shift+Space")
            << "" << 3 << int(Qt::Key_Space) << int(Qt::ShiftModifier) << "stopped" << 3;
        QTest::newRow("Ctrl+Right")
            << "play 3" << 3 << int(Qt::Key_Right) << int(Qt::ControlModifier) << "playing 3" << 3;
        QTest::newRow("Alt+Enter")
            << "" << 3 << int(Qt::Key_Return) << int(Qt::AltModifier) << "stopped" << 3;
        QTest::newRow("Ctrl+P") << "" << 3 << int(Qt::Key_P) << int(Qt::ControlModifier)
                                << "stopped" << 3;
    }

    void keys() {
        QFETCH(QString, setup);
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, state);
        QFETCH(int, selectedAfter);
        // "play 3,pause" becomes the steps "play 3" and "pause"; skipping empty parts makes an
        // empty setup do nothing.
        for (const QString& step : setup.split(u',', Qt::SkipEmptyParts)) {
            if (step.startsWith(u"play")) {
                // Drops the five characters of "play " with its space, so "play 3" gives 3.
                Start(step.mid(5).toInt());
            } else {
                // Any step that is neither a play nor exactly "pause" clicks STOP, so a misspelt
                // step would not be reported.
                Click(step == u"pause" ? "btnPause" : "btnStop");
            }
        }
        // Has to follow the setup, since Start makes a selection of its own.
        Tracks().Select(selected);
        QTest::keyClick(&Tracks(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(State(), state);
        QCOMPARE(Tracks().SelectedIndex(), selectedAfter);
    }

    // Beside the list's keys: a stop key and the media keys, from anywhere in the window.
    void stopAndMediaKeys_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state");
        QTest::newRow("Escape stops") << "play 3" << int(Qt::Key_Escape) << "stopped";
        QTest::newRow("Escape when paused") << "play 3,pause" << int(Qt::Key_Escape) << "stopped";
        QTest::newRow("Stop key") << "play 3" << int(Qt::Key_MediaStop) << "stopped";
        QTest::newRow("Play key") << "" << int(Qt::Key_MediaPlay) << "playing 3";
        QTest::newRow("Play key resumes")
            << "play 3,pause" << int(Qt::Key_MediaPlay) << "playing 3";
        QTest::newRow("Pause key") << "play 3" << int(Qt::Key_MediaPause) << "paused 3";
        QTest::newRow("Play/Pause key")
            << "play 3" << int(Qt::Key_MediaTogglePlayPause) << "paused 3";
        QTest::newRow("Play/Pause when stopped")
            << "" << int(Qt::Key_MediaTogglePlayPause) << "playing 3";
        QTest::newRow("Next key") << "play 3" << int(Qt::Key_MediaNext) << "playing 4";
        QTest::newRow("Previous key") << "play 3" << int(Qt::Key_MediaPrevious) << "playing 2";
    }

    void stopAndMediaKeys() {
        QFETCH(QString, setup);
        QFETCH(int, key);
        QFETCH(QString, state);
        // Comes before the setup, so rows with an empty setup have entry 3 to start.
        Tracks().Select(3);
        for (const QString& step : setup.split(u',', Qt::SkipEmptyParts)) {
            if (step.startsWith(u"play")) {
                Start(step.mid(5).toInt());
            } else {
                // Every step other than a play is taken as a pause here; unlike in keys(), there
                // is no stop step.
                Click("btnPause");
            }
        }
        // From the volume slider as well: these keys belong to the window.
        Control<QSlider>(*FWindow, "trkVolume")->setFocus();
        // Sent to whichever widget has the focus, with an empty text because media keys produce no
        // character.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(key), QString(),
                            Qt::NoModifier);
        QCOMPARE(State(), state);
    }

    // After the stop key, Auto advance can be switched on from the keyboard.
    void autoAdvanceFromTheKeyboardAfterAStop() {
        Start(3);
        QTest::keyClick(&Tracks(), Qt::Key_Escape);
        auto* item = Control<QAction>(*FWindow, "mnuAutoAdvance");
        // The item is locked while a track is started, so the stop must have released it before
        // the menu can switch it on.
        QVERIFY(item->isEnabled());
        QTest::keyClick(&Tracks(), Qt::Key_O, Qt::AltModifier);
        auto* menu = Control<QMenu>(*FWindow, "mnuOptions");
        // The letter is sent to the menu itself, so it must be open first.
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kEventDeadlineMs);
        QTest::keyClick(menu, Qt::Key_A);
        QVERIFY(AutoAdvance);
    }

    // A track the loaded archive lacks is greyed with a reason; starting it shows
    // a notice instead of a track that never sounds, and Auto advance passes it.
    void tracksTheArchiveLacks() {
        // The old window goes first, and the missing track is set before a new window exists, so
        // the load on its activation already sees it.
        FWindow.reset();
        FPlayer->Missing = {TrackId(5)};
        FWindow = std::make_unique<TfrmMain>(*FPlayer);
        QVERIFY(ShowActive(*FWindow)); // loaded
        const QListWidgetItem& lacking = *Tracks().item(5);
        QVERIFY(lacking.foreground() != Tracks().item(4)->foreground());
        QVERIFY(lacking.toolTip().contains(Id(5)));
        QVERIFY(Tracks().item(4)->toolTip().isEmpty());

        Start(5);
        QCOMPARE(State(), QStringLiteral("stopped"));
        auto* notice = FWindow->findChild<QMessageBox*>(QStringLiteral("msgUnplayable"));
        // The notice must not be modal: a box that waited for an answer would hold up the click
        // inside Start.
        QVERIFY(notice != nullptr && notice->isVisible() && !notice->isModal());
        QVERIFY(notice->text().contains(lacking.text()));
        // The start is refused before the player is asked for anything.
        QVERIFY(FPlayer->Take().empty());

        Start(4); // what plays goes on
        const QPoint point = EntryCentre(Tracks(), 5);
        SendMouse(Tracks(), QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        SendMouse(Tracks(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        SendMouse(Tracks(), QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
        SendMouse(Tracks(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(State(), QStringLiteral("stopped")); // the double click stopped first
        Start(4);
        // PLAY on the missing entry leaves track 4 playing, unlike the double click above, whose
        // first part had already stopped it.
        Tracks().Select(5);
        Click("btnPlay");
        QCOMPARE(State(), QStringLiteral("playing 4"));

        AutoAdvance = true;
        FPlayer->Take();
        // Called directly, so the end is handled at once with no event processing. After entry 4
        // comes 5, which is missing, so 6 starts.
        FWindow->TrackEnded();
        QCOMPARE(State(), QStringLiteral("playing 6"));
        QCOMPARE(FPlayer->Take(), Join(Stopped(4), Started(6)));
    }

    // Where no activation ever comes (a Wayland compositor), a start from
    // remote control loads the soundtrack first: nothing shows Playing unloaded.
    void aStartBeforeAnyActivationLoadsFirst() {
        // The fixture's window is not needed; a player local to the test counts the loads of one
        // window only.
        FWindow.reset();
        FakeTrackPlayer player;
        TfrmMain window(player);
        QCOMPARE(player.Loads, 0);
        window.Play();
        QCOMPARE(player.Loads, 1);
        QCOMPARE(window.State(), TfrmMain::Playback::Playing);
        window.show(); // shown later, activated or not: loaded once
        QCoreApplication::processEvents();
        // Sent by hand, so a second chance to load certainly occurs; the count must stay at 1.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        QCOMPARE(player.Loads, 1);
    }

    void showingTheWindowLoadsWithoutAnActivation() {
        FWindow.reset();
        FakeTrackPlayer player;
        TfrmMain window(player);
        window.show();
        // Waits rather than comparing at once, so the load may also come from an event handled
        // after show() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(player.Loads, 1, kEventDeadlineMs);
    }

    void keysReachTheWindowOnlyFromTheList() {
        // With an entry selected, a key that leaked through from the other controls would start it
        // and show as "playing 3".
        Tracks().Select(3);
        for (const char* name : {"edtTrack", "trkVolume"}) {
            auto* control = Control<QWidget>(*FWindow, name);
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Space);
            QTest::keyClick(control, Qt::Key_Return);
        }
        QCOMPARE(State(), QStringLiteral("stopped"));
        // The loop left the focus on the slider; without clearing it, this would not be the case
        // of a window with nothing focused.
        QApplication::focusWidget()->clearFocus();
        QTest::keyClick(FWindow.get(), Qt::Key_Space); // nothing focused: the window's own
        QCOMPARE(State(), QStringLiteral("playing 3"));
    }

    void lettersStepThroughMatchingNamesAndWrap() {
        TrackListBox& list = Tracks();
        list.item(10)->setText(QStringLiteral("rain"));      // lower case matches
        list.item(20)->setText(QString());                   // never matches
        list.item(30)->setText(QStringLiteral("\u00c9cho")); // not an ASCII letter
        list.Select(-1);
        // From no selection R finds row 10, then 44, then wraps round to 10 again.
        const std::vector<int> expected{10, 44, 10}; // 44: "RightOffering"
        for (const int index : expected) {
            QTest::keyClick(&list, Qt::Key_R);
            QCOMPARE(list.SelectedIndex(), index);
        }
        QTest::keyClick(&list, Qt::Key_E);
        // The accented capital in row 30 does not count as E, so nothing matches and the selection
        // stays.
        QCOMPARE(list.SelectedIndex(), 10);
        // The search runs from row 10 to the end and wraps round to reach row 1.
        QTest::keyClick(&list, Qt::Key_M);
        QCOMPARE(list.SelectedIndex(), 1); // "Main theme"
        QTest::keyClick(&list, Qt::Key_M); // the selected entry itself is not examined
        QCOMPARE(list.SelectedIndex(), 1);
        QVERIFY(FPlayer->Calls.empty());
    }

    void volumeGoesThroughLevels() {
        auto* slider = Control<QSlider>(*FWindow, "trkVolume");
        QCOMPARE(slider->value(), 100);
        slider->setValue(1);
        slider->setValue(10);
        Start(0); // a start applies the volume again
        // Two slider moves and one start make three levels; the initial 100 sent none.
        QCOMPARE(FPlayer->Levels.size(), 3U);
        // The expected levels fall by 19.2 for a tenfold drop of the slider: 100 gives 0, 10 gives
        // -19.2 and 1 gives -38.4.
        QCOMPARE(FPlayer->Levels[0], -38.4F);
        QCOMPARE(FPlayer->Levels[1], -19.2F);
        QCOMPARE(FPlayer->Levels[2], -19.2F);
        slider->setValue(100);
        QCOMPARE(FPlayer->Levels.back(), 0.0F);
    }

    void autoAdvanceItemIsFixedWhileATrackIsStarted() {
        auto* item = Control<QAction>(*FWindow, "mnuAutoAdvance");
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        // Triggering the item flips the global flag, which is what a track end goes by, so the
        // flag is checked and not just the check mark.
        item->trigger();
        QVERIFY(AutoAdvance);
        Start(1);
        QVERIFY(!item->isEnabled());
        item->trigger(); // disabled: no effect
        QVERIFY(AutoAdvance);
        // Stopping unlocks the item, and the next trigger switches the flag off again.
        Click("btnStop");
        item->trigger();
        QVERIFY(!AutoAdvance);
    }

    void trackEnd_data() {
        QTest::addColumn<bool>("autoAdvance");
        QTest::addColumn<int>("playing");
        QTest::addColumn<QString>("state");
        QTest::newRow("without Auto advance the track stops") << false << 3 << "stopped";
        QTest::newRow("Auto advance starts the next entry") << true << 3 << "playing 4";
        // Row 50 is the last, so there is no next entry and the list does not start over.
        QTest::newRow("Auto advance stops after the last entry") << true << 50 << "stopped";
    }

    void trackEnd() {
        QFETCH(bool, autoAdvance);
        QFETCH(int, playing);
        QFETCH(QString, state);
        AutoAdvance = autoAdvance;
        Start(playing);
        // Posted from another thread, as the end of a sound would be. Joining first guarantees
        // that the post has been made before the state is read, so the check below shows that it
        // waits for the event loop.
        std::thread sound([] { PostTrackEnded(); });
        sound.join();
        QCOMPARE(State(), QStringLiteral("playing %1").arg(playing)); // posted, not yet run
        QCoreApplication::processEvents();
        QCOMPARE(State(), state);
    }

    void autoAdvanceFollowsTheTrackWhereItWasDragged() {
        AutoAdvance = true;
        FWindow->resize(217, 1400); // every entry visible
        Start(0);
        TrackListBox& list = Tracks();
        // Dragging row 0 to row 3 moves entries 1, 2 and 3 up by one, so the rows hold 1, 2, 3, 0,
        // 4.
        Drag(list, EntryCentre(list, 0),
             {EntryCentre(list, 1), EntryCentre(list, 2), EntryCentre(list, 3)});
        QCOMPARE(list.item(3)->text(), Id(0));
        QCOMPARE(State(), QStringLiteral("playing 3")); // the drag did not interrupt it
        FPlayer->Take();
        FWindow->TrackEnded();
        // The next row after 3 is 4, which still holds entry 4. Going on from the old row 0 would
        // have started row 1, now entry 2. Stopped(0) names the table entry, not its row.
        QCOMPARE(FPlayer->Take(), Join(Stopped(0), Started(4)));
    }

    void endOfAReplacedTrackIsDropped() {
        AutoAdvance = true;
        Start(3);
        // The event waits in the queue while Start(7) replaces the track. Were it applied to track
        // 7, Auto advance would go on to 8.
        PostTrackEnded(); // track 3 ended, but the user was quicker
        Start(7);
        QCoreApplication::processEvents();
        QCOMPARE(State(), QStringLiteral("playing 7"));
        Click("btnStop");
        // An end posted with nothing started must not start anything either.
        PostTrackEnded();
        QCoreApplication::processEvents();
        QCOMPARE(State(), QStringLiteral("stopped"));
    }

    // The bold entries of the list.
    QList<int> Marked() {
        // Collects every bold row instead of the first, so a mark left behind on an old entry
        // makes the comparison fail.
        QList<int> bold;
        for (int i = 0; i < Tracks().count(); ++i) {
            if (Tracks().item(i)->font().bold()) {
                bold.append(i);
            }
        }
        return bold;
    }

    void startedEntryIsMarkedAndPauseStaysDown() {
        auto* pause = Control<QToolButton>(*FWindow, "btnPause");
        FWindow->resize(217, 1400); // every entry visible
        Start(2);
        QCOMPARE(Marked(), QList<int>{2});
        Click("btnPause");
        QVERIFY(pause->isChecked());
        QCOMPARE(Marked(), QList<int>{2}); // paused is still started
        // PLAY resumes here, and the Pause button must come up although it was not the one
        // clicked.
        Click("btnPlay");
        QVERIFY(!pause->isChecked());

        TrackListBox& list = Tracks();
        Drag(list, EntryCentre(list, 2), {EntryCentre(list, 1), EntryCentre(list, 0)});
        QCOMPARE(Marked(), QList<int>{0}); // the mark moved with its entry
        Start(5);
        QCOMPARE(Marked(), QList<int>{5});
        // Stopping from paused has to clear both the mark and the pressed Pause button.
        Click("btnPause");
        Click("btnStop");
        QVERIFY(Marked().isEmpty());
        QVERIFY(!pause->isChecked());
    }

    void nullDeviceIsSaidOnce() {
        // The fixture's window has a device, so its title is the reference: the lack of one must
        // not change the title.
        const QString title = FWindow->windowTitle();
        QVERIFY(!title.contains(QStringLiteral("audio device")));
        FakeTrackPlayer silent;
        silent.NullDevice = true;
        TfrmMain window(silent);
        QVERIFY(ShowActive(window));
        // Activating the other window in between makes the next call a real second activation.
        QVERIFY(ShowActive(*FWindow));
        QVERIFY(ShowActive(window)); // activated again: said once only
        QCOMPARE(window.findChildren<QMessageBox*>(QStringLiteral("msgNoAudioDevice")).size(), 1);
        QCOMPARE(window.windowTitle(), title);
        // A line edit shows its placeholder only while it is empty, so this message is visible
        // while no track is shown.
        QVERIFY(Control<QLineEdit>(window, "edtTrack")
                    ->placeholderText()
                    .contains(QStringLiteral("No audio device")));
    }

    void closingStopsAndSaves() {
        Start(2);
        Tracks().item(5)->setText(QStringLiteral("Renamed"));
        // Drops the calls of the start, leaving only what quitting causes.
        FPlayer->Take();
        Control<QAction>(*FWindow, "mnuQuit")->trigger();
        // Quitting must stop the started track, not merely close the window.
        QCOMPARE(FPlayer->Take(), Stopped(2));
        // The name is relative, so the file is looked for in the current directory.
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Renamed"));
    }
};

QTEST_MAIN(PlaybackTest)
#include "PlaybackTest.moc"
