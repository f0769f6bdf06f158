// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "ErrorCapture.h"
#include "LevelHere.h"
#include "Operator.h"
#include "PtyPeer.h"
#include "SensorLink.h"
#include "ViewMenu.h"
#include "frmMain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>
#include <memory>

namespace {

using Triple = std::array<int, 3>;

QByteArray repeated(const QByteArray &packet, int times)
{
    return packet.repeated(times);
}

} // namespace

// "Level here" from the view's menu, in a window fed by a pseudo-terminal as by
// the sensor: the trims it sets, what it says, and the packets after it.
class tst_LevelHere : public QObject
{
    Q_OBJECT

    std::unique_ptr<PtyPeer> m_device;
    std::unique_ptr<TfrmGL> m_window;
    QAction *m_levelHere = nullptr;
    int m_applied = 0;
    ErrorCapture m_errors;

    // The trims of channels 1, 2 and 3 as the panel shows them.
    Triple trims() const
    {
        return {m_window->control<QScrollBar>("ScrollBarCentrX")->value(),
                m_window->control<QScrollBar>("ScrollBarCentrY")->value(),
                m_window->control<QScrollBar>("ScrollBarCentrZ")->value()};
    }
    // The angles channels 1, 2 and 3 write, in that order.
    Triple angles() const
    {
        const ViewState &v = m_window->viewState();
        return {int(v.AngleX), int(v.AngleZ), int(v.AngleY)};
    }
    // The read-outs of channels 1, 2 and 3.
    QStringList captions() const
    {
        return {m_window->control<QLabel>("LabelX")->text(), m_window->control<QLabel>("LabelY")->text(),
                m_window->control<QLabel>("LabelZ")->text()};
    }
    // Sends stream and waits until the window has applied its packets.
    bool feed(const QByteArray &stream, int packets)
    {
        const int until = m_applied + packets;
        if (!m_device->send(stream))
            return false;
        [&] { QTRY_COMPARE_WITH_TIMEOUT(m_applied, until, 10000); }();
        return m_applied == until;
    }

private slots:
    void initTestCase() { Operator::setProgram(QStringLiteral("attitude")); }
    void init()
    {
        m_errors.clear();
        m_applied = 0;
        m_device = std::make_unique<PtyPeer>();
        QVERIFY(m_device->isValid());
        m_window = std::make_unique<TfrmGL>(m_device->slavePath());
        QVERIFY(m_window->link().isOpen());
        connect(&m_window->link(), &SensorLink::readingsApplied, this,
                [this](const SensorLink::Batch &batch) { m_applied += int(batch.packets.size()); });
        auto *menu = new ViewMenu(m_window.get());
        (new LevelHere(m_window.get()))->addMenuEntry(menu->menu());
        m_levelHere = menu->menu()->findChild<QAction *>(QStringLiteral("levelHereAction"));
        QVERIFY(m_levelHere);
        QCOMPARE(m_levelHere->text(), QStringLiteral("Level here"));
    }
    void cleanup()
    {
        m_window.reset();
        m_device.reset();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.texts().join(QLatin1Char('\n'))));
    }

    // A scripted stream, levelled with N as it starts (10), then one more packet
    // of each channel: the trims, the lines said, the angles and read-outs shown
    // at once, before any packet, and the angles of those packets.
    void levelsTheStream_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("packets");
        QTest::addColumn<Triple>("expected");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<Triple>("shownAngles");
        QTest::addColumn<QStringList>("shownCaptions");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<Triple>("nextAngles");

        const QByteArray steady = bytes({255, 1, 137, 255, 2, 150, 255, 3, 120});
        QTest::newRow("all three levelled")
            << repeated(steady, 10) << 30 << Triple{50, -23, 7} << QStringList() << Triple{0, 0, 0}
            << QStringList{"X: 0", "Y: 150", "Z: 0"} << steady << Triple{0, 0, 0};
        const QByteArray far = bytes({255, 1, 0, 255, 2, 254, 255, 3, 10});
        QTest::newRow("each stops at an end of its range")
            << repeated(far, 10) << 30 << Triple{100, -100, 100}
            << QStringList{"attitude: Level here: channel 1 (X) cannot be levelled: its trim would be 187, "
                           "beyond "
                           "100; it stops there, 174 degrees from level",
                           "attitude: Level here: channel 2 (Y) cannot be levelled: its trim would be -127, "
                           "beyond "
                           "-100; it stops there, 27 degrees from level",
                           "attitude: Level here: channel 3 (Z) cannot be levelled: its trim would be 117, "
                           "beyond "
                           "100; it stops there, 34 degrees from level"}
            << Triple{-174, 27, -34} << QStringList{"X: -174", "Y: 254", "Z: -34"} << far
            << Triple{-174, 27, -34};
        // Channels 1 and 3 keep the trims they start with (60, -28); their first
        // packets then average with the nine zeros their windows start with (12).
        QTest::newRow("only channel 2 has come")
            << bytes({255, 2, 100, 255, 2, 90}) << 2 << Triple{60, 37, -28} << QStringList()
            << Triple{-150, 0, 0} << QStringList{"- 00", "Y: 90", "- 00"}
            << bytes({255, 2, 90, 255, 1, 127, 255, 3, 127}) << Triple{-230, 0, -286};
        // Channel 1's angle stays where the view starts, -150.
        QTest::newRow("nothing has come")
            << bytes({17, 42, 255, 7, 3}) << 0 << Triple{60, 0, -28} << QStringList() << Triple{-150, 0, 0}
            << QStringList{"- 00", "- 00", "- 00"} << bytes({255, 2, 127}) << Triple{-150, 0, 0};
    }
    void levelsTheStream()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, packets);
        QFETCH(Triple, expected);
        QFETCH(QStringList, said);
        QFETCH(Triple, shownAngles);
        QFETCH(QStringList, shownCaptions);
        QFETCH(QByteArray, next);
        QFETCH(Triple, nextAngles);

        QVERIFY(feed(stream, packets));
        for (const QString &line : said)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        QSignalSpy trimX(m_window->control<QScrollBar>("ScrollBarCentrX"), &QScrollBar::valueChanged);
        const quint64 found = m_window->link().decoder().packets();
        m_levelHere->trigger();
        QCOMPARE(trims(), expected);
        QCOMPARE(m_window->link().settings().trimX, expected[0]);
        QCOMPARE(m_window->link().settings().trimY, expected[1]);
        QCOMPARE(m_window->link().settings().trimZ, expected[2]);
        QCOMPARE(trimX.count(), expected[0] == 60 ? 0 : 1);
        // Shown before any packet comes, and nothing was received for it.
        QCOMPARE(angles(), shownAngles);
        QCOMPARE(captions(), shownCaptions);
        QCOMPARE(m_applied, packets);
        QCOMPARE(m_window->link().decoder().packets(), found);

        QVERIFY(feed(next, int(next.size() / 3)));
        QCOMPARE(angles(), nextAngles);
    }

    // Levelled twice on a steady stream: the second finds nothing to do.
    void secondTimeChangesNothing()
    {
        QVERIFY(feed(repeated(bytes({255, 1, 140, 255, 3, 100}), 10), 20));
        m_levelHere->trigger();
        QCOMPARE(trims(), (Triple{47, 0, 27}));
        QSignalSpy moved(m_window->control<QScrollBar>("ScrollBarCentrZ"), &QScrollBar::valueChanged);
        m_levelHere->trigger();
        QCOMPARE(trims(), (Triple{47, 0, 27}));
        QCOMPARE(moved.count(), 0);
    }

    // The "O" button keeps its meaning: the start trims, whatever levelling did.
    void theOButtonStillSetsItsTrims()
    {
        QVERIFY(feed(repeated(bytes({255, 1, 140, 255, 3, 100}), 10), 20));
        m_levelHere->trigger();
        m_window->control<QToolButton>("SpeedButton1")->click();
        QCOMPARE(trims(), (Triple{36, 0, -11}));
    }
};

QTEST_MAIN(tst_LevelHere)
#include "tst_levelhere.moc"
