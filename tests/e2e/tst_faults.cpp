// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndToEnd.h"

#include "AutoSizeLabel.h"
#include "ErrorCapture.h"
#include "Forbidden.h"
#include "GLView.h"
#include "LinkPort.h"
#include "frmMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Faults of the line and the port met end to end: the simulated sensor as a real
// process, the tool's window in this one. Noise, split packets, bad channels and
// the hang-up are tst_simulator's; here the line that stops taking the tool's
// bytes, and the port that cannot be had at start-up.
namespace {

// Why the port cannot be had at start-up.
enum class Unavailable
{
    Missing,
    TooLong,   // a name too long to exist
    Held,      // by another window
    Forbidden, // to this user
    RegularFile,
    Folder,
};

// A channel packet takes 100 ms a byte plus 1000 ms at most.
constexpr qint64 WriteTimeOut = 1300;

// One pass of filling the line from the tool to the device, which reads nothing;
// true when it took nothing. The terminal moves what it holds on its own time, so
// the line is full, and every later write of the tool stalls, only once a pass
// finds no room twice running.
bool fillPassTookNothing(int descriptor)
{
    const QByteArray chunk(512, '\0');
    bool tookAny = false;
    for (qsizetype size = chunk.size(); size > 0;) {
        const ssize_t n = ::write(descriptor, chunk.constData(), size_t(size));
        if (n > 0)
            tookAny = true;
        else if (!(n == -1 && errno == EINTR))
            size /= 2;
    }
    return !tookAny;
}

// A key pressed on the window, handled whenever its event loop next runs.
void postKey(TfrmGL &window, Qt::Key key)
{
    QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

} // namespace

Q_DECLARE_METATYPE(Unavailable)

class tst_Faults : public EndToEndTest
{
    Q_OBJECT

    // Every packet the simulator sent reached the window: its decoder found as
    // many, the histories hold each channel 1 and 3 value (the averages are 100
    // long and the run is shorter) and the read-outs the last of each channel.
    void verifyNothingLost(Simulator &sim, const TfrmGL &window)
    {
        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        QCOMPARE(sim.summary().value("sending").toString(), "count");
        const Expected expected(sim.recorded(), window.link().settings());
        QTRY_COMPARE_WITH_TIMEOUT(window.link().decoder().packets(),
                                  quint64(sim.summary().value("packets").toInteger()), Timeout);
        QVERIFY(sameHistories(window.link().decoder(), expected.decoder));
        QCOMPARE(captions(window), expected.shown.captions);
        QCOMPARE(window.link().decoder().historyX().entry(100), valuesOf(sim.recorded(), 1).back());
    }

private slots:
    // The device stops reading while it goes on sending. No command waits for the
    // line: each returns at once and is dropped without a box when its time-out
    // is over, standard error says so once, the window takes the operator's keys
    // meanwhile, and every packet the device sent is applied.
    void stalledLine()
    {
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--stall", "--seed", "77", "--count", "540"}));
        TfrmGL window(sim.path());
        QVERIFY(window.link().isOpen());
        window.control<QScrollBar>("ScrollBarF")->setValue(100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(::fcntl(serialPortOf(window.link())->handle(), F_GETFL) & O_NONBLOCK);
        int roomless = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (roomless = fillPassTookNothing(serialPortOf(window.link())->handle()) ? roomless + 1 : 0) >= 2,
            Timeout);

        const QString dropped =
            QStringLiteral("tst_faults: the port %1 takes no commands (the device does not read them): each is "
                           "dropped after its write time-out until the line moves again.")
                .arg(sim.path());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(dropped));
        QTest::failOnWarning(QRegularExpression("takes no commands"));
        const std::pair<Qt::Key, QString> keys[] = {
            {Qt::Key_Left, "37"}, {Qt::Key_Up, "38"}, {Qt::Key_Right, "39"}};
        int position = 130;
        QElapsedTimer sending;
        sending.start();
        for (const auto &[key, code] : keys) {
            postKey(window, key);
            QElapsedTimer clock;
            clock.start();
            window.control<QScrollBar>("ScrollBarUpDown")->setValue(position++);
            const qint64 took = clock.elapsed();
            // It did not wait for the device (well within one write's time-out,
            // on a loaded machine too).
            QVERIFY2(took < WriteTimeOut / 2, qPrintable(QString::number(took)));
            QVERIFY(m_errors.isEmpty());
            QVERIFY(window.link().isOpen());
            QTRY_COMPARE_WITH_TIMEOUT(window.control<QLabel>("LabelKey")->text(), code, Timeout);
        }
        // Past every command's time-out: all dropped, said once, no box.
        QTRY_VERIFY_WITH_TIMEOUT(sending.elapsed() > 3 * WriteTimeOut, Timeout);
        QVERIFY(window.link().isOpen());
        verifyNothingLost(sim, window);
        QVERIFY(m_errors.isEmpty());
    }

