/*
 * Watches the window's events and pulls it back inside the available screen area. Show fits it
 * unconditionally; later moves, resizes and paints do so only if the frame margins differ from
 * FFrame, which Fit records. A user's own move is thus left alone while the frame stays the same.
 */
#include "app/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vorlane {

ScreenFit::ScreenFit(QWidget& Window) : QObject(&Window), FWindow(Window) {
    Window.installEventFilter(this);
}

bool ScreenFit::eventFilter(QObject* /*Watched*/, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Show:
        Fit();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::UpdateRequest: // painted: mapped, so the frame is known by now
        if (const QWindow* handle = FWindow.windowHandle();
            handle != nullptr && FWindow.isVisible() && handle->frameMargins() != FFrame) {
            Fit();
        }
        break;
    default:
        break;
    }
    return false;
}

// At its place where it fits.
void ScreenFit::Fit() {
    if (const QWindow* handle = FWindow.windowHandle()) {
        // Recorded before the window is resized or moved, since the events from that come back to
        // eventFilter.
        FFrame = handle->frameMargins();
    }
    const QScreen* display = FWindow.screen();
    if (display == nullptr) {
        return;
    }
    const QRect available = display->availableGeometry();
    const QRect frame = FWindow.frameGeometry();
    const QSize margins = frame.size() - FWindow.size();
    const QSize fitting = FWindow.size().boundedTo(available.size() - margins);
    if (fitting != FWindow.size()) {
        FWindow.resize(fitting);
    }
    const QSize outer = fitting + margins;
    // right() is the last pixel inside, hence the + 1: on a screen 1920 wide from 0, an outer
    // width of 800 turns a left of 1500 into 1120. The inner max keeps the bounds in order when
    // the window stays too wide.
    const int left = std::clamp(frame.left(), available.left(),
                                std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(frame.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - outer.height()));
    if (left != frame.left() || top != frame.top()) {
        FWindow.move(left, top);
    }
}

} // namespace vorlane
