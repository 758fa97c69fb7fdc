// The take in the window: seeking it, and remembering it from one run to the
// next in the player's own settings (group "Take").

#include "app/MainWindow.h"
#include "app/PlayerSettings.h"
#include "app/TrackListBox.h"
#include "archive/ArchiveLocation.h"
#include "player/OfflineRender.h"
#include "player/TakeFile.h"
#include "player/Transport.h"
#include "sound/AutoAdvance.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <iostream>

namespace vorlane {
namespace {

constexpr std::int64_t kSeekStep = std::int64_t{10} * 44100;
const QString kTakeGroup = QStringLiteral("Take");
const QString kPositionKey = QStringLiteral("Position");

} // namespace

// "File > Continue last take" goes before Quit; the seek keys act anywhere in
// the window, as the transport's buttons do.
void TfrmMain::BuildTakeActions() {
    mnuContinueTake = new QAction(QStringLiteral("&Continue last take"), this);
    mnuContinueTake->setObjectName(QStringLiteral("mnuContinueTake"));
    mnuContinueTake->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuContinueTake->setEnabled(false);
    mnuFile->insertAction(mnuQuit, mnuContinueTake);
    connect(mnuContinueTake, &QAction::triggered, this, &TfrmMain::ContinueTake);
    actSeekBack = new QAction(QStringLiteral("Seek back 10 s"), this);
    actSeekBack->setObjectName(QStringLiteral("actSeekBack"));
    actSeekBack->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    connect(actSeekBack, &QAction::triggered, this, [this] { SeekBy(-kSeekStep); });
    actSeekOn = new QAction(QStringLiteral("Seek on 10 s"), this);
    actSeekOn->setObjectName(QStringLiteral("actSeekOn"));
    actSeekOn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    connect(actSeekOn, &QAction::triggered, this, [this] { SeekBy(kSeekStep); });
    addAction(actSeekBack);
    addAction(actSeekOn);
}

// The take is replayed unheard up to the frame on this thread, so a seek goes
// no further than an offline render would.
void TfrmMain::SeekTo(std::uint64_t Frame) {
    if (FCurrentTrack.isEmpty()) {
        return;
    }
    FTransport->Seek(std::min(Frame, kOfflineCapFrames));
    emit Sought(FTransport->Position());
}

void TfrmMain::SeekBy(std::int64_t Frames) {
    const auto at = static_cast<std::int64_t>(FTransport->Position());
    SeekTo(static_cast<std::uint64_t>(std::max<std::int64_t>(0, at + Frames)));
}

std::optional<std::uint64_t> TfrmMain::TakeLength() const {
    return FCurrentTrack.isEmpty() ? std::nullopt : FTransport->EndFrame();
}

// The take playing (or the last one played) and where it stood, for the next run.
void TfrmMain::SaveTake() {
    const auto& take = FTransport->CurrentTake();
    if (!take) {
        return; // the one remembered stays
    }
    const auto settings = OpenPlayerSettings();
    settings->remove(kTakeGroup);
    if (FTransport->EndFrame()) {
        return; // it played to its end: nothing to continue
    }
    settings->beginGroup(kTakeGroup);
    for (const auto& [key, value] : ValuesOfTake(*take, ArchiveFingerprint(SoundFileName))) {
        settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    settings->setValue(kPositionKey, QString::number(FTransport->Position()));
    settings->endGroup();
}

// A take of another archive, or one the settings hold damaged, is not offered.
void TfrmMain::OfferLastTake() {
    const auto settings = OpenPlayerSettings();
    if (!settings->childGroups().contains(kTakeGroup)) {
        return;
    }
    settings->beginGroup(kTakeGroup);
    try {
        auto take = TakeOfValues(
            [&settings](std::string_view key) -> std::optional<std::string> {
                const auto value = settings->value(
                    QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
                return value.isValid() ? std::optional(value.toString().toStdString())
                                       : std::nullopt;
            },
            ArchiveFingerprint(SoundFileName), PlayerSettingsFileName().toStdString());
        bool number = false;
        FLastTakeFrame = settings->value(kPositionKey).toString().toULongLong(&number);
        const auto entry = FTrackIds.indexOf(QString::fromStdString(take.track));
        if (number && entry >= 0) {
            FLastTake = std::move(take);
            lstTracks->Select(static_cast<int>(entry));
            mnuContinueTake->setEnabled(true);
        }
    } catch (const TakeFileError& error) {
        std::cerr << "vorlane-player: the last take is not offered: " << error.what() << '\n';
    }
}

// Started as PLAY starts the selection, but as the take it was, where it was.
void TfrmMain::ContinueTake() {
    if (!FLastTake) {
        return;
    }
    const int entry = static_cast<int>(FTrackIds.indexOf(QString::fromStdString(FLastTake->track)));
    if (entry < 0) {
        return;
    }
    lstTracks->Select(entry);
    StopTrack();
    SetStarted(true);
    FStartedIndex = entry;
    edtTrack->setText(lstTracks->item(entry)->text());
    FCurrentTrack = FTrackIds[entry];
    const Take take = *std::exchange(FLastTake, std::nullopt);
    mnuContinueTake->setEnabled(false);
    FTransport->Start(take);
    FTransport->FindEnd();
    mnuAutoAdvance->setChecked(AutoAdvance);
    ShowPlayback();
    emit TrackStarted();
    SeekTo(FLastTakeFrame);
}

} // namespace vorlane
