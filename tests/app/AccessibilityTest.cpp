// Walks Qt's accessibility interface of every window of ours, as a screen
// reader would, and finds no control without a name; the painted timeline has
// its lanes, toggles, clock and message, and the started entry says its state.

#include "AppTestSupport.h"

#include "app/AboutBox.h"
#include "app/ExportDialog.h"
#include "app/TimelineWindow.h"
#include "sound/FamilyMix.h"
#include "sound/SoundLock.h"
#include "sound/Trace.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// Roles that a screen reader announces by name.
bool NeedsName(QAccessible::Role Role) {
    // Roles that fall to the default, such as the StaticText of the timeline's clock, may stay
    // nameless. A control with a role of its own is checked only once that role is listed here.
    switch (Role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ProgressBar:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::MenuBar:
    case QAccessible::PopupMenu:
    case QAccessible::MenuItem:
    case QAccessible::Graphic:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::Dialog:
    case QAccessible::Window:
        return true;
    default:
        return false;
    }
}

// Every nameless node below Node (scroll bars are Qt's own), as a path of roles.
void FindNameless(QAccessibleInterface* Node, const QString& Path, QStringList& Nameless) {
    const QAccessible::Role role = Node->role();
    // Returning here skips the whole subtree, so nothing below a scroll bar or a hidden node is
    // looked at.
    if (role == QAccessible::ScrollBar || Node->state().invisible) {
        return;
    }
    // The path starts with the root's object name and adds each role in hexadecimal: a check box
    // (0x2c) directly in a dialog (0x12) named dlg is reported as dlg/12/2c.
    const QString here = Path + QLatin1Char('/') + QString::number(role, 16);
    // Trimmed first, so a name made only of spaces counts as missing.
    if (NeedsName(role) && Node->text(QAccessible::Name).trimmed().isEmpty()) {
        Nameless << here;
    }
    for (int i = 0; i < Node->childCount(); ++i) {
        QAccessibleInterface* child = Node->child(i);
        // A child that is counted but not delivered is a gap in the tree. It is reported like a
        // nameless node, and the walk goes on with the next one.
        if (child == nullptr) {
            Nameless << here + QStringLiteral("/null child");
            continue;
        }
        FindNameless(child, here, Nameless);
    }
}

// Returns the paths instead of a bool, so that comparing with an empty list prints where the
// nameless nodes are.
QStringList NamelessIn(QObject* Object) {
    QStringList nameless;
    FindNameless(QAccessible::queryAccessibleInterface(Object), Object->objectName(), nameless);
    return nameless;
}

// The children of Node whose names are Name.
QAccessibleInterface* ChildNamed(QAccessibleInterface* Node, const QString& Name) {
    // Looks at direct children only and takes the first match; null when there is none.
    for (int i = 0; i < Node->childCount(); ++i) {
        if (Node->child(i)->text(QAccessible::Name) == Name) {
            return Node->child(i);
        }
    }
    return nullptr;
}

// A track of two families, as the render thread reports it to the take's
// trace; the window then reads it.
void FeedTwoLanes(TimelineWindow& Timeline) {
    {
        // The inner block frees the lock before Sync runs.
        const SoundLock lock;
        auto* sink = ActiveTraceSink();
        // There must be an active sink by now: both callers have opened the Timeline window and
        // pressed Play, in either order.
        QVERIFY(sink != nullptr);
        // One event is filled in step by step and recorded five times. Fields keep their values
        // between records, so the MemberStart of PAD_1 still carries the sequence TO_1 and the
        // family PAD.
        TraceEvent event;
        event.sequence = "TO_1";
        event.kind = TraceKind::SequencePlay;
        sink->Record(event);
        for (const auto& [family, sound] :
             {std::pair{"PAD", "PAD_1"}, std::pair{"DRUMS", "DRUMS_1"}}) {
            event.family = family;
            event.kind = TraceKind::FamilyStart;
            // Both families get this kind, which is why the lane DRUMS is described as a "pad
            // family" further down.
            event.familyKind = "pad";
            sink->Record(event);
            event.kind = TraceKind::MemberStart;
            event.sound = sound;
            sink->Record(event);
        }
    }
    Timeline.Sync();
}

} // namespace

// Each test gets a new main window on a FakeTrackPlayer. That player only notes its calls and
// makes no sound, so lanes appear only through FeedTwoLanes.
class AccessibilityTest : public FakeWindowTest {
    Q_OBJECT

private slots:
    void init() {
        Open();
        // The window must be visible before a walk: FindNameless turns back at an invisible node,
        // so a hidden window would give an empty list whatever it holds.
        QVERIFY(ShowActive(*FWindow));
    }
    void cleanup() {
        Close();
        // Mute and solo are kept by family name outside the window, so closing it does not reset
        // them; without this, the toggles pressed in one test would still be set in the next.
        FamilyMix::Clear();
    }

