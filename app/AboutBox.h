#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vorlane {

// The About box: picture, notice, OK and Website. Created once, hidden, and
// shown modally from the main window.
class TForm2 final : public QDialog {
    Q_OBJECT

public:
    // PictureFile replaces the built-in picture when it loads; Website is the
    // page the Website button opens.
    TForm2(const QString& PictureFile, QUrl Website, QWidget* Parent = nullptr);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate(const QString& PictureFile);
    void btnWebsiteClick();

    QUrl FWebsite;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnWebsite = nullptr;
};

} // namespace vorlane
