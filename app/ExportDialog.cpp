/*
 * Collects the export settings, turns them into a command line and runs it as a child process,
 * whose progress lines on standard error drive the bar. StartExport notes what the folder holds,
 * wires up a new QProcess and starts it; ReadProgress follows the run and ProcessFinished ends it
 * with a message and the Finished signal. CancelExport only asks the process to stop, so the
 * outcome of a cancel still arrives through ProcessFinished. The track choices live in button
 * groups and are looked up by id, with SetSelection and SetTake keeping their captions and states
 * up to date.
 */
#include "app/ExportDialog.h"

#include "archive/ArchiveLocation.h"
#include "export/ExportFileNames.h"
#include "player/TakeFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlane {
namespace {

// A process that ignores SIGTERM this long after a cancel is killed.
constexpr int kTerminateGraceMs = 5000;
constexpr int kTakeChoice = 2;
const QString kTakeFileName = QStringLiteral("heard.take");

struct FormatChoice {
    const char* label;
    QStringList arguments;
};
// The combo box is filled from this list in order and Arguments() picks the entry by the combo's
// index, so the two must not be sorted apart. A new format needs only a new entry here.
const std::vector<FormatChoice>& Formats() {
    static const std::vector<FormatChoice> formats{
        {"FLAC (lossless)", {"--format", "flac"}},
        {"FLAC, 24-bit", {"--format", "flac", "--bits", "24"}},
        {"Opus, 160 kbit/s", {"--format", "opus"}},
        {"Ogg Vorbis, quality 5", {"--format", "ogg"}},
        {"WAV", {"--format", "wav"}}};
    return formats;
}

} // namespace

ExportDialog::ExportDialog(QString Cli, QString Archive, QWidget* Parent)
    : QDialog(Parent), FCli(std::move(Cli)), FArchive(std::move(Archive)) {
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("Export soundtrack"));

    edtFolder = new QLineEdit(
        QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).filePath("Vorlane"),
        this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    edtFolder->setAccessibleName(QStringLiteral("Export folder"));
    btnBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(btnBrowse);

    cmbFormat = new QComboBox(this);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    cmbFormat->setAccessibleName(QStringLiteral("Format"));
    for (const auto& format : Formats()) {
        cmbFormat->addItem(QString::fromUtf8(format.label));
    }

    auto* radAll = new QRadioButton(QStringLiteral("All tracks"), this);
    radAll->setObjectName(QStringLiteral("radAll"));
    auto* radSelected = new QRadioButton(QStringLiteral("The selected track"), this);
    radSelected->setObjectName(QStringLiteral("radSelected"));
    radAll->setChecked(true);
    grpTracks = new QButtonGroup(this);
    grpTracks->addButton(radAll, 0);
    grpTracks->addButton(radSelected, 1);
    auto* radTake = new QRadioButton(this);
    radTake->setObjectName(QStringLiteral("radTake"));
    grpTracks->addButton(radTake, kTakeChoice);
    auto* tracksBox = new QVBoxLayout;
    tracksBox->addWidget(radAll);
    tracksBox->addWidget(radSelected);
    tracksBox->addWidget(radTake);

    auto* radAutoAdvance = new QRadioButton(QStringLiteral("Each track to its own end"), this);
    auto* radCycles = new QRadioButton(QStringLiteral("Cycles, then fade out:"), this);
    radCycles->setObjectName(QStringLiteral("radCycles"));
    radAutoAdvance->setChecked(true);
    grpLength = new QButtonGroup(this);
    grpLength->addButton(radAutoAdvance, 0);
    grpLength->addButton(radCycles, 1);
    spnCycles = new QSpinBox(this);
    spnCycles->setObjectName(QStringLiteral("spnCycles"));
    spnCycles->setAccessibleName(QStringLiteral("Cycles"));
    spnCycles->setRange(1, 1000);
    spnCycles->setValue(2);
    spnCycles->setSuffix(QStringLiteral(" cycles"));
    connect(spnCycles, &QSpinBox::valueChanged, this, [this](int Cycles) {
        spnCycles->setSuffix(Cycles == 1 ? QStringLiteral(" cycle") : QStringLiteral(" cycles"));
    });
    spnFade = new QDoubleSpinBox(this);
    spnFade->setObjectName(QStringLiteral("spnFade"));
    spnFade->setAccessibleName(QStringLiteral("Fade-out"));
    spnFade->setRange(0, 600);
    spnFade->setValue(10);
    spnFade->setSuffix(QStringLiteral(" s fade"));
    auto* cyclesRow = new QHBoxLayout;
    cyclesRow->addWidget(radCycles);
    cyclesRow->addWidget(spnCycles);
    cyclesRow->addWidget(spnFade);
    auto* lengthBox = new QVBoxLayout;
    lengthBox->addWidget(radAutoAdvance);
    lengthBox->addLayout(cyclesRow);
    // Both setters look buttons up by id, so they have to come after the two groups are filled:
    // SetTake reaches the length buttons as well, through FitLengthToTake. The empty values give
    // the captions for no selection and no take.
    SetSelection({}, {});
    SetTake(std::nullopt, {});
    connect(grpTracks, &QButtonGroup::idToggled, this, [this] { FitLengthToTake(); });

    chkNormalize = new QCheckBox(QStringLiteral("Even loudness (-16 LUFS)"), this);
    chkNormalize->setObjectName(QStringLiteral("chkNormalize"));

    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setAccessibleName(QStringLiteral("Export progress"));
    barProgress->setRange(0, 1);
    barProgress->setValue(0);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);

    btnExport = new QPushButton(QStringLiteral("Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnCancel);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Folder:"), folderRow);
    form->addRow(QStringLiteral("Format:"), cmbFormat);
    form->addRow(QStringLiteral("Tracks:"), tracksBox);
    form->addRow(QStringLiteral("Length:"), lengthBox);
    form->addRow(QString(), chkNormalize);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(barProgress);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);

    connect(btnBrowse, &QPushButton::clicked, this, &ExportDialog::ChooseFolder);
    connect(btnExport, &QPushButton::clicked, this, &ExportDialog::StartExport);
    connect(btnCancel, &QPushButton::clicked, this, &ExportDialog::reject);
}

