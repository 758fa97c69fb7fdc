/*
 * Checks how the main window and the about box look and react: glyph pixels, geometry, captions,
 * palette, screen limits, the about picture and the website button. There is no shared setup. A
 * test that needs the main window creates a scratch folder, a fake player and the window, in that
 * order, so they go away in reverse and the window is destroyed first. Expected positions are
 * literal numbers, so a change of layout has to be made here as well.
 */
#include "AppTestSupport.h"

#include "app/AboutBox.h"
#include "app/Glyphs.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// Collects the addresses that the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so an address opened twice would show up as two entries.
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls this by its name as text, so it must remain a slot that takes one
    // QUrl, and renaming it means changing the string given to setUrlHandler.
    void Open(const QUrl& Url) { Opened.append(Url); }
};

// The glyphs' black pixels: a triangle pointing right, two bars, a square.
bool Black(const QString& Glyph, int x, int y) {
    if (Glyph == u"PLAY") {
        // k counts the rows from the upper corner of the triangle. At y = 2 and y = 12 just x = 5
        // is black; at y = 7, k is 5 and the row reaches from 5 to 10.
        const int k = y - 2;
        return k >= 0 && k <= 10 && x >= 5 && x <= 5 + std::min(k, 10 - k);
    }
    const bool rows = y >= 2 && y <= 12;
    if (Glyph == u"PAUSE") {
        return rows && ((x >= 2 && x <= 4) || (x >= 10 && x <= 12));
    }
    // Any name other than PLAY and PAUSE is taken for the square, 11 by 11 pixels.
    return rows && x >= 2 && x <= 12;
}

