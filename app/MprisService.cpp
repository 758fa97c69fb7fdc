/*
 * Puts the window's playback on the session bus, keeping no playback state of its own. Two
 * adaptors hang on one service object and answer calls and property reads from the window. The
 * other way, the window's TrackStarted and Sought become the Seeked signal, while PlaybackChanged
 * leads to a comparison with FAnnounced, and only the differences are sent. Times are microseconds
 * on the bus and output frames in the window. The adaptors have to exist before the object is
 * registered and before PlayerProperties looks for one.
 */
#include "app/MprisService.h"

#include "app/MainWindow.h"
#include "audio/output/AudioOutput.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlane {
namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString BusName = QStringLiteral("org.mpris.MediaPlayer2.vorlane");
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString TrackPathPrefix = QStringLiteral("/org/vorlane/track/");

// For artist and album: the game is all that is known of who made the music.
const QString GameName = QStringLiteral("Vorlane");

// Track identifiers are made of letters, digits and '_', as object paths are.
QDBusObjectPath TrackPath(const QString& Id) {
    // An object path may not be empty, so no track gets the NoTrack path. SetPosition compares
    // with the same path that Metadata hands out.
    return QDBusObjectPath(Id.isEmpty() ? NoTrack : TrackPathPrefix + Id);
}

qlonglong MicrosecondsOf(std::uint64_t Frames) {
    return static_cast<qlonglong>(Frames * 1'000'000 / audio::kOutputRate);
}

// Clamped to 0 and to 12 days (the window goes no further), so that it cannot overflow.
constexpr qlonglong kLongestMicroseconds = 1LL << 40;

// The clamp leaves the product room for rates up to about 16 million. Rounding down in both
// directions can cost a frame: at a rate of 44100, frame 1 is 22 microseconds, and 22 gives frame
// 0.
std::uint64_t FramesOf(qlonglong Microseconds) {
    return static_cast<std::uint64_t>(
               std::clamp<qlonglong>(Microseconds, 0, kLongestMicroseconds)) *
           audio::kOutputRate / 1'000'000;
}

} // namespace

MprisService::MprisService(TfrmMain& Window, QString DesktopEntry, const QString& ArtFile,
                           QDBusConnection Bus)
    : FWindow(Window), FDesktopEntry(std::move(DesktopEntry)), FBus(std::move(Bus)) {
    if (!ArtFile.isEmpty() && QFileInfo::exists(ArtFile)) {
        FArtUrl = QUrl::fromLocalFile(QFileInfo(ArtFile).absoluteFilePath()).toString();
    }
    new MprisRootAdaptor(*this);                  // owned by this object
    auto* player = new MprisPlayerAdaptor(*this); // owned by this object
    // Position counts from each start, so every start is a jump to 0.
    connect(&FWindow, &TfrmMain::TrackStarted, player, [player] { emit player->Seeked(0); });
    connect(&FWindow, &TfrmMain::Sought, player,
            [player](std::uint64_t Frame) { emit player->Seeked(MicrosecondsOf(Frame)); });
    // Without the bus FServiceName stays empty, and the destructor then has nothing to give back.
    // The object goes up before the name, so that whoever finds the name finds the object too.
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
    // Changes that come together (a selection, then a start) are announced as one.
    connect(&FWindow, &TfrmMain::PlaybackChanged, this, [this] {
        // The timer fires once control is back in the event loop: three changes in one handler
        // start one timer and end in one comparison.
        if (!std::exchange(FAnnouncePending, true)) {
            QTimer::singleShot(0, this, &MprisService::AnnounceChanges);
        }
    });
}

MprisService::~MprisService() {
    // The name goes first, so that it never points to an object already gone.
    if (!FServiceName.isEmpty()) {
        FBus.unregisterService(FServiceName);
        FBus.unregisterObject(ObjectPath);
    }
}

QVariantMap MprisService::PlayerProperties() const {
    const auto* player = findChild<MprisPlayerAdaptor*>();
    // The keys go out in PropertiesChanged, so they must match the names declared with Q_PROPERTY.
    // Position is left out: clients count it on themselves and learn of jumps from Seeked.
    return {
        {QStringLiteral("PlaybackStatus"), player->PlaybackStatus()},
        {QStringLiteral("Metadata"), player->Metadata()},
        {QStringLiteral("Volume"), player->Volume()},
        {QStringLiteral("CanGoNext"), player->CanGoNext()},
        {QStringLiteral("CanSeek"), player->CanSeek()},
        {QStringLiteral("CanGoPrevious"), player->CanGoPrevious()},
    };
}

