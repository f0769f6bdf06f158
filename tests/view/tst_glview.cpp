#include "GLView.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <GL/gl.h>

class tst_GLView : public QObject
{
    Q_OBJECT

    static bool allBlack(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0x00ffffff) != 0)
                    return false;
        return true;
    }

    // The projection the last frame used, read back from the context.
    static void projection(GLView &view, GLfloat (&matrix)[16])
    {
        view.makeCurrent();
        glGetFloatv(GL_PROJECTION_MATRIX, matrix);
        view.doneCurrent();
    }

private slots:
    void firstFrameIsBlackAndFillsTheWidget()
    {
        ViewState state;
        GLView view(state);
        view.resize(320, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QImage frame = view.grabFramebuffer();
        QCOMPARE(frame.size(), view.size() * view.devicePixelRatio());
        QVERIFY(allBlack(frame));
    }

    void aspectAndViewportFollowTheWidget_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("square") << QSize(300, 300);
        QTest::newRow("wide") << QSize(600, 200);
        QTest::newRow("tall") << QSize(200, 500);
    }
    void aspectAndViewportFollowTheWidget()
    {
        QFETCH(QSize, size);
        ViewState state;
        GLView view(state);
        view.resize(400, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resize(size);

        const QImage frame = view.grabFramebuffer();
        QCOMPARE(frame.size(), size * view.devicePixelRatio());

        GLfloat m[16];
        projection(view, m);
        // gluPerspective puts f / aspect in [0] and f in [5].
        QVERIFY(qAbs(m[5] / m[0] - float(size.width()) / float(size.height())) < 1e-4f);
        view.makeCurrent();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        view.doneCurrent();
        QCOMPARE(QSize(viewport[2], viewport[3]), size * view.devicePixelRatio());
    }

    void fieldOfViewFollowsTheViewState()
    {
        ViewState state;
        state.ViewAngle = 90.0f;
        GLView view(state);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.grabFramebuffer();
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
        QSignalSpy frames(&view, &QOpenGLWidget::frameSwapped);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.update();
        QVERIFY(frames.wait(5000));

        frames.clear();
        for (int i = 0; i < 1000; ++i)
            view.update();
        QVERIFY(frames.wait(5000));
        view.update();
        QVERIFY(frames.wait(5000));
        QCOMPARE(frames.count(), 2);
    }
};

QTEST_MAIN(tst_GLView)
#include "tst_glview.moc"
