// SPDX-License-Identifier: GPL-3.0-or-later
#include "OffscreenView.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

namespace {

QSurfaceFormat format()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

} // namespace

OffscreenView::OffscreenView(const QSize &pixels) : m_pixels(pixels)
{
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(format());
    if (!m_context->create()) {
        m_error = tr("no OpenGL context could be made");
        return;
    }
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->setFormat(m_context->format());
    m_surface->create();
    if (!makeCurrent()) {
        m_error = tr("the OpenGL context could not be made current offscreen");
        return;
    }
    QOpenGLFunctions *gl = m_context->functions();
    if (!gl->hasOpenGLFeature(QOpenGLFunctions::Framebuffers)) {
        m_error = tr("the OpenGL driver has no framebuffer objects");
        return;
    }
    GLint largest = 0;
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (pixels.width() < 1 || pixels.height() < 1 || pixels.width() > largest || pixels.height() > largest) {
        m_error = tr("%1x%2 is beyond what the OpenGL driver draws (up to %3x%3)")
                      .arg(pixels.width())
                      .arg(pixels.height())
                      .arg(largest);
        return;
    }
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glGenRenderbuffers(1, &m_colour);
    gl->glGenRenderbuffers(1, &m_depth);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pixels.width(), pixels.height());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, pixels.width(), pixels.height());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl->glDeleteFramebuffers(1, &framebuffer);
        m_error =
            tr("the OpenGL driver made no framebuffer of %1x%2").arg(pixels.width()).arg(pixels.height());
        return;
    }
    m_framebuffer = framebuffer;
    ViewScene::prepareContext();
}

OffscreenView::~OffscreenView()
{
    release();
}

bool OffscreenView::makeCurrent()
{
    return m_context && m_surface && m_surface->isValid() && m_context->makeCurrent(m_surface.get());
}

void OffscreenView::release()
{
    if (!makeCurrent())
        return;
    // The lists and buffers go with the context current, before the context.
    m_scene.release();
    QOpenGLFunctions *gl = m_context->functions();
    if (m_framebuffer)
        gl->glDeleteFramebuffers(1, &m_framebuffer);
    if (m_colour)
        gl->glDeleteRenderbuffers(1, &m_colour);
    if (m_depth)
        gl->glDeleteRenderbuffers(1, &m_depth);
    m_framebuffer = m_colour = m_depth = 0;
    m_context->doneCurrent();
}

void OffscreenView::setModel(std::shared_ptr<const ModelMesh> mesh)
{
    if (!isValid() || !makeCurrent())
        return;
    m_scene.release();
    m_scene.setModel(std::move(mesh));
    m_scene.compile();
}

QImage OffscreenView::render(const ViewState &state)
{
    if (!isValid() || !makeCurrent())
        return {};
    m_context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    const double aspect = double(m_pixels.width()) / double(m_pixels.height());
    m_scene.draw(state, m_pixels, aspect, 1.0);
    QImage frame(m_pixels, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_pixels.width(), m_pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    // OpenGL's rows run from the bottom up; the view's frames are read the same way.
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}
