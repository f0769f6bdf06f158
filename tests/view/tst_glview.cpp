// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <GL/gl.h>

#include <memory>

namespace {

bool allBlack(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0x00ffffff) != 0)
                return false;
    return true;
}

// What was left when the view's context went: its surface, and any of display
// lists 1 to lists as the context, made current on that surface once more,
// still held it.
class ContextEnd : public QObject
{
public:
    explicit ContextEnd(GLView &view, GLuint lists = 1)
    {
        QOpenGLContext *context = view.context();
        connect(context, &QOpenGLContext::aboutToBeDestroyed, this, [this, &view, context, lists] {
            seen = true;
            surface = view.handle() != nullptr;
            list = false;
            if (surface && context->makeCurrent(&view))
                for (GLuint k = 1; k <= lists; ++k)
                    list = list || glIsList(k) == GL_TRUE;
        });
    }

    bool seen = false;
    bool surface = false;
    bool list = true;
};

// A view with its own view state, shown at a size: frames counts every frame
// swapped since it was shown, and updateRequests every update request it got.
class ShownView : public QObject
{
public:
    explicit ShownView(const QSize &size, float viewAngle = 40.0f, const ModelVertexArray *model = nullptr)
        : view(state)
    {
        state.ViewAngle = viewAngle;
        view.setModel(model);
        view.installEventFilter(this);
        view.resize(size);
        view.show();
    }

    // The window is exposed and its first frame, which nobody asked for, is swapped.
    [[nodiscard]] bool firstFrame()
    {
        return QTest::qWaitForWindowExposed(&view) && QTest::qWaitFor([this] { return frames.count() >= 1; });
    }

    ViewState state;
    GLView view;
    QSignalSpy frames{&view, &GLView::frameSwapped};
    int updateRequests = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &view && event->type() == QEvent::UpdateRequest)
            ++updateRequests;
        return false;
    }
};

} // namespace

class tst_GLView : public QObject
{
    Q_OBJECT

    // The projection the last frame used, read back from the context.
    static void projection(GLView &view, GLfloat (&matrix)[16])
    {
        QVERIFY(view.makeCurrent());
        glGetFloatv(GL_PROJECTION_MATRIX, matrix);
        view.doneCurrent();
    }

    static QSize viewport(GLView &view)
    {
        GLint box[4] = {};
        if (view.makeCurrent())
            glGetIntegerv(GL_VIEWPORT, box);
        view.doneCurrent();
        return QSize(box[2], box[3]);
    }

private slots:
    // Nobody asks: the window's exposure brings the first frame, and that is what
    // the screen shows.
    void firstFrameIsBlackAndFillsTheWindow()
    {
        ShownView shown(QSize(320, 240));
        QVERIFY(shown.firstFrame());
        GLView &view = shown.view;

        QScreen *screen = view.screen();
        QVERIFY(screen);
        const QImage onScreen = screen->grabWindow(view.winId()).toImage();
        QCOMPARE(onScreen.size(), view.size() * view.devicePixelRatio());
        QVERIFY(allBlack(onScreen));
        const QImage frame = view.grabFramebuffer();
        QCOMPARE(frame.size(), view.size() * view.devicePixelRatio());
        QVERIFY(allBlack(frame));
    }

    void aspectAndViewportFollowTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("square") << QSize(300, 300);
        QTest::newRow("wide") << QSize(600, 200);
        QTest::newRow("tall") << QSize(200, 500);
    }
    void aspectAndViewportFollowTheWindow()
    {
        QFETCH(QSize, size);
        ShownView shown(QSize(400, 400));
        QVERIFY(shown.firstFrame());
        GLView &view = shown.view;
        view.resize(size);
        QTRY_COMPARE(view.size(), size);

        const QImage frame = view.grabFramebuffer();
        QCOMPARE(frame.size(), size * view.devicePixelRatio());
        GLfloat m[16];
        projection(view, m);
        // gluPerspective puts f / aspect in [0] and f in [5].
        QVERIFY(qAbs(m[5] / m[0] - float(size.width()) / float(size.height())) < 1e-4f);
        QCOMPARE(viewport(view), size * view.devicePixelRatio());
    }

    void fieldOfViewFollowsTheViewState()
    {
        ShownView shown(QSize(200, 200), 90.0f);
        QVERIFY(shown.firstFrame());
        QVERIFY(!shown.view.grabFramebuffer().isNull());
        GLfloat m[16];
        projection(shown.view, m);
        // f = cot(fovy / 2) = 1 for a right angle.
        QVERIFY(qAbs(m[5] - 1.0f) < 1e-5f);
    }

    void requestsBeforeOnePaintGiveOneFrame()
    {
        ShownView shown(QSize(200, 200));
        QVERIFY(shown.firstFrame());
        // Any frame still owed from the showing comes before this one.
        shown.view.requestUpdate();
        QVERIFY(shown.frames.wait(5000));

        shown.frames.clear();
        for (int i = 0; i < 1000; ++i)
            shown.view.requestUpdate();
        QVERIFY(shown.frames.wait(5000));
        shown.view.requestUpdate();
        QVERIFY(shown.frames.wait(5000));
        QCOMPARE(shown.frames.count(), 2);
    }

    // A hidden window's update request draws nothing; shown again, it draws at once.
    void framesOnlyWhileExposed()
    {
        ShownView shown(QSize(200, 200));
        QVERIFY(shown.firstFrame());
        GLView &view = shown.view;

        view.hide();
        QTRY_VERIFY(!view.isExposed());
        shown.frames.clear();
        const int requests = shown.updateRequests;
        view.requestUpdate();
        QTRY_COMPARE(shown.updateRequests, requests + 1);
        QVERIFY(view.grabFramebuffer().isNull());
        QCOMPARE(shown.frames.count(), 0);

        view.show();
        QVERIFY(shown.firstFrame());
    }

    // Display list 1, and the lists of a model's coarser levels after it, go
    // while their context is current on the view's surface, then the context,
    // then the surface: when the view is destroyed, and when its surface goes
    // first (as a window container takes it down).
    void tearDownInOrder_data()
    {
        QTest::addColumn<bool>("surfaceFirst");
        QTest::addColumn<int>("levels");
        QTest::newRow("view destroyed") << false << 0;
        QTest::newRow("surface destroyed") << true << 0;
        QTest::newRow("view destroyed, two coarser levels") << false << 2;
        QTest::newRow("surface destroyed, two coarser levels") << true << 2;
    }
    void tearDownInOrder()
    {
        QFETCH(bool, surfaceFirst);
        QFETCH(int, levels);
        const ModelVertexArray vertices{};
        auto shown = std::make_unique<ShownView>(QSize(200, 200), 40.0f, &vertices);
        GLView &view = shown->view;
        auto levelled = std::make_shared<ModelMesh>(ModelMesh::fighter(vertices));
        levelled->coarser.assign(std::size_t(levels), ModelMesh::fighter(vertices));
        view.setModel(levelled);
        QVERIFY(shown->firstFrame());
        QVERIFY(view.makeCurrent());
        for (int k = 1; k <= 1 + levels; ++k)
            QVERIFY(glIsList(GLuint(k)));
        view.doneCurrent();

        const ContextEnd end(view, GLuint(1 + levels));
        if (surfaceFirst) {
            view.destroy();
            QVERIFY(end.seen);
        }
        shown.reset();
        QVERIFY(end.seen);
        QVERIFY(end.surface);
        QVERIFY(!end.list);
    }
};

QTEST_MAIN(tst_GLView)
#include "tst_glview.moc"