    void everyControlOfOursHasAName() {
        List(*FWindow)->Select(3);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        QCOMPARE(NamelessIn(FWindow.get()), QStringList());
        for (QMenu* menu : FWindow->findChildren<QMenu*>()) {
            QCOMPARE(NamelessIn(menu), QStringList());
        }

        Control<QAction>(*FWindow, "mnuExport")->trigger();
        auto* dialog = FWindow->findChild<ExportDialog*>();
        QVERIFY(dialog != nullptr);
        QCOMPARE(NamelessIn(dialog), QStringList());

        const TForm2 about(QStringLiteral(":/about.png"), QUrl());
        QCOMPARE(NamelessIn(const_cast<TForm2*>(&about)), QStringList());

        Control<QAction>(*FWindow, "mnuTimeline")->trigger();
        auto* timeline = FWindow->findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
        QCOMPARE(NamelessIn(timeline), QStringList()); // the message alone
        FeedTwoLanes(*timeline);
        // The same walk again, now over the lanes PAD and DRUMS and their toggles.
        QCOMPARE(NamelessIn(timeline), QStringList());
    }

    // Stopped, playing and paused, as a screen reader hears the list.
    void theStartedEntrySaysItsState() {
        auto* list = QAccessible::queryAccessibleInterface(List(*FWindow));
        // Looks the cell up anew on each call, so every check sees the state after the last click.
        const auto description = [list](int Row) {
            return list->tableInterface()->cellAt(Row, 0)->text(QAccessible::Description);
        };
        QCOMPARE(description(3), QString());
        List(*FWindow)->Select(3);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        QCOMPARE(description(3), QStringLiteral("Playing"));
        Control<QToolButton>(*FWindow, "btnPause")->click();
        QCOMPARE(description(3), QStringLiteral("Paused"));
        // The state belongs to the started entry alone; its neighbour says nothing.
        QCOMPARE(description(2), QString());
        Control<QToolButton>(*FWindow, "btnStop")->click();
        QCOMPARE(description(3), QString());
    }

    // The painted timeline as a tree: the clock, then a group per lane with its
    // family, kind and state, holding M and S check boxes that can be pressed.
    void theTimelineIsATreeOfLanesAndToggles() {
        Control<QAction>(*FWindow, "mnuTimeline")->trigger();
        auto* timeline = FWindow->findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
        auto* pane = QAccessible::queryAccessibleInterface(timeline);
        QCOMPARE(pane->childCount(), 1);
        QCOMPARE(pane->child(0)->text(QAccessible::Name), QStringLiteral("Nothing is playing."));

        List(*FWindow)->Select(3);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        FeedTwoLanes(*timeline);
        // The clock and the two lanes. The message has gone, and the clock has taken its place as
        // child 0.
        QCOMPARE(pane->childCount(), 3);
        QCOMPARE(pane->child(0)->role(), QAccessible::StaticText);
        QVERIFY(pane->child(0)->text(QAccessible::Name).startsWith(u"Elapsed time 0:"));
        QAccessibleInterface* drums = ChildNamed(pane, QStringLiteral("DRUMS"));
        QVERIFY(drums != nullptr);
        // This compares pointers, so the tree has to hand out the same interface object for a node
        // each time it is asked.
        QCOMPARE(drums->parent(), pane);
        QCOMPARE(drums->text(QAccessible::Description), QStringLiteral("pad family, heard"));
        QCOMPARE(drums->childCount(), 2);
        QAccessibleInterface* mute = drums->child(0);
        QCOMPARE(mute->text(QAccessible::Name), QStringLiteral("Mute DRUMS"));
        QCOMPARE(mute->role(), QAccessible::CheckBox);
        QCOMPARE(mute->parent(), drums);
        QVERIFY(!mute->state().checked);
        // An accessible rectangle is in screen coordinates, so it is mapped back to the window
        // before the comparison.
        QVERIFY(timeline->rect().contains(timeline->mapFromGlobal(mute->rect().center())));
        // Hit testing goes down one level at a time: the pane answers with the lane, and the lane
        // with the toggle.
        QCOMPARE(pane->childAt(mute->rect().center().x(), mute->rect().center().y()), drums);
        QCOMPARE(drums->childAt(mute->rect().center().x(), mute->rect().center().y()), mute);

        // Toggles without mouse or keyboard. The change must reach FamilyMix and also show in the
        // interface already held.
        mute->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(FamilyMix::Muted("DRUMS"));
        QVERIFY(mute->state().checked);
        QCOMPARE(drums->text(QAccessible::Description),
                 QStringLiteral("pad family, muted, not heard"));
        drums->child(1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(drums->child(1)->text(QAccessible::Name), QStringLiteral("Solo DRUMS"));
        QVERIFY(FamilyMix::Soloed("DRUMS"));

        // The keyboard's mark is the focused toggle.
        QApplication::setActiveWindow(timeline);
        // The main window was active until now, and a widget gets the keyboard focus only in the
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(timeline));
        timeline->setFocus();
        // The mark is on the first lane's M, although the actions above went to the toggles of
        // DRUMS.
        QCOMPARE(pane->focusChild(), ChildNamed(pane, QStringLiteral("PAD"))->child(0));
        QTest::keyClick(timeline, Qt::Key_Tab);
        QVERIFY(pane->focusChild()->state().focused);
        // Tab goes from M to S within the lane before it reaches the next lane.
        QCOMPARE(pane->focusChild()->text(QAccessible::Name), QStringLiteral("Solo PAD"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
