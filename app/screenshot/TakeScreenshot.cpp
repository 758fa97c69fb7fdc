// vorlane-screenshot ARCHIVE OUT.png [ENTRY] [--dark] [--timeline TIMELINE.png]:
// draws the window into a PNG file while it plays list entry ENTRY (default 6)
// of the archive. Runs on Qt's offscreen platform unless another is set, and
// plays on the offline output for a second first, so the picture shows a track
// that really plays. --dark draws it on a dark palette; --timeline also draws
// View > Timeline.

#include "app/FacadeTrackPlayer.h"
#include "app/MainWindow.h"
#include "app/QtMainThread.h"
#include "app/TrackListBox.h"
#include "audio/output/AudioOutput.h"
#include "player/OfflineRender.h"
#include "player/Soundtrack.h"
#include "player/Transport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <span>

namespace {

int Usage() {
    std::cerr << "usage: vorlane-screenshot ARCHIVE OUT.png [ENTRY] [--dark] "
                 "[--timeline TIMELINE.png]\n";
    return 2;
}

// Fusion's colours turned dark, as a desktop's dark theme gives them.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 58));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(30, 30, 32));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    return dark;
}

// Renders the window's take for Seconds, letting the window handle track ends
// in between; returns whether anything was heard.
bool Play(vorlane::Transport& Transport, double Seconds) {
    bool heard = false;
    const auto rendered = vorlane::RenderTake(
        Transport, static_cast<std::uint64_t>(Seconds * vorlane::audio::kOutputRate),
        [] { QCoreApplication::processEvents(); },
        [&heard](std::span<const std::int16_t> samples) {
            heard = heard || std::ranges::any_of(samples, [](std::int16_t s) { return s != 0; });
        });
    return heard && rendered.end != vorlane::OfflineResult::End::Failed;
}

int TakeScreenshot(const QString& Archive, const QString& Picture, int Entry,
                   const QString& Timeline) {
    vorlane::QtMainThreadDispatcher dispatcher;
    vorlane::Soundtrack sounds(vorlane::audio::kDeviceOffline, &dispatcher);
    vorlane::FacadeTrackPlayer tracks(sounds, Archive.toStdString());
    vorlane::TfrmMain window(tracks);
    window.show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);

    auto* list = window.findChild<vorlane::TrackListBox*>(QStringLiteral("lstTracks"));
    if (Entry < 0 || Entry >= list->count()) {
        std::cerr << "vorlane-screenshot: no list entry " << Entry << '\n';
        return 1;
    }
    list->Select(Entry);
    list->scrollToItem(list->item(Entry));
    window.findChild<QToolButton*>(QStringLiteral("btnPlay"))->click();
    if (!Timeline.isEmpty()) {
        window.findChild<QAction*>(QStringLiteral("mnuTimeline"))->trigger();
    }
    const bool heard = Play(window.Transport(), 1.0);
    bool saved = window.grab().save(Picture, "PNG");
    if (!Timeline.isEmpty()) {
        saved =
            saved &&
            window.findChild<QWidget*>(QStringLiteral("frmTimeline"))->grab().save(Timeline, "PNG");
    }
    if (!heard) {
        std::cerr << "vorlane-screenshot: entry " << Entry << " plays nothing\n";
        return 1;
    }
    if (!saved) {
        std::cerr << "vorlane-screenshot: cannot write the picture\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    QString timeline;
    if (const auto at = args.indexOf(QStringLiteral("--timeline")); at >= 0) {
        if (at + 1 >= args.size()) {
            return Usage();
        }
        timeline = QFileInfo(args.takeAt(at + 1)).absoluteFilePath();
        args.removeAt(at);
    }
    if (args.size() < 2 || args.size() > 3) {
        return Usage();
    }
    if (dark) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(DarkPalette());
    }
    const QString archive = QFileInfo(args[0]).absoluteFilePath();
    const QString picture = QFileInfo(args[1]).absoluteFilePath();
    const int entry = args.size() == 3 ? args[2].toInt() : 6;
    // The window keeps its track names in the working directory: use a fresh
    // one, so the picture shows the default names.
    const QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::cerr << "vorlane-screenshot: no temporary folder\n";
        return 1;
    }
    return TakeScreenshot(archive, picture, entry, timeline);
}