ExportDialog::~ExportDialog() {
    if (Running()) {
        // The signals are cut first, so that ProcessFinished does not run and emit Finished on a
        // dialog being destroyed. The wait comes before the clean-up because the process may write
        // temporaries until it is gone; it blocks for at most Qt's default of 30 seconds.
        FProcess->disconnect(this);
        FProcess->kill();
        FProcess->waitForFinished();
        RemoveLeftovers();
    }
}

QString ExportDialog::DefaultCli() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("vorlane-cli");
    return QFileInfo::exists(beside) ? beside : QStringLiteral(VORLANE_CLI_BUILD_PATH);
}

void ExportDialog::SetSelection(const QString& Id, const QString& Name) {
    FSelectedId = Id;
    QAbstractButton* selected = grpTracks->button(1);
    selected->setText(Id.isEmpty() ? QStringLiteral("The selected track (none is selected)")
                                   : QStringLiteral("The selected track: %1").arg(Name));
    // A disabled button could otherwise stay checked. The choice falls back to all tracks, which
    // is also what Arguments() exports when the identifier is empty.
    if (Id.isEmpty() && selected->isChecked()) {
        grpTracks->button(0)->setChecked(true);
    }
    selected->setEnabled(!Id.isEmpty() && !Running());
}

void ExportDialog::SetTake(const std::optional<Take>& Take, const QString& Name) {
    FTake = Take;
    QAbstractButton* take = grpTracks->button(kTakeChoice);
    take->setText(FTake ? QStringLiteral("The take you are hearing: %1").arg(Name)
                        : QStringLiteral("The take you are hearing (none has played)"));
    if (!FTake && take->isChecked()) {
        grpTracks->button(0)->setChecked(true);
    }
    take->setEnabled(FTake.has_value() && !Running());
    // Needed even when the checked button stays the same, since a new take can have the other
    // mode.
    FitLengthToTake();
}

bool ExportDialog::TakeChosen() const {
    // Tests FTake as well, so that callers may dereference it whenever this is true.
    return grpTracks->checkedId() == kTakeChoice && FTake;
}

// The take keeps its own mode: it ends on its own with Auto advance, else by
// its cycles.
void ExportDialog::FitLengthToTake() {
    const bool running = Running();
    // While no export runs, a chosen take with Auto advance leaves button 0 enabled and checked
    // and greys button 1; a take without it does the reverse. Any other choice of tracks leaves
    // both enabled and the checked one as it is.
    grpLength->button(0)->setEnabled(!running && (!TakeChosen() || FTake->autoAdvance));
    grpLength->button(1)->setEnabled(!running && (!TakeChosen() || !FTake->autoAdvance));
    if (TakeChosen()) {
        grpLength->button(FTake->autoAdvance ? 0 : 1)->setChecked(true);
    }
}

