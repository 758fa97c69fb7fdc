#include "app/MprisService.h"

#include "app/MainWindow.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cmath>

namespace vorlane {
namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString BusName = QStringLiteral("org.mpris.MediaPlayer2.vorlane");
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString TrackPathPrefix = QStringLiteral("/org/vorlane/track/");

// Track identifiers are made of letters, digits and '_', as object paths are.
QDBusObjectPath TrackPath(const QString& Id) {
    return QDBusObjectPath(Id.isEmpty() ? NoTrack : TrackPathPrefix + Id);
}

} // namespace

MprisService::MprisService(TfrmMain& Window, QString DesktopEntry, QDBusConnection Bus)
    : FWindow(Window), FDesktopEntry(std::move(DesktopEntry)), FBus(std::move(Bus)) {
    new MprisRootAdaptor(*this);   // owned by this object
    new MprisPlayerAdaptor(*this); // owned by this object
    if (!FBus.isConnected() || !FBus.registerObject(ObjectPath, this)) {
        return;
    }
    // A second player takes a name of its own.
    for (const QString& name :
         {BusName, BusName + QStringLiteral(".instance%1").arg(QApplication::applicationPid())}) {
        if (FBus.registerService(name)) {
            FServiceName = name;
            break;
        }
    }
    FAnnounced = PlayerProperties();
    connect(&FWindow, &TfrmMain::PlaybackChanged, this, &MprisService::AnnounceChanges);
}

MprisService::~MprisService() {
    if (!FServiceName.isEmpty()) {
        FBus.unregisterService(FServiceName);
        FBus.unregisterObject(ObjectPath);
    }
}

QVariantMap MprisService::PlayerProperties() const {
    const auto* player = findChild<MprisPlayerAdaptor*>();
    return {
        {QStringLiteral("PlaybackStatus"), player->PlaybackStatus()},
        {QStringLiteral("Metadata"), player->Metadata()},
        {QStringLiteral("Volume"), player->Volume()},
        {QStringLiteral("CanGoNext"), player->CanGoNext()},
        {QStringLiteral("CanGoPrevious"), player->CanGoPrevious()},
    };
}

void MprisService::AnnounceChanges() {
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto property = now.begin(); property != now.end(); ++property) {
        if (FAnnounced.value(property.key()) != property.value()) {
            changed.insert(property.key(), property.value());
        }
    }
    FAnnounced = now;
    if (changed.isEmpty() || FServiceName.isEmpty()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << PlayerInterface << changed << QStringList();
    FBus.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisService& Service)
    : QDBusAbstractAdaptor(&Service), FService(Service) {}

// As the desktop entry names the player.
QString MprisRootAdaptor::Identity() const {
    return QStringLiteral("Vorlane music player");
}

QString MprisRootAdaptor::DesktopEntry() const {
    return FService.DesktopEntry();
}

void MprisRootAdaptor::Raise() {
    TfrmMain& window = FService.Window();
    window.showNormal();
    window.raise();
    window.activateWindow();
}

// Closing the window stops playback and saves the list, as File > Quit does.
void MprisRootAdaptor::Quit() {
    FService.Window().close();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService& Service)
    : QDBusAbstractAdaptor(&Service), FService(Service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    switch (FService.Window().State()) {
    case TfrmMain::Playback::Playing:
        return QStringLiteral("Playing");
    case TfrmMain::Playback::Paused:
        return QStringLiteral("Paused");
    case TfrmMain::Playback::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
    const TfrmMain& window = FService.Window();
    const QString id = window.StartedTrackId();
    QVariantMap metadata{{QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackPath(id))}};
    if (!id.isEmpty()) {
        metadata.insert(QStringLiteral("xesam:title"), window.StartedTrackName());
        metadata.insert(QStringLiteral("xesam:album"), QStringLiteral("Vorlane"));
    }
    return metadata;
}

double MprisPlayerAdaptor::Volume() const {
    return FService.Window().VolumePercent() / 100.0;
}

void MprisPlayerAdaptor::SetVolume(double Volume) {
    if (std::isfinite(Volume)) {
        FService.Window().SetVolumePercent(static_cast<int>(std::lround(Volume * 100.0)));
    }
}

bool MprisPlayerAdaptor::CanGoNext() const {
    return FService.Window().CanGoNext();
}

bool MprisPlayerAdaptor::CanGoPrevious() const {
    return FService.Window().CanGoPrevious();
}

void MprisPlayerAdaptor::Play() {
    FService.Window().Play();
}

void MprisPlayerAdaptor::Pause() {
    FService.Window().Pause();
}

void MprisPlayerAdaptor::PlayPause() {
    FService.Window().PlayPause();
}

void MprisPlayerAdaptor::Stop() {
    FService.Window().Stop();
}

void MprisPlayerAdaptor::Next() {
    FService.Window().Next();
}

void MprisPlayerAdaptor::Previous() {
    FService.Window().Previous();
}

} // namespace vorlane
