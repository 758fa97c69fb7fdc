// Runs under dbus-run-session: the window's MPRIS service on the session bus,
// driven by a client on a connection of its own, as a desktop would.
#include "AppTestSupport.h"

#include "app/MprisService.h"
#include "sound/AutoAdvance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QSlider>

#include <limits>
#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Get, Set and PropertiesChanged belong to this interface, not to Player. A call to it names the
// interface that owns the property as its first argument, and so does the signal.
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// a{sv} arrives as a QDBusArgument; plain values as themselves.
QVariant Plain(const QVariant& Value) {
    // QtDBus leaves a nested container such as Metadata undemarshalled inside a QDBusArgument,
    // where toMap() would find nothing. Casting it here lets the tests read maps and simple values
    // in the same way.
    if (Value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(Value.value<QDBusArgument>());
    }
    return Value;
}

} // namespace

// Collects what the service signals to the client, in order of arrival. A test connects Seeked or
// Changed over FClient before it acts, then waits on the lists with QTRY_COMPARE_WITH_TIMEOUT,
// because signals arrive only while the event loop runs.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    // One map for each PropertiesChanged signal, so the size of the list also tells how many
    // signals a change took.
    QList<QVariantMap> Changes;
    QList<qlonglong> Seeks;
public slots:
    void Seeked(qlonglong Position) { Seeks.append(Position); }
    void Changed(const QString& Interface, const QVariantMap& Values, const QStringList&) {
        QVariantMap plain;
        for (auto value = Values.begin(); value != Values.end(); ++value) {
            plain.insert(value.key(), Plain(value.value()));
        }
        // A mismatch makes QCOMPARE return from this slot, so the map is not appended and the test
        // that waits for it fails too.
        QCOMPARE(Interface, Player);
        Changes.append(plain);
    }
};

class MprisTest : public FakeWindowTest {
    Q_OBJECT

    std::unique_ptr<MprisService> FService;
    // QDBusConnection has no default constructor, so the member starts as a placeholder until
    // init() assigns the real connection.
    QDBusConnection FClient{QString()};

    // Sends a method call to the service and returns its reply, which may be an error message;
    // callers that care check its type. Service and client share one thread, so a blocking call
    // would keep the service from ever answering. The call is therefore asynchronous, and qWaitFor
    // runs the event loop until the reply is there.
    QDBusMessage Call(const QString& Interface, const QString& Method,
                      const QVariantList& Args = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(FService->ServiceName(), Path, Interface, Method);
        message.setArguments(Args);
        const QDBusPendingCall pending = FClient.asyncCall(message);
        // The service answers from this thread's event loop.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kEventDeadlineMs)) {
            // qFatal ends the whole program: without a reply there is no value to return to the
            // caller, and QVERIFY cannot be used in a function that returns one.
            qFatal("no answer to %s", qPrintable(Method));
        }
        return pending.reply();
    }
    // Reads a property over the bus, as a client does, instead of asking the service object. The
    // reply's one argument is a variant in a variant: QDBusVariant is unwrapped first, then
    // Plain() turns a map into a QVariantMap. An error reply has no such argument to read, so it
    // stops the program with its text.
    QVariant Get(const QString& Name, const QString& Interface = Player) {
        const QDBusMessage reply = Call(Properties, QStringLiteral("Get"), {Interface, Name});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qFatal("Get %s: %s", qPrintable(Name), qPrintable(reply.errorMessage()));
        }
        return Plain(reply.arguments().at(0).value<QDBusVariant>().variant());
    }
    // The track id travels as a D-Bus object path, not as a string, so it has to be taken out as
    // QDBusObjectPath. SetPosition needs the same path to name the current track.
    QString TrackPath() {
        return Get(QStringLiteral("Metadata"))
            .toMap()
            .value(QStringLiteral("mpris:trackid"))
            .value<QDBusObjectPath>()
            .path();
    }

