// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "ErrorCapture.h"
#include "EventCount.h"
#include "GLView.h"
#include "LinkPort.h"
#include "PtyPeer.h"
#include "SensorChannels.h"
#include "frmMain.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <initializer_list>
#include <memory>

#include <unistd.h>

namespace {

// The view state in its stored order: AngleZ, AngleX, AngleY, VertShift, SideShift, ViewAngle.
std::array<float, 6> fields(const ViewState &v)
{
    return {v.AngleZ, v.AngleX, v.AngleY, v.VertShift, v.SideShift, v.ViewAngle};
}

} // namespace

// The sensor's packets reaching the window through a real pseudo-terminal that
// the window opens by name, as it would open the device.
class tst_SensorReadouts : public QObject
{
    Q_OBJECT

    std::unique_ptr<PtyPeer> m_device;
    std::unique_ptr<TfrmGL> m_window;
    ErrorCapture m_errors;

    // The read-outs in channel order, by the channel table.
    QList<QLabel *> readOuts() const
    {
        QList<QLabel *> labels;
        for (const SensorChannels::Channel &channel : SensorChannels::All)
            labels.append(m_window->control<QLabel>(channel.label));
        return labels;
    }

    // Writes everything, letting the window read as the pseudo-terminal fills.
    bool send(const QByteArray &data)
    {
        qsizetype sent = 0;
        const auto writeSome = [&] {
            while (sent < data.size()) {
                const ssize_t n =
                    ::write(m_device->master(), data.constData() + sent, size_t(data.size() - sent));
                if (n <= 0)
                    return false;
                sent += n;
            }
            return true;
        };
        [&] { QTRY_VERIFY_WITH_TIMEOUT(writeSome(), 10000); }();
        return sent == data.size();
    }

