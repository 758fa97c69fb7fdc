#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace vorlane {

// One player per session. The first start owns the application's name on the
// session bus and answers there as a freedesktop application; a later start
// hands its file over to it and ends, so that only one process shows the
// window and saves the settings. Without a session bus every start is first.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& AppId,
                            QDBusConnection Bus = QDBusConnection::sessionBus());
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This process is the player.
    bool IsFirst() const { return FFirst; }
    // From a later start: asks the running player to show itself and, when File
    // is not empty, to open it. The name is bytes, as the file system holds it.
    // False when it does not answer.
    bool HandOver(const QByteArray& File) const;

    // From the running player's bus.
    void Activate() { emit Activated(); }
    void Open(const QStringList& Uris);

signals:
    void Activated();
    // A local file that a later start was given: its name's bytes.
    void OpenRequested(const QByteArray& File);

private:
    QString FAppId;
    QString FObjectPath;
    QDBusConnection FBus;
    bool FFirst = true;
    bool FRegistered = false;
};

// org.freedesktop.Application: how desktops and a second start reach the running player.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance& Instance);

public slots:
    void Activate(const QVariantMap& PlatformData);
    void Open(const QStringList& Uris, const QVariantMap& PlatformData);
    void ActivateAction(const QString& Name, const QVariantList& Parameter,
                        const QVariantMap& PlatformData);

private:
    SingleInstance& FInstance;
};

} // namespace vorlane
