#include "app/MainWindow.h"

#include "archive/TextHelpers.h"

#include <QMessageBox>

#include <iostream>

namespace vorlane {

void TfrmMain::ShowNotice(const QString& Name, const QString& Text) {
    // Notices may quote file names: nothing in them may steer the terminal.
    std::cerr << "vorlane-player: " << TerminalSafe(Text.toStdString()) << '\n';
    if (auto* open = findChild<QMessageBox*>(Name, Qt::FindDirectChildrenOnly)) {
        open->setObjectName({}); // gone once closed; the new box takes the name now
        open->close();
    }
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), Text, QMessageBox::Ok, this);
    box->setObjectName(Name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace vorlane
