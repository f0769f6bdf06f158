// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"
#include "ModelFile.h"
#include "OffscreenView.h"

#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

// The view's scene drawn offscreen, as the frames of a video are: the same
// picture as the window's at the same size, for every attitude, the axes and
// the aircraft included; a size the driver cannot draw says so.
class tst_OffscreenView : public QObject
{
    Q_OBJECT

    ModelVertexArray m_aircraft{};

private slots:
    void initTestCase()
    {
        QCOMPARE(ModelFile::load(QStringLiteral(ATTITUDE_MODEL_FILE), m_aircraft).fault,
                 ModelFile::Fault::None);
    }

    void asTheWindowDraws_data()
    {
        QTest::addColumn<float>("angleX");
        QTest::addColumn<float>("angleY");
        QTest::addColumn<float>("angleZ");
        QTest::addColumn<bool>("axes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("at start") << -150.0f << 0.0f << 0.0f << false << QSize(320, 240);
        QTest::newRow("banked, with axes") << -120.0f << 35.0f << 20.0f << true << QSize(320, 240);
        QTest::newRow("a tall frame") << -170.0f << -40.0f << 70.0f << true << QSize(160, 300);
    }
    void asTheWindowDraws()
    {
        QFETCH(float, angleX);
        QFETCH(float, angleY);
        QFETCH(float, angleZ);
        QFETCH(bool, axes);
        QFETCH(QSize, size);
        ViewState state;
        state.AngleX = angleX;
        state.AngleY = angleY;
        state.AngleZ = angleZ;

        GLView window(state);
        window.setModel(&m_aircraft);
        window.setAxesShown(axes);
        window.setAxisLabels(ViewScene::channelLabels());
        window.resize(size / window.devicePixelRatio());
        QSignalSpy frames(&window, &GLView::frameSwapped);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty(); }));
        const QImage onScreen = window.grabFramebuffer();
        QCOMPARE(onScreen.size(), size);

        OffscreenView offscreen(size);
        QVERIFY2(offscreen.isValid(), qPrintable(offscreen.error()));
        offscreen.setModel(window.model());
        offscreen.setAxesShown(axes);
        offscreen.setAxisLabels(ViewScene::channelLabels());
        const QImage frame = offscreen.render(state);
        QCOMPARE(frame.size(), size);
        QCOMPARE(frame.format(), QImage::Format_RGB32);
        // The aircraft is there at all, and drawn alike.
        int lit = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                lit += qGray(frame.pixel(x, y)) > 40;
        QVERIFY2(lit > size.width() * size.height() / 50, qPrintable(QString::number(lit)));
        // Pixel for pixel, but for where a wide line ends: a framebuffer
        // object's rows run the other way from a window's in Mesa, and a line's
        // last pixel may fall on the other side.
        int differ = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differ += frame.pixel(x, y) != onScreen.pixel(x, y);
        QVERIFY2(differ <= (axes ? 8 : 0), qPrintable(QString::number(differ)));
    }

    void aSizeBeyondTheDriver()
    {
        OffscreenView offscreen(QSize(1'000'000, 10));
        QVERIFY(!offscreen.isValid());
        QVERIFY2(
            offscreen.error().contains(QStringLiteral("1000000x10 is beyond what the OpenGL driver draws")),
            qPrintable(offscreen.error()));
        QVERIFY(offscreen.render(ViewState{}).isNull());
    }
};

QTEST_MAIN(tst_OffscreenView)
#include "tst_offscreenview.moc"
