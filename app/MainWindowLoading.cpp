#include "app/MainWindow.h"

#include <QTimer>

namespace vorlane {

// The first activation loads the soundtrack, but some compositors never
// activate a window started without an activation token (Wayland): once shown,
// the window loads it all the same, before the event loop serves anything else
// (a media key, an MPRIS command).
void TfrmMain::LoadOnFirstShow() {
    if (!FActivated) {
        QTimer::singleShot(0, this, &TfrmMain::EnsureLoaded);
    }
}

void TfrmMain::EnsureLoaded() {
    if (!FActivated) {
        FormActivate();
    }
}

} // namespace vorlane
