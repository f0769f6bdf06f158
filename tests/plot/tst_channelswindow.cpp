// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelHistory.h"
#include "ChannelLanes.h"
#include "ChannelsWindow.h"
#include "Files.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

constexpr qint64 Ms = 1'000'000; // ns
const std::array<QString, 6> Names{"X", "Y", "Z", "Vert", "Centr", "Far"};
const std::array<std::pair<qint32, qint32>, 6> Ranges{
    {{-574, 334}, {0, 254}, {-454, 454}, {0, 254}, {0, 254}, {0, 254}}};

qint64 monotonicNs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// How long a frame's wait can be: the pacer's refresh and the event loop's turn.
constexpr int FrameMs = 100;

} // namespace

// The channels window on a screen: its lanes follow the points as they come,
// at most once a refresh, and not at all while paused, hidden or minimised;
// the cursor reads the values back; the buttons save what it shows.
class tst_ChannelsWindow : public QObject
{
    Q_OBJECT

    ChannelHistory m_history;
    std::unique_ptr<ChannelsWindow> m_window;
    qint64 m_time = 0;
    int m_value = 0;

    ChannelLanes *lanes() const { return m_window->lanes(); }

    // A packet on every channel, 10 ms after the last ones, each a new value;
    // viewFrameDue as the 3D view's frame for them is due or not.
    void addPoints(int rounds = 1, bool viewFrameDue = false)
    {
        for (int r = 0; r < rounds; ++r) {
            m_time += 10 * Ms;
            m_value = (m_value + 37) % 255;
            for (int c = 1; c <= 6; ++c)
                m_history.add(c, m_time, quint8(m_value), m_value - (c == 1 ? 300 : 0));
            m_window->pointsAdded(viewFrameDue);
        }
    }

