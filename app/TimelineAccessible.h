#pragma once

#include <QAccessibleWidget>

#include <cstddef>
#include <map>
#include <utility>

namespace vorlane {

class TimelineWindow;

// What screen readers see of the Timeline window, which paints everything
// itself: a pane holding the clock (or, without lanes, the message shown
// instead) and a group per lane, named by its family, with its kind and
// whether it is heard, holding the M and S toggles as check boxes.
class TimelineAccessible final : public QAccessibleWidget {
public:
    explicit TimelineAccessible(TimelineWindow& Window);
    ~TimelineAccessible() override;
    TimelineAccessible(const TimelineAccessible&) = delete;
    TimelineAccessible& operator=(const TimelineAccessible&) = delete;

    enum class Part { Status, Lane, Mute, Solo };

    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;
    QAccessibleInterface* focusChild() const override;

    TimelineWindow& Window() const;
    // The one interface of a part, made on first use and kept until the window goes.
    QAccessibleInterface* PartOf(Part Kind, std::size_t Lane) const;

private:
    mutable std::map<std::pair<Part, std::size_t>, QAccessible::Id> FParts;
};

// Makes TimelineAccessible the interface of every TimelineWindow; once per process.
void InstallTimelineAccessibility();

} // namespace vorlane
