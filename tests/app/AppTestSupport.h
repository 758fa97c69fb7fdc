#pragma once

// Helpers shared by the window tests: a player that records what it is
// asked, a working directory of their own, and access to the window's controls.

#include "app/MainWindow.h"
#include "app/QtMainThread.h"
#include "app/TrackListBox.h"
#include "app/TrackPlayer.h"
#include "sound/TrackEnded.h"
#include "tests/app/EventDeadline.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorlane::testing {

// Loads nothing; track ends posted with PostTrackEnded reach the window as
// they do from the real player.
class FakeTrackPlayer final : public TrackPlayer, public TransportTarget {
public:
    FakeTrackPlayer() = default;
    FakeTrackPlayer(const FakeTrackPlayer&) = delete;
    FakeTrackPlayer& operator=(const FakeTrackPlayer&) = delete;
    ~FakeTrackPlayer() override {
        SetTrackEndedHandler({});
        SetMainThreadDispatcher(nullptr);
    }
    TransportTarget& Target() override { return *this; }
    void LoadSoundtrack(std::function<void()> TrackEnded) override {
        ++Loads;
        SetMainThreadDispatcher(&FDispatcher);
        SetTrackEndedHandler(std::move(TrackEnded));
    }
    void PlaySequence(const std::string& Name) override { Calls.push_back("PlaySequence " + Name); }
    void PlaySound(const std::string& Name) override { Calls.push_back("PlaySound " + Name); }
    void StopSequence(const std::string& Name) override {
        Calls.push_back("StopSequence " + Name);
        Paused = false;
    }
    void StopSound(const std::string& Name) override { Calls.push_back("StopSound " + Name); }
    void PauseAll() override {
        Calls.push_back("PauseAll");
        Paused = true;
    }
    void ResumeAll() override {
        Calls.push_back("ResumeAll");
        Paused = false;
    }
    void SetVolume(float Level) override {
        Levels.push_back(Level);
        Calls.push_back("SetVolume");
    }

    bool PlaysToNullDevice() const override { return NullDevice; }
    std::uint64_t EngineFrames() const override { return Frames; }
    bool HasTrack(const std::string& Name) const override { return !Missing.contains(Name); }
    bool SkipFrames(std::uint64_t Skipped) override {
        Calls.push_back("SkipFrames " + std::to_string(Skipped));
        Frames += Skipped;
        return true;
    }
    // A take that ends EndsAfter frames after the start of this dry run.
    std::optional<std::uint64_t> SkipToEnd(std::uint64_t /*Most*/) override {
        if (!EndsAfter) {
            return std::nullopt;
        }
        Calls.push_back("SkipToEnd");
        Frames += *EndsAfter;
        return Frames;
    }

    // The calls since the last Take.
    std::vector<std::string> Take() { return std::exchange(Calls, {}); }

    std::vector<std::string> Calls;
    std::vector<float> Levels;
    bool Paused = false;
    bool NullDevice = false;
    std::uint64_t Frames = 0;
    std::optional<std::uint64_t> EndsAfter; // the dry run finds the take's end
    int Loads = 0;
    std::set<std::string> Missing; // tracks the soundtrack lacks

private:
    QtMainThreadDispatcher FDispatcher;
};

// Runs a test in a fresh working directory, so that "./config.ini" is its own.
class ScratchFolder {
public:
    ScratchFolder() : FOld(QDir::currentPath()) { QDir::setCurrent(FFolder.path()); }
    ~ScratchFolder() { QDir::setCurrent(FOld); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    QString Path(const QString& Name) const { return FFolder.filePath(Name); }

private:
    QTemporaryDir FFolder;
    QString FOld;
};

// The fixture of the window tests that play through a FakeTrackPlayer: a
// scratch folder, the player and a main window on it, made by Open for each
// test and freed by Close, the window first. A test may replace the window.
class FakeWindowTest : public QObject {
protected:
    void Open() {
        FFolder = std::make_unique<ScratchFolder>();
        FPlayer = std::make_unique<FakeTrackPlayer>();
        FWindow = std::make_unique<TfrmMain>(*FPlayer);
    }
    void Close() {
        FWindow.reset();
        FPlayer.reset();
        FFolder.reset();
    }

    std::unique_ptr<ScratchFolder> FFolder;
    std::unique_ptr<FakeTrackPlayer> FPlayer;
    std::unique_ptr<TfrmMain> FWindow;
};

template <typename T> T* Control(const QWidget& Window, const char* Name) {
    T* control = Window.findChild<T*>(QString::fromLatin1(Name));
    if (control == nullptr) {
        qFatal("no control %s", Name);
    }
    return control;
}

inline TrackListBox* List(const TfrmMain& Window) {
    return Control<TrackListBox>(Window, "lstTracks");
}

// Shows the window as the active one, with the keyboard focus on the list.
inline bool ShowActive(TfrmMain& Window) {
    Window.show();
    QApplication::setActiveWindow(&Window);
    if (!QTest::qWaitForWindowActive(&Window, kEventDeadlineMs)) {
        return false;
    }
    List(Window)->setFocus();
    return List(Window)->hasFocus();
}

// Answers the next input dialog: the given text and OK, or Cancel when null.
inline void AnswerRename(const QString& Text) {
    QTimer::singleShot(0, [Text] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Please enter the new name for this song"));
        if (Text.isNull()) {
            dialog->setTextValue(QStringLiteral("typed, then cancelled"));
            dialog->reject();
        } else {
            dialog->setTextValue(Text);
            dialog->accept();
        }
    });
}

// Renames an entry through its context menu item, answering the dialog with
// Text and OK, or Cancel when Text is null.
inline void RenameEntry(TfrmMain& Window, int Index, const QString& Text) {
    List(Window)->Select(Index);
    AnswerRename(Text);
    Control<QAction>(Window, "mnuRename")->trigger();
}

// The centre of an entry, in the list's own coordinates.
inline QPoint EntryCentre(const TrackListBox& ListBox, int Index) {
    const QRect rect = ListBox.visualItemRect(ListBox.item(Index));
    return ListBox.viewport()->mapTo(&ListBox, rect.center());
}

// Sends a mouse event to the list as the platform would, at a point of the list.
inline void SendMouse(TrackListBox& ListBox, QEvent::Type Type, QPoint ListPos,
                      Qt::MouseButton Button, Qt::MouseButtons Held) {
    QWidget* viewport = ListBox.viewport();
    const QPointF local = viewport->mapFrom(&ListBox, ListPos);
    QMouseEvent event(Type, local, viewport->mapToGlobal(local), Button, Held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Presses the left button on one entry and drags it over the given points.
inline void Drag(TrackListBox& ListBox, QPoint From, const std::vector<QPoint>& Over) {
    SendMouse(ListBox, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& point : Over) {
        SendMouse(ListBox, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
    }
    const QPoint last = Over.empty() ? From : Over.back();
    SendMouse(ListBox, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
}

} // namespace vorlane::testing
