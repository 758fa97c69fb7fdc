/*
 * Drives the real modal dialogs, the archive file chooser and the message boxes, from inside their
 * own event loops. Each test first queues a check with OnNextDialog and then makes the call that
 * opens the dialog. The check inspects the dialog and closes it, which lets a blocking call return
 * its result.
 */
#include "AppTestSupport.h"

#include "app/StartupDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <thread>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// Runs Check on the next modal dialog once it is shown.
template <typename Dialog, typename Check> void OnNextDialog(Check Check_) {
    // The timer fires only once an event loop runs, normally the dialog's own, so this must be
    // called before the dialog opens. Check_ is copied because this function has returned by then.
    QTimer::singleShot(0, [Check_] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        Check_(*dialog);
    });
}

} // namespace

class StartupDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void fileDialogReturnsTheChosenPath() {
        ScratchFolder folder;
        const QString path = folder.Path(QStringLiteral("other.vlb"));
        QFile file(path);
        // The file has to exist, since the dialog accepts existing files only.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        OnNextDialog<QFileDialog>([&path](QFileDialog& shown) {
            QCOMPARE(shown.windowTitle(), QStringLiteral("Please locate the sound.vlb"));
            QCOMPARE(shown.nameFilters(), QStringList{"sound.vlb"});
            QCOMPARE(shown.fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(shown.viewMode(), QFileDialog::Detail);
            QVERIFY(shown.parentWidget() == nullptr);
            shown.selectFile(path);
            // QFileDialog::accept is protected but public in QDialog; the virtual call still runs
            // the file dialog's own version.
            static_cast<QDialog&>(shown).accept();
        });
        QtArchiveFileDialog dialog;
        const auto chosen = dialog.Execute("Please locate the sound.vlb", "sound.vlb");
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(*chosen), path);

        // Cancelling must give an empty optional, not an empty path.
        OnNextDialog<QFileDialog>([](QFileDialog& shown) { shown.reject(); });
        QVERIFY(!dialog.Execute("Please locate the sound.vlb", "sound.vlb").has_value());
    }

    void messageBoxesShowTheTextAndWaitForOk() {
        QtMessageBoxes boxes;
        QString shown;
        OnNextDialog<QMessageBox>([&shown](QMessageBox& box) {
            shown = box.windowTitle() + " | " + box.text();
            QCOMPARE(box.icon(), QMessageBox::Warning);
            box.accept();
        });
        boxes.Show("Caption", "Some text", MessageIcon::Warning);
        QCOMPARE(shown, QStringLiteral("Caption | Some text"));

        // From another thread the box is handed over without waiting.
        std::thread other([&boxes] { boxes.Show("Later", "From elsewhere", MessageIcon::Error); });
        // This thread handles no events while joining, so a Show that waited for OK would hang
        // here.
        other.join();
        QVERIFY(shown.endsWith(u"Some text"));
        OnNextDialog<QMessageBox>([&shown](QMessageBox& box) {
            shown = box.text();
            box.accept();
        });
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringLiteral("From elsewhere"), kEventDeadlineMs);
    }
};

QTEST_MAIN(StartupDialogsTest)
#include "StartupDialogsTest.moc"
