/*
 * Turns a window that paints its own lanes into a tree assistive tools can walk: the pane, under
 * it a status and the lanes, and two toggles under each lane. The pane makes the parts through
 * PartOf and Qt's registry holds them, so repeated queries reach the same interface. A part stores
 * just a kind and a lane index and reads the window's model, mix state and selection when asked,
 * so nothing here needs refreshing when they change. The factory has to be installed before Qt
 * first looks up a window's interface, because Qt caches the one it gets.
 */
#include "app/TimelineAccessible.h"

#include "app/TimelineWindow.h"
#include "export/TimelinePicture.h"
#include "sound/FamilyMix.h"

#include <QAccessibleActionInterface>
#include <QWindow>

#include <algorithm>
#include <string>

namespace vorlane {
namespace {

using Part = TimelineAccessible::Part;

// A part of the painted window: no object of its own, it asks the window.
class TimelinePart final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TimelinePart(const TimelineAccessible& Owner, Part Kind, std::size_t Lane)
        : FOwner(Owner), FKind(Kind), FLane(Lane) {}

    // Parts outlive the lanes they were made for, since a new take replaces the model but not the
    // parts. With two lanes left, a part for lane 2 is invalid, and it becomes valid again,
    // perhaps for another family, once a third lane appears.
    bool isValid() const override {
        const auto lanes = Window().Model().Lanes().size();
        return FKind == Part::Status || FLane < lanes;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return Window().windowHandle(); }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    // X and Y are screen coordinates, matching what rect() returns. A point on a lane but outside
    // both toggles gives null, which leaves the lane itself as the hit.
    QAccessibleInterface* childAt(int X, int Y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (QAccessibleInterface* toggle = child(i); toggle->rect().contains(X, Y)) {
                return toggle;
            }
        }
        return nullptr;
    }
    // A toggle's parent has to be the same lane part that lists it as a child, so it comes from
    // PartOf. The other parts sit directly under the window's own interface.
    QAccessibleInterface* parent() const override {
        return FKind == Part::Mute || FKind == Part::Solo
                   ? FOwner.PartOf(Part::Lane, FLane)
                   : QAccessible::queryAccessibleInterface(&FOwner.Window());
    }
    QAccessibleInterface* child(int Index) const override {
        if (FKind != Part::Lane || Index < 0 || Index > 1) {
            return nullptr;
        }
        return FOwner.PartOf(Index == 0 ? Part::Mute : Part::Solo, FLane);
    }
    int childCount() const override { return FKind == Part::Lane ? 2 : 0; }
    int indexOfChild(const QAccessibleInterface* Child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i) == Child) {
                return i;
            }
        }
        return -1;
    }
    QString text(QAccessible::Text Kind) const override {
        // Name() and LaneState() index the lanes without a range check, so a stale part has to
        // stop here.
        if (!isValid()) {
            return {};
        }
        if (Kind == QAccessible::Name) {
            return Name();
        }
        if (Kind == QAccessible::Description && FKind == Part::Lane) {
            return LaneState();
        }
        return {};
    }
    void setText(QAccessible::Text /*Kind*/, const QString& /*Text*/) override {}
    QRect rect() const override {
        const TimelineWindow& window = Window();
        QRect area;
        switch (FKind) {
        case Part::Status:
            // Without lanes the status is the message, which is painted across the whole window;
            // otherwise it is the clock.
            area = window.Model().Lanes().empty() ? window.rect() : window.ClockArea();
            break;
        case Part::Lane: {
            const auto lane = LaneAreaOf(window.Model(), FLane);
            area =
                QRect(0, static_cast<int>(lane.top), window.width(), static_cast<int>(lane.height));
            break;
        }
        case Part::Mute:
            area = window.MuteButton(FLane);
            break;
        case Part::Solo:
            area = window.SoloButton(FLane);
            break;
        }
        // The areas above are in window coordinates, while accessibility clients expect screen
        // coordinates; only the corner moves, the size stays.
        return {window.mapToGlobal(area.topLeft()), area.size()};
    }
    QAccessible::Role role() const override {
        switch (FKind) {
        case Part::Status:
            return QAccessible::StaticText;
        case Part::Lane:
            return QAccessible::Grouping;
        case Part::Mute:
        case Part::Solo:
            break;
        }
        return QAccessible::CheckBox;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const TimelineWindow& window = Window();
        const bool marked = FLane == window.SelectedLane();
        if (FKind == Part::Lane) {
            state.selectable = true;
            state.selected = marked;
        } else if (FKind != Part::Status) {
            const auto& family = Family();
            state.checkable = true;
            state.focusable = true;
            state.checked =
                FKind == Part::Mute ? FamilyMix::Muted(family) : FamilyMix::Soloed(family);
            // At most one toggle has the focus: with lane 1 selected and S marked, the Solo part
            // of lane 1 matches and its Mute part does not. TimelineAccessible::focusChild() picks
            // from the same selection.
            state.focused =
                window.hasFocus() && marked && window.SoloMarked() == (FKind == Part::Solo);
        }
        return state;
    }
    // The result is a bare pointer, so the cast to the action base must happen here: that base
    // lies at another address than the first one, and the caller cannot adjust for it. Lanes and
    // the status offer no action.
    void* interface_cast(QAccessible::InterfaceType Type) override {
        const bool toggle = FKind == Part::Mute || FKind == Part::Solo;
        return toggle && Type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    // Goes through the window's own toggles, which also ask for a repaint. Unlike a mouse click,
    // it leaves the selected lane as it was.
    void doAction(const QString& Action) override {
        if (Action != toggleAction() || !isValid()) {
            return;
        }
        TimelineWindow& window = Window();
        if (FKind == Part::Mute) {
            window.ToggleMute(FLane);
        } else if (FKind == Part::Solo) {
            window.ToggleSolo(FLane);
        }
    }
    QStringList keyBindingsForAction(const QString& /*Action*/) const override { return {}; }

private:
    TimelineWindow& Window() const { return FOwner.Window(); }
    // Needs a valid lane index. The reference points into the current model and must not be kept
    // past a Sync(), which may replace that model.
    const std::string& Family() const { return Window().Model().Lanes()[FLane].family; }

    QString Name() const {
        const TimelineWindow& window = Window();
        if (FKind == Part::Status) {
            return window.Model().Lanes().empty()
                       ? window.MessageText()
                       : QStringLiteral("Elapsed time %1").arg(window.ClockText());
        }
        QString family = QString::fromStdString(Family());
        switch (FKind) {
        case Part::Status:
        case Part::Lane:
            return family;
        case Part::Mute:
            return QStringLiteral("Mute %1").arg(family);
        case Part::Solo:
            break;
        }
        return QStringLiteral("Solo %1").arg(family);
    }

    // "pad family, muted, not heard".
    QString LaneState() const {
        const auto& family = Family();
        const auto& lane = Window().Model().Lanes()[FLane];
        QStringList parts{QStringLiteral("%1 family").arg(QString::fromStdString(lane.kind))};
        if (FamilyMix::Muted(family)) {
            parts << QStringLiteral("muted");
        }
        if (FamilyMix::Soloed(family)) {
            parts << QStringLiteral("soloed");
        }
        // Taken from the gain, not from the two flags, and with the same zero test that decides
        // whether the window washes the lane out.
        parts << (FamilyMix::Gain(family) == 0.0F ? QStringLiteral("not heard")
                                                  : QStringLiteral("heard"));
        return parts.join(QStringLiteral(", "));
    }

    // Stays valid because the owner deletes its parts in its destructor.
    const TimelineAccessible& FOwner;
    Part FKind;
    // Index into the model's lanes; 0 and unused for the status.
    std::size_t FLane;
};

