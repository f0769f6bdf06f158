// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorCapture.h"
#include "FakeDevice.h"
#include "LedShape.h"
#include "LinkPort.h"
#include "PtyPeer.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <time.h>

using Lines = DeviceControl::Line;

namespace {

// CPU time of the calling thread, in ms: what a busy loop would burn.
qint64 threadCpuMs()
{
    // This clock advances only while the thread itself runs, so time asleep in an event loop adds
    // nothing. The tests use the difference between two calls.
    timespec now = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Widened before the multiplication, so that the seconds cannot overflow an int. 2 s and
    // 345678901 ns make 2000 + 345 = 2345 ms; the rest is cut off.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray packet(int channel, int value)
{
    // The casts are needed because an int variable does not go into a char inside braces without
    // one. The size is passed on since a value of 0 would otherwise end the string early:
    // packet(3, 0) has to stay three bytes long.
    const char bytes[] = {char(255), char(channel), char(value)};
    return QByteArray(bytes, sizeof bytes);
}

// Why the port cannot be had at start-up.
enum class Unavailable
{
    Missing,
    Held,      // by another port
    Forbidden, // to this user
    LineSetupRefused,
};

const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);
const QColor Blue(0, 0, 255);

// Asked for at each call, not kept as a constant like the colours above: the palette comes from
// the application, which does not exist yet when the constants of a namespace are built.
QColor offColour()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

} // namespace

// Makes the enum a metatype, which a column of a test table needs. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Unavailable)

