#pragma once

#include "player/Take.h"

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace vorlane {

// File > Export soundtrack...: folder, format, length rule and normalising,
// then the export with a progress bar that can be cancelled.
//
// The export runs in a vorlane-cli process: the sound system is one per
// process and the window's is playing, so the export gets its own (offline)
// engine there and neither playback nor the window waits for it. The process
// reads the track list from ./config.ini, which the window saves first. A
// cancel sends it SIGTERM; it removes its unfinished files itself, and the
// dialog removes any temporary file a killed process left. All on the main
// thread (the process reports through Qt's signals).
class ExportDialog final : public QDialog {
    Q_OBJECT
public:
    // Cli: the vorlane-cli program. Archive: the sound.vlb to export.
    ExportDialog(QString Cli, QString Archive, QWidget* Parent = nullptr);
    ~ExportDialog() override;

    // The vorlane-cli beside the running program, else the one of the build.
    static QString DefaultCli();

    // The window's selected track (identifier and shown name), offered beside
    // all tracks; an empty identifier when none is selected.
    void SetSelection(const QString& Id, const QString& Name);
    // The take the window plays or last played (Name: its track's shown name),
    // offered as "the take you are hearing"; none before the first. Chosen, it
    // goes to vorlane-cli as a take file in a temporary folder, in its own mode:
    // a take with Auto advance to its end, one without by its cycles.
    void SetTake(const std::optional<Take>& Take, const QString& Name);

    // The command line the dialog's settings give (without the program).
    QStringList Arguments() const;
    bool Running() const;

signals:
    // The export ended: Exported (all written), or not, with the reason.
    void Finished(bool Exported, const QString& Message);

public slots:
    void StartExport();
    void CancelExport();

protected:
    void reject() override; // Escape or closing cancels a running export first
    void showEvent(QShowEvent* Event) override;

private:
    void ReadProgress();
    void ProcessFinished(int ExitCode, QProcess::ExitStatus Status);
    void RemoveLeftovers() const;
    QString CancelledMessage() const;
    void SetRunning(bool Running);
    void ChooseFolder();
    void FitLengthToTake();
    bool TakeChosen() const;
    bool WriteTake();

    QString FCli;
    QString FArchive;
    QLineEdit* edtFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QComboBox* cmbFormat = nullptr;
    QButtonGroup* grpTracks = nullptr;
    QButtonGroup* grpLength = nullptr;
    QSpinBox* spnCycles = nullptr;
    QDoubleSpinBox* spnFade = nullptr;
    QCheckBox* chkNormalize = nullptr;
    QProgressBar* barProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;
    QProcess* FProcess = nullptr;
    QString FErrors;
    int FEncodings = 0; // "progress encode" lines so far
    bool FCancelled = false;
    QString FSelectedId;
    std::optional<Take> FTake;
    QTemporaryDir FTakeFolder; // the take file the export reads
    // What the folder held before the export (and whether it existed), so that
    // a cancel can say which finished files it kept and leave no empty folder.
    bool FFolderExisted = false;
    QStringList FFilesBefore;
};

} // namespace vorlane
