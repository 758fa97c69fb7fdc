#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vorlane {

class TfrmMain;

// The window on the session bus as an MPRIS2 media player, so that media keys
// and the desktop's now-playing widgets reach it. Without a session bus it does
// nothing.
class MprisService final : public QObject {
    Q_OBJECT

public:
    // DesktopEntry is the desktop file's name without ".desktop".
    // ArtFile: the picture that stands for every track (when it exists).
    MprisService(TfrmMain& Window, QString DesktopEntry, const QString& ArtFile = {},
                 QDBusConnection Bus = QDBusConnection::sessionBus());
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // The bus name taken, or empty when there is no session bus.
    const QString& ServiceName() const { return FServiceName; }

    TfrmMain& Window() const { return FWindow; }
    const QString& DesktopEntry() const { return FDesktopEntry; }
    const QString& ArtUrl() const { return FArtUrl; }
    // The player's properties as they are now.
    QVariantMap PlayerProperties() const;

private:
    // Announces the player's properties that differ from those last announced.
    void AnnounceChanges();

    TfrmMain& FWindow;
    QString FDesktopEntry;
    QString FArtUrl;
    QDBusConnection FBus;
    QString FServiceName;
    QVariantMap FAnnounced;
    bool FAnnouncePending = false;
};

// org.mpris.MediaPlayer2: the application.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService& Service);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MprisService& FService;
};

// org.mpris.MediaPlayer2.Player: the window's playback controls.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayerAdaptor(MprisService& Service);

    QString PlaybackStatus() const;
    double Rate() const { return 1.0; }
    void SetRate(double /*Rate*/) {} // one speed only
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double Volume);
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    // A started take can be sought.
    bool CanSeek() const;
    bool CanControl() const { return true; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // Offset and Position in microseconds. A seek before the start goes to the
    // start; past the end of a take whose length is known, it goes to the next
    // track. SetPosition acts only on the track it names, within its length.
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& /*Uri*/) {}

signals:
    void Seeked(qlonglong Position);

private:
    MprisService& FService;
};

} // namespace vorlane