// Null for any other object lets Qt go on to its other factories.
QAccessibleInterface* MakeTimelineAccessible(const QString& /*ClassName*/, QObject* Object) {
    auto* window = qobject_cast<TimelineWindow*>(Object);
    return window == nullptr ? nullptr : new TimelineAccessible(*window);
}

} // namespace

TimelineAccessible::TimelineAccessible(TimelineWindow& Window)
    : QAccessibleWidget(&Window, QAccessible::Pane) {}

// The parts refer back to this object, so they must not outlive it. Qt owns them once registered,
// hence deletion by id instead of by pointer.
TimelineAccessible::~TimelineAccessible() {
    for (const auto& [key, id] : FParts) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

// The unchecked cast holds because the constructor accepts nothing but a TimelineWindow.
TimelineWindow& TimelineAccessible::Window() const {
    return *static_cast<TimelineWindow*>(widget());
}

QAccessibleInterface* TimelineAccessible::PartOf(Part Kind, std::size_t Lane) const {
    const auto key = std::make_pair(Kind, Lane);
    if (const auto found = FParts.find(key); found != FParts.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* part = new TimelinePart(*this, Kind, Lane);
    // Registering hands the part to Qt and yields the id that later lookups and the destructor
    // use; it must happen once per part, which the search above ensures.
    FParts.emplace(key, QAccessible::registerAccessibleInterface(part));
    return part;
}

// The status first, then the lanes.
int TimelineAccessible::childCount() const {
    return 1 + static_cast<int>(Window().Model().Lanes().size());
}

QAccessibleInterface* TimelineAccessible::child(int Index) const {
    if (Index < 0 || Index >= childCount()) {
        return nullptr;
    }
    // Lanes are shifted by one to make room for the status: with three lanes there are four
    // children, and child 3 is lane 2.
    return Index == 0 ? PartOf(Part::Status, 0)
                      : PartOf(Part::Lane, static_cast<std::size_t>(Index - 1));
}

int TimelineAccessible::indexOfChild(const QAccessibleInterface* Child) const {
    for (int i = 0; i < childCount(); ++i) {
        // Comparing pointers works because PartOf returns the same interface for a part each time.
        if (child(i) == Child) {
            return i;
        }
    }
    return -1;
}

// Finds a lane or the status, not a toggle; the lane's own childAt goes one level deeper.
QAccessibleInterface* TimelineAccessible::childAt(int X, int Y) const {
    for (int i = childCount() - 1; i >= 0; --i) {
        if (QAccessibleInterface* part = child(i); part->rect().contains(X, Y)) {
            return part;
        }
    }
    return nullptr;
}

// The marked toggle, while the window has the focus.
QAccessibleInterface* TimelineAccessible::focusChild() const {
    const TimelineWindow& window = Window();
    if (!window.hasFocus() || window.Model().Lanes().empty()) {
        return nullptr;
    }
    // The selection may lie beyond the last lane, so it is clamped: 5 with three lanes becomes 2.
    // The check for no lanes has to come first, or the unsigned size minus one would wrap around.
    const auto lane = std::min(window.SelectedLane(), window.Model().Lanes().size() - 1);
    return PartOf(window.SoloMarked() ? Part::Solo : Part::Mute, lane);
}

void InstallTimelineAccessibility() {
    // The static's initialiser runs on the first call alone, so further calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(MakeTimelineAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace vorlane
