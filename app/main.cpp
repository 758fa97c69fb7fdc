// vorlane-player: the window on the soundtrack.

#include "app/AboutBox.h"
#include "app/FacadeTrackPlayer.h"
#include "app/MainWindow.h"
#include "app/MprisService.h"
#include "app/QtMainThread.h"
#include "app/StartupDialogs.h"
#include "archive/MessageBoxes.h"
#include "player/QuitSignals.h"
#include "player/SoundObjects.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <array>
#include <clocale>
#include <memory>

namespace {

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : std::array{16, 32, 48, 96, 128, 256}) {
        icon.addFile(QStringLiteral(":/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// The windows and the tracks they play. They outlive program end, which frees
// the sound objects first; after closing, the main window no longer plays.
struct Windows {
    std::unique_ptr<vorlane::FacadeTrackPlayer> tracks;
    std::unique_ptr<vorlane::TfrmMain> frmMain;
    std::unique_ptr<vorlane::TForm2> Form2;
};

int RunWindows(Windows& windows, vorlane::MainThreadDispatcher& dispatcher) {
    windows.tracks = std::make_unique<vorlane::FacadeTrackPlayer>(
        *vorlane::ArchiveFile, *vorlane::SoundPlayer, *vorlane::SoundBank, vorlane::SoundFileName,
        dispatcher);
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlane - music player"));
    windows.frmMain = std::make_unique<vorlane::TfrmMain>(*windows.tracks);
    const QString picture = QString::fromStdString(vorlane::ResourceFolder + "about.png");
    windows.Form2 =
        std::make_unique<vorlane::TForm2>(picture, QUrl(QStringLiteral(VORLANE_WEBSITE)));
    QObject::connect(windows.frmMain.get(), &vorlane::TfrmMain::AboutRequested, windows.Form2.get(),
                     &QDialog::exec);
    // SIGTERM, SIGINT and SIGHUP close the windows as File > Quit does: playback
    // stops and the track list is saved. Nobody may be there to close a message
    // box (a logout, a service manager): what goes wrong then goes to stderr.
    vorlane::QuitSignals quitSignals;
    QSocketNotifier notifier(quitSignals.Fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&quitSignals] {
        if (quitSignals.Received() != 0) {
            vorlane::SetMessageBoxes(nullptr);
            QApplication::closeAllWindows();
        }
    });
    const vorlane::MprisService mediaKeys(*windows.frmMain, QStringLiteral(VORLANE_APP_ID));
    windows.frmMain->show();
    // Its first activation loads the soundtrack; without a window manager
    // nothing else would activate it.
    windows.frmMain->activateWindow();
    const int result = QApplication::exec();
    const int signal = quitSignals.Received();
    return signal != 0 ? vorlane::QuitSignals::ExitStatus(signal) : result;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale for C functions too; numbers keep the dot.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("vorlane-player"));
    QApplication::setDesktopFileName(QStringLiteral(VORLANE_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());

    vorlane::QtMessageBoxes messageBoxes;
    vorlane::SetMessageBoxes(&messageBoxes);
    vorlane::QtMainThreadDispatcher dispatcher;
    vorlane::SetMainThreadDispatcher(&dispatcher);

    vorlane::CreateSoundObjects();
    vorlane::QtArchiveFileDialog fileDialog;
    vorlane::LocateSoundArchive(fileDialog);

    Windows windows;
    const int result = vorlane::StartupOk ? RunWindows(windows, dispatcher) : 0;

    vorlane::FreeSoundObjects();
    vorlane::RememberSoundFolder();
    vorlane::SetMainThreadDispatcher(nullptr);
    vorlane::SetMessageBoxes(nullptr);
    return result;
}
