// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelOfDetail.h"

#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(ViewState)

namespace {

ViewState state(float viewAngle, float vertShift = 0, float sideShift = 0)
{
    ViewState s;
    s.ViewAngle = viewAngle;
    s.VertShift = vertShift;
    s.SideShift = sideShift;
    return s;
}

ModelMesh level(float cell, float deviation)
{
    ModelMesh mesh;
    mesh.cell = cell;
    mesh.deviation = deviation;
    return mesh;
}

} // namespace

// The scale of the picture at the model's centre, and the level it draws.
class tst_LevelOfDetail : public QObject
{
    Q_OBJECT

private slots:
    // Worked out by hand: half the viewport's height over tan(half the field of
    // view), over the centre's depth along the line of sight from (0, 30, 10)
    // to (0, 0, VertShift - 5).
    void pixelsPerUnit_data()
    {
        QTest::addColumn<ViewState>("view");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("expected");
        constexpr double Infinite = std::numeric_limits<double>::infinity();
        QTest::newRow("defaults, the window's height") << state(40) << 520 << 22.8189;
        QTest::newRow("zoomed in to 20 degrees") << state(20) << 520 << 47.1022;
        QTest::newRow("zoomed in to 5 degrees") << state(5) << 520 << 190.2248;
        QTest::newRow("twice the height") << state(40) << 1040 << 45.6378;
        QTest::newRow("looking higher") << state(40, 10) << 520 << 22.8694;
        QTest::newRow("looking lower") << state(40, -30) << 520 << 28.6178;
        QTest::newRow("moved aside: the same depth") << state(40, 0, 10) << 520 << 22.8189;
        QTest::newRow("no field of view") << state(0) << 520 << Infinite;
        QTest::newRow("a field of view of 180 degrees") << state(180) << 520 << Infinite;
        QTest::newRow("a field of view below zero") << state(-10) << 520 << Infinite;
        QTest::newRow("not a number") << state(std::numeric_limits<float>::quiet_NaN()) << 520 << Infinite;
        QTest::newRow("no viewport") << state(40) << 0 << Infinite;
    }
    void pixelsPerUnit()
    {
        QFETCH(ViewState, view);
        QFETCH(int, height);
        QFETCH(double, expected);
        const double scale = LevelOfDetail::pixelsPerUnit(view, height);
        if (std::isinf(expected))
            QCOMPARE(scale, expected);
        else
            QVERIFY2(std::abs(scale - expected) < 1e-4, qPrintable(QString::number(scale, 'f', 6)));
    }

    // Three levels of a made-up mesh: cells of 0.1, 0.2 and 0.4 units whose
    // vertices moved 0.001, 0.002 and 0.04 units off the surface.
    void choose_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("expected");
        QTest::newRow("zoomed in: every cell too wide, the full mesh") << 190.0 << 0;
        QTest::newRow("cells of 8 pixels at most: the first") << 75.0 << 1;
        QTest::newRow("the window's size: the second") << 22.8 << 2;
        QTest::newRow("far: the third") << 10.0 << 3;
        QTest::newRow("the third's cells fit, not its deviation") << 15.0 << 2;
        QTest::newRow("no finite scale: the full mesh") << std::numeric_limits<double>::infinity() << 0;
    }
    void choose()
    {
        QFETCH(double, scale);
        QFETCH(int, expected);
        ModelMesh mesh;
        mesh.coarser.push_back(level(0.1f, 0.001f));
        mesh.coarser.push_back(level(0.2f, 0.002f));
        mesh.coarser.push_back(level(0.4f, 0.04f));
        QCOMPARE(int(LevelOfDetail::choose(mesh, scale)), expected);
    }

    void withoutLevelsTheFullMesh() { QCOMPARE(LevelOfDetail::choose(ModelMesh(), 0.001), std::size_t(0)); }
};

QTEST_GUILESS_MAIN(tst_LevelOfDetail)
#include "tst_levelofdetail.moc"
