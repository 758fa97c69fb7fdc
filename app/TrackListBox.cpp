/*
 * Turns mouse input on the list into signals in the widget's own coordinates; the mouse itself
 * selects nothing. A left press on a row arms a drag, enough movement starts it, and FinishDrag
 * ends it when the button is released. The drag flag also silences hover signals and hints.
 */
#include "app/TrackListBox.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace vorlane {

TrackListBox::TrackListBox(QWidget* Parent) : QListWidget(Parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Makes the scroll bar count rows, which TopIndex and SetTopIndex rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false); // reordering is ours, see mouseMoveEvent
    // Without tracking, moves with no button held would not arrive, and MouseMove would stay
    // silent.
    viewport()->setMouseTracking(true);
}

int TrackListBox::IndexAt(QPoint Pos) const {
    const QModelIndex index = indexAt(viewport()->mapFrom(this, Pos));
    return index.isValid() ? index.row() : -1;
}

int TrackListBox::SelectedIndex() const {
    const QList<QListWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : row(items.front());
}

void TrackListBox::Select(int Index) {
    if (Index < 0) {
        clearSelection();
    }
    setCurrentRow(Index);
}

int TrackListBox::TopIndex() const {
    return verticalScrollBar()->value();
}

void TrackListBox::SetTopIndex(int Index) {
    verticalScrollBar()->setValue(Index);
}

QPoint TrackListBox::ListPos(const QMouseEvent* Event) const {
    return viewport()->mapTo(this, Event->position().toPoint());
}

// The base class is left out of the mouse handling: it would select by
// dragging and start drags of its own.
void TrackListBox::mousePressEvent(QMouseEvent* Event) {
    FPressed = Event->button() == Qt::LeftButton;
    FPressPos = ListPos(Event);
    emit MouseDown(FPressPos, Event->button());
}

void TrackListBox::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Qt sends this event in place of the second press, so the press is handled here first:
    // MouseDown comes before DoubleClick.
    mousePressEvent(Event);
    emit DoubleClick();
}

void TrackListBox::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = ListPos(Event);
    // The press has to have been on a row; the distance keeps a click with a slight tremble from
    // becoming a drag.
    if (!FDragging && FPressed && IndexAt(FPressPos) >= 0 &&
        (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        FDragging = true;
        QToolTip::hideText();
        viewport()->setCursor(Qt::DragMoveCursor);
        emit StartDrag();
    }
    if (FDragging) {
        // Outside the list the drag goes on, but DragOver pauses.
        if (rect().contains(pos)) {
            emit DragOver(pos);
        }
    } else if (Event->buttons() == Qt::NoButton) {
        emit MouseMove(pos);
    }
}

void TrackListBox::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        FPressed = false;
        FinishDrag();
    }
}

void TrackListBox::FinishDrag() {
    if (FDragging) {
        // Cleared before the signal, so a handler sees the drag as over and a repeated call emits
        // nothing.
        FDragging = false;
        viewport()->unsetCursor();
        emit EndDrag();
    }
}

// Hints show the list's own hint text, and none while a drag is under way.
bool TrackListBox::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(Event);
        if (FDragging || toolTip().isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
        }
        return true;
    }
    return QListWidget::viewportEvent(Event);
}

} // namespace vorlane
