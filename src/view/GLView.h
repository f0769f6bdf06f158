#pragma once

#include "ModelFile.h"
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

    // Compiles the model into display list 1 from vertices, with the materials and
    // triangles of ModelGroups: at once when the context exists, else as soon as it
    // does (Qt creates it when the view is first shown). vertices must stay valid
    // while the view lives; it is read again only if the context is created anew.
    void setModel(const ModelVertexArray *vertices);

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
    void compileModel();

    const ViewState &m_state;
    const ModelVertexArray *m_model = nullptr;
    bool m_listAlive = false;
    QMetaObject::Connection m_contextGone;
};
