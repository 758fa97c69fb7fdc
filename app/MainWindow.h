#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "player/Take.h"

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;

namespace vorlane {

class TimelineWindow;
class TrackListBox;
class TrackPlayer;
class Transport;

// The player's window: transport buttons and volume at the top, the name of
// the started track, and the track list, which the user can rename and reorder.
// Controls carry their names as object names.
class TfrmMain final : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(TrackPlayer& Player, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // Playback, on the main thread.
    void PlaySelected();
    void StopPlaying();
    void ApplyVolume();
    // The started track has ended by itself. Ends of a track reach it posted
    // from the sound side; those posted before a stop are dropped.
    void TrackEnded();

    // The list's names and order, from and to the settings file.
    void LoadTrackList();
    void SaveTrackList();

    // For remote control (media keys): the state and the controls, acting as the
    // window's own. While a track is started, Next and Previous start the entry
    // after or before it, as Auto advance does; while stopped they move the
    // selection and stay stopped.
    enum class Playback { Stopped, Playing, Paused };
    Playback State() const;
    // The entry that is started, or else the selected one (the one Play would
    // start): its list index, identifier and display name; -1 and empty for none.
    int CurrentEntry() const;
    QString CurrentEntryId() const;
    QString CurrentEntryName() const;
    // Engine frames the started track has played, pauses left out; 0 when stopped.
    std::uint64_t PlayedFrames() const;
    // The one transport every play of the window goes through.
    vorlane::Transport& Transport() const { return *FTransport; }
    // Plays the started take on from Frame of its clock, as it played there
    // (nothing while stopped); a seek past the end of a take that ends ends it.
    void SeekTo(std::uint64_t Frame);
    // How long the started take lasts, where that is known (it has ended once).
    std::optional<std::uint64_t> TakeLength() const;
    // The take remembered from the last run, offered until it is continued or
    // another track starts; and continuing it where it was.
    bool CanContinueTake() const { return FLastTake.has_value(); }
    void ContinueTake();
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    int VolumePercent() const;
    void SetVolumePercent(int Percent);
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // Brings the window to the front (a later start, a desktop asking).
    void Raise();
    // Tells the user something without stopping anything: a box that does not
    // block (object name Name, replacing an open one of that name) and a line
    // on stderr.
    void ShowNotice(const QString& Name, const QString& Text);

signals:
    void AboutRequested();
    // Something that State, the started track or the volume report has changed.
    void PlaybackChanged();
    // A track has started from its beginning.
    void TrackStarted();
    // The started take jumped to Frame of its clock (a seek).
    void Sought(std::uint64_t Frame);

protected:
    bool event(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    void BuildMenus();
    void BuildOutputMenu();
    void mnuOutputDevicePopup();
    void ChooseOutputDevice(const QString& Device);
    void StartOutput();
    void StopOutput();
    void FadeOutForQuit();
    void LayOut();
    void PopUpAtSelection();

    // Keys beside the list's own (MainWindowKeys.cpp).
    void BuildKeys();
    void MoveSelectedUp();
    void MoveSelectedDown();
    void MoveSelected(int Step);
    // Names and states for screen readers (MainWindowAccessibility.cpp).
    void BuildAccessibility();
    void DescribeStartedEntry();
    // The volume and the selected track across runs (MainWindowRemember.cpp).
    void RestoreChoices();
    void SaveChoices();
    // Entries the loaded soundtrack cannot play: greyed, with a tooltip saying
    // why; starting one shows a notice instead (MainWindowUnplayable.cpp).
    bool EntryPlayable(int Index) const;
    void MarkUnplayableEntries();
    bool RefuseUnplayable(int Index);
    // Loading without an activation (MainWindowLoading.cpp).
    void LoadOnFirstShow();
    void EnsureLoaded();

    // Playback handlers.
    void FormActivate();
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    void lstTracksDblClick();
    bool FormKeyDown(const QKeyEvent& Event);
    void trkVolumeChange();
    void mnuAutoAdvanceClick(bool Checked);
    void mnuTimelineClick();
    void mnuExportClick();
    void SelectByLetter(char16_t Letter);
    void SetStarted(bool Started);
    void SetPaused(bool Paused);
    void StopTrack();
    void ShowPlayback();
    void ShowNullDevice();
    void StartEntry(int Index);
    void BuildTakeActions();
    void SeekBy(std::int64_t Frames);
    void SaveTake();
    void OfferLastTake();

    // Track list handlers.
    void lstTracksMouseDown(QPoint Pos, Qt::MouseButton Button);
    void lstTracksMouseMove(QPoint Pos);
    void lstTracksStartDrag();
    void lstTracksEndDrag();
    void lstTracksDragOver(QPoint Pos);
    void lstTracksContextMenu(QPoint Pos);
    void popTracksPopup();
    void mnuRenameClick();
    void mnuRestoreNameClick();
    void SetDisplayName(int Index, const QString& Name);
    void MoveEntry(int From, int To);
    int CurrentTrackIndex() const;

    TrackPlayer& FPlayer;
    std::unique_ptr<vorlane::Transport> FTransport;

    QLineEdit* edtTrack = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuExport = nullptr;
    QAction* mnuContinueTake = nullptr;
    QAction* actSeekBack = nullptr;
    QAction* actSeekOn = nullptr;
    QAction* mnuQuit = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuTimeline = nullptr;
    TimelineWindow* frmTimeline = nullptr; // created on first use
    QMenu* mnuOptions = nullptr;
    QAction* mnuAutoAdvance = nullptr;
    QMenu* mnuOutputDevice = nullptr;
    QAction* mnuAbout = nullptr;
    TrackListBox* lstTracks = nullptr;
    QToolButton* btnPlay = nullptr;
    QToolButton* btnPause = nullptr;
    QToolButton* btnStop = nullptr;
    QSlider* trkVolume = nullptr;
    QMenu* popTracks = nullptr;
    QAction* mnuRename = nullptr;
    QAction* mnuRestoreName = nullptr;

    int FDragIndex = -1;
    bool FDragging = false;
    bool FPopupEnabled = false;
    int FHintIndex = -1;
    QStringList FTrackIds;
    QStringList FDefaultNames;
    QString FCurrentTrack;
    bool FPaused = false;
    int FStartedIndex = 0;
    bool FActivated = false;
    std::optional<Take> FLastTake; // remembered from the last run
    std::uint64_t FLastTakeFrame = 0;
};

} // namespace vorlane
