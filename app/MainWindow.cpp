/*
 * Builds the main window and ties its widgets and menus to the handlers that play tracks through a
 * Transport over the given TrackPlayer. The constructor creates the controls before it loads the
 * track list, restores the saved choices and starts the output. Events come in two ways: event()
 * acts on activation, palette changes and showing of the window itself, while eventFilter()
 * watches the client area's resizes and the list's keys. closeEvent saves the state and ends
 * playback before the window goes.
 */
#include "app/MainWindow.h"

#include "app/Glyphs.h"
#include "app/ScreenFit.h"
#include "app/TimelineWindow.h"
#include "app/TrackListBox.h"
#include "app/TrackPlayer.h"
#include "audio/Random.h"
#include "player/Transport.h"
#include "sound/TrackEnded.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vorlane {
namespace {

// Client area at design size; the list and the track box keep their margins
// to the right and bottom edges when the window is resized.
constexpr int DesignWidth = 217;
constexpr int DesignHeight = 534;
// In the design the track box ends at 8 + 201 = 209 of 217, a margin of 8. The list ends at 210, a
// margin of 7, and at 66 + 460 = 526 of 534, which leaves 8 below it.
constexpr int TrackBoxRightMargin = DesignWidth - (8 + 201);
constexpr int ListRightMargin = DesignWidth - (8 + 202);
constexpr int ListBottomMargin = DesignHeight - (66 + 460);

// The glyph's name is kept on the button, so that it can be drawn again in
// the colours of a new palette.
const char* const GlyphProperty = "glyph";

void ShowGlyph(QToolButton& Button, const QPalette& Palette) {
    const QPixmap glyph =
        LoadGlyph(Button.property(GlyphProperty).toString(), Palette.color(QPalette::ButtonText));
    // When the glyph cannot be loaded, the button keeps the icon it has. The icon size is set to
    // the bitmap's own, so that a larger one is not scaled down to the style's default.
    if (!glyph.isNull()) {
        Button.setIcon(glyph);
        Button.setIconSize(glyph.size());
    }
}

// Buttons without a caption: the tooltip and the accessible name say what they do.
QToolButton* MakeSpeedButton(QWidget* Parent, const char* Name, const QString& Glyph, int Left,
                             const QString& Action, const QString& Tip) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setGeometry(Left, 8, 25, 25);
    // A click on a button must not take the focus from the list, whose key presses eventFilter()
    // passes to FormKeyDown.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(GlyphProperty, Glyph);
    button->setAccessibleName(Action);
    button->setToolTip(Tip);
    ShowGlyph(*button, Parent->palette());
    return button;
}

} // namespace

