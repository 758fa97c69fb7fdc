// vorlane-player: the window on the soundtrack.

#include "app/AboutBox.h"
#include "app/CommandLine.h"
#include "app/FacadeTrackPlayer.h"
#include "app/MainWindow.h"
#include "app/MprisService.h"
#include "app/QtMainThread.h"
#include "app/SingleInstance.h"
#include "app/StartupDialogs.h"
#include "archive/ArchiveCheck.h"
#include "archive/MessageBoxes.h"
#include "archive/TextHelpers.h"
#include "player/QuitSignals.h"
#include "player/Soundtrack.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <filesystem>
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
// the soundtrack first; after closing, the main window no longer plays.
struct Windows {
    std::unique_ptr<vorlane::FacadeTrackPlayer> tracks;
    std::unique_ptr<vorlane::TfrmMain> frmMain;
    std::unique_ptr<vorlane::TForm2> Form2;
    // Another archive that a later start asked for: the player starts again on it.
    std::string reopen;
};

bool SameFile(const std::string& A, const std::string& B) {
    std::error_code ignored;
    return std::filesystem::equivalent(A, B, ignored);
}

// A later start raises the window; given another archive that passes the
// start-up check, the player closes (saving the list as usual) and starts again
// on it. Any other file leaves it playing and is told in a notice.
void ServeLaterStarts(vorlane::SingleInstance& Instance, Windows& windows) {
    vorlane::TfrmMain& window = *windows.frmMain;
    QObject::connect(&Instance, &vorlane::SingleInstance::Activated, &window,
                     &vorlane::TfrmMain::Raise);
    QObject::connect(
        &Instance, &vorlane::SingleInstance::OpenRequested, &window,
        [&windows](const QByteArray& File) {
            const std::string file = File.toStdString();
            const std::string refusal = vorlane::ArchiveRefusal(file);
            if (!refusal.empty()) {
                windows.frmMain->ShowNotice(
                    QStringLiteral("msgHandOver"),
                    QStringLiteral("%1: %2 (the player goes on with the archive it has)")
                        .arg(QFile::decodeName(File), QString::fromStdString(refusal)));
            } else if (!SameFile(file, vorlane::SoundFileName)) {
                windows.reopen = file;
                QApplication::closeAllWindows();
            }
        });
}

int RunWindows(Windows& windows, vorlane::Soundtrack& sounds, vorlane::SingleInstance& instance) {
    windows.tracks = std::make_unique<vorlane::FacadeTrackPlayer>(sounds, vorlane::SoundFileName);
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

// A later start: only a file that passes the start-up check may replace the
// running player's archive. Any other is still handed over, as the running
// player checks it again and only tells the user in its window (a double click
// in a file manager has no terminal); it plays on.
int HandOverToRunningPlayer(const vorlane::SingleInstance& Instance, const std::string& File) {
    if (!File.empty()) {
        const std::string refusal = vorlane::ArchiveRefusal(File);
        if (!refusal.empty()) {
            std::cerr << "vorlane-player: " << vorlane::TerminalSafe(File) << ": " << refusal
                      << " (the running player goes on)\n";
            Instance.HandOver(QByteArray::fromStdString(File));
            return 1;
        }
    }
    if (Instance.HandOver(QByteArray::fromStdString(File))) {
        return 0;
    }
    std::cerr << "vorlane-player: the running player does not answer\n";
    return 1;
}

Outcome RunPlayer(int& argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale for C functions too; numbers keep the dot.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("vorlane-player"));
    QApplication::setApplicationVersion(QStringLiteral(VORLANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VORLANE_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());

    // Qt has taken its own options out of argv; file names stay the bytes they are.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const auto parsed = vorlane::ParsePlayerArguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "vorlane-player: " << parsed.error << "\nTry 'vorlane-player --help'.\n";
        return {2, {}};
    }
    const bool given = !parsed.file.empty();
    vorlane::SingleInstance instance{QStringLiteral(VORLANE_APP_ID)};
    if (!instance.IsFirst()) {
        return {HandOverToRunningPlayer(instance, parsed.file), {}};
    }

    vorlane::QtMessageBoxes messageBoxes;
    vorlane::SetMessageBoxes(&messageBoxes);
    vorlane::QtMainThreadDispatcher dispatcher;
    auto sounds =
        std::make_unique<vorlane::Soundtrack>(vorlane::audio::kDeviceDefault, &dispatcher);
    if (!given) {
        vorlane::QtArchiveFileDialog fileDialog;
        vorlane::LocateSoundArchive(fileDialog);
    } else {
        vorlane::OpenGivenArchive(parsed.file, vorlane::ExecutablePath());
    }

    // The search's failure has been told and ends normally; a FILE that is no
    // archive is an error.
    Windows windows;
    const int failed = given ? 1 : 0;
    const int result = vorlane::StartupOk ? RunWindows(windows, *sounds, instance) : failed;

    sounds.reset();
    vorlane::RememberSoundFolder();
    vorlane::SetMessageBoxes(nullptr);
    return {result, windows.reopen};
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