    // Sends data and waits until the window has taken at least one event's worth.
    bool sendAndWaitForEvent(const QByteArray &data)
    {
        QSignalSpy events(serialPortOf(m_window->link()), &SerialPort::received);
        return send(data) && events.wait(5000);
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_device = std::make_unique<PtyPeer>();
        QVERIFY(m_device->isValid());
        m_window = std::make_unique<TfrmGL>(m_device->slavePath());
        QVERIFY(m_window->link().isOpen());
    }
    void cleanup()
    {
        m_window.reset();
        m_device.reset();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.texts().join(QLatin1Char('\n'))));
    }

    void startsBlank()
    {
        for (QLabel *label : readOuts())
            QCOMPARE(label->text(), QStringLiteral("- 00"));
    }

    // One packet from a fresh start: its field and its read-out change, nothing else.
    void onePacket_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("readOut"); // index into readOuts()
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("field"); // index into fields()
        QTest::addColumn<float>("value");

        QTest::newRow("1: X") << bytes({255, 1, 200}) << 0 << QStringLiteral("X: -214") << 1 << -214.0f;
        QTest::newRow("2: Y") << bytes({255, 2, 200}) << 1 << QStringLiteral("Y: 200") << 0 << 73.0f;
        QTest::newRow("3: Z") << bytes({255, 3, 254}) << 2 << QStringLiteral("Z: -260") << 2 << -260.0f;
        QTest::newRow("4: Vert") << bytes({255, 4, 137}) << 3 << QStringLiteral("Vert: 137") << 3 << 1.0f;
        QTest::newRow("5: Centr") << bytes({255, 5, 0}) << 4 << QStringLiteral("Centr: 0") << 4 << -12.7f;
        QTest::newRow("6: Far") << bytes({255, 6, 254}) << 5 << QStringLiteral("Far: 254") << 5
                                << 102.333336f;
    }
    void onePacket()
    {
        QFETCH(QByteArray, packet);
        QFETCH(int, readOut);
        QFETCH(QString, caption);
        QFETCH(int, field);
        QFETCH(float, value);

        const auto before = fields(m_window->viewState());
        QVERIFY(send(packet));
        QTRY_COMPARE(readOuts()[readOut]->text(), caption);

        const auto after = fields(m_window->viewState());
        for (int i = 0; i < 6; ++i) {
            // As doubles: the float comparison would let a neighbouring float pass.
            QCOMPARE(double(after[std::size_t(i)]), double(i == field ? value : before[std::size_t(i)]));
            if (i != readOut)
                QCOMPARE(readOuts()[i]->text(), QStringLiteral("- 00"));
        }
    }

    void severalPacketsInOneWriteAllShow()
    {
        QVERIFY(send(bytes({255, 1, 100, 255, 4, 50, 17, 255, 6, 0, 255, 2, 0})));
        QTRY_COMPARE(m_window->control<QLabel>("LabelY")->text(), QStringLiteral("Y: 0"));
        QCOMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: -234"));
        QCOMPARE(m_window->control<QLabel>("LabelUp")->text(), QStringLiteral("Vert: 50"));
        QCOMPARE(m_window->control<QLabel>("LabelFar")->text(), QStringLiteral("Far: 0"));
        QCOMPARE(m_window->control<QLabel>("LabelZ")->text(), QStringLiteral("- 00"));
        QCOMPARE(m_window->control<QLabel>("LabelLeft")->text(), QStringLiteral("- 00"));
        QCOMPARE(double(m_window->viewState().ViewAngle), double(17.666666f));
        QCOMPARE(m_window->viewState().AngleZ, -127.0f);
    }

    // A packet cut across events counts once, with its own value: with a history
    // of 127s, 200 gives X 14; a zero taken for the missing value would give -26.
    void packetSplitAcrossEvents_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::newRow("after marker") << QList<QByteArray>{bytes({255}), bytes({1, 200})};
        QTest::newRow("after channel") << QList<QByteArray>{bytes({255, 1}), bytes({200})};
        QTest::newRow("after each byte") << QList<QByteArray>{bytes({255}), bytes({1}), bytes({200})};
    }
    void packetSplitAcrossEvents()
    {
        QFETCH(QList<QByteArray>, pieces);
        QVERIFY(send(bytes({255, 1, 127}).repeated(10)));
        QTRY_COMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: 0"));

        for (const QByteArray &piece : pieces.mid(0, pieces.size() - 1)) {
            QVERIFY(sendAndWaitForEvent(piece));
            QCOMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: 0"));
        }
        QVERIFY(send(pieces.last()));
        QTRY_COMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: 14"));
        QCOMPARE(m_window->viewState().AngleX, 14.0f);
        // One more 127: had a zero entered the history, the average would drop below 127.
        QVERIFY(send(bytes({255, 1, 127, 255, 5, 1})));
        QTRY_COMPARE(m_window->control<QLabel>("LabelLeft")->text(), QStringLiteral("Centr: 1"));
        QCOMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: 14"));
    }

    void oneRepaintPerEventWithOrWithoutPackets()
    {
        QSignalSpy events(serialPortOf(m_window->link()), &SerialPort::received);
        QSignalSpy repaints(m_window.get(), &TfrmGL::repaintRequested);

        QVERIFY(send(bytes({1, 2, 3, 255, 9, 4})));
        QTRY_VERIFY(events.count() >= 1);
        QCOMPARE(repaints.count(), events.count());
        for (QLabel *label : readOuts())
            QCOMPARE(label->text(), QStringLiteral("- 00"));
        QCOMPARE(m_window->viewState().AngleX, -150.0f);

        QVERIFY(send(bytes({255, 4, 0, 255, 4, 254})));
        QTRY_COMPARE(m_window->control<QLabel>("LabelUp")->text(), QStringLiteral("Vert: 254"));
        QCOMPARE(repaints.count(), events.count());
    }

    void aPacketBringsAFrame()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QSignalSpy frames(m_window->glView(), &GLView::frameSwapped);
        m_window->RepaintRequest();
        QVERIFY(frames.wait(5000));
        frames.clear();
        QVERIFY(send(bytes({255, 6, 0})));
        QVERIFY(frames.wait(5000));
        QCOMPARE(m_window->control<QLabel>("LabelFar")->text(), QStringLiteral("Far: 0"));
    }

    // A stream faster than the screen, with the panel shown: the read-out is
    // painted no more often than the view draws frames, and after the stream it
    // shows the last packet's number.
    void aFastStreamPaintsTheReadOutsAtTheFramesPace()
    {
        m_window->control<QToolButton>("SpeedButton2")->click();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QLabel *up = m_window->control<QLabel>("LabelUp");
        QVERIFY(up->isVisible());
        QSignalSpy frames(m_window->glView(), &GLView::frameSwapped);
        m_window->RepaintRequest();
        QVERIFY(frames.wait(5000));

        EventCount paints(up, QEvent::Paint);
        QSignalSpy events(serialPortOf(m_window->link()), &SerialPort::received);
        frames.clear();
        constexpr int Packets = 300;
        int written = 0;
        QTimer sensor;
        sensor.setTimerType(Qt::PreciseTimer);
        connect(&sensor, &QTimer::timeout, this, [&] {
            if (written < Packets && send(bytes({255, 4, written % 254})))
                ++written;
        });
        sensor.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(written, Packets, 10000);
        sensor.stop();
        QTRY_COMPARE(up->text(), QStringLiteral("Vert: 45"));
        // Packets outran the frames, or the test shows nothing.
        QVERIFY2(events.count() > frames.count() + 1,
                 qPrintable(QStringLiteral("%1 events, %2 frames").arg(events.count()).arg(frames.count())));
        QVERIFY2(paints.count() <= frames.count() + 1,
                 qPrintable(QStringLiteral("%1 paints, %2 frames").arg(paints.count()).arg(frames.count())));
        QVERIFY(paints.count() > 0);
    }

    // A read-out's new caption repaints the read-out alone: neither the panel
    // beneath it nor a control it reaches under ("Vert: 253" reaches one pixel
    // under ScrollBarAlfa), which would cost more than the view's frame.
    void aCaptionChangeRepaintsTheReadOutAlone_data()
    {
        QTest::addColumn<int>("first");
        QTest::newRow("under the transparency slider") << 250;
        QTest::newRow("clear of it") << 10;
    }
    void aCaptionChangeRepaintsTheReadOutAlone()
    {
        QFETCH(int, first);
        m_window->control<QToolButton>("SpeedButton2")->click();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QLabel *up = m_window->control<QLabel>("LabelUp");
        QVERIFY(up->isVisible());
        QVERIFY(sendAndWaitForEvent(bytes({255, 4, first})));
        QTRY_COMPARE(up->text(), QStringLiteral("Vert: %1").arg(first));
        QTest::qWait(200);

        EventCount readOut(up, QEvent::Paint);
        EventCount panel(m_window->control<QWidget>("GroupBox"), QEvent::Paint);
        EventCount slider(m_window->control<QWidget>("ScrollBarAlfa"), QEvent::Paint);
        for (int value = first + 1; value <= first + 3; ++value) {
            QVERIFY(sendAndWaitForEvent(bytes({255, 4, value})));
            QTRY_COMPARE(up->text(), QStringLiteral("Vert: %1").arg(value));
            QTRY_VERIFY(readOut.count() >= value - first);
        }
        QTest::qWait(200);
        QCOMPARE(panel.count(), 0);
        QCOMPARE(slider.count(), 0);
    }

    // The "O" button moves the trims and nothing else; the next packets of
    // channels 3 and 1 use them.
    void trimResetReachesTheNextPackets()
    {
        QVERIFY(send(bytes({255, 3, 127}).repeated(10)));
        QTRY_COMPARE(m_window->control<QLabel>("LabelZ")->text(), QStringLiteral("Z: -56"));

        QSignalSpy repaints(m_window.get(), &TfrmGL::repaintRequested);
        m_window->control<QToolButton>("SpeedButton1")->click();
        QCOMPARE(repaints.count(), 0);
        QCOMPARE(m_window->control<QLabel>("LabelZ")->text(), QStringLiteral("Z: -56"));
        QCOMPARE(m_window->viewState().AngleY, -56.0f);

        QVERIFY(send(bytes({255, 3, 127})));
        QTRY_COMPARE(m_window->control<QLabel>("LabelZ")->text(), QStringLiteral("Z: -22"));
        QVERIFY(send(bytes({255, 1, 127})));
        // One 127 in a window of ten: a = 12, x = 12 - 277 + 36.
        QTRY_COMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: -278"));
        QCOMPARE(m_window->viewState().AngleX, -278.0f);
    }

    void panelSettingsAreReadAtEachEvent()
    {
        m_window->control<QScrollBar>("ScrollBarF")->setValue(2);
        m_window->control<QScrollBar>("ScrollBarCentrY")->setValue(-100);
        QVERIFY(send(bytes({255, 1, 100, 255, 1, 201, 255, 2, 0})));
        QTRY_COMPARE(m_window->control<QLabel>("LabelY")->text(), QStringLiteral("Y: 0"));
        QCOMPARE(m_window->viewState().AngleZ, -227.0f);
        // (100 + 201) / 2 = 150.
        QCOMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: 46"));
    }

    // More than the port hands over in one event and more than any fixed buffer
    // of old: every packet counts, the last ten make the average.
    void aLongStream()
    {
        QByteArray stream;
        for (int i = 0; i < 4000; ++i)
            stream += bytes({255, 1, i % 255});
        stream += bytes({255, 6, 77});
        QSignalSpy events(serialPortOf(m_window->link()), &SerialPort::received);
        QVERIFY(send(stream));
        QTRY_COMPARE(m_window->control<QLabel>("LabelFar")->text(), QStringLiteral("Far: 77"));
        QVERIFY(events.count() > 1);
        // 165 to 174: a = 169.
        QCOMPARE(m_window->control<QLabel>("LabelX")->text(), QStringLiteral("X: 84"));
    }
};

QTEST_MAIN(tst_SensorReadouts)
#include "tst_sensorreadouts.moc"