QImage Picture(const QLabel& Label) {
    return Label.pixmap().toImage();
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void glyphs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // One row taller than the other two, in line with the icon size of btnPlay.
        QTest::newRow("PLAY") << "PLAY" << QSize(15, 16);
        QTest::newRow("PAUSE") << "PAUSE" << QSize(15, 15);
        QTest::newRow("STOP") << "STOP" << QSize(15, 15);
    }

    void glyphs() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage glyph = LoadGlyph(name).toImage();
        QCOMPARE(glyph.size(), size);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QColor pixel = glyph.pixelColor(x, y);
                // A pixel is either opaque black or fully transparent. Smoothed edges would fail,
                // and the message then gives the x and y of the pixel.
                if (Black(name, x, y)) {
                    QVERIFY2(pixel == QColor(Qt::black),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                } else {
                    QVERIFY2(pixel.alpha() == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    void missingGlyphLoadsNothing() { QVERIFY(LoadGlyph(QStringLiteral("FORWARD")).isNull()); }

    // On a dark palette the glyphs are drawn in its light button text.
    void glyphsFollowThePalette() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Button, QColor(40, 40, 40));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        // Set after the window was built, so the icons must be made anew when the palette changes,
        // not just at construction.
        window.setPalette(dark);
        const QImage glyph =
            Control<QToolButton>(window, "btnStop")->icon().pixmap(QSize(15, 15)).toImage();
        // The centre of the square, which covers 2 to 12 both ways; the corner checked next lies
        // in its transparent margin.
        QCOMPARE(glyph.pixelColor(7, 7), QColor(230, 230, 230));
        QCOMPARE(glyph.pixelColor(0, 0).alpha(), 0);
    }

    // A screen smaller than the window at its stored place (a large scale
    // factor): the whole window is moved, and if need be shrunk, onto it.
    void windowIsKeptOnTheScreen() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        window.show();
        // The frame around the window is known once it is on the screen, and frameGeometry
        // includes it, so the check waits for that.
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventDeadlineMs));
        const QRect available = window.screen()->availableGeometry();
        QVERIFY(available.contains(window.frameGeometry()));

        // The timeline is wider than this screen (800 px): it is narrowed to fit.
        Control<QAction>(window, "mnuTimeline")->trigger();
        auto* timeline = window.findChild<QWidget*>(QStringLiteral("frmTimeline"));
        QVERIFY(QTest::qWaitForWindowExposed(timeline));
        QVERIFY2(available.contains(timeline->frameGeometry()),
                 qPrintable(QStringLiteral("%1 px wide").arg(timeline->frameGeometry().width())));
    }

    void windowIsBuiltAsDesigned() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vorlane - music player"));
        QCOMPARE(window.centralWidget()->size(), QSize(217, 534));
        QCOMPARE(Control<QToolButton>(window, "btnPlay")->geometry(), QRect(8, 8, 25, 25));
        QCOMPARE(Control<QToolButton>(window, "btnPause")->geometry(), QRect(37, 8, 25, 25));
        QCOMPARE(Control<QToolButton>(window, "btnStop")->geometry(), QRect(68, 8, 25, 25));
        QCOMPARE(Control<QToolButton>(window, "btnPlay")->iconSize(), QSize(15, 16));
        QCOMPARE(Control<QLineEdit>(window, "edtTrack")->geometry(), QRect(8, 39, 201, 21));
        QVERIFY(Control<QLineEdit>(window, "edtTrack")->isReadOnly());
        QCOMPARE(List(window)->geometry(), QRect(8, 66, 202, 460));
        auto* slider = Control<QSlider>(window, "trkVolume");
        // Starts at 99 and is 118 wide, so it ends at 217, the right edge of the central widget.
        QCOMPARE(slider->geometry(), QRect(99, 8, 118, 25));
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 100);

        // Captions as they read; every one has a mnemonic (an underlined letter).
        const auto caption = [](const QAction* Action) {
            // Takes out the mnemonic signs, so the lists below compare the captions as the user
            // reads them.
            return QString(Action->text()).remove(QLatin1Char('&'));
        };
        QStringList menus;
        QStringList mnemonics;
        for (const QAction* menu : window.menuBar()->actions()) {
            mnemonics << menu->text();
            // Relies on each entry of the menu bar having a submenu. A separator would appear in
            // the list as an empty caption.
            for (const QAction* item : menu->menu()->actions()) {
                menus << caption(menu) + " > " + caption(item);
                mnemonics << item->text();
            }
        }
        QCOMPARE(menus,
                 (QStringList{"File > Export soundtrack...", "File > Continue last take",
                              "File > Quit", "View > Timeline", "Options > Auto advance",
                              "Options > Output device", "Help > About Vorlane - music player"}));
        QStringList popup;
        for (const QAction* item : Control<QMenu>(window, "popTracks")->actions()) {
            popup << caption(item);
            mnemonics << item->text();
        }
        QCOMPARE(popup, (QStringList{"Rename...", "Restore name"}));
        for (const QString& text : mnemonics) {
            // Exactly one sign is allowed, so a caption with a literal "&&" would fail as well.
            QVERIFY2(text.count(QLatin1Char('&')) == 1, qPrintable(text));
        }
        QCOMPARE(Control<QAction>(window, "mnuQuit")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(Control<QAction>(window, "mnuExport")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_E));
        // Buttons and the slider without captions say what they are.
        for (const char* name : {"btnPlay", "btnPause", "btnStop"}) {
            const auto* button = Control<QToolButton>(window, name);
            QVERIFY(!button->accessibleName().isEmpty());
            QVERIFY(!button->toolTip().isEmpty());
        }
        QCOMPARE(slider->accessibleName(), QStringLiteral("Volume"));
    }

    void resizingGrowsTheListAndTheTrackBoxOnly() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        window.show();
        // Grows the window by a difference, so the height of the menu bar doesn't matter. The
        // central widget goes from 217 x 534 to 400 x 800, the track box from 201 to 384 wide, and
        // the list from 202 x 460 to 385 x 726.
        window.resize(window.size() + QSize(183, 266));
        QCOMPARE(window.centralWidget()->size(), QSize(400, 800));
        QCOMPARE(Control<QLineEdit>(window, "edtTrack")->geometry(), QRect(8, 39, 384, 21));
        QCOMPARE(List(window)->geometry(), QRect(8, 66, 385, 726));
        QCOMPARE(Control<QToolButton>(window, "btnStop")->geometry(), QRect(68, 8, 25, 25));
        QCOMPARE(Control<QSlider>(window, "trkVolume")->geometry(), QRect(99, 8, 118, 25));
    }

    void aboutRequestIsSignalled() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        int requests = 0;
        connect(&window, &TfrmMain::AboutRequested, [&requests] { ++requests; });
        // trigger calls the connected lambda before it returns, so the count can be checked at
        // once.
        Control<QAction>(window, "mnuAbout")->trigger();
        QCOMPARE(requests, 1);
    }

    void aboutPicture_data() {
        // The word "png" is a marker and is never written to the file; other non-empty text goes
        // in as it is.
        QTest::addColumn<QByteArray>("file"); // "" for none, "png" for a readable picture
        QTest::addColumn<bool>("replaced");
        QTest::newRow("no file: built-in picture") << QByteArray() << false;
        QTest::newRow("not a picture: built-in picture") << QByteArray("not a png") << false;
        QTest::newRow("a picture replaces it") << QByteArray("png") << true;
    }

    void aboutPicture() {
        QFETCH(QByteArray, file);
        QFETCH(bool, replaced);
        ScratchFolder folder;
        const QString path = folder.Path(QStringLiteral("about.png"));
        QImage replacement(150, 150, QImage::Format_ARGB32);
        // Half transparent, so that a picture shown without its alpha channel would not compare
        // equal.
        replacement.fill(QColor(255, 0, 0, 128));
        if (file == "png") {
            QVERIFY(replacement.save(path));
        } else if (!file.isEmpty()) {
            QFile junk(path);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(file);
        }
        // Built after the file was written, so that the picture is there when the box looks for
        // it.
        const TForm2 about(path, QUrl());
        const auto* image = Control<QLabel>(about, "Image1");
        QCOMPARE(image->geometry(), QRect(8, 40, 150, 150));
        const QImage builtIn(QStringLiteral(":/about.png"));
        QCOMPARE(builtIn.size(), QSize(150, 150));
        QVERIFY(builtIn.hasAlphaChannel());
        // A pixmap may hold its pixels multiplied by alpha, so both sides are brought to one
        // format before comparing. The test colour survives this: red 255 at alpha 128 becomes 128
        // and then 255 again.
        const QImage shown = Picture(*image).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown == replacement, replaced);
        // Together with the line above this shows that the picture is one of the two and not
        // something else, such as an empty one.
        QCOMPARE(shown == builtIn.convertToFormat(QImage::Format_ARGB32), !replaced);
    }

    void aboutBoxLayoutAndNotice() {
        // The braces matter: with QString() and QUrl() this line would declare a function instead
        // of an object.
        const TForm2 about(QString{}, QUrl{});
        QCOMPARE(about.windowTitle(), QStringLiteral("About Vorlane - music player"));
        QCOMPARE(about.size(), QSize(586, 249));
        // Equal limits mean that the user can't resize the box.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        const auto* notice = Control<QPlainTextEdit>(about, "Memo1");
        QVERIFY(notice->isReadOnly());
        QCOMPARE(notice->document()->blockCount(), 24);
        QVERIFY(notice->toPlainText().contains(QStringLiteral("WITHOUT WARRANTY")));
        QCOMPARE(Control<QPushButton>(about, "btnOK")->geometry(), QRect(501, 215, 75, 25));
        QCOMPARE(Control<QPushButton>(about, "btnWebsite")->geometry(), QRect(417, 215, 75, 25));
    }

    void enterClosesTheAboutBox() {
        TForm2 about(QString{}, QUrl{});
        for (int round = 0; round < 2; ++round) { // it can be shown again and again
            // exec blocks in its own event loop, so the key press is queued beforehand and arrives
            // once that loop runs.
            QTimer::singleShot(0, &about, [&about] { QTest::keyClick(&about, Qt::Key_Return); });
            QCOMPARE(about.exec(), int(QDialog::Accepted));
        }
    }

    void websiteOpensTheAddressWithoutWaiting() {
        UrlCatcher catcher;
        // Sends https addresses to the catcher for the length of this test, so no browser is
        // started.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        // The characters & and $( ) mean something to a command shell; the address must arrive
        // unchanged and in one piece.
        const QUrl address(QStringLiteral("https://example.org/player?a=1&b=$(true)"));
        const TForm2 about(QString(), address);
        Control<QPushButton>(about, "btnWebsite")->click();
        // Unset before the comparison, because a failing QCOMPARE leaves the function and the
        // handler would then point to a destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.Opened, QList<QUrl>{address});
    }
};

// The moc file included below serves both UrlCatcher and WindowTest, as both are declared in this
// .cpp file.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
