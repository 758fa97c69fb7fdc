#pragma once

#include <QMargins>
#include <QObject>

class QWidget;

namespace vorlane {

// Keeps a top-level window, its frame and title bar included, on its screen
// (a small screen, a large scale factor): moved, and if need be made smaller,
// when it is shown and again once the window manager's frame is known, which
// comes after the window is shown, or changes. Owned by the window.
class ScreenFit final : public QObject {
public:
    explicit ScreenFit(QWidget& Window);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Fit();

    QWidget& FWindow;
    QMargins FFrame; // the frame when last fitted
};

} // namespace vorlane
