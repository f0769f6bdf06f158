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

// What was left when the view's context went: its surface, and display list 1
// as the context, made current on that surface once more, still held it.
class ContextEnd : public QObject
{
public:
    explicit ContextEnd(GLView &view)
    {
        QOpenGLContext *context = view.context();
        connect(context, &QOpenGLContext::aboutToBeDestroyed, this, [this, &view, context] {
            seen = true;
            surface = view.handle() != nullptr;
            list = surface && context->makeCurrent(&view) && glIsList(1) == GL_TRUE;
        });
    }

    bool seen = false;
    bool surface = false;
    bool list = true;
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
        ViewState state;
        GLView view(state);
        view.resize(320, 240);
        QSignalSpy frames(&view, &GLView::frameSwapped);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(frames.count() >= 1);

        QScreen *screen = view.screen();
        QVERIFY(screen);
        const QImage shown = screen->grabWindow(view.winId()).toImage();
        QCOMPARE(shown.size(), view.size() * view.devicePixelRatio());
        QVERIFY(allBlack(shown));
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
        ViewState state;
        GLView view(state);
        view.resize(400, 400);
        QSignalSpy frames(&view, &GLView::frameSwapped);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(frames.count() >= 1);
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
        ViewState state;
        state.ViewAngle = 90.0f;
        GLView view(state);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.grabFramebuffer().isNull());
        GLfloat m[16];
        projection(view, m);
        // f = cot(fovy / 2) = 1 for a right angle.
        QVERIFY(qAbs(m[5] - 1.0f) < 1e-5f);
    }

    void requestsBeforeOnePaintGiveOneFrame()
    {
        ViewState state;
        GLView view(state);
        view.resize(200, 200);
        QSignalSpy frames(&view, &GLView::frameSwapped);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.requestUpdate();
        QVERIFY(frames.wait(5000));

        frames.clear();
        for (int i = 0; i < 1000; ++i)
            view.requestUpdate();
        QVERIFY(frames.wait(5000));
        view.requestUpdate();
        QVERIFY(frames.wait(5000));
        QCOMPARE(frames.count(), 2);
    }

    // A hidden window is asked in vain; shown again, it draws at once.
    void framesOnlyWhileExposed()
    {
        ViewState state;
        GLView view(state);
        view.resize(200, 200);
        QSignalSpy frames(&view, &GLView::frameSwapped);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(frames.count() >= 1);

        view.hide();
        QTRY_VERIFY(!view.isExposed());
        frames.clear();
        view.requestUpdate();
        QTest::qWait(200);
        QVERIFY(view.grabFramebuffer().isNull());
        QCOMPARE(frames.count(), 0);

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(frames.count() >= 1);
    }

    // Display list 1 goes while its context is current on the view's surface,
    // then the context, then the surface: when the view is destroyed, and when
    // its surface goes first (as a window container takes it down).
    void tearDownInOrder_data()
    {
        QTest::addColumn<bool>("surfaceFirst");
        QTest::newRow("view destroyed") << false;
        QTest::newRow("surface destroyed") << true;
    }
    void tearDownInOrder()
    {
        QFETCH(bool, surfaceFirst);
        ViewState state;
        ModelVertexArray vertices{};
        auto view = std::make_unique<GLView>(state);
        view->setModel(&vertices);
        view->resize(200, 200);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(!view->grabFramebuffer().isNull());
        QVERIFY(view->makeCurrent());
        QVERIFY(glIsList(1));
        view->doneCurrent();

        const ContextEnd end(*view);
        if (surfaceFirst) {
            view->destroy();
            QVERIFY(end.seen);
        }
        view.reset();
        QVERIFY(end.seen);
        QVERIFY(end.surface);
        QVERIFY(!end.list);
    }
};

QTEST_MAIN(tst_GLView)
#include "tst_glview.moc"
