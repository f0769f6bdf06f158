// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelMesh.h"
#include "ViewScene.h"
#include "ViewState.h"

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

// The view's scene drawn without a window, at a size of its own: a context on
// an offscreen surface drawing into a framebuffer object of that size, each
// frame read back as an image. The frames of a video: the same calls as the
// window's (ViewScene), so the same picture at the same size.
//
// Needs the platform's OpenGL as the window does (a display on X11 or Wayland).
// GUI thread only.
class OffscreenView
{
    Q_DECLARE_TR_FUNCTIONS(OffscreenView)

public:
    // pixels: the frames' size, each side 1 to GL_MAX_RENDERBUFFER_SIZE.
    explicit OffscreenView(const QSize &pixels);
    ~OffscreenView();
    OffscreenView(const OffscreenView &) = delete;
    OffscreenView &operator=(const OffscreenView &) = delete;

    // False, with error() saying why, when no context or framebuffer could be made.
    [[nodiscard]] bool isValid() const { return m_framebuffer != 0; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QSize size() const { return m_pixels; }

    // As the window's view has them (GLView).
    void setModel(std::shared_ptr<const ModelMesh> mesh);
    void setAxisLabels(const ViewScene::AxisLabels &labels) { m_scene.setAxisLabels(labels); }
    void setAxesShown(bool shown) { m_scene.setAxesShown(shown); }

    // One frame of state: RGB32, the top row first. Null when not valid.
    [[nodiscard]] QImage render(const ViewState &state);

private:
    bool makeCurrent();
    void release();

    QSize m_pixels;
    QString m_error;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    ViewScene m_scene;
    unsigned int m_framebuffer = 0;
    unsigned int m_colour = 0;
    unsigned int m_depth = 0;
};