    // A port that cannot be had at start-up: one message that says why, the
    // reason in plain words on standard error with the ports there are and how to
    // pick one, and the tool runs on without it, drawing and taking keys.
    void portUnavailableAtStartUp_data()
    {
        QTest::addColumn<Unavailable>("why");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("said");
        const QString missing = QStringLiteral("Попытка открыть несуществующий COM-порт.");
        const QString setupComm = QStringLiteral("Ошибка функции SetupComm.");
        QTest::newRow("missing: the device is gone")
            << Unavailable::Missing << missing << "there is no such device";
        QTest::newRow("a name too long to exist")
            << Unavailable::TooLong << missing << "there is no such device";
        QTest::newRow("held by another program")
            << Unavailable::Held << QStringLiteral("Порт занят другой программой.")
            << "another program holds it";
        QTest::newRow("forbidden to this user")
            << Unavailable::Forbidden
            << QStringLiteral("Нет прав доступа к порту: добавьте пользователя в группу dialout.")
            << "you may not open it";
        QTest::newRow("a regular file")
            << Unavailable::RegularFile << setupComm << "it is not a serial device";
        QTest::newRow("a folder") << Unavailable::Folder << setupComm << "it is not a serial device";
    }
    void portUnavailableAtStartUp()
    {
        QFETCH(Unavailable, why);
        QFETCH(QString, message);
        QFETCH(QString, said);
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--seed", "5", "--count", "540"}));
        const QString path = sim.path();
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("cannot open the port .*: %1.*\\n"
                                              "Pick the sensor's port with --port, for instance: ")
                                   .arg(QRegularExpression::escape(said)),
                               QRegularExpression::DotMatchesEverythingOption));

        std::unique_ptr<TfrmGL> holder;
        std::unique_ptr<TfrmGL> window;
        switch (why) {
        case Unavailable::Missing:
            QCOMPARE(::kill(pid_t(sim.process().processId()), SIGTERM), 0);
            QVERIFY(sim.finished());
            QVERIFY(!QFile::exists(path));
            window = std::make_unique<TfrmGL>(path);
            break;
        case Unavailable::TooLong:
            window = std::make_unique<TfrmGL>(m_dir->filePath(QString(300, QLatin1Char('p'))));
            break;
        case Unavailable::RegularFile: {
            const QString file = m_dir->filePath(QStringLiteral("notes.txt"));
            QFile notes(file);
            QVERIFY(notes.open(QIODevice::WriteOnly));
            window = std::make_unique<TfrmGL>(file);
            break;
        }
        case Unavailable::Folder:
            window = std::make_unique<TfrmGL>(m_dir->path());
            break;
        case Unavailable::Held:
            holder = std::make_unique<TfrmGL>(path);
            QVERIFY(holder->link().isOpen());
            holder->control<QScrollBar>("ScrollBarF")->setValue(100);
            window = std::make_unique<TfrmGL>(path);
            break;
        case Unavailable::Forbidden: {
            const Forbidden forbidden(path);
            QVERIFY(forbidden.active());
            window = std::make_unique<TfrmGL>(path);
            break;
        }
        }
        QCOMPARE(m_errors.texts(), QStringList{message});
        QVERIFY(!window->link().isOpen());

        // The tool runs on: it draws, and a key turns the model and shows its code.
        QSignalSpy frames(window->glView(), &GLView::frameSwapped);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, Timeout);
        const float angle = window->viewState().AngleY;
        postKey(*window, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(window->control<QLabel>("LabelKey")->text(), "39", Timeout);
        QCOMPARE(window->viewState().AngleY, angle + 3.0f);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 1, Timeout);

        if (holder) {
            // The window that holds the port is not disturbed: it gets every packet.
            verifyNothingLost(sim, *holder);
        } else if (why == Unavailable::Forbidden) {
            // Nothing was left held: with the rights back, the port opens and plays.
            auto allowed = std::make_unique<TfrmGL>(path);
            QVERIFY(allowed->link().isOpen());
            allowed->control<QScrollBar>("ScrollBarF")->setValue(100);
            verifyNothingLost(sim, *allowed);
        }
        QCOMPARE(m_errors.texts(), QStringList{message});
    }
};

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
