#include "app/MainWindow.h"
#include "app/PlayerSettings.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceChoice.h"
#include "sound/DeviceNotices.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace vorlane {
namespace {

const QString kOutputDeviceKey = QStringLiteral("Output/Device");

QString Sentence(const std::string& text) {
    QString sentence = QString::fromStdString(text);
    if (!sentence.isEmpty()) {
        sentence[0] = sentence[0].toUpper();
    }
    return sentence + QLatin1Char('.');
}

} // namespace

// Options > Output device: the default first, then the outputs there are when
// the menu opens; the choice is remembered in the player's own settings and
// takes effect at once.
void TfrmMain::BuildOutputMenu() {
    mnuOutputDevice = mnuOptions->addMenu(QStringLiteral("Output &device"));
    mnuOutputDevice->setObjectName(QStringLiteral("mnuOutputDevice"));
    connect(mnuOutputDevice, &QMenu::aboutToShow, this, &TfrmMain::mnuOutputDevicePopup);
}

void TfrmMain::mnuOutputDevicePopup() {
    mnuOutputDevice->clear();
    auto* group = new QActionGroup(mnuOutputDevice);
    const QString chosen = QString::fromStdString(audio::ChosenOutputDevice());
    const auto add = [&](const QString& caption, const QString& device) {
        QAction* item = mnuOutputDevice->addAction(caption);
        item->setCheckable(true);
        item->setChecked(device == chosen);
        item->setData(device);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, device] { ChooseOutputDevice(device); });
    };
    add(QStringLiteral("Default device"), {});
    for (const auto& name : audio::OutputDeviceNames()) {
        add(QString::fromStdString(name), QString::fromStdString(name));
    }
}

void TfrmMain::ChooseOutputDevice(const QString& Device) {
    audio::ChooseOutputDevice(Device.toStdString());
    const auto settings = OpenPlayerSettings();
    if (Device.isEmpty()) {
        settings->remove(kOutputDeviceKey);
    } else {
        settings->setValue(kOutputDeviceKey, Device);
    }
}

// The remembered device, chosen before anything plays, and the device's
// events as notices while the window is there.
void TfrmMain::StartOutput() {
    audio::ChooseOutputDevice(
        OpenPlayerSettings()->value(kOutputDeviceKey).toString().toStdString());
    SetDeviceNoticeHandler([this](audio::DeviceEvent event, const std::string& device) {
        const bool underrun = event == audio::DeviceEvent::Underrun;
        ShowNotice(underrun ? QStringLiteral("msgUnderrun") : QStringLiteral("msgAudioDevice"),
                   Sentence(DescribeDeviceEvent(event, device)));
    });
}

void TfrmMain::StopOutput() {
    SetDeviceNoticeHandler({});
}

// Closing the window quits: what sounds fades out before it stops.
void TfrmMain::FadeOutForQuit() {
    audio::FadeOutForQuit();
}

} // namespace vorlane