private slots:
    // Runs before each test. The window comes first because the service is built on it, and the
    // service comes before the client because every Call() goes to its ServiceName().
    void init() {
        Open();
        FService = std::make_unique<MprisService>(*FWindow, QStringLiteral("org.vorlane.Player"));
        QCOMPARE(FService->ServiceName(), QStringLiteral("org.mpris.MediaPlayer2.vorlane"));
        FClient =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
        QVERIFY(FClient.isConnected());
        QVERIFY(ShowActive(*FWindow));
        // Take() hands over the recorded engine calls and empties the record. Whatever opening the
        // window caused is dropped here, so a test's first Take() shows only what the test did.
        FPlayer->Take();
    }
    // Undoes init() in reverse, with the service gone before the window it refers to is closed.
    // The connection has to be given up by name: connectToBus returns an existing connection of
    // the same name, so the next init() would otherwise get this one back.
    void cleanup() {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        FClient = QDBusConnection(QString());
        FService.reset();
        Close();
    }

    // The state before anything has played: playback is possible, but there is no position to seek
    // in and the track id is the NoTrack path that MPRIS reserves for this case.
    void applicationProperties() {
        QCOMPARE(Get(QStringLiteral("Identity"), Root).toString(),
                 QStringLiteral("Vorlane music player"));
        QCOMPARE(Get(QStringLiteral("DesktopEntry"), Root).toString(),
                 QStringLiteral("org.vorlane.Player"));
        QCOMPARE(Get(QStringLiteral("CanQuit"), Root).toBool(), true);
        QCOMPARE(Get(QStringLiteral("CanRaise"), Root).toBool(), true);
        QCOMPARE(Get(QStringLiteral("HasTrackList"), Root).toBool(), false);
        QCOMPARE(Get(QStringLiteral("CanPlay")).toBool(), true);
        QCOMPARE(Get(QStringLiteral("CanPause")).toBool(), true);
        QCOMPARE(Get(QStringLiteral("CanSeek")).toBool(), false);
        QCOMPARE(Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        QCOMPARE(TrackPath(), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(Call(Root, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    }

    // Each method in turn, and what the window and the properties show after it.
    void methodsActAsTheWindowsControls() {
        // One row: the method to call, then the status, the title and the exact engine calls
        // expected after it. An empty Calls means that the method must leave the engine alone.
        struct Step {
            const char* Method;
            const char* Status;
            const char* Title;
            std::vector<std::string> Calls;
        };
        // A start plays the id both as a sequence and as a sound and then sets the volume;
        // stopped() is the matching pair of stops. The vectors are compared whole, so the order of
        // the calls counts as well.
        const auto started = [](const std::string& Id) {
            return std::vector<std::string>{"PlaySequence " + Id, "PlaySound " + Id, "SetVolume"};
        };
        const auto stopped = [](const std::string& Id) {
            return std::vector<std::string>{"StopSequence " + Id, "StopSound " + Id};
        };
        // First is taken by value because it is extended and returned. It puts the stops of the
        // old track before the starts of the new one.
        const auto then = [](std::vector<std::string> First, const std::vector<std::string>& Next) {
            First.insert(First.end(), Next.begin(), Next.end());
            return First;
        };
        // The rows build on each other, so none can be moved or removed alone. With nothing
        // selected, Play starts the first entry; a second Play changes nothing; after Pause it
        // resumes instead of starting again. Previous on the first entry keeps the track playing
        // without a restart, and Stop keeps the title, so the last PlayPause starts the same track
        // from the beginning.
        const std::vector<Step> steps{
            {"Pause", "Stopped", "", {}},
            {"Previous", "Stopped", "", {}},
            {"Play", "Playing", "Tone_Calibration", started("Tone_Calibration")},
            {"Play", "Playing", "Tone_Calibration", {}},
            {"Pause", "Paused", "Tone_Calibration", {"PauseAll"}},
            {"Play", "Playing", "Tone_Calibration", {"ResumeAll"}},
            {"PlayPause", "Paused", "Tone_Calibration", {"PauseAll"}},
            {"PlayPause", "Playing", "Tone_Calibration", {"ResumeAll"}},
            {"Next", "Playing", "Main theme",
             then(stopped("Tone_Calibration"), started("MU_Menu_LP"))},
            {"Previous", "Playing", "Tone_Calibration",
             then(stopped("MU_Menu_LP"), started("Tone_Calibration"))},
            {"Previous", "Playing", "Tone_Calibration", {}},
            {"Stop", "Stopped", "Tone_Calibration", stopped("Tone_Calibration")},
            {"PlayPause", "Playing", "Tone_Calibration", started("Tone_Calibration")},
        };
        for (const Step& step : steps) {
            const QString method = QString::fromLatin1(step.Method);
            QCOMPARE(Call(Player, method).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(Get(QStringLiteral("PlaybackStatus")).toString(),
                     QString::fromLatin1(step.Status));
            const QVariantMap metadata = Get(QStringLiteral("Metadata")).toMap();
            QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                     QString::fromLatin1(step.Title));
            // Taken after the properties are read, so an engine call caused by merely reading them
            // would fail the row too.
            QCOMPARE(FPlayer->Take(), step.Calls);
        }
        const QVariantMap metadata = Get(QStringLiteral("Metadata")).toMap();
        // The last row left the first entry playing, hence its id in the path, no previous entry
        // and a next one.
        QCOMPARE(TrackPath(), QStringLiteral("/org/vorlane/track/Tone_Calibration"));
        QVERIFY(!metadata.value(QStringLiteral("xesam:album")).toString().isEmpty());
        QCOMPARE(Get(QStringLiteral("CanGoPrevious")).toBool(), false);
        QCOMPARE(Get(QStringLiteral("CanGoNext")).toBool(), true);

        List(*FWindow)->Select(50); // the last entry has no next one
        // Stopping first makes Play a fresh start, which takes the newly selected entry.
        QCOMPARE(Call(Player, QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(Call(Player, QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(Get(QStringLiteral("CanGoNext")).toBool(), false);
        QCOMPARE(Get(QStringLiteral("CanGoPrevious")).toBool(), true);
    }

    // Stopped, Next and Previous move the selection, which the metadata then
    // describes, and playback stays stopped.
    void nextAndPreviousWorkFromStopped() {
        QCOMPARE(Get(QStringLiteral("CanGoNext")).toBool(), true); // to the first entry
        QCOMPARE(Get(QStringLiteral("CanGoPrevious")).toBool(), false);
        // With no selection the first Next goes to entry 0 and the second to entry 1.
        Call(Player, QStringLiteral("Next"));
        Call(Player, QStringLiteral("Next"));
        QCOMPARE(List(*FWindow)->SelectedIndex(), 1);
        QCOMPARE(Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        const QVariantMap metadata = Get(QStringLiteral("Metadata")).toMap();
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("Main theme"));
        // Track numbers count from 1, so the entry with index 1 is number 2.
        QCOMPARE(metadata.value(QStringLiteral("xesam:trackNumber")).toInt(), 2);
        QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{QStringLiteral("Vorlane")});
        QCOMPARE(metadata.value(QStringLiteral("xesam:albumArtist")).toStringList(),
                 QStringList{QStringLiteral("Vorlane")});
        Call(Player, QStringLiteral("Previous"));
        QCOMPARE(List(*FWindow)->SelectedIndex(), 0);
        QCOMPARE(Get(QStringLiteral("CanGoPrevious")).toBool(), false);
        // Nothing was taken since init(), so this covers the whole test: no move of the selection
        // reached the engine.
        QVERIFY(FPlayer->Take().empty());
    }

    // Engine time since the track started, pauses left out; each start is a
    // jump to 0.
    void positionCountsFromEachStart() {
        ChangeRecorder recorder;
        QVERIFY(FClient.connect(FService->ServiceName(), Path, Player, QStringLiteral("Seeked"),
                                &recorder, SLOT(Seeked(qlonglong))));
        // The engine's frame count does not begin at 0 here, so the position is right only if it
        // is measured from the count at the start of the track. At 44100 frames a second, the
        // 44100 frames added below make 1'000'000 microseconds.
        FPlayer->Frames = 1000;
        Call(Player, QStringLiteral("Play"));
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 0);
        FPlayer->Frames += 44100;
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 1'000'000);
        Call(Player, QStringLiteral("Pause"));
        // These frames pass during the pause and must not count. After the resume, 22050 more
        // frames add half a second to the 1'000'000 from before, which gives 1'500'000.
        FPlayer->Frames += 44100;
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 1'000'000);
        Call(Player, QStringLiteral("Play"));
        FPlayer->Frames += 22050;
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 1'500'000);
        Call(Player, QStringLiteral("Next"));
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 0);
        // One Seeked(0) for Play and one for Next. The Play that ended the pause continues from
        // the old position and so sends none.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Seeks, (QList<qlonglong>{0, 0}), kEventDeadlineMs);
        Call(Player, QStringLiteral("Stop"));
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 0);
    }

    // Seek and SetPosition move the started take's position (the take is
    // replayed unheard up to there) and each jump sends Seeked; stopped, or
    // for another track, nothing moves. dbus-send drives it as a desktop would.
    void seekAndSetPositionMoveThePosition() {
        ChangeRecorder recorder;
        QVERIFY(FClient.connect(FService->ServiceName(), Path, Player, QStringLiteral("Seeked"),
                                &recorder, SLOT(Seeked(qlonglong))));
        QCOMPARE(Get(QStringLiteral("CanSeek")).toBool(), false);
        Call(Player, QStringLiteral("Play"));
        QCOMPARE(Get(QStringLiteral("CanSeek")).toBool(), true);
        // Two seconds of playback, so that a relative Seek gives another result than an absolute
        // one would.
        FPlayer->Frames += 2 * 44100;

        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=") + FService->ServiceName(), Path,
                    Player + QStringLiteral(".Seek"), QStringLiteral("int64:5000000")});
        // waitForFinished() would block this thread, and with it the service that dbus-send is
        // waiting for. qWaitFor keeps the event loop running, so the service can answer.
        QVERIFY(QTest::qWaitFor([&send] { return send.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(send.exitCode(), 0);
        // 2 seconds played plus 5 seconds of Seek make 7'000'000. The engine skips only the
        // distance ahead, 5 * 44100 = 220500 frames, not the 7 seconds from the start of the take.
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 7'000'000);
        QVERIFY(FPlayer->Take().back() == "SkipFrames " + std::to_string(5 * 44100));

        // SetPosition is absolute and here goes backwards, from 7 seconds to 1.5.
        Call(Player, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(TrackPath())), qlonglong{1'500'000}});
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 1'500'000);
        // Two calls that must do nothing: the first names a track other than the current one, the
        // second a position below 0. One check of Position after both is enough, as either would
        // have moved it.
        Call(Player, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/vorlane/track/TO_2A"))),
              qlonglong{3'000'000}});
        Call(Player, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(TrackPath())), qlonglong{-5}});
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 1'500'000);
        // Unlike SetPosition, a Seek to before the start is not ignored but stops at 0: 1.5
        // seconds less 60 would be negative.
        Call(Player, QStringLiteral("Seek"), {qlonglong{-60'000'000}});
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 0);
        // In order: the start, the Seek to 7 seconds, the SetPosition and the Seek back to 0. The
        // two ignored calls left no entry.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Seeks, (QList<qlonglong>{0, 7'000'000, 1'500'000, 0}),
                                  kEventDeadlineMs);
        // An endless take has no length.
        QVERIFY(!Get(QStringLiteral("Metadata")).toMap().contains(QStringLiteral("mpris:length")));

        Call(Player, QStringLiteral("Stop"));
        // Drops the calls of the start, the jumps and the stop, so that the check below sees only
        // what Seek does while stopped.
        FPlayer->Take();
        Call(Player, QStringLiteral("Seek"), {qlonglong{1'000'000}});
        QVERIFY(FPlayer->Take().empty());
    }

    // Under Auto advance a dry run finds the take's end as it starts, so the
    // desktop has its length at once; a seek keeps it.
    void anEndingTakeHasItsLengthFromItsStart() {
        // The action is a toggle, so the test triggers it again at its end and checks the flag, to
        // keep the setting from reaching the tests that follow.
        Control<QAction>(*FWindow, "mnuAutoAdvance")->trigger();
        // Set before Play because the length is looked for as the take starts. 90 * 44100 frames
        // are 90 seconds, published as 90'000'000 microseconds.
        FPlayer->EndsAfter = 90 * 44100;
        Call(Player, QStringLiteral("Play"));
        // Fetches the metadata anew at each call, so the check after the Seek does not look at an
        // old copy.
        const auto length = [this] {
            return Get(QStringLiteral("Metadata")).toMap().value(QStringLiteral("mpris:length"));
        };
        QCOMPARE(length().toLongLong(), 90'000'000);
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 0);
        Call(Player, QStringLiteral("Seek"), {qlonglong{30'000'000}});
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 30'000'000);
        QCOMPARE(length().toLongLong(), 90'000'000);
        Call(Player, QStringLiteral("Stop"));
        FPlayer->EndsAfter.reset();
        Control<QAction>(*FWindow, "mnuAutoAdvance")->trigger(); // off again
        QVERIFY(!AutoAdvance);
    }

    // Auto advance goes from one track to the next without a Stopped between.
    void noStoppedBetweenTracks() {
        ChangeRecorder recorder;
        QVERIFY(FClient.connect(FService->ServiceName(), Path, Properties,
                                QStringLiteral("PropertiesChanged"), &recorder,
                                SLOT(Changed(QString, QVariantMap, QStringList))));
        Control<QAction>(*FWindow, "mnuAutoAdvance")->trigger();
        Call(Player, QStringLiteral("Play"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        // Drops the signal of the start, which rightly carries PlaybackStatus, so that only the
        // change of track is judged.
        recorder.Changes.clear();
        // Reports the end of the track directly instead of playing up to it; Auto advance then
        // moves on to entry 1.
        FWindow->TrackEnded();
        QCOMPARE(FWindow->CurrentEntry(), 1);
        Call(Player, QStringLiteral("Play")); // a round trip: every signal has arrived
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        // The new track is announced in a single signal without PlaybackStatus. A Stopped in
        // between would show up as that key or as a further signal.
        QVERIFY(!recorder.Changes.front().contains(QStringLiteral("PlaybackStatus")));
        Call(Player, QStringLiteral("Stop"));
        Control<QAction>(*FWindow, "mnuAutoAdvance")->trigger(); // off again
        QVERIFY(!AutoAdvance);
    }

    // Volume on the bus runs from 0.0 to 1.0 and the slider counts in hundredths, so 0.1 sets 10
    // and 55 reads as 0.55. The slider's lowest value is 1, so 0.0 and anything below it end
    // there.
    void volumeIsTheSlider() {
        auto* slider = Control<QSlider>(*FWindow, "trkVolume");
        // Set takes its value as a D-Bus variant, so the number has to be wrapped in QDBusVariant;
        // a bare double would give the call another signature.
        const QDBusMessage set =
            Call(Properties, QStringLiteral("Set"),
                 {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.1))});
        QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(slider->value(), 10);
        QCOMPARE(FPlayer->Levels.back(), -19.2F);
        slider->setValue(55);
        QCOMPARE(Get(QStringLiteral("Volume")).toDouble(), 0.55);
        Call(Properties, QStringLiteral("Set"),
             {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.0))});
        QCOMPARE(slider->value(), 1); // the quietest the slider goes
        // Clamped before it is scaled: no value overflows.
        for (const double huge : {2.2e7, 1e308, std::numeric_limits<double>::infinity()}) {
            Call(Properties, QStringLiteral("Set"),
                 {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(huge))});
            QCOMPARE(Get(QStringLiteral("Volume")).toDouble(), 1.0);
        }
        Call(Properties, QStringLiteral("Set"),
             {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(-1e308))});
        QCOMPARE(slider->value(), 1);
    }

    // Changes made through the window's own controls must reach the client just as those made over
    // the bus. Each step waits for one signal and removes it with takeFirst(), so the next wait
    // for a size of 1 again means a new signal.
    void everyChangeIsSignalled() {
        ChangeRecorder recorder;
        QVERIFY(FClient.connect(FService->ServiceName(), Path, Properties,
                                QStringLiteral("PropertiesChanged"), &recorder,
                                SLOT(Changed(QString, QVariantMap, QStringList))));
        Call(Player, QStringLiteral("Play")); // a round trip: the match rule is in place
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        // Status and metadata of a start come together in one signal, so a client does not see
        // Playing with the old title.
        const QVariantMap playing = recorder.Changes.takeFirst();
        QCOMPARE(playing.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        QCOMPARE(
            playing.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")),
            QVariant(QStringLiteral("Tone_Calibration")));
        QCOMPARE(playing.value(QStringLiteral("Metadata"))
                     .toMap()
                     .value(QStringLiteral("xesam:trackNumber")),
                 QVariant(1));

        Control<QToolButton>(*FWindow, "btnPause")->click();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        // The whole map is compared: a pause sends the status alone, without metadata that did not
        // change. The volume step below does the same.
        QCOMPARE(recorder.Changes.takeFirst(),
                 (QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}}));

        Control<QSlider>(*FWindow, "trkVolume")->setValue(50);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        QCOMPARE(recorder.Changes.takeFirst(), (QVariantMap{{QStringLiteral("Volume"), 0.5}}));

        // Entry 0 is the one playing, so its new name has to appear in the metadata without a
        // restart of the track.
        RenameEntry(*FWindow, 0, QStringLiteral("Calibration"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        QCOMPARE(recorder.Changes.takeFirst()
                     .value(QStringLiteral("Metadata"))
                     .toMap()
                     .value(QStringLiteral("xesam:title")),
                 QVariant(QStringLiteral("Calibration")));

        Control<QToolButton>(*FWindow, "btnStop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Changes.size(), 1, kEventDeadlineMs);
        QCOMPARE(recorder.Changes.takeFirst().value(QStringLiteral("PlaybackStatus")),
                 QVariant(QStringLiteral("Stopped")));
    }

    // Quit over the bus has to do what closing the window does: stop the track that plays and
    // write the settings. The rename gives the file something recognisable to hold.
    void quitClosesTheWindowAndSaves() {
        Call(Player, QStringLiteral("Play"));
        FPlayer->Take();
        RenameEntry(*FWindow, 3, QStringLiteral("Renamed"));
        QCOMPARE(Call(Root, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
        // The window may close only after the reply to Quit has been sent, so its closing is
        // waited for, not checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(!FWindow->isVisible(), kEventDeadlineMs);
        QCOMPARE(FPlayer->Take(), (std::vector<std::string>{"StopSequence Tone_Calibration",
                                                            "StopSound Tone_Calibration"}));
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Renamed"));
    }

    void withoutABusTheWindowRunsAsBefore() {
        // No bus listens at this address, so the connection is never established. It stands for a
        // desktop without a session bus.
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        // The service from init() goes first, so that the window is tested with only the
        // unconnected one attached.
        FService.reset();
        const MprisService service(*FWindow, QStringLiteral("org.vorlane.Player"), {}, none);
        // An empty name is how the service shows that it is not on a bus. The window must still
        // play from its own button.
        QVERIFY(service.ServiceName().isEmpty());
        List(*FWindow)->Select(2);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        QCOMPARE(FWindow->State(), TfrmMain::Playback::Playing);
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
        // Puts back a working service, so the fixture is as init() left it when cleanup() runs.
        FService = std::make_unique<MprisService>(*FWindow, QStringLiteral("org.vorlane.Player"));
    }
};

// QTEST_MAIN creates the application object that the window's widgets need, along with the event
// loop that the waits run.
QTEST_MAIN(MprisTest)
#include "MprisTest.moc"
