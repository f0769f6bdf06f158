// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QSurfaceFormat>
#include <QtMath>

#include <GL/gl.h>

GLView::GLView(const ViewState &state, QWindow *parent) : QWindow(parent), m_state(state)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(requestedFormat());
    // Keys belong to the main window, whose key preview must see each key-down
    // once, and clicks to what lies beneath: the view takes neither.
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    // Qt 6.4's Wayland plugin ignores that flag; there a mask is the input
    // region alone, and one outside the window passes every click beneath.
    if (!platformStacksChildWindows())
        setMask(QRegion(-1, -1, 1, 1));
}

GLView::~GLView()
{
    // QWindow's destructor destroys the surface once this one has run, too late
    // for this class to hear of it.
    releaseContext();
}

QSurfaceFormat GLView::requestedFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    // Asked for, not left to chance: every pixel but the see-through parts is
    // made opaque (cutSeeThrough), or the compositor would blend the model.
    if (!platformStacksChildWindows())
        format.setAlphaBufferSize(8);
    return format;
}

bool GLView::platformStacksChildWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void GLView::setSeeThrough(const QRegion &region)
{
    if (platformStacksChildWindows() || region == m_seeThrough)
        return;
    m_seeThrough = region;
    requestUpdate();
}

bool GLView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        render();
        break;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            releaseContext();
        } else {
            m_surfaceDrawn = false;
            m_exposeAsked = false;
            if (parent() && !platformStacksChildWindows())
                parent()->installEventFilter(this);
        }
        break;
    default:
        break;
    }
    return QWindow::event(event);
}

bool GLView::eventFilter(QObject *watched, QEvent *event)
{
    // After the parent has handled its exposure.
    if (watched == parent() && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, &GLView::exposeWithParent, Qt::QueuedConnection);
    return QWindow::eventFilter(watched, event);
}

void GLView::exposeWithParent()
{
    // Qt 6.4's Wayland plugin exposes a child window when it is shown or resized
    // while its parent is exposed, never when the parent is exposed later: a view
    // shown before its top-level was first configured would wait for ever, and
    // every frame asked for with it. A resize there and back brings the
    // exposure; once for a surface, since each also exposes the parent anew.
    if (m_surfaceDrawn || m_exposeAsked || isExposed() || !isVisible() || !handle() || !parent() ||
        !parent()->isExposed())
        return;
    m_exposeAsked = true;
    const QRect placed = geometry();
    setGeometry(placed.adjusted(0, 0, 0, 1));
    setGeometry(placed);
}

void GLView::exposeEvent(QExposeEvent *)
{
    // Nothing keeps what a native window showed: an exposed part is drawn anew.
    if (isExposed())
        render();
}

bool GLView::prepare()
{
    if (m_context)
        return makeCurrent();
    if (!handle())
        return false;
    // Whatever the platform offers for the format is accepted; a context that
    // cannot be made leaves the view drawing nothing, and start-up goes on.
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requestedFormat());
    context->setScreen(screen());
    if (!context->create() || !context->makeCurrent(this))
        return false;
    m_context = std::move(context);

    ViewScene::prepareContext();
    if (m_scene.model())
        m_scene.compile();
    return true;
}

bool GLView::makeCurrent()
{
    return m_context && handle() && m_context->makeCurrent(this);
}

void GLView::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

void GLView::render()
{
    drawFrame(nullptr);
}

QImage GLView::grabFramebuffer()
{
    QImage frame;
    drawFrame(&frame);
    return frame;
}

bool GLView::drawFrame(QImage *readBack)
{
    if (!isExposed() || !prepare())
        return false;
    paint();
    if (readBack) {
        const QSize pixels = size() * devicePixelRatio();
        QImage frame(pixels, QImage::Format_RGBA8888);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        // OpenGL's rows run from the bottom up.
        *readBack = frame.mirrored().convertToFormat(QImage::Format_RGB32);
    }
    m_context->swapBuffers(this);
    emit frameSwapped();
    if (!m_surfaceDrawn) {
        m_surfaceDrawn = true;
        emit firstFrameSwapped();
    }
    return true;
}

void GLView::setModel(const ModelVertexArray *vertices)
{
    setModel(vertices ? std::make_shared<const ModelMesh>(ModelMesh::fighter(*vertices)) : nullptr);
}

void GLView::setModel(std::shared_ptr<const ModelMesh> mesh)
{
    releaseModel();
    m_scene.setModel(std::move(mesh));
    if (m_scene.model() && makeCurrent())
        m_scene.compile();
}

void GLView::releaseModel()
{
    if (!m_scene.compiled() || !makeCurrent())
        return;
    m_scene.release();
}

void GLView::releaseContext()
{
    if (!m_context)
        return;
    releaseModel();
    m_context->doneCurrent();
    m_context.reset();
    // Lists whose context could not be made current went with the context.
    m_scene.forgetLists();
}

void GLView::paint()
{
    // Nobody sets the viewport of a native window but its owner: it covers the
    // whole window, in device pixels, at every frame. The aspect follows the
    // window, or a window that is not square stretches the model.
    const QSize pixels = size() * devicePixelRatio();
    const double aspect = height() > 0 ? double(width()) / double(height()) : 1.0;
    m_scene.draw(m_state, pixels, aspect, devicePixelRatio());
    if (!platformStacksChildWindows())
        cutSeeThrough();
}

void GLView::cutSeeThrough()
{
    // The clear colour stays the default (0, 0, 0, 0), which the see-through
    // parts take; the rest is made opaque whatever alpha the materials gave.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const qreal ratio = devicePixelRatio();
    const int height = qRound(this->height() * ratio);
    glEnable(GL_SCISSOR_TEST);
    for (const QRect &part : m_seeThrough) {
        // OpenGL's rows run from the bottom up.
        const int left = qFloor(part.left() * ratio);
        const int top = qFloor(part.top() * ratio);
        const int right = qCeil((part.x() + part.width()) * ratio);
        const int bottom = qCeil((part.y() + part.height()) * ratio);
        glScissor(left, height - bottom, right - left, bottom - top);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}
