// vorlane-screenshot ARCHIVE OUT.png [ENTRY]: draws the window into a PNG file
// while it plays list entry ENTRY (default 6) of the archive. Runs on Qt's
// offscreen platform unless another is set, and plays on the offline output for
// a second first, so the picture shows a track that really plays.

#include "app/FacadeTrackPlayer.h"
#include "app/MainWindow.h"
#include "app/QtMainThread.h"
#include "app/TrackListBox.h"
#include "player/SoundObjects.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: vorlane-screenshot ARCHIVE OUT.png [ENTRY]\n";
    return 2;
}

// Renders Seconds of engine time, letting the window handle track ends in
// between; returns whether anything was heard.
bool Play(double Seconds) {
    constexpr std::size_t kBlockFrames = 1024;
    std::vector<std::int16_t> block(2 * kBlockFrames);
    bool heard = false;
    for (double done = 0; done < Seconds; done += double{kBlockFrames} / 44100) {
        if (!vorlane::audio::RenderOffline(block)) {
            return false;
        }
        for (const auto sample : block) {
            heard = heard || sample != 0;
        }
        QCoreApplication::processEvents();
    }
    return heard;
}

int TakeScreenshot(const QString& Archive, const QString& Picture, int Entry) {
    vorlane::QtMainThreadDispatcher dispatcher;
    vorlane::SetMainThreadDispatcher(&dispatcher);
    const vorlane::SoundObjectsScope objects(vorlane::audio::kDeviceOffline);
    vorlane::FacadeTrackPlayer tracks(*vorlane::ArchiveFile, *vorlane::SoundPlayer,
                                      *vorlane::SoundBank, Archive.toStdString(), dispatcher);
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
    const bool heard = Play(1.0);
    const bool saved = window.grab().save(Picture, "PNG");
    vorlane::SetMainThreadDispatcher(nullptr);
    if (!heard) {
        std::cerr << "vorlane-screenshot: entry " << Entry << " plays nothing\n";
        return 1;
    }
    if (!saved) {
        std::cerr << "vorlane-screenshot: cannot write " << Picture.toStdString() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        return Usage();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QString archive = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString picture = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int entry = argc == 4 ? std::atoi(argv[3]) : 6;
    // The window keeps its track names in the working directory: use a fresh
    // one, so the picture shows the default names.
    const QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::cerr << "vorlane-screenshot: no temporary folder\n";
        return 1;
    }
    return TakeScreenshot(archive, picture, entry);
}