// The window's side of the serial link, on a pseudo-terminal made for each test,
// with the modem lines played through the device-control seam.
class tst_DeviceCommands : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_fake;
    std::unique_ptr<PtyPeer> m_peer;
    // Held by pointer so that a test can end it early: m_window.reset() plays the program's exit.
    std::unique_ptr<TfrmGL> m_window;
    ErrorCapture m_errors;

    // The constructor already tries to open the port, so whatever a test wants to meet at start-up
    // must be set on the fake before this call.
    void openWindow(const QString &port) { m_window = std::make_unique<TfrmGL>(port); }
    // The window on the test's own pseudo-terminal, reading what it sends.
    void openWindowOnPeer()
    {
        openWindow(m_peer->slavePath());
        m_peer->startReading();
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_fake = std::make_shared<FakeDevice>();
        DeviceControl::setReplacement(m_fake);
        m_peer = std::make_unique<PtyPeer>();
        QVERIFY(m_peer->isValid());
    }
    void cleanup()
    {
        // The window goes first: its exit still switches lines through the fake and closes its end
        // of the pseudo-terminal, so both must be there. After a test that has ended the window
        // itself this reset does nothing.
        m_window.reset();
        m_peer.reset();
        DeviceControl::setReplacement(nullptr);
        m_fake.reset();
    }

    void startUpOnAFreePort()
    {
        openWindowOnPeer();
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_window->link().isOpen());
        // Applying the settings raised both lines; the boxes then drop DTR and raise RTS.
        QCOMPARE(m_fake->log(), QStringList({"DTR on", "RTS on", "DTR off", "RTS on"}));
        // The last switch of each line counts: DTR ended off and RTS on, so RTS alone is left.
        QCOMPARE(m_fake->outputs(), int(Lines::Rts));
        QVERIFY(!m_window->control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(m_window->control<QCheckBox>("CheckBoxRTS")->isChecked());
        QVERIFY(m_window->keyPreview());
        // The stored slider positions sent nothing.
        QVERIFY(!QTest::qWaitFor([this] { return !m_peer->received().isEmpty(); }, 100));
    }

    void startUpIndicators_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QColor>("cts");
        QTest::addColumn<QColor>("dsr");
        QTest::addColumn<QColor>("rlsd");
        const QColor off = offColour();
        QTest::newRow("no line on") << 0 << off << off << off;
        QTest::newRow("CTS on") << int(Lines::Cts) << Red << off << off;
        QTest::newRow("DSR on") << int(Lines::Dsr) << off << Green << off;
        QTest::newRow("RLSD on") << int(Lines::Dcd) << off << off << Blue;
        QTest::newRow("RING is never shown") << int(Lines::Ring) << off << off << off;
        QTest::newRow("all on") << int(DeviceControl::InputLines) << Red << Green << Blue;
    }
    void startUpIndicators()
    {
        QFETCH(int, lines);
        QFETCH(QColor, cts);
        QFETCH(QColor, dsr);
        QFETCH(QColor, rlsd);
        // Set before the window exists, so no change happens while it watches: the colours can
        // come only from its own reading at start-up.
        m_fake->setInputs(lines);
        openWindowOnPeer();
        // Before any event: the start-up sequence read them itself.
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), cts);
        QCOMPARE(m_window->control<LedShape>("ShapeDSR")->brushColor(), dsr);
        QCOMPARE(m_window->control<LedShape>("ShapeRLSD")->brushColor(), rlsd);
        QVERIFY(m_errors.isEmpty());
    }

    void lineEventsRecolourTheIndicators()
    {
        openWindowOnPeer();
        // The change has to fall while the watcher waits, or the test would not be sure to go
        // through a line event. The colours follow from the event loop, hence the QTRY checks.
        QVERIFY(m_fake->watcherWaiting());
        m_fake->setInputs(Lines::Dsr | Lines::Dcd);
        QTRY_COMPARE(m_window->control<LedShape>("ShapeDSR")->brushColor(), Green);
        QTRY_COMPARE(m_window->control<LedShape>("ShapeRLSD")->brushColor(), Blue);
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), offColour());
        QVERIFY(m_fake->watcherWaiting(2));
        // This gives the whole new state, not an addition: CTS alone also means DSR and RLSD off,
        // so all three indicators change.
        m_fake->setInputs(Lines::Cts);
        QTRY_COMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), Red);
        QTRY_COMPARE(m_window->control<LedShape>("ShapeDSR")->brushColor(), offColour());
        QTRY_COMPARE(m_window->control<LedShape>("ShapeRLSD")->brushColor(), offColour());
    }

    void aLineOnAndOffBeforeTheMainThreadRunsEndsOff()
    {
        openWindowOnPeer();
        QSignalSpy cts(serialPortOf(m_window->link()), &SerialPort::ctsChanged);
        QVERIFY(m_fake->watcherWaiting());
        // No event loop runs between the two calls, so the main thread hears of the first change
        // when the line is already off again. However many reports arrive, they must give the
        // state as it is by then.
        m_fake->setInputs(Lines::Cts);
        m_fake->setInputs(0);
        QTRY_VERIFY(!cts.isEmpty());
        for (const QList<QVariant> &state : std::as_const(cts))
            QCOMPARE(state.at(0).toBool(), false);
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), offColour());
    }

    void sliderPackets_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("value");
        const char *sliders[] = {"ScrollBarX",      "ScrollBarY",      "ScrollBarZ",
                                 "ScrollBarUpDown", "ScrollBarLefRig", "ScrollBarFar"};
        // Six sliders at five positions make 30 rows. The channel is the place in the list plus
        // one, so ScrollBarX is 1 and ScrollBarFar is 6.
        for (int channel = 1; channel <= 6; ++channel) {
            for (int position : {0, 127, 200, 254, 255}) {
                // 255 opens a packet and is not sent as a slider's value: positions 254 and 255
                // both send 254.
                const int value = position == 255 ? 254 : position;
                QTest::addRow("%s at %d", sliders[channel - 1], position)
                    << QString::fromLatin1(sliders[channel - 1]) << channel << position << value;
            }
        }
    }
    void sliderPackets()
    {
        QFETCH(QString, slider);
        QFETCH(int, channel);
        QFETCH(int, position);
        QFETCH(int, value);
        openWindowOnPeer();
        auto *bar = m_window->findChild<QScrollBar *>(slider);
        QVERIFY(bar);
        // Away first, so that the position is a change even when it is the stored 127.
        const int away = position == 0 ? 1 : 0;
        bar->setValue(away);
        QTRY_COMPARE(m_peer->received(), packet(channel, away));
        // Emptied once the first packet has come, so the next comparison sees the second alone:
        // for ScrollBarUpDown at 200, first 255 4 0, then 255 4 200.
        m_peer->clearReceived();
        bar->setValue(position);
        QTRY_COMPARE(m_peer->received(), packet(channel, value));
        QVERIFY(m_errors.isEmpty());
    }

    void operatorsClicksSendOnePacketEach()
    {
        openWindowOnPeer();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->control<QToolButton>("SpeedButton2")->click();
        QScrollBar *bar = m_window->control<QScrollBar>("ScrollBarUpDown");
        QStyleOptionSlider option;
        // Filled by hand because QScrollBar keeps initStyleOption() protected. The style needs the
        // range and the position to say where the arrow lies.
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        const QRect addLine =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
        QVERIFY(addLine.isValid());

        QTest::mouseClick(bar, Qt::LeftButton, {}, addLine.center());
        QCOMPARE(bar->value(), 128);
        bar->setValue(255);
        // At the end of the range a click moves nothing and sends nothing.
        QTest::mouseClick(bar, Qt::LeftButton, {}, addLine.center());
        QCOMPARE(bar->value(), 255);
        bar->setValue(200);
        // The first click takes the stored 127 to 128, 255 goes out as 254, then comes 200. Had
        // the second click sent something, a further packet would stand before the last.
        QTRY_COMPARE(m_peer->received(), packet(4, 128) + packet(4, 254) + packet(4, 200));
    }

    void packetToPortGuardsTheValueOnly()
    {
        openWindowOnPeer();
        m_window->PacketToPort(255, 255);
        m_window->PacketToPort(3, 0);
        m_window->OneBaitToPort(char(255));
        // Channel 255 passes unchanged while value 255 becomes 254, and the single byte goes out
        // as it is: 3 + 3 + 1 = 7 bytes.
        QTRY_COMPARE(m_peer->received(), packet(255, 254) + packet(3, 0) + QByteArray(1, char(255)));
    }

    void checkBoxesSwitchTheirLines()
    {
        openWindowOnPeer();
        // Drops the start-up entries. Start-up left DTR off and RTS on, so one click on each box
        // turns both round.
        m_fake->clearLog();
        m_window->control<QCheckBox>("CheckBoxDTR")->click();
        m_window->control<QCheckBox>("CheckBoxRTS")->click();
        QCOMPARE(m_fake->log(), QStringList({"DTR on", "RTS off"}));
        QCOMPARE(m_fake->outputs(), int(Lines::Dtr));
        // The tick set to the one it has runs nothing.
        m_window->control<QCheckBox>("CheckBoxDTR")->setChecked(true);
        QCOMPARE(m_fake->log().size(), 2);
        QVERIFY(m_errors.isEmpty());
    }

    void startUpOpenErrors_data()
    {
        QTest::addColumn<Unavailable>("why");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << Unavailable::Missing
                                 << QStringLiteral("Попытка открыть несуществующий COM-порт.");
        QTest::newRow("held by another program")
            << Unavailable::Held << QStringLiteral("Порт занят другой программой.");
        QTest::newRow("user may not open it")
            << Unavailable::Forbidden
            << QStringLiteral("Нет прав доступа к порту: добавьте пользователя в группу dialout.");
        QTest::newRow("line set-up refused")
            << Unavailable::LineSetupRefused << QStringLiteral("Ошибка функции SetCommState.");
    }
    void startUpOpenErrors()
    {
        QFETCH(Unavailable, why);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString port = m_peer->slavePath();
        std::unique_ptr<SerialPort> holder;
        // Takes the port with a second SerialPort, which keeps it until the test ends. True means
        // that it was opened, so the window will find it taken.
        const auto hold = [&] {
            holder = std::make_unique<SerialPort>(port);
            return !holder->open().failed();
        };
        switch (why) {
        case Unavailable::Missing:
            port = dir.filePath(QStringLiteral("no-such-port"));
            break;
        case Unavailable::Held:
            QVERIFY(hold());
            break;
        case Unavailable::Forbidden:
            // Held here too, but with access denied by the fake the text expected is the one on
            // access rights, not the one on a busy port.
            QVERIFY(hold());
            m_fake->denyAccess();
            break;
        case Unavailable::LineSetupRefused:
            m_fake->failSwitching(EIO);
            break;
        }
        m_fake->setInputs(Lines::Cts);
        // Has to follow the switch: the holder's own opening goes through the same fake and may
        // have left entries, while the log must be empty at the end.
        m_fake->clearLog();

        openWindow(port);
        QCOMPARE(m_errors.texts(), QStringList({expected}));
        // The rest of start-up was skipped: stored ticks, indicators off, no key preview.
        QVERIFY(!m_window->link().isOpen());
        // The opposite of what start-up on a free port leaves, DTR off and RTS on, so these ticks
        // show that the step was not reached.
        QVERIFY(m_window->control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(!m_window->control<QCheckBox>("CheckBoxRTS")->isChecked());
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), offColour());
        QVERIFY(!m_window->keyPreview());
        QVERIFY(m_fake->log().isEmpty());
    }

    void withoutAPortSlidersSendNothingAndTheBoxesComplain()
    {
        QTemporaryDir dir;
        openWindow(dir.filePath(QStringLiteral("no-such-port")));
        m_errors.clear();
        m_window->control<QScrollBar>("ScrollBarX")->setValue(10);
        m_window->control<QScrollBar>("ScrollBarFar")->setValue(255);
        QVERIFY(m_errors.isEmpty());
        // Unlike the sliders, the boxes report a missing port at each click. The first click ticks
        // RTS, the later one clears DTR, both from the stored ticks.
        m_window->control<QCheckBox>("CheckBoxRTS")->click();
        QCOMPARE(m_errors.texts(), QStringList({"Ошибка функции EscapeCommFunction."}));
        // The box keeps its new tick although no line changed.
        QVERIFY(m_window->control<QCheckBox>("CheckBoxRTS")->isChecked());
        m_window->control<QCheckBox>("CheckBoxDTR")->click();
        QCOMPARE(m_errors.size(), 2);
        QVERIFY(!m_window->control<QCheckBox>("CheckBoxDTR")->isChecked());
    }

    void theDeviceGoingAwayIsShownOnceAndTheToolGoesOn()
    {
        m_fake->setInputs(Lines::Cts | Lines::Dsr);
        openWindowOnPeer();
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), Red);
        // The error box as the operator meets it: modal, an event loop of its own.
        qint64 boxCpu = -1;
        // Runs while the error is being shown. The inner loop goes on delivering events for 400
        // ms, so a dead port that kept signalling would burn CPU time here.
        m_errors.setWhileShown([&] {
            const qint64 before = threadCpuMs();
            QEventLoop modal;
            QTimer::singleShot(400, &modal, &QEventLoop::quit);
            modal.exec();
            boxCpu = threadCpuMs() - before;
        });
        // The callback refers to boxCpu, a local, while m_errors outlives this function. A failing
        // check returns at once, so the removal must not depend on reaching the end.
        const auto boxGoes = qScopeGuard([this] { m_errors.setWhileShown({}); });

        m_peer->hangUp();
        QTRY_COMPARE(m_errors.texts(), QStringList({"Ошибка чтения из порта."}));
        // Stays at -1 until the inner loop has ended, so this waits for the box to be gone before
        // the time is judged.
        QTRY_VERIFY(boxCpu >= 0);
        // A spinning loop would have burnt the box's whole 400 ms.
        QVERIFY2(boxCpu < 200, qPrintable(QString::number(boxCpu)));
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), offColour());
        QCOMPARE(m_window->control<LedShape>("ShapeDSR")->brushColor(), offColour());
        QVERIFY(!m_window->link().isOpen());

        // Idle afterwards, shown once, and the window still works.
        const qint64 before = threadCpuMs();
        QVERIFY(!QTest::qWaitFor([this] { return m_errors.size() > 1; }, 400));
        QVERIFY2(threadCpuMs() - before < 200, qPrintable(QString::number(threadCpuMs() - before)));
        m_window->control<QScrollBar>("ScrollBarZ")->setValue(3);
        QCOMPARE(m_errors.size(), 1);
    }

    void exitDropsTheLinesBeforeReleasingThePort()
    {
        openWindowOnPeer();
        m_fake->clearLog();
        m_window.reset();
        QCOMPARE(m_fake->log(), QStringList({"DTR off", "RTS off"}));
        // Waited for, since the peer may notice the closing a little later; the log above is
        // compared as soon as the destructor has returned.
        QTRY_VERIFY(m_peer->portClosed());
        QVERIFY(m_errors.isEmpty());
    }

    void aCloseFailureAtExitGoesToStandardError()
    {
        openWindowOnPeer();
        // Set after the window has opened: any earlier, the opening itself would fail, as in
        // startUpOpenErrors().
        m_fake->failSwitching(EIO);
        // Announced beforehand, and the test fails if the warning does not come, so this line is
        // also the check that the failure was reported.
        QTest::ignoreMessage(QtWarningMsg, "Closing the port: Ошибка функции EscapeCommFunction");
        m_window.reset();
        QTRY_VERIFY(m_peer->portClosed());
        QVERIFY(m_errors.isEmpty());
    }

    void exitWithALineReportOnItsWay()
    {
        openWindowOnPeer();
        // The watcher hands this over while the window goes: exit neither waits
        // for it nor lets it reach the indicators.
        m_fake->setInputs(Lines::Cts | Lines::Dsr);
        // Nothing waits for the watcher here, so its report may be at any point of its way, and
        // the result has to be the same for all of them.
        m_window.reset();
        QTRY_VERIFY(m_peer->portClosed());
        QVERIFY(m_errors.isEmpty());
    }
};

QTEST_MAIN(tst_DeviceCommands)
#include "tst_devicecommands.moc"
