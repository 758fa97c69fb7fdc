// vorlane-player: the window on the soundtrack.

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/QtMainThread.h"
#include "app/StartupDialogs.h"
#include "app/TrackPlayer.h"

#include <QApplication>
#include <QIcon>

#include <array>
#include <clocale>

namespace {

// Stands for the sound side until it is wired in: every track plays silence.
class SilentTrackPlayer final : public vorlane::TrackPlayer {
public:
    void PlaySequence(const std::string&) override {}
    void PlaySound(const std::string&) override {}
    void StopSequence(const std::string&) override {}
    void StopSound(const std::string&) override {}
    void PauseAll() override {}
    void ResumeAll() override {}
    void SetVolume(float) override {}
};

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : std::array{16, 32, 48, 96, 128, 256}) {
        icon.addFile(QStringLiteral(":/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

int RunWindow() {
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlane - music player"));
    SilentTrackPlayer player;
    vorlane::TfrmMain frmMain(player);
    const QString picture = QString::fromStdString(vorlane::ResourceFolder + "about.png");
    vorlane::TForm2 Form2(picture, QUrl(QStringLiteral(VORLANE_WEBSITE)));
    QObject::connect(&frmMain, &vorlane::TfrmMain::AboutRequested, &Form2, &QDialog::exec);
    frmMain.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale for C functions too; numbers keep the dot.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("vorlane-player"));
    QApplication::setWindowIcon(ApplicationIcon());

    vorlane::QtMessageBoxes messageBoxes;
    vorlane::SetMessageBoxes(&messageBoxes);
    vorlane::QtMainThreadDispatcher dispatcher;
    vorlane::SetMainThreadDispatcher(&dispatcher);

    vorlane::QtArchiveFileDialog fileDialog;
    vorlane::LocateSoundArchive(fileDialog);
    const int result = vorlane::StartupOk ? RunWindow() : 0;
    vorlane::RememberSoundFolder();

    vorlane::SetMainThreadDispatcher(nullptr);
    vorlane::SetMessageBoxes(nullptr);
    return result;
}