void MprisService::AnnounceChanges() {
    FAnnouncePending = false;
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto property = now.begin(); property != now.end(); ++property) {
        // Metadata is one value here, so a change to its title or length sends the whole map
        // again.
        if (FAnnounced.value(property.key()) != property.value()) {
            changed.insert(property.key(), property.value());
        }
    }
    FAnnounced = now;
    if (changed.isEmpty() || FServiceName.isEmpty()) {
        return;
    }
    // QtDBus does not send this signal for adaptors by itself. Its last argument lists properties
    // changed without a value; here each comes with its value.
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
    FService.Window().Raise();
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
    const QString id = window.CurrentEntryId();
    QVariantMap metadata{{QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackPath(id))}};
    if (id.isEmpty()) {
        return metadata;
    }
    metadata.insert(QStringLiteral("xesam:title"), window.CurrentEntryName());
    metadata.insert(QStringLiteral("xesam:trackNumber"), window.CurrentEntry() + 1);
    metadata.insert(QStringLiteral("xesam:album"), GameName);
    // The xesam keys for artists take a list of strings, even for one name.
    metadata.insert(QStringLiteral("xesam:artist"), QStringList{GameName});
    metadata.insert(QStringLiteral("xesam:albumArtist"), QStringList{GameName});
    if (!FService.ArtUrl().isEmpty()) {
        metadata.insert(QStringLiteral("mpris:artUrl"), FService.ArtUrl());
    }
    // An endless take has no length: the key is left out.
    if (const auto length = window.TakeLength()) {
        metadata.insert(QStringLiteral("mpris:length"), MicrosecondsOf(*length));
    }
    return metadata;
}

double MprisPlayerAdaptor::Volume() const {
    return FService.Window().VolumePercent() / 100.0;
}

// Clamped before it is scaled, so that no value overflows on its way to the slider.
void MprisPlayerAdaptor::SetVolume(double Volume) {
    // A NaN passes through clamp unchanged, and rounding it gives no defined number.
    if (!std::isnan(Volume)) {
        const double percent = std::clamp(Volume, 0.0, 1.0) * 100.0;
        // Rounded, not cut: 0.29 * 100 is 28.999999999999996 in a double, which the cast alone
        // would make 28.
        FService.Window().SetVolumePercent(static_cast<int>(std::lround(percent)));
    }
}

// In microseconds.
qlonglong MprisPlayerAdaptor::Position() const {
    return MicrosecondsOf(FService.Window().PlayedFrames());
}

bool MprisPlayerAdaptor::CanSeek() const {
    return FService.Window().State() != TfrmMain::Playback::Stopped;
}

void MprisPlayerAdaptor::Seek(qlonglong Offset) {
    TfrmMain& window = FService.Window();
    if (!CanSeek()) {
        return;
    }
    // The offset is clamped before the sum so that it cannot overflow. At 5 s an offset of -10 s
    // gives -5 s, which FramesOf turns into frame 0.
    const qlonglong target =
        Position() + std::clamp<qlonglong>(Offset, -kLongestMicroseconds, kLongestMicroseconds);
    const auto length = window.TakeLength();
    // Landing exactly on the end counts as past it here, while SetPosition still accepts it.
    if (length && FramesOf(target) >= *length) {
        window.Next();
        return;
    }
    window.SeekTo(FramesOf(target));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    TfrmMain& window = FService.Window();
    const auto length = window.TakeLength();
    // The request may come late, for a track that has since given way to another, hence the path
    // check. A negative position is tested as it came, as FramesOf would make it 0.
    if (!CanSeek() || TrackId.path() != TrackPath(window.CurrentEntryId()).path() || Position < 0 ||
        (length && FramesOf(Position) > *length)) {
        return;
    }
    window.SeekTo(FramesOf(Position));
}

bool MprisPlayerAdaptor::CanGoNext() const {
    return FService.Window().CanGoNext();
}

bool MprisPlayerAdaptor::CanGoPrevious() const {
    return FService.Window().CanGoPrevious();
}

// Like the commands below it returns nothing: clients see the outcome in PropertiesChanged once
// the window emits PlaybackChanged.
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
