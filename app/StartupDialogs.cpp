/*
 * Bridges the core's string views and message kinds to modal Qt dialogs. The file chooser blocks
 * until it closes and gives back a path or nothing. A message goes to the standard error stream
 * when there is no application object, and otherwise to a box that is run on the application's
 * thread.
 */
#include "app/StartupDialogs.h"

#include "archive/TextHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include <iostream>

namespace vorlane {
namespace {

// The size is passed because a string view need not end in a null byte.
QString ToQString(std::string_view Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

QMessageBox::Icon ToQtIcon(MessageIcon Icon) {
    switch (Icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

void ShowBox(const QString& Caption, const QString& Text, MessageIcon Icon) {
    QMessageBox box(ToQtIcon(Icon), Caption, Text, QMessageBox::Ok);
    box.exec();
}

} // namespace

std::optional<std::string> QtArchiveFileDialog::Execute(std::string_view Title,
                                                        std::string_view Filter) {
    QFileDialog dialog(nullptr, ToQString(Title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setViewMode(QFileDialog::Detail);
    // Qt's own dialog: the desktop's would add the choice to its recent files.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(ToQString(Filter));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The path is returned in the encoding of file names, ready for file system calls, not as
    // display text.
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

void QtMessageBoxes::Show(std::string_view Caption, std::string_view Text, MessageIcon Icon) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) { // no window system yet or any more
        std::cerr << TerminalSafe(Caption) << ": " << TerminalSafe(Text) << '\n';
        return;
    }
    // Converted before the thread check: the queued call below can run after this method has
    // returned, when the caller's views may point at freed text.
    const QString caption = ToQString(Caption);
    const QString text = ToQString(Text);
    if (QThread::currentThread() == application->thread()) {
        ShowBox(caption, text, Icon);
    } else {
        QMetaObject::invokeMethod(
            application, [caption, text, Icon] { ShowBox(caption, text, Icon); },
            Qt::QueuedConnection);
    }
}

} // namespace vorlane
