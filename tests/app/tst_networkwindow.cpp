// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComPortServer.h"
#include "ErrorCapture.h"
#include "LedShape.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);
const QColor Blue(0, 0, 255);

QColor offColour()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

// A local TCP port no one listens on: bound for a moment to find it, then let go.
quint16 closedPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

// The window on a port served over the network: what start-up does once the
// port has opened in the background, the indicators following the server's
// modem lines over RFC 2217 and the boxes switching its output lines, and the
// start-up boxes of a port that cannot be had, as for a local one.
class tst_NetworkWindow : public QObject
{
    Q_OBJECT

    ErrorCapture m_errors;

    void colours(const TfrmGL &window, const QColor &cts, const QColor &dsr, const QColor &rlsd)
    {
        QTRY_COMPARE(window.control<LedShape>("ShapeCTS")->brushColor(), cts);
        QTRY_COMPARE(window.control<LedShape>("ShapeDSR")->brushColor(), dsr);
        QTRY_COMPARE(window.control<LedShape>("ShapeRLSD")->brushColor(), rlsd);
    }

private slots:
    void init() { m_errors.clear(); }

    void indicatorsFollowTheServersLines()
    {
        ComPortServer server;
        TfrmGL window(server.url());
        QSignalSpy opened(&window, &TfrmGL::portOpened);
        // Start-up went on while the port opens: no box, key preview on.
        QVERIFY(window.keyPreview());
        QVERIFY(opened.wait(10000));
        QVERIFY(window.link().isOpen());
        // Start-up's steps once it has: DTR off, RTS on, the lines as the server has them.
        QVERIFY(!window.control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(window.control<QCheckBox>("CheckBoxRTS")->isChecked());
        QTRY_COMPARE(server.dtr(), 0);
        QTRY_COMPARE(server.rts(), 1);

        server.notifyModemState(0x31); // CTS and DSR on
        colours(window, Red, Green, offColour());
        server.notifyModemState(0x8a); // carrier on, CTS and DSR off
        colours(window, offColour(), offColour(), Blue);

        window.control<QCheckBox>("CheckBoxDTR")->click();
        QTRY_COMPARE(server.dtr(), 1);
        window.control<QCheckBox>("CheckBoxRTS")->click();
        QTRY_COMPARE(server.rts(), 0);
        QVERIFY(m_errors.isEmpty());
    }

    // A port that cannot be had shows start-up's box once its opening has
    // failed, with a local port's words for it.
    void startUpBoxes_data()
    {
        QTest::addColumn<int>("manner"); // a ComPortServer's, -1 for none
        QTest::addColumn<QString>("box");
        QTest::newRow("nothing answers") << -1 << QStringLiteral("Попытка открыть несуществующий COM-порт.");
        QTest::newRow("the settings refused")
            << int(ComPortServer::Manner::WrongSpeed) << QStringLiteral("Ошибка функции SetCommState.");
    }
    void startUpBoxes()
    {
        QFETCH(int, manner);
        QFETCH(QString, box);
        std::unique_ptr<ComPortServer> server;
        QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(closedPort());
        if (manner >= 0) {
            server = std::make_unique<ComPortServer>(ComPortServer::Manner(manner));
            url = server->url();
        }
        TfrmGL window(url);
        QTRY_COMPARE_WITH_TIMEOUT(m_errors.texts(), QStringList{box}, 10000);
        QVERIFY(!window.link().isOpen());
        QCOMPARE(window.control<LedShape>("ShapeCTS")->brushColor(), offColour());
    }
};

QTEST_MAIN(tst_NetworkWindow)
#include "tst_networkwindow.moc"