    // What the screen shows of the lanes: what was drawn, without drawing again.
    QImage onScreen() const
    {
        const QPoint at = lanes()->mapTo(m_window.get(), QPoint(0, 0));
        return m_window->screen()
            ->grabWindow(m_window->winId(), at.x(), at.y(), lanes()->width(), lanes()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Waits long enough for a frame that would come, and says whether one came.
    bool paintsAfterAWhile(int paintsBefore) const
    {
        QTest::qWait(3 * FrameMs);
        return lanes()->paints() != paintsBefore;
    }

private slots:
    void init()
    {
        m_history.clear();
        m_time = monotonicNs();
        m_value = 0;
        m_window = std::make_unique<ChannelsWindow>(m_history);
        m_window->setChannels(Names, Ranges);
        m_window->resize(800, 500);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        addPoints(20);
        QTRY_VERIFY(lanes()->paintedRange(1).has_value());
    }
    void cleanup() { m_window.reset(); }

    void lanesChangeWhenPointsCome()
    {
        QTest::qWait(3 * FrameMs);
        const QImage before = onScreen();
        const int paints = lanes()->paints();
        addPoints(5);
        QTRY_VERIFY(lanes()->paints() > paints);
        QCOMPARE(lanes()->end(), m_time);
        QTRY_VERIFY(onScreen() != before);
    }

    // Any number of packets within a refresh give one frame; none come after
    // it while no packet does.
    void oneFrameForManyPackets()
    {
        QTest::qWait(3 * FrameMs);
        const int paints = lanes()->paints();
        addPoints(100);
        QTRY_COMPARE(lanes()->paints(), paints + 1);
        QVERIFY(!paintsAfterAWhile(paints + 1));
    }

    // The 3D view's frame for the same packets goes first: the lanes wait for
    // it, then draw once. A view frame with nothing waiting, or one that comes
    // while paused, draws nothing.
    void lanesFollowTheViewsFrame()
    {
        QTest::qWait(3 * FrameMs);
        const int paints = lanes()->paints();
        addPoints(5, true);
        QVERIFY(!paintsAfterAWhile(paints));
        m_window->viewFrameDrawn();
        QTRY_COMPARE(lanes()->paints(), paints + 1);
        QCOMPARE(lanes()->end(), m_time);
        m_window->viewFrameDrawn();
        QVERIFY(!paintsAfterAWhile(paints + 1));

        addPoints(1, true);
        m_window->setPaused(true);
        m_window->viewFrameDrawn();
        QVERIFY(!paintsAfterAWhile(paints + 1));
        m_window->setPaused(false);
        QTRY_COMPARE(lanes()->end(), m_time);
    }

    void pauseHoldsThePicture_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Space") << true;
        QTest::newRow("the button") << false;
    }
    void pauseHoldsThePicture()
    {
        QFETCH(bool, byKey);
        auto *button = m_window->findChild<QAbstractButton *>("pauseButton");
        QVERIFY(button);
        const auto toggle = [&] {
            if (byKey)
                QTest::keyClick(m_window.get(), Qt::Key_Space);
            else
                button->click();
        };
        QTest::qWait(3 * FrameMs);
        toggle();
        QVERIFY(m_window->isPaused());
        QCOMPARE(button->text(), "Resume");
        const QImage held = onScreen();
        const qint64 heldEnd = lanes()->end();
        const int paints = lanes()->paints();
        addPoints(30);
        QVERIFY(!paintsAfterAWhile(paints));
        QCOMPARE(onScreen(), held);
        QCOMPARE(m_history.size(4), 50); // kept all the same

        toggle();
        QVERIFY(!m_window->isPaused());
        QCOMPARE(button->text(), "Pause");
        QTRY_VERIFY(lanes()->paints() > paints);
        QCOMPARE(lanes()->end(), m_time);
        QVERIFY(lanes()->end() > heldEnd);
        QTRY_VERIFY(onScreen() != held);
    }

    void nothingIsDrawnUnseen_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("hidden") << false;
        QTest::newRow("minimised") << true;
    }
    void nothingIsDrawnUnseen()
    {
        QFETCH(bool, minimised);
        if (minimised)
            m_window->showMinimized();
        else
            m_window->hide();
        QTRY_VERIFY(minimised ? m_window->isMinimized() : !m_window->isVisible());
        QTest::qWait(3 * FrameMs);
        const int paints = lanes()->paints();
        addPoints(30);
        QVERIFY(!paintsAfterAWhile(paints));
        m_window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE(lanes()->end(), m_time);
        QVERIFY(lanes()->paints() > paints);
    }

    // The cursor's time is where the mouse is; its values are what the
    // read-outs showed then.
    void cursorReadsTheValues()
    {
        m_history.clear();
        const qint64 t0 = m_time + 1000 * Ms;
        m_history.add(1, t0, 10, -200);
        m_history.add(2, t0 + 2000 * Ms, 20, 20);
        m_history.add(1, t0 + 4000 * Ms, 30, -100);
        m_history.add(4, t0 + 8000 * Ms, 40, 40);
        m_history.add(5, t0 + 9000 * Ms, 50, 50);
        m_window->pointsAdded();
        QTRY_COMPARE(lanes()->end(), t0 + 9000 * Ms);
        QVERIFY(!lanes()->cursorTime());

        // The span is 10 s: t0 - 1 s at the left edge, t0 + 9 s at the right.
        const int left = lanes()->width() / 4;
        QTest::mouseMove(lanes(), QPoint(left, lanes()->height() / 2));
        QTRY_VERIFY(lanes()->cursorTime().has_value());
        const qint64 at = *lanes()->cursorTime();
        // A quarter of the way, less the labels at the left: some time before t0 + 1.5 s.
        QVERIFY(at > t0 - 1000 * Ms && at < t0 + 1500 * Ms);
        QCOMPARE(lanes()->cursorValue(1), at >= t0 ? std::optional<qint32>(-200) : std::nullopt);
        QCOMPARE(lanes()->cursorValue(2), std::optional<qint32>());

        lanes()->setCursorX(lanes()->width() - 20);
        QVERIFY(*lanes()->cursorTime() > t0 + 8500 * Ms);
        QCOMPARE(lanes()->cursorValue(1), std::optional<qint32>(-100));
        QCOMPARE(lanes()->cursorValue(2), std::optional<qint32>(20));
        QCOMPARE(lanes()->cursorValue(3), std::optional<qint32>());
        QCOMPARE(lanes()->cursorValue(4), std::optional<qint32>(40));

        QTest::mouseMove(m_window->findChild<QAbstractButton *>("pauseButton"));
        QTRY_VERIFY(!lanes()->cursorTime());
    }

