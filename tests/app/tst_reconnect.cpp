// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"
#include "Bytes.h"
#include "ErrorCapture.h"
#include "FakeDevice.h"
#include "LedShape.h"
#include "PtyPeer.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using Lines = DeviceControl::Line;

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);

QColor offColour()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

// What the window has said on standard error, as it says it; Qt Test sees it
// too, so that a line a test expects is checked and kept out of the log.
QStringList said;
QtMessageHandler testsHandler = nullptr;

void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    said.append(message);
    testsHandler(type, context, message);
}

qsizetype timesSaid(const QString &pattern)
{
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    return std::count_if(said.begin(), said.end(),
                         [&](const QString &line) { return expression.match(line).hasMatch(); });
}

// A standard-error line the window must say.
void expectSaid(const QString &pattern)
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption));
}

} // namespace

// The window's port going away and coming back, on pseudo-terminals of the
// test's own reached through a link, as a device through its stable name: the
// link goes before the line does and comes back with a new line, as
// attitude-sim --link does. The modem lines are played through the seam.
class tst_Reconnect : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ErrorCapture> m_errors;

    QString link() const { return m_dir->filePath("sensor"); }
    // The device comes: a new line, and the link to it.
    std::unique_ptr<PtyPeer> plugIn()
    {
        auto peer = std::make_unique<PtyPeer>();
        if (!peer->isValid() || !QFile::link(peer->slavePath(), link()))
            return nullptr;
        return peer;
    }
    // The device goes: the link first, then the line.
    void pullOut(std::unique_ptr<PtyPeer> &peer)
    {
        QVERIFY(QFile::remove(link()));
        peer.reset();
    }

