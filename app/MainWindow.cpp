#include "app/MainWindow.h"

#include "app/Glyphs.h"
#include "app/TimelineWindow.h"
#include "app/TrackListBox.h"
#include "audio/Random.h"
#include "sound/TrackEnded.h"

#include <QCloseEvent>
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
constexpr int TrackBoxRightMargin = DesignWidth - (8 + 201);
constexpr int ListRightMargin = DesignWidth - (8 + 202);
constexpr int ListBottomMargin = DesignHeight - (66 + 460);

QToolButton* MakeSpeedButton(QWidget* Parent, const char* Name, const QString& Glyph, int Left) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setGeometry(Left, 8, 25, 25);
    button->setFocusPolicy(Qt::NoFocus);
    const QPixmap glyph = LoadGlyph(Glyph);
    if (!glyph.isNull()) {
        button->setIcon(glyph);
        button->setIconSize(glyph.size());
    }
    return button;
}

} // namespace

TfrmMain::TfrmMain(TrackPlayer& Player, QWidget* Parent) : QMainWindow(Parent), FPlayer(Player) {
    BuildControls();
    LoadTrackList();
    // Random groups and families draw from here: a new sequence every run.
    SeedRandom(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

TfrmMain::~TfrmMain() {
    if (FActivated) {
        SetTrackEndedHandler({}); // it calls this window
    }
}

void TfrmMain::BuildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->installEventFilter(this);

    setWindowTitle(QStringLiteral("Vorlane - music player"));
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Tahoma")});
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    setFont(font);

    btnPlay = MakeSpeedButton(client, "btnPlay", QStringLiteral("PLAY"), 8);
    btnPause = MakeSpeedButton(client, "btnPause", QStringLiteral("PAUSE"), 37);
    btnStop = MakeSpeedButton(client, "btnStop", QStringLiteral("STOP"), 68);
    btnPause->setCheckable(true); // down while paused
    btnPause->setEnabled(false);
    btnStop->setEnabled(false);

    edtTrack = new QLineEdit(client);
    edtTrack->setObjectName(QStringLiteral("edtTrack"));
    edtTrack->setReadOnly(true);

    lstTracks = new TrackListBox(client);
    lstTracks->setObjectName(QStringLiteral("lstTracks"));
    lstTracks->setContextMenuPolicy(Qt::CustomContextMenu);
    lstTracks->installEventFilter(this);

    trkVolume = new QSlider(Qt::Horizontal, client);
    trkVolume->setObjectName(QStringLiteral("trkVolume"));
    trkVolume->setGeometry(99, 8, 118, 25);
    trkVolume->setRange(1, 100);
    trkVolume->setValue(100);
    trkVolume->setTickPosition(QSlider::NoTicks);

    setTabOrder(edtTrack, lstTracks);
    setTabOrder(lstTracks, trkVolume);
    // The keys of the window act on the list: start there.
    lstTracks->setFocus();

    BuildMenus();

    connect(btnPlay, &QToolButton::clicked, this, &TfrmMain::btnPlayClick);
    connect(btnPause, &QToolButton::clicked, this, &TfrmMain::btnPauseClick);
    connect(btnStop, &QToolButton::clicked, this, &TfrmMain::btnStopClick);
    connect(trkVolume, &QSlider::valueChanged, this, &TfrmMain::trkVolumeChange);
    connect(lstTracks, &TrackListBox::DoubleClick, this, &TfrmMain::lstTracksDblClick);
    connect(lstTracks, &TrackListBox::MouseDown, this, &TfrmMain::lstTracksMouseDown);
    connect(lstTracks, &TrackListBox::MouseMove, this, &TfrmMain::lstTracksMouseMove);
    connect(lstTracks, &TrackListBox::StartDrag, this, &TfrmMain::lstTracksStartDrag);
    connect(lstTracks, &TrackListBox::EndDrag, this, &TfrmMain::lstTracksEndDrag);
    connect(lstTracks, &TrackListBox::DragOver, this, &TfrmMain::lstTracksDragOver);
    connect(lstTracks, &TrackListBox::customContextMenuRequested, this,
            &TfrmMain::lstTracksContextMenu);

    move(229, 180);
    resize(DesignWidth, DesignHeight + menuBar()->sizeHint().height());
    client->resize(DesignWidth, DesignHeight);
    LayOut();
}

// A window of its own beside the main one, kept once opened (a child: it goes
// with the main window).
void TfrmMain::mnuTimelineClick() {
    if (frmTimeline == nullptr) {
        frmTimeline = new TimelineWindow(this);
    }
    frmTimeline->show();
    frmTimeline->raise();
}

void TfrmMain::BuildMenus() {
    QMenuBar* mnuMain = menuBar();
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    mnuFile = mnuMain->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuView = mnuMain->addMenu(QStringLiteral("View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuOptions = mnuMain->addMenu(QStringLiteral("Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuHelp = mnuMain->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    mnuExport = mnuFile->addAction(QStringLiteral("Export soundtrack..."));
    mnuExport->setObjectName(QStringLiteral("mnuExport"));
    mnuQuit = mnuFile->addAction(QStringLiteral("Quit"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));
    mnuTimeline = mnuView->addAction(QStringLiteral("Timeline"));
    mnuTimeline->setObjectName(QStringLiteral("mnuTimeline"));
    mnuAutoAdvance = mnuOptions->addAction(QStringLiteral("Auto advance"));
    mnuAutoAdvance->setObjectName(QStringLiteral("mnuAutoAdvance"));
    mnuAutoAdvance->setCheckable(true);
    mnuAbout = mnuHelp->addAction(QStringLiteral("About Vorlane - music player"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    popTracks = new QMenu(this);
    popTracks->setObjectName(QStringLiteral("popTracks"));
    mnuRename = popTracks->addAction(QStringLiteral("Rename..."));
    mnuRename->setObjectName(QStringLiteral("mnuRename"));
    mnuRestoreName = popTracks->addAction(QStringLiteral("Restore name"));
    mnuRestoreName->setObjectName(QStringLiteral("mnuRestoreName"));

    connect(mnuExport, &QAction::triggered, this, &TfrmMain::mnuExportClick);
    connect(mnuQuit, &QAction::triggered, this, &QWidget::close);
    connect(mnuTimeline, &QAction::triggered, this, &TfrmMain::mnuTimelineClick);
    connect(mnuAutoAdvance, &QAction::triggered, this, &TfrmMain::mnuAutoAdvanceClick);
    connect(mnuAbout, &QAction::triggered, this, &TfrmMain::AboutRequested);
    connect(popTracks, &QMenu::aboutToShow, this, &TfrmMain::popTracksPopup);
    connect(mnuRename, &QAction::triggered, this, &TfrmMain::mnuRenameClick);
    connect(mnuRestoreName, &QAction::triggered, this, &TfrmMain::mnuRestoreNameClick);
}

// The buttons and the slider stay at the top left; the track box widens with
// the window and the list grows both ways.
void TfrmMain::LayOut() {
    const QSize client = centralWidget()->size();
    edtTrack->setGeometry(8, 39, std::max(0, client.width() - 8 - TrackBoxRightMargin), 21);
    lstTracks->setGeometry(8, 66, std::max(0, client.width() - 8 - ListRightMargin),
                           std::max(0, client.height() - 66 - ListBottomMargin));
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == centralWidget() && Event->type() == QEvent::Resize) {
        LayOut();
    } else if (Watched == lstTracks && Event->type() == QEvent::KeyPress) {
        return FormKeyDown(*static_cast<QKeyEvent*>(Event));
    }
    return QMainWindow::eventFilter(Watched, Event);
}

bool TfrmMain::event(QEvent* Event) {
    const bool handled = QMainWindow::event(Event);
    if (Event->type() == QEvent::WindowActivate && !FActivated) {
        FormActivate();
    }
    return handled;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    StopPlaying();
    SaveTrackList();
    Event->accept();
}

} // namespace vorlane
