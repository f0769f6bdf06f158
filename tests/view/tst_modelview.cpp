// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"
#include "ModelFiles.h"
#include "ModelImport.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <GL/gl.h>

#include <functional>

namespace {

// A view of its own view state, shown at 300 by 300.
class ShownView
{
public:
    explicit ShownView(const QSize &size = QSize(300, 300)) : view(state)
    {
        view.resize(size);
        view.show();
    }

    [[nodiscard]] bool exposed()
    {
        return QTest::qWaitForWindowExposed(&view) && QTest::qWaitFor([this] { return frames.count() >= 1; });
    }

    // A cube centred in the view shows three of its faces.
    void turnThreeFacesToView()
    {
        state.AngleX = -120.0f;
        state.AngleY = 35.0f;
        state.AngleZ = 20.0f;
    }

    // The frame as drawn, in the window's own pixels.
    [[nodiscard]] QImage frame()
    {
        const QImage image = view.grabFramebuffer();
        return image.scaled(view.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

    ViewState state;
    GLView view;
    QSignalSpy frames{&view, &GLView::frameSwapped};
};

using Test = std::function<bool(QRgb)>;

int count(const QImage &image, const Test &test, const QRect &within = QRect())
{
    const QRect area = within.isNull() ? image.rect() : within.intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

Test exactly(const unsigned char *rgb)
{
    return [rgb](QRgb p) {
        return qAbs(qRed(p) - rgb[0]) <= 1 && qAbs(qGreen(p) - rgb[1]) <= 1 && qAbs(qBlue(p) - rgb[2]) <= 1;
    };
}

// Lit surfaces of one pure colour: that component alone, well above the dark.
Test lit(int component)
{
    return [component](QRgb p) {
        const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
        return c[component] > 50 && c[(component + 1) % 3] < 8 && c[(component + 2) % 3] < 8;
    };
}

Test litGrey()
{
    return [](QRgb p) { return qRed(p) > 30 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); };
}

QRect around(const QPoint &centre, int radius)
{
    return QRect(centre - QPoint(radius, radius), QSize(2 * radius + 1, 2 * radius + 1));
}

} // namespace

Q_DECLARE_METATYPE(ViewState)

class tst_ModelView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(ModelFiles::writeObj(m_dir.filePath("cube.obj"), "cube.mtl", m_dir.filePath("cube.mtl")));
        QVERIFY(ModelFiles::writeStlAscii(m_dir.filePath("ascii.stl")));
        QVERIFY(ModelFiles::writeStlBinary(m_dir.filePath("binary.stl")));
        QVERIFY(ModelFiles::writePly(m_dir.filePath("cube.ply")));
        QVERIFY(ModelFiles::writeGltf(m_dir.filePath("cube.gltf"), "cube.bin", m_dir.filePath("cube.bin")));
        QVERIFY(ModelFiles::writeGlb(m_dir.filePath("cube.glb")));
        QVERIFY(ModelFiles::write3ds(m_dir.filePath("cube.3ds")));
    }

