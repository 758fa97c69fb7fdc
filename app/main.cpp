// vorlane-player: the window on the soundtrack.

#include "app/AboutBox.h"
#include "app/CommandLine.h"
#include "app/FacadeTrackPlayer.h"
#include "app/MainWindow.h"
#include "app/MprisService.h"
#include "app/QtMainThread.h"
#include "app/SingleInstance.h"
#include "app/StartupDialogs.h"
#include "archive/MessageBoxes.h"
#include "player/QuitSignals.h"
#include "player/SoundObjects.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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
    // Another archive that a later start asked for: the player starts again on it.
    QString reopen;
};

bool SameFile(const QString& A, const QString& B) {
    return QFileInfo(A).canonicalFilePath() == QFileInfo(B).canonicalFilePath();
}

// A later start raises the window; given another archive, the player closes
// (saving the list as usual) and starts again on it.
void ServeLaterStarts(vorlane::SingleInstance& Instance, Windows& windows) {
    vorlane::TfrmMain& window = *windows.frmMain;
    QObject::connect(&Instance, &vorlane::SingleInstance::Activated, &window,
                     &vorlane::TfrmMain::Raise);
    QObject::connect(&Instance, &vorlane::SingleInstance::OpenRequested, &window,
                     [&windows](const QString& File) {
                         if (!SameFile(File, QString::fromStdString(vorlane::SoundFileName))) {
                             windows.reopen = File;
                             QApplication::closeAllWindows();
                         }
                     });
}

int RunWindows(Windows& windows, vorlane::MainThreadDispatcher& dispatcher,
               vorlane::SingleInstance& instance) {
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
    ServeLaterStarts(instance, windows);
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
    const vorlane::MprisService mediaKeys(*windows.frmMain, QStringLiteral(VORLANE_APP_ID),
                                          picture);
    windows.frmMain->show();
    // Its first activation loads the soundtrack; without a window manager
    // nothing else would activate it.
    windows.frmMain->activateWindow();
    const int result = QApplication::exec();
    const int signal = quitSignals.Received();
    return signal != 0 ? vorlane::QuitSignals::ExitStatus(signal) : result;
}

struct Outcome {
    int status = 0;
    std::string reopen; // an archive to start again on
};

Outcome RunPlayer(int& argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale for C functions too; numbers keep the dot.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("vorlane-player"));
    QApplication::setApplicationVersion(QStringLiteral(VORLANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VORLANE_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());

    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
    }
    const auto parsed = vorlane::ParsePlayerArguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "vorlane-player: " << parsed.error << "\nTry 'vorlane-player --help'.\n";
        return {2, {}};
    }
    const QString file = QString::fromStdString(parsed.file);
    vorlane::SingleInstance instance{QStringLiteral(VORLANE_APP_ID)};
    if (!instance.IsFirst()) {
        if (instance.HandOver(file)) {
            return {0, {}};
        }
        std::cerr << "vorlane-player: the running player does not answer\n";
        return {1, {}};
    }

    vorlane::QtMessageBoxes messageBoxes;
    vorlane::SetMessageBoxes(&messageBoxes);
    vorlane::QtMainThreadDispatcher dispatcher;
    vorlane::SetMainThreadDispatcher(&dispatcher);

    vorlane::CreateSoundObjects();
    if (file.isEmpty()) {
        vorlane::QtArchiveFileDialog fileDialog;
        vorlane::LocateSoundArchive(fileDialog);
    } else {
        vorlane::OpenGivenArchive(parsed.file, vorlane::ExecutablePath());
    }

    // The search's failure has been told and ends normally; a FILE that is no
    // archive is an error.
    Windows windows;
    const int failed = file.isEmpty() ? 0 : 1;
    const int result = vorlane::StartupOk ? RunWindows(windows, dispatcher, instance) : failed;

    vorlane::FreeSoundObjects();
    vorlane::RememberSoundFolder();
    vorlane::SetMainThreadDispatcher(nullptr);
    vorlane::SetMessageBoxes(nullptr);
    return {result, windows.reopen.toStdString()};
}

} // namespace

int main(int argc, char** argv) {
    // Looked at before Qt, which needs a display.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const auto early = vorlane::ParsePlayerArguments(arguments);
    if (early.help || early.version) {
        std::cout << (early.help ? vorlane::PlayerHelpText() : vorlane::PlayerVersionText());
        return 0;
    }
    const Outcome outcome = RunPlayer(argc, argv);
    if (outcome.reopen.empty()) {
        return outcome.status;
    }
    // Everything is saved and freed: the same program, on the other archive.
    const std::string program = vorlane::ExecutablePath();
    std::array<const char*, 4> next{argv[0], "--", outcome.reopen.c_str(), nullptr};
    ::execv(program.c_str(), const_cast<char* const*>(next.data()));
    std::cerr << "vorlane-player: cannot start again on " << outcome.reopen << '\n';
    return 1;
}
