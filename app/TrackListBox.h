#pragma once

#include <QListWidget>
#include <QPoint>

namespace vorlane {

// The track list: a list box whose entries are reordered while they are
// dragged (there is no drop), with hints that the window prepares. Positions
// in the signals are in the coordinates of the list itself.
class TrackListBox final : public QListWidget {
    Q_OBJECT

public:
    explicit TrackListBox(QWidget* Parent);

    // The entry at a point of the list, or -1 where there is none.
    int IndexAt(QPoint Pos) const;
    // The selected entry, or -1.
    int SelectedIndex() const;
    // Selects an entry; -1 clears the selection.
    void Select(int Index);
    // The entry shown at the top (the list scrolls entry by entry).
    int TopIndex() const;
    void SetTopIndex(int Index);

signals:
    void MouseDown(QPoint Pos, Qt::MouseButton Button);
    void MouseMove(QPoint Pos); // while no drag is under way
    void DoubleClick();
    void StartDrag();
    void DragOver(QPoint Pos); // the pointer moved over the list during a drag
    void EndDrag();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    QPoint ListPos(const QMouseEvent* Event) const;
    void FinishDrag();

    QPoint FPressPos;
    bool FPressed = false;
    bool FDragging = false;
};

} // namespace vorlane