QStringList ExportDialog::Arguments() const {
    // For all tracks in the first format with 2 cycles and a 10 s fade this gives: export, the
    // archive, -o, the folder, --progress lines, --format flac, --cycles 2, --fade 10. Each value
    // is an argument of its own, so spaces in a path need no quoting.
    QStringList args{"export", FArchive};
    if (TakeChosen()) {
        args += {"--take", FTakeFolder.filePath(kTakeFileName)};
    } else if (grpTracks->checkedId() == 1 && !FSelectedId.isEmpty()) {
        args += FSelectedId;
    }
    args += {"-o", edtFolder->text(), "--progress", "lines"};
    // Until the window has saved a list of its own, its tracks have their default names.
    const auto trackList = QString::fromStdString(TrackSettingsFile);
    if (QFileInfo::exists(trackList)) {
        args += {"--track-list", trackList};
    }
    args += Formats()[static_cast<std::size_t>(std::max(0, cmbFormat->currentIndex()))].arguments;
    if (grpLength->checkedId() == 1) {
        args += {"--cycles", QString::number(spnCycles->value()), "--fade",
                 QString::number(spnFade->value())};
    }
    if (chkNormalize->isChecked()) {
        args += "--normalize";
    }
    return args;
}

bool ExportDialog::Running() const {
    // A process that is still starting counts as running too, so a second start is refused from
    // the moment start() is called.
    return FProcess != nullptr && FProcess->state() != QProcess::NotRunning;
}

void ExportDialog::StartExport() {
    // WriteTake is the last test, so no take file is written when an export is running or the
    // folder is blank. When it fails, it has already shown the message and emitted Finished.
    if (Running() || edtFolder->text().trimmed().isEmpty() || (TakeChosen() && !WriteTake())) {
        return;
    }
    FErrors.clear();
    FEncodings = 0;
    FCancelled = false;
    const QDir folder(edtFolder->text());
    FFolderExisted = folder.exists();
    FFilesBefore = folder.entryList(QDir::Files);
    if (FProcess != nullptr) {
        // Deleted later and not at once: a slot connected to Finished may call StartExport while
        // the old process is still inside its own signal.
        FProcess->deleteLater();
    }
    FProcess = new QProcess(this);
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    FProcess->setReadChannel(QProcess::StandardError); // progress and messages; stdout is the table
    connect(FProcess, &QProcess::readyReadStandardError, this, &ExportDialog::ReadProgress);
    connect(FProcess, &QProcess::finished, this, &ExportDialog::ProcessFinished);
    // QProcess sends no finished signal when the program cannot be started, so that failure is fed
    // into the same path here. A crash is followed by finished and is left out, or the end would
    // be handled twice.
    connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart) {
            ProcessFinished(-1, QProcess::CrashExit);
        }
    });
    barProgress->setRange(0, 0); // busy until the first track reports
    lblStatus->setText(QStringLiteral("Loading the soundtrack..."));
    // Comes before start(), because a failed start may be reported from inside that call.
    // ProcessFinished must then be the last to set the controls, the bar and the message.
    SetRunning(true);
    FProcess->start(FCli, Arguments());
}

// The take as the file the export reads; false, and said, when it cannot be written.
bool ExportDialog::WriteTake() {
    try {
        WriteTakeFile(FTakeFolder.filePath(kTakeFileName).toStdString(), *FTake,
                      ArchiveFingerprint(FArchive.toStdString()));
        return true;
    } catch (const TakeFileError& error) {
        const auto message = QStringLiteral("The export could not run: %1")
                                 .arg(QString::fromStdString(error.what()));
        lblStatus->setText(message);
        emit Finished(false, message);
        return false;
    }
}

void ExportDialog::CancelExport() {
    // Pressing again while a cancel is pending does nothing, so a run gets one SIGTERM and one
    // kill timer.
    if (!Running() || FCancelled) {
        return;
    }
    FCancelled = true;
    lblStatus->setText(QStringLiteral("Cancelling..."));
    FProcess->terminate();
    // The timer keeps this very process and does not read FProcess when it fires: within the grace
    // time the run may end and another begin, which must not be killed. QPointer turns null if the
    // old process has been deleted.
    QPointer<QProcess> process = FProcess;
    QTimer::singleShot(kTerminateGraceMs, this, [process] {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
        }
    });
}