    // Each format's cube on the screen, turned so that three faces show: its
    // three colours, lit, or the light grey of a model without colours.
    void coloursOnScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("OBJ") << "cube.obj" << true;
        QTest::newRow("STL, ASCII") << "ascii.stl" << false;
        QTest::newRow("STL, binary") << "binary.stl" << false;
        QTest::newRow("PLY") << "cube.ply" << true;
        QTest::newRow("glTF") << "cube.gltf" << true;
        QTest::newRow("GLB") << "cube.glb" << true;
        QTest::newRow("3DS") << "cube.3ds" << true;
    }
    void coloursOnScreen()
    {
        QFETCH(QString, name);
        QFETCH(bool, coloured);
        const ModelImport::Result result = ModelImport::load(m_dir.filePath(name));
        QVERIFY2(result.mesh, qPrintable(result.message));

        ShownView shown;
        shown.turnThreeFacesToView();
        shown.view.setModel(result.mesh);
        QVERIFY(shown.exposed());
        const QImage frame = shown.frame();
        if (coloured) {
            for (int component = 0; component < 3; ++component)
                QVERIFY2(count(frame, lit(component)) > 500, qPrintable(QString::number(component)));
            QCOMPARE(count(frame, litGrey()), 0);
        } else {
            QVERIFY(count(frame, litGrey()) > 1500);
            for (int component = 0; component < 3; ++component)
                QCOMPARE(count(frame, lit(component)), 0);
        }
    }

    // Back faces left out of a closed surface change nothing on the screen.
    void closedDrawnAlike()
    {
        const ModelImport::Result result = ModelImport::load(m_dir.filePath("cube.obj"));
        QVERIFY(result.mesh && result.mesh->closed);
        auto open = std::make_shared<ModelMesh>(*result.mesh);
        open->closed = false;
        ShownView shown;
        shown.turnThreeFacesToView();
        shown.view.setModel(result.mesh);
        QVERIFY(shown.exposed());
        const QImage culled = shown.frame();
        shown.view.setModel(open);
        QCOMPARE(shown.frame(), culled);
        QVERIFY(count(culled, lit(0)) > 500);
    }

    // A new model's list replaces the old one's: the old colours go.
    void modelChanged()
    {
        ShownView shown;
        shown.turnThreeFacesToView();
        shown.view.setModel(ModelImport::load(m_dir.filePath("cube.obj")).mesh);
        QVERIFY(shown.exposed());
        QVERIFY(count(shown.frame(), lit(0)) > 500);
        shown.view.setModel(ModelImport::load(m_dir.filePath("ascii.stl")).mesh);
        const QImage frame = shown.frame();
        QCOMPARE(count(frame, lit(0)), 0);
        QVERIFY(count(frame, litGrey()) > 1500);
        shown.view.setModel(std::shared_ptr<const ModelMesh>());
        QCOMPARE(count(shown.frame(), [](QRgb p) { return (p & 0xffffff) != 0; }), 0);
    }

    // The arrows' tips where the view state puts them (worked out by hand for
    // a 300 by 300 view), over the aircraft, each in its colour; none when off.
    void axes_data()
    {
        QTest::addColumn<ViewState>("state");
        QTest::addColumn<QPoint>("tipX");
        QTest::addColumn<QPoint>("tipY");
        QTest::addColumn<QPoint>("tipZ");
        ViewState a;
        a.AngleX = -90;
        a.AngleY = 30;
        a.AngleZ = 45; // turns the model, not the arrows
        QTest::newRow("X -90, Y 30, Z 45") << a << QPoint(242, 209) << QPoint(150, 129) << QPoint(206, 178);
        ViewState b;
        b.AngleX = -60;
        b.AngleY = -40;
        b.SideShift = 2;
        QTest::newRow("X -60, Y -40, moved aside")
            << b << QPoint(269, 209) << QPoint(177, 116) << QPoint(110, 226);
    }
    void axes()
    {
        QFETCH(ViewState, state);
        QFETCH(QPoint, tipX);
        QFETCH(QPoint, tipY);
        QFETCH(QPoint, tipZ);

        QFile file(QStringLiteral(ATTITUDE_MODEL_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ModelVertexArray vertices{};
        QVERIFY(ModelFile::read(&file, vertices).fault == ModelFile::Fault::None);
        ShownView shown;
        shown.state = state;
        shown.view.setModel(&vertices);
        QVERIFY(shown.exposed());
        QVERIFY(!shown.view.axesShown());
        const QImage off = shown.frame();
        for (const auto &colour : GLView::AxisColours)
            QCOMPARE(count(off, exactly(colour)), 0);

        shown.view.setAxesShown(true);
        const QImage on = shown.frame();
        const QPoint tips[3] = {tipX, tipY, tipZ};
        for (int axis = 0; axis < 3; ++axis) {
            const Test colour = exactly(GLView::AxisColours[axis]);
            QVERIFY2(count(on, colour, around(tips[axis], 6)) > 0, qPrintable(QString::number(axis)));
            QVERIFY(count(on, colour) > 100);
        }
        // Unchanged beside the arrows: the model, drawn as before.
        QVERIFY(count(on, [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }) > 100);
    }

    // The 100,000-triangle sphere at the view's size in the window draws a
    // coarser level from a list of its own, which looks as the full mesh does;
    // zoomed in, the full mesh. A model without levels, once shown, leaves no
    // list of the levels behind.
    void levelOfDetail()
    {
        QVERIFY(ModelFiles::writeSphereObj(m_dir.filePath("sphere.obj"), 250, 201));
        const ModelImport::Result result = ModelImport::load(m_dir.filePath("sphere.obj"));
        QVERIFY2(result.mesh, qPrintable(result.message));
        QCOMPARE(result.mesh->triangleCount(), std::size_t(100'000));
        auto whole = std::make_shared<ModelMesh>(*result.mesh);
        whole->coarser.clear();

        ShownView shown(QSize(691, 520));
        shown.view.setModel(result.mesh);
        QVERIFY(shown.exposed());
        const QImage levelled = shown.frame();
        const std::size_t level = shown.view.drawnLevel();
        QVERIFY(level > 0);
        const std::size_t drawn = result.mesh->coarser[level - 1].triangleCount();
        QVERIFY2(drawn < result.mesh->triangleCount() / 2, qPrintable(QString::number(drawn)));
        QVERIFY(shown.view.makeCurrent());
        for (std::size_t k = 0; k <= result.mesh->coarser.size(); ++k)
            QVERIFY(glIsList(GLuint(1 + k)));

        shown.view.setModel(whole);
        const QImage full = shown.frame();
        QCOMPARE(shown.view.drawnLevel(), std::size_t(0));
        QVERIFY(shown.view.makeCurrent());
        QVERIFY(glIsList(1));
        for (std::size_t k = 1; k <= result.mesh->coarser.size(); ++k)
            QVERIFY(!glIsList(GLuint(1 + k)));

        // A pixel differs where a component is off by more than a few levels:
        // the shading of larger triangles is interpolated over more pixels.
        int model = 0, differing = 0, changed = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = full.pixel(x, y), b = levelled.pixel(x, y);
                model += (a & 0xffffff) || (b & 0xffffff) ? 1 : 0;
                changed += (a & 0xffffff) != (b & 0xffffff) ? 1 : 0;
                differing += qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
                                     qAbs(qBlue(a) - qBlue(b)) > 8
                                 ? 1
                                 : 0;
            }
        qInfo("level %d of %d triangles: %d of %d model pixels differ by more than 8 levels, %d at all",
              int(level), int(drawn), differing, model, changed);
        QVERIFY(model > 50'000);
        QVERIFY2(differing * 100 <= 2 * model, qPrintable(QString::number(differing)));

        shown.view.setModel(result.mesh);
        shown.state.ViewAngle = 5;
        (void)shown.frame();
        QCOMPARE(shown.view.drawnLevel(), std::size_t(0));
        shown.state.ViewAngle = 20;
        (void)shown.frame();
        QVERIFY(shown.view.drawnLevel() > 0 && shown.view.drawnLevel() < level);
    }

    // The letters beside the tips are the ones given.
    void labels()
    {
        ShownView shown;
        shown.state.AngleX = -90;
        shown.state.AngleY = 30;
        shown.view.setAxesShown(true);
        QVERIFY(shown.exposed());
        const QImage lettered = shown.frame();
        shown.view.setAxisLabels({'?', '?', '?'});
        const QImage bare = shown.frame();
        for (int axis = 0; axis < 3; ++axis) {
            const Test colour = exactly(GLView::AxisColours[axis]);
            QVERIFY(count(lettered, colour) > count(bare, colour) + 10);
        }
    }
};

QTEST_MAIN(tst_ModelView)
#include "tst_modelview.moc"
