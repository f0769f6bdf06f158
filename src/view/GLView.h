#pragma once

#include "ViewState.h"

#include <QOpenGLWidget>

// The window's OpenGL drawing surface. It draws display list 1 (the model) as
// the view state places it, on demand only: a frame is drawn after update(),
// and any number of update() calls before that paint give one frame. There is
// no timer and no render loop.
//
// Fixed-function OpenGL 1.1 through the default compatibility profile; a core
// profile would make every call here fail without a word.
class GLView : public QOpenGLWidget
{
    Q_OBJECT

public:
    // state is read at every paint; the owner writes it on the GUI thread and then calls update().
    explicit GLView(const ViewState &state, QWidget *parent = nullptr);
    ~GLView() override;

    // Frees display list 1 while the context is current. Safe to call more than once
    // and before the context exists.
    void releaseModel();

    // The format every view asks for: double-buffered RGBA with a depth buffer.
    [[nodiscard]] static QSurfaceFormat requestedFormat();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void SetProjection();

    const ViewState &m_state;
    bool m_listAlive = false;
};
