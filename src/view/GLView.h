// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelFile.h"
#include "ModelMesh.h"
#include "ViewScene.h"
#include "ViewState.h"

#include <QImage>
#include <QRegion>
#include <QWindow>

#include <memory>

class QOpenGLContext;

// The window's OpenGL drawing surface: a native window with a context of its
// own, which the main window embeds in its client area. It draws display list 1
// (the model) as the view state places it, and only when asked: once when the
// window is exposed, and once for each update request (QWindow::requestUpdate),
// any number of requests before that frame giving one. There is no timer and
// no render loop. A frame drawn while the window is not exposed is skipped.
//
// A QWindow with a QOpenGLContext of our own rather than a QOpenGLWindow, so
// that the order of tear-down is ours: when the surface is about to go, display
// list 1 is deleted with the context current on it, then the context, and only
// then the surface. QOpenGLWindow keeps its context until after its native
// window is gone and cleans up on a stand-in surface. It also gives each frame,
// from an exposure or an update request, one road that ends in frameSwapped.
//
// Fixed-function OpenGL 1.1 through a compatibility profile; a core profile would
// make every call here fail without a word. GUI thread only.
class GLView : public QWindow
{
    Q_OBJECT

public:
    // state is read at every frame; the owner writes it on the GUI thread and
    // then asks for a frame with requestUpdate().
    explicit GLView(const ViewState &state, QWindow *parent = nullptr);
    ~GLView() override;

    // Compiles the model into display list 1, group by group with its materials,
    // and each of its coarser levels into a list of its own (2, 3...): at once
    // when the context exists, else as soon as it does (when the window is first
    // exposed). The lists of a model shown before are deleted first. The view
    // keeps the mesh, to compile it again should the context be made anew; null
    // shows no model. Each frame draws the level that LevelOfDetail chooses for
    // the view state and the window's height.
    void setModel(std::shared_ptr<const ModelMesh> mesh);
    // The aircraft from vertices, with the materials and triangles of ModelGroups.
    void setModel(const ModelVertexArray *vertices);
    [[nodiscard]] const std::shared_ptr<const ModelMesh> &model() const { return m_scene.model(); }

    // Frees the model's display lists while their context is current. Safe to
    // call more than once and before the context exists.
    void releaseModel();
    // The level the last frame drew: 0 the full mesh, k its coarser[k - 1].
    [[nodiscard]] std::size_t drawnLevel() const { return m_scene.drawnLevel(); }

    // The arrows over the model and their letters (ViewScene): off at first; the
    // next frame shows a change.
    using AxisLabels = ViewScene::AxisLabels;
    void setAxisLabels(const AxisLabels &labels) { m_scene.setAxisLabels(labels); }
    void setAxesShown(bool shown) { m_scene.setAxesShown(shown); }
    [[nodiscard]] bool axesShown() const { return m_scene.axesShown(); }
    static constexpr const auto &AxisColours = ViewScene::AxisColours;
    static constexpr float AxisReach = ViewScene::AxisReach;

    // The view's context, null until the window is first exposed and after its
    // surface has gone.
    [[nodiscard]] QOpenGLContext *context() const { return m_context.get(); }
    // Makes the view's context current on its surface; false when there is none.
    bool makeCurrent();
    void doneCurrent();

    // Draws a frame as an update does and returns it as it goes to the window:
    // device pixels, the size of the window. Null while the window is not exposed.
    [[nodiscard]] QImage grabFramebuffer();

    // The format every view asks for: double-buffered RGBA with a depth buffer,
    // and an alpha channel where child windows are not stacked (below).
    [[nodiscard]] static QSurfaceFormat requestedFormat();

    // Whether the platform stacks child windows as raise() and lower() ask: X11
    // and Windows do. Qt 6.4's Wayland plugin does not: there a child window is a
    // subsurface above everything its parent draws, raise() and lower() change
    // nothing, and a native child widget gets no buffer of its own (it is seen
    // only in its top-level's), so no control can lie above the view.
    [[nodiscard]] static bool platformStacksChildWindows();

    // Parts of the window, in its own coordinates, left fully transparent at
    // every frame, so that what the parent draws beneath them shows: the owner's
    // controls, where child windows are not stacked. Everything else is drawn
    // opaque. Only where platformStacksChildWindows() is false, which gives the
    // view its alpha channel; the next frame shows the change.
    void setSeeThrough(const QRegion &region);

signals:
    // A frame has been swapped to the window.
    void frameSwapped();
    // The first frame since the window's surface was made, after its frameSwapped.
    void firstFrameSwapped();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;

private:
    // Creates the context on first use and sets it up; leaves it current.
    bool prepare();
    void render();
    // One frame, swapped to the window; read back first when readBack is given.
    bool drawFrame(QImage *readBack);
    void paint();
    // Alpha 1 everywhere but the see-through parts, which are cleared to nothing.
    void cutSeeThrough();
    // Brings about the exposure that the platform did not send (Wayland).
    void exposeWithParent();
    // Display list 1, then the context, while the surface still exists.
    void releaseContext();

    const ViewState &m_state;
    ViewScene m_scene;
    std::unique_ptr<QOpenGLContext> m_context;
    QRegion m_seeThrough;
    // Since the surface was made: a frame swapped, an exposure brought about.
    bool m_surfaceDrawn = false;
    bool m_exposeAsked = false;
};
