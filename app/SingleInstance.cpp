#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

#include <filesystem>
#include <string>

namespace vorlane {
namespace {

const QString ApplicationInterface = QStringLiteral("org.freedesktop.Application");
// The running player may be loading the soundtrack; it answers once loaded.
constexpr int kHandOverTimeoutMs = 60'000;

// "org.vorlane.Player" is served at "/org/vorlane/Player".
QString ObjectPathOf(QString AppId) {
    return QLatin1Char('/') + AppId.replace(QLatin1Char('.'), QLatin1Char('/'));
}

// A file URI that keeps every byte of the name, UTF-8 or not.
QString FileUriOf(const QByteArray& File) {
    std::error_code ignored; // without a working directory the name stays relative
    const std::string absolute = std::filesystem::absolute(File.toStdString(), ignored).string();
    return QStringLiteral("file://") +
           QString::fromLatin1(QByteArray::fromStdString(absolute).toPercentEncoding("/"));
}

// The bytes of a local file URI's path; null for any other URI.
QByteArray LocalFileOf(const QString& Uri) {
    const QUrl url(Uri);
    if (!url.isLocalFile()) {
        return {};
    }
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

SingleInstance::SingleInstance(const QString& AppId, QDBusConnection Bus)
    : FAppId(AppId), FObjectPath(ObjectPathOf(AppId)), FBus(std::move(Bus)) {
    new ApplicationAdaptor(*this); // owned by this object
    if (!FBus.isConnected()) {
        return;
    }
    // The object first, so that a later start finds it as soon as the name is ours.
    FRegistered = FBus.registerObject(FObjectPath, this);
    // Refused without another owner (a bus policy), the name is nobody's to ask.
    FFirst = FBus.registerService(FAppId) || !FBus.interface()->isServiceRegistered(FAppId);
    if (!FFirst && FRegistered) {
        FBus.unregisterObject(FObjectPath);
        FRegistered = false;
    }
}

SingleInstance::~SingleInstance() {
    if (FRegistered) {
        FBus.unregisterService(FAppId);
        FBus.unregisterObject(FObjectPath);
    }
}

bool SingleInstance::HandOver(const QByteArray& File) const {
    const bool open = !File.isEmpty();
    QDBusMessage call =
        QDBusMessage::createMethodCall(FAppId, FObjectPath, ApplicationInterface,
                                       open ? QStringLiteral("Open") : QStringLiteral("Activate"));
    if (open) {
        call << QStringList{FileUriOf(File)};
    }
    call << QVariantMap();
    return FBus.call(call, QDBus::Block, kHandOverTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Only local files are archives the player can read.
void SingleInstance::Open(const QStringList& Uris) {
    emit Activated();
    for (const QString& uri : Uris) {
        const QByteArray file = LocalFileOf(uri);
        if (!file.isEmpty()) {
            emit OpenRequested(file);
            return;
        }
    }
}

ApplicationAdaptor::ApplicationAdaptor(SingleInstance& Instance)
    : QDBusAbstractAdaptor(&Instance), FInstance(Instance) {}

void ApplicationAdaptor::Activate(const QVariantMap& /*PlatformData*/) {
    FInstance.Activate();
}

void ApplicationAdaptor::Open(const QStringList& Uris, const QVariantMap& /*PlatformData*/) {
    FInstance.Open(Uris);
}

// The player has no actions of its own; being asked for one shows it.
void ApplicationAdaptor::ActivateAction(const QString& /*Name*/, const QVariantList& /*Parameter*/,
                                        const QVariantMap& /*PlatformData*/) {
    FInstance.Activate();
}

} // namespace vorlane