TfrmMain::TfrmMain(TrackPlayer& Player, QWidget* Parent)
    : QMainWindow(Parent), FPlayer(Player),
      FTransport(std::make_unique<vorlane::Transport>(Player.Target())) {
    BuildControls();
    LoadTrackList();
    RestoreChoices();
    StartOutput();
    // Random groups and families draw from here: a new sequence every run.
    SeedRandom(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

TfrmMain::~TfrmMain() {
    StopOutput();
    if (FActivated) {
        SetTrackEndedHandler({}); // it calls this window
    }
}

void TfrmMain::BuildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // The client area has no layout manager: its resize events go to eventFilter(), which calls
    // LayOut().
    client->installEventFilter(this);

    setWindowTitle(QStringLiteral("Vorlane - music player"));
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Tahoma")});
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    setFont(font);

    btnPlay = MakeSpeedButton(client, "btnPlay", QStringLiteral("PLAY"), 8, QStringLiteral("Play"),
                              QStringLiteral("Play the selected track (Enter)"));
    btnPause = MakeSpeedButton(client, "btnPause", QStringLiteral("PAUSE"), 37,
                               QStringLiteral("Pause"), QStringLiteral("Pause or resume (Space)"));
    btnStop = MakeSpeedButton(client, "btnStop", QStringLiteral("STOP"), 68, QStringLiteral("Stop"),
                              QStringLiteral("Stop"));
    btnPause->setCheckable(true); // down while paused
    btnPause->setEnabled(false);
    btnStop->setEnabled(false);

    edtTrack = new QLineEdit(client);
    edtTrack->setObjectName(QStringLiteral("edtTrack"));
    edtTrack->setReadOnly(true);
    edtTrack->setAccessibleName(QStringLiteral("Playing track"));

    lstTracks = new TrackListBox(client);
    lstTracks->setObjectName(QStringLiteral("lstTracks"));
    lstTracks->setContextMenuPolicy(Qt::CustomContextMenu);
    lstTracks->installEventFilter(this);
    lstTracks->setAccessibleName(QStringLiteral("Tracks"));

    trkVolume = new QSlider(Qt::Horizontal, client);
    trkVolume->setObjectName(QStringLiteral("trkVolume"));
    trkVolume->setGeometry(99, 8, 118, 25);
    trkVolume->setRange(1, 100);
    trkVolume->setValue(100);
    trkVolume->setTickPosition(QSlider::NoTicks);
    trkVolume->setAccessibleName(QStringLiteral("Volume"));
    trkVolume->setToolTip(QStringLiteral("Volume"));

    setTabOrder(edtTrack, lstTracks);
    setTabOrder(lstTracks, trkVolume);
    // The keys of the window act on the list: start there.
    lstTracks->setFocus();

    BuildMenus();
    BuildKeys();
    BuildAccessibility();

    // The connections come after the widgets have their first values, so that setting the slider
    // to 100 above does not call trkVolumeChange.
    connect(btnPlay, &QToolButton::clicked, this, &TfrmMain::btnPlayClick);
    connect(btnPause, &QToolButton::clicked, this, &TfrmMain::btnPauseClick);
    connect(btnStop, &QToolButton::clicked, this, &TfrmMain::btnStopClick);
    connect(trkVolume, &QSlider::valueChanged, this, &TfrmMain::trkVolumeChange);
    // Stopped, the selection is what remote control reports.
    connect(lstTracks, &TrackListBox::itemSelectionChanged, this, &TfrmMain::PlaybackChanged);
    connect(lstTracks, &TrackListBox::DoubleClick, this, &TfrmMain::lstTracksDblClick);
    connect(lstTracks, &TrackListBox::MouseDown, this, &TfrmMain::lstTracksMouseDown);
    connect(lstTracks, &TrackListBox::MouseMove, this, &TfrmMain::lstTracksMouseMove);
    connect(lstTracks, &TrackListBox::StartDrag, this, &TfrmMain::lstTracksStartDrag);
    connect(lstTracks, &TrackListBox::EndDrag, this, &TfrmMain::lstTracksEndDrag);
    connect(lstTracks, &TrackListBox::DragOver, this, &TfrmMain::lstTracksDragOver);
    connect(lstTracks, &TrackListBox::customContextMenuRequested, this,
            &TfrmMain::lstTracksContextMenu);

    move(229, 180);
    new ScreenFit(*this); // at that place where it fits
    // The design size covers the client area alone, so the menu bar's height is added. With a bar
    // of 22 pixels the window becomes 217 by 556.
    resize(DesignWidth, DesignHeight + menuBar()->sizeHint().height());
    // Before the window is shown its own layout has not sized the client area yet, and LayOut()
    // reads that size.
    client->resize(DesignWidth, DesignHeight);
    LayOut();
}

// A window of its own beside the main one, kept once opened (a child: it goes
// with the main window).
void TfrmMain::mnuTimelineClick() {
    if (frmTimeline == nullptr) {
        frmTimeline = new TimelineWindow(this, *FTransport);
        const auto showTrack = [this] { frmTimeline->SetTrack(edtTrack->text()); };
        // The timeline window is the context of this connection, so Qt drops it when that window
        // is destroyed.
        connect(this, &TfrmMain::PlaybackChanged, frmTimeline, showTrack);
        connect(frmTimeline, &TimelineWindow::SeekRequested, this, &TfrmMain::SeekTo);
        showTrack();
    }
    frmTimeline->show();
    frmTimeline->raise();
    frmTimeline->activateWindow(); // its keys work at once, without a click
}

void TfrmMain::BuildMenus() {
    QMenuBar* mnuMain = menuBar();
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    // Mnemonics only underline a letter: the captions stay as they are.
    mnuFile = mnuMain->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuView = mnuMain->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuOptions = mnuMain->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuHelp = mnuMain->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    mnuExport = mnuFile->addAction(QStringLiteral("&Export soundtrack..."));
    mnuExport->setObjectName(QStringLiteral("mnuExport"));
    mnuExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuQuit = mnuFile->addAction(QStringLiteral("&Quit"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuTimeline = mnuView->addAction(QStringLiteral("&Timeline"));
    mnuTimeline->setObjectName(QStringLiteral("mnuTimeline"));
    mnuAutoAdvance = mnuOptions->addAction(QStringLiteral("&Auto advance"));
    mnuAutoAdvance->setObjectName(QStringLiteral("mnuAutoAdvance"));
    mnuAutoAdvance->setCheckable(true);
    mnuAbout = mnuHelp->addAction(QStringLiteral("&About Vorlane - music player"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    popTracks = new QMenu(this);
    popTracks->setObjectName(QStringLiteral("popTracks"));
    mnuRename = popTracks->addAction(QStringLiteral("&Rename..."));
    mnuRename->setObjectName(QStringLiteral("mnuRename"));
    mnuRestoreName = popTracks->addAction(QStringLiteral("Restore &name"));
    mnuRestoreName->setObjectName(QStringLiteral("mnuRestoreName"));

    connect(mnuExport, &QAction::triggered, this, &TfrmMain::mnuExportClick);
    // Quit goes through close(), so Ctrl+Q runs the same saving steps in closeEvent as the
    // window's close button.
    connect(mnuQuit, &QAction::triggered, this, &QWidget::close);
    connect(mnuTimeline, &QAction::triggered, this, &TfrmMain::mnuTimelineClick);
    // Unlike toggled, triggered is not sent by setChecked(), so ticking the entry from code does
    // not call the handler.
    connect(mnuAutoAdvance, &QAction::triggered, this, &TfrmMain::mnuAutoAdvanceClick);
    connect(mnuAbout, &QAction::triggered, this, &TfrmMain::AboutRequested);
    BuildOutputMenu();
    connect(popTracks, &QMenu::aboutToShow, this, &TfrmMain::popTracksPopup);
    connect(mnuRename, &QAction::triggered, this, &TfrmMain::mnuRenameClick);
    connect(mnuRestoreName, &QAction::triggered, this, &TfrmMain::mnuRestoreNameClick);
    BuildTakeActions();
}

// The buttons and the slider stay at the top left; the track box widens with
// the window and the list grows both ways.
void TfrmMain::LayOut() {
    const QSize client = centralWidget()->size();
    // At 217 by 534 the box becomes 217 - 8 - 8 = 201 wide and the list 217 - 8 - 7 = 202 by 534 -
    // 66 - 8 = 460. The lower bound of 0 keeps a very small window from giving negative sizes.
    edtTrack->setGeometry(8, 39, std::max(0, client.width() - 8 - TrackBoxRightMargin), 21);
    lstTracks->setGeometry(8, 66, std::max(0, client.width() - 8 - ListRightMargin),
                           std::max(0, client.height() - 66 - ListBottomMargin));
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == centralWidget() && Event->type() == QEvent::Resize) {
        LayOut();
    } else if (Watched == lstTracks && Event->type() == QEvent::KeyPress) {
        // The answer decides who gets the key: true keeps it from the list, false lets the list
        // handle it.
        return FormKeyDown(*static_cast<QKeyEvent*>(Event));
    } else if (Watched == lstTracks && Event->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(Event)->reason() == QContextMenuEvent::Keyboard) {
        // Only a request from the keyboard is taken here; one from the mouse goes on and reaches
        // lstTracksContextMenu through customContextMenuRequested. Returning true keeps the list
        // from answering the same key press again.
        PopUpAtSelection();
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// The menu key (or Shift+F10) opens the context menu at the selected entry.
void TfrmMain::PopUpAtSelection() {
    const int selected = lstTracks->SelectedIndex();
    if (selected >= 0) {
        const QRect entry = lstTracks->visualItemRect(lstTracks->item(selected));
        // The entry's rectangle is in viewport coordinates, so the viewport and not the list maps
        // it to the screen.
        popTracks->popup(lstTracks->viewport()->mapToGlobal(entry.bottomLeft()));
    }
}

bool TfrmMain::event(QEvent* Event) {
    const bool handled = QMainWindow::event(Event);
    switch (Event->type()) {
    case QEvent::WindowActivate:
        // The event comes each time the user returns to the window; once FActivated is set,
        // FormActivate is not called again.
        if (!FActivated) {
            FormActivate();
        }
        break;
    case QEvent::PaletteChange:
        for (QToolButton* button : {btnPlay, btnPause, btnStop}) {
            ShowGlyph(*button, palette());
        }
        MarkUnplayableEntries();
        break;
    case QEvent::Show:
        // A show event can come more than once, for example after the window was hidden, so this
        // call must do no harm after the first.
        LoadOnFirstShow();
        break;
    default:
        break;
    }
    return handled;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // The take is saved before the fade and the stop touch playback, and the fade comes before
    // StopPlaying because it needs sound that is still playing. The event is accepted in every
    // case, so nothing here keeps the window open.
    SaveTake();
    FadeOutForQuit();
    StopPlaying();
    SaveTrackList();
    SaveChoices();
    Event->accept();
}

} // namespace vorlane