    void rangeFitsOrIsFull()
    {
        m_history.clear();
        m_history.add(1, m_time, 1, -120);
        m_history.add(1, m_time + Ms, 1, -80);
        m_history.add(2, m_time + Ms, 50, 50);
        m_window->pointsAdded();
        QTRY_COMPARE(lanes()->paintedRange(1), (std::pair<qint32, qint32>(-120, -80)));
        // A flat line gets a range of its own around it.
        QCOMPARE(lanes()->paintedRange(2), (std::pair<qint32, qint32>(49, 51)));
        QVERIFY(!lanes()->paintedRange(3));

        auto *fit = m_window->findChild<QCheckBox *>("fitBox");
        QVERIFY(fit);
        fit->click();
        QTRY_COMPARE(lanes()->paintedRange(1), (std::pair<qint32, qint32>(-574, 334)));
        QCOMPARE(lanes()->paintedRange(2), (std::pair<qint32, qint32>(0, 254)));
    }

    // A hidden lane is not drawn; the others share its room.
    void lanesHideAndShow()
    {
        auto *x = m_window->findChild<QAbstractButton *>("lane1");
        QVERIFY(x);
        QCOMPARE(x->text(), "X");
        x->click();
        QVERIFY(!lanes()->laneShown(1));
        QTRY_VERIFY(!lanes()->paintedRange(1));
        QVERIFY(lanes()->paintedRange(2));
        x->click();
        QTRY_VERIFY(lanes()->paintedRange(1));
    }

    void spanIsTwoTo120Seconds()
    {
        auto *span = m_window->findChild<QSpinBox *>("spanBox");
        QVERIFY(span);
        QCOMPARE(span->value(), 10);
        QCOMPARE(lanes()->span(), 10'000 * Ms);
        span->setValue(1);
        QCOMPARE(lanes()->span(), 2'000 * Ms);
        span->setValue(500);
        QCOMPARE(lanes()->span(), 120'000 * Ms);
    }

    void savesPictureAndData()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        m_history.clear();
        m_history.add(4, m_time, 137, 137);
        m_history.add(1, m_time + 5 * Ms, 127, -254);
        m_history.add(4, m_time + 5 * Ms, 140, 140);
        QSignalSpy failures(m_window.get(), &ChannelsWindow::failed);

        QVERIFY(m_window->savePicture(dir.filePath("lanes.png")));
        const QImage picture(dir.filePath("lanes.png"));
        QCOMPARE(picture.size(), lanes()->size() * lanes()->devicePixelRatio());

        QVERIFY(m_window->saveData(dir.filePath("data.csv")));
        const QList<QByteArray> rows = fileContents(dir.filePath("data.csv")).split('\n');
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0), "time,seconds,channel,received,X,Y,Z,Vert,Centr,Far\r");
        // Times of day are the wall clock's; the rest is the points'.
        QCOMPARE(rows.at(1).mid(24), ",0.000000,4,137,,,,137,,\r");
        QCOMPARE(rows.at(2).mid(24), ",0.005000,1,127,-254,,,137,,\r");
        QCOMPARE(rows.at(3).mid(24), ",0.005000,4,140,-254,,,140,,\r");
        QCOMPARE(rows.at(4), "");
        QVERIFY(failures.isEmpty());

        QVERIFY(!m_window->saveData(dir.filePath("no-such-folder/data.csv")));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.at(0).at(0).toString().startsWith("Cannot save the data to "));
    }
};

QTEST_MAIN(tst_ChannelsWindow)
#include "tst_channelswindow.moc"