// Opened again after a run, it keeps the choices but not the last run's
// progress, message and focus.
void ExportDialog::showEvent(QShowEvent* Event) {
    if (!Running()) {
        barProgress->setRange(0, 1);
        barProgress->setValue(0);
        lblStatus->clear();
        btnExport->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(Event);
}

void ExportDialog::reject() {
    // The dialog stays open while the process winds down, so that its outcome can be shown;
    // another press closes it afterwards. QDialog's close event comes through here too and is
    // ignored while the dialog stays visible.
    if (Running()) {
        CancelExport();
        return;
    }
    QDialog::reject();
}

// "progress render I N" and "progress encode I N"; other lines are messages.
void ExportDialog::ReadProgress() {
    while (FProcess->canReadLine()) {
        const QString line = QString::fromUtf8(FProcess->readLine()).trimmed();
        const QStringList words = line.split(' ');
        if (words.size() == 4 && words[0] == QLatin1String("progress")) {
            const int index = words[2].toInt();
            const int count = words[3].toInt();
            const bool encoding = words[1] == QLatin1String("encode");
            // Each track counts for two steps, one rendered and one encoded. With 10 tracks the
            // range is 0 to 20: "render 3 10" sets 2, the first encode line sets 10 and the tenth
            // sets 19, whatever index they name. ProcessFinished fills the bar.
            barProgress->setRange(0, 2 * count);
            // The longest tracks encode first: the bar counts the tracks begun.
            barProgress->setValue(encoding ? count + FEncodings++ : index - 1);
            lblStatus->setText(QStringLiteral("%1 track %2 of %3")
                                   .arg(encoding ? "Encoding" : "Rendering")
                                   .arg(index)
                                   .arg(count));
        } else if (!line.isEmpty()) {
            FErrors += line + '\n';
        }
    }
}

void ExportDialog::ProcessFinished(int ExitCode, QProcess::ExitStatus Status) {
    // Lines can still be buffered when the process ends; they must be read before FErrors goes
    // into the message.
    ReadProgress();
    SetRunning(false);
    const bool exported = !FCancelled && Status == QProcess::NormalExit && ExitCode == 0;
    QString message;
    // The cancel is tested first: a process ended by a signal reports CrashExit, and the user
    // would be told of a failure they had asked for.
    if (FCancelled) {
        RemoveLeftovers();
        message = CancelledMessage();
    } else if (Status != QProcess::NormalExit || ExitCode < 0) {
        message = QStringLiteral("The export could not run: %1").arg(FProcess->errorString());
    } else if (exported) {
        message = QStringLiteral("Exported to %1.").arg(edtFolder->text());
    } else {
        message = QStringLiteral("The export met problems:\n%1").arg(FErrors.trimmed());
    }
    barProgress->setRange(0, 1);
    barProgress->setValue(exported ? 1 : 0);
    lblStatus->setText(message);
    emit Finished(exported, message);
}

// Temporary files of a process that was killed before it could remove them:
// those the export's own clean-up takes.
void ExportDialog::RemoveLeftovers() const {
    RemoveStaleTemporaries(QFile::encodeName(edtFolder->text()).toStdString());
}

// Finished files stay (they are whole); a folder the export made and left
// empty goes.
QString ExportDialog::CancelledMessage() const {
    // ProcessFinished calls RemoveLeftovers before this, so temporaries are not listed as kept
    // files and do not hold back the removal of the folder.
    QDir folder(edtFolder->text());
    QStringList kept;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (!FFilesBefore.contains(name)) {
            kept += name;
        }
    }
    if (!kept.isEmpty()) {
        return QStringLiteral("Export cancelled. The finished files are kept in %1:\n%2")
            .arg(QDir::toNativeSeparators(folder.absolutePath()), kept.join('\n'));
    }
    // Hidden and system entries count as well, so a folder with anything in it stays, and so does
    // one that was there before the run.
    if (!FFolderExisted && folder.exists() &&
        folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        folder.rmdir(folder.absolutePath());
    }
    return QStringLiteral("Export cancelled. No file was kept.");
}

void ExportDialog::SetRunning(bool Running) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             edtFolder, btnBrowse, cmbFormat, spnCycles, spnFade, chkNormalize, btnExport}) {
        control->setEnabled(!Running);
    }
    for (QAbstractButton* button : grpLength->buttons() + grpTracks->buttons()) {
        button->setEnabled(!Running);
    }
    // The loop above treats all track buttons alike; these two also depend on a selection or a
    // take, so they are set again after it.
    grpTracks->button(1)->setEnabled(!Running && !FSelectedId.isEmpty());
    grpTracks->button(kTakeChoice)->setEnabled(!Running && FTake.has_value());
    FitLengthToTake();
    btnCancel->setText(Running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

void ExportDialog::ChooseFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Export to"), edtFolder->text());
    // The file dialog returns an empty string when it is cancelled, and the old folder then stays.
    if (!folder.isEmpty()) {
        edtFolder->setText(folder);
    }
}

} // namespace vorlane
