/*
 * Builds a small fixed-size dialog from absolutely placed widgets: a picture, a read-only notice
 * with the program's version compiled in, and two buttons. The constructor creates the widgets
 * first and calls FormCreate last, because that step works on the label and the text box. OK
 * accepts the dialog, while Website hands the page to the desktop and leaves the box open. Each
 * show event places the window again, so a box that was moved and closed does not come back where
 * it was left.
 */
#include "app/AboutBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace vorlane {
namespace {

// 24 lines: authorship and terms, the warranty disclaimer, the credits.
const char* const Notice = "Vorlane - music player, version " VORLANE_VERSION R"(
Copyright (c) the Vorlane music player developers.

This program plays the soundtrack of the game Vorlane
from the game's own sound archive; it carries no music.
Permission is granted to use, copy, change and pass on
this program, with or without changes, free of charge,
provided that this notice is kept with every copy.

THIS PROGRAM IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY
KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE
WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR
PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS
BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY ARISING
FROM, OUT OF OR IN CONNECTION WITH THE PROGRAM OR ITS USE.

Built with:
Qt 6 (LGPL 3), The Qt Company Ltd. and contributors
SDL 2 (zlib licence), Sam Lantinga and contributors
libogg and libvorbis (BSD licence), Xiph.Org Foundation
libsoxr (LGPL 2.1), Rob Sykes and contributors

The game's music and sound archive belong to their owners;
this program only reads the archive the user supplies.)";

} // namespace

TForm2::TForm2(const QString& PictureFile, QUrl Website, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FWebsite(std::move(Website)) {
    setWindowTitle(QStringLiteral("About Vorlane - music player"));
    // There is no layout, so a new size means moving the children by hand. The text box ends at
    // 160 + 416 = 576 and the OK button at 501 + 75 = 576, which leaves 10 pixels to the right
    // edge.
    setFixedSize(586, 249);
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Tahoma")});
    // A size in pixels, unlike one in points, does not grow with the font DPI, so the text keeps
    // fitting the fixed geometry.
    font.setPixelSize(11);
    setFont(font);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 40, 150, 150);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(QStringLiteral(":/about.png")));
    Image1->setAccessibleName(QStringLiteral("Vorlane - music player"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(160, 16, 416, 193);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    Memo1->setPlainText(QString::fromUtf8(Notice));
    Memo1->setAccessibleName(QStringLiteral("Notice and credits"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(501, 215, 75, 25);
    btnOK->setDefault(true);

    btnWebsite = new QPushButton(QStringLiteral("Website"), this);
    btnWebsite->setObjectName(QStringLiteral("btnWebsite"));
    btnWebsite->setGeometry(417, 215, 75, 25);
    // Push buttons in a dialog are auto-default; with that left on, Website would take Enter over
    // from OK when it gets the focus.
    btnWebsite->setAutoDefault(false);
    // A build without a web page of its own has nothing to open.
    btnWebsite->setEnabled(FWebsite.isValid() && !FWebsite.isEmpty());

    setTabOrder(btnOK, btnWebsite);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnWebsite, &QPushButton::clicked, this, &TForm2::btnWebsiteClick);
    FormCreate(PictureFile);
}

void TForm2::FormCreate(const QString& PictureFile) {
    const QPixmap picture(PictureFile);
    // A file that is missing or cannot be read gives a null pixmap, and the picture set by the
    // constructor then stays.
    if (!picture.isNull()) {
        Image1->setPixmap(picture);
    }
    Memo1->verticalScrollBar()->setValue(0);
}

// The desktop's URL handler opens the page; nothing waits for it, and no
// shell ever sees the address.
void TForm2::btnWebsiteClick() {
    QDesktopServices::openUrl(FWebsite);
}

// Centred on the screen, not on the main window.
void TForm2::showEvent(QShowEvent* Event) {
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        // The frame includes the title bar and move() takes the frame's corner, so the whole
        // window is centred in the area that panels leave free.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(Event);
}

} // namespace vorlane