private slots:
    void initTestCase() { testsHandler = qInstallMessageHandler(keep); }
    void cleanupTestCase() { qInstallMessageHandler(testsHandler); }
    void init()
    {
        said.clear();
        m_fake = std::make_shared<FakeDevice>();
        DeviceControl::setReplacement(m_fake);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_errors = std::make_unique<ErrorCapture>();
    }
    void cleanup()
    {
        DeviceControl::setReplacement(nullptr);
        m_errors.reset();
    }

    // Pulled out and plugged in again: the error once, then the port opens by
    // itself with the lines as their boxes show and the indicators read afresh;
    // the packet the loss cut is not finished by the new line's bytes, and the
    // averages go on from where they were.
    void aLostPortOpensAgainByItself()
    {
        auto peer = plugIn();
        QVERIFY(peer);
        m_fake->setInputs(Lines::Cts);
        TfrmGL window(link());
        QVERIFY(window.link().isOpen());
        QCOMPARE(window.control<LedShape>("ShapeCTS")->brushColor(), Red);
        window.control<QScrollBar>("ScrollBarF")->setValue(100);
        window.control<QCheckBox>("CheckBoxDTR")->click(); // DTR back on, by the operator
        QVERIFY(peer->send(bytes({255, 1, 200, 255, 4, 140, 255, 5})));
        QTRY_COMPARE(window.link().decoder().scanState(), SensorDecoder::ScanState::GotChannel);
        QCOMPARE(window.control<QLabel>("LabelUp")->text(), "Vert: 140");

        expectSaid("lost the port .*/sensor \\(Ошибка чтения из порта\\); the tool opens it again as soon "
                   "as it is back\\.$");
        pullOut(peer);
        QTRY_COMPARE(m_errors->texts(), QStringList{"Ошибка чтения из порта."});
        QVERIFY(!window.link().isOpen());
        QVERIFY(window.link().waitingForPort());
        QCOMPARE(window.control<LedShape>("ShapeCTS")->brushColor(), offColour());

        m_fake->setInputs(Lines::Dsr);
        m_fake->clearLog();
        QSignalSpy opened(&window, &TfrmGL::portOpened);
        expectSaid("the port .*/sensor is back\\.$");
        peer = plugIn();
        QVERIFY(peer);
        QTRY_VERIFY(window.link().isOpen());
        QVERIFY(!window.link().waitingForPort());
        QCOMPARE(opened.count(), 1);
        // Opening switches both on; then each line as its box shows.
        QCOMPARE(m_fake->log(), QStringList({"DTR on", "RTS on", "DTR on", "RTS on"}));
        QVERIFY(window.control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(window.control<QCheckBox>("CheckBoxRTS")->isChecked());
        QCOMPARE(window.control<LedShape>("ShapeCTS")->brushColor(), offColour());
        QCOMPARE(window.control<LedShape>("ShapeDSR")->brushColor(), Green);

        // 16 would have finished the cut packet as channel 5's value.
        QVERIFY(peer->send(bytes({16, 255, 1, 100})));
        QTRY_COMPARE(window.link().decoder().packets(), quint64(3));
        QCOMPARE(window.control<QLabel>("LabelLeft")->text(), "- 00");
        QCOMPARE(window.link().decoder().historyX().entry(99), 200);
        QCOMPARE(window.link().decoder().historyX().entry(100), 100);
        QCOMPARE(m_errors->size(), 1);
    }

    // A line that comes and goes while the operator reads the error box: one box
    // at a time, the losses it does not show counted on standard error, the port
    // opened again after each; once the box is gone, the next loss has its own.
    void lossesWhileTheBoxIsOpenAreCountedNotStacked()
    {
        auto peer = plugIn();
        QVERIFY(peer);
        TfrmGL window(link());
        QVERIFY(window.link().isOpen());

        int open = 0;
        int mostOpen = 0;
        bool played = false;
        m_errors->setWhileShown([&] {
            ++open;
            mostOpen = std::max(mostOpen, open);
            const auto closes = qScopeGuard([&] { --open; });
            if (played)
                return;
            played = true;
            for (int loss = 0; loss < 3; ++loss) {
                peer = plugIn();
                QVERIFY(peer);
                QTRY_VERIFY(window.link().isOpen());
                pullOut(peer);
                QTRY_VERIFY(window.link().waitingForPort());
            }
            // Room for any box the losses might have queued.
            QTest::qWait(100);
        });

        pullOut(peer);
        QTRY_VERIFY(played && open == 0);
        QCOMPARE(mostOpen, 1);
        QCOMPARE(m_errors->texts(), QStringList{"Ошибка чтения из порта."});
        QCOMPARE(timesSaid(": lost the port .*/sensor "), 4);
        QCOMPARE(timesSaid(": the port .*/sensor is back\\.$"), 3);
        QCOMPARE(timesSaid("error box is still open: 1 more loss since it opened$"), 1);
        QCOMPARE(timesSaid("error box is still open: 2 more losses since it opened$"), 1);
        QCOMPARE(timesSaid("error box is still open: 3 more losses since it opened$"), 1);
        QCOMPARE(timesSaid("error box is still open"), 3);

        peer = plugIn();
        QVERIFY(peer);
        QTRY_VERIFY(window.link().isOpen());
        pullOut(peer);
        QTRY_COMPARE(m_errors->size(), 2);
        QCOMPARE(mostOpen, 1);
        QCOMPARE(timesSaid("error box is still open"), 3);
    }

    // A port missing at start-up opens when it comes, with start-up's own DTR off
    // and RTS on.
    void aPortMissingAtStartUpOpensWhenItComes()
    {
        expectSaid(
            "cannot open the port .*/sensor: there is no such device\\.\\n.*: the tool waits for it and "
            "opens it as soon as it appears \\(plug the adapter in\\)\\.\\n");
        std::unique_ptr<PtyPeer> peer; // outlives the window, which closes its port first
        TfrmGL window(link());
        QCOMPARE(m_errors->texts(), QStringList{"Попытка открыть несуществующий COM-порт."});
        QVERIFY(window.link().waitingForPort());
        QVERIFY(window.control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(!window.control<QCheckBox>("CheckBoxRTS")->isChecked());

        m_fake->setInputs(Lines::Cts);
        QSignalSpy opened(&window, &TfrmGL::portOpened);
        expectSaid("is back");
        peer = plugIn();
        QVERIFY(peer);
        QTRY_VERIFY(window.link().isOpen());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(m_fake->log(), QStringList({"DTR on", "RTS on", "DTR off", "RTS on"}));
        QVERIFY(!window.control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(window.control<QCheckBox>("CheckBoxRTS")->isChecked());
        QCOMPARE(window.control<LedShape>("ShapeCTS")->brushColor(), Red);
        QVERIFY(peer->send(bytes({255, 6, 150})));
        QTRY_COMPARE(window.control<QLabel>("LabelFar")->text(), "Far: 150");
        QCOMPARE(m_errors->size(), 1);
    }
};

QTEST_MAIN(tst_Reconnect)
#include "tst_reconnect.moc"
