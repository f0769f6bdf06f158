#include "GLView.h"

#include "ModelGroups.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
constexpr GLuint ModelList = 1;
}

GLView::GLView(const ViewState &state, QWidget *parent) : QOpenGLWidget(parent), m_state(state)
{
    setFormat(requestedFormat());
    setFocusPolicy(Qt::NoFocus);
}

GLView::~GLView()
{
    releaseModel();
    // QOpenGLWidget's own destructor destroys the context after this one has
    // run: its notice must not call back into a GLView that is no more.
    disconnect(m_contextGone);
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
    return format;
}

void GLView::initializeGL()
{
    // The list must go while its context is still current; a widget that is
    // reparented or destroyed loses the context before our destructor runs.
    disconnect(m_contextGone);
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GLView::releaseModel);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    if (m_model)
        compileModel();
}

void GLView::setModel(const ModelVertexArray *vertices)
{
    m_model = vertices;
    if (!m_model || !context() || !context()->isValid())
        return;
    makeCurrent();
    compileModel();
    doneCurrent();
}

void GLView::compileModel()
{
    static_assert(sizeof(GLuint) == sizeof(unsigned int), "index tables are GLuint");
    glInterleavedArrays(GL_N3F_V3F, 0, m_model->data());
    glNewList(ModelList, GL_COMPILE);
    for (const ModelGroup &group : ModelGroups) {
        glMaterialfv(GL_FRONT, GL_AMBIENT, group.ambient);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, group.diffuse);
        glMaterialfv(GL_FRONT, GL_SPECULAR, group.specular);
        glDrawElements(GL_TRIANGLES, group.indexCount, GL_UNSIGNED_INT, group.indices);
    }
    glEndList();
    // The list holds its own copy of the geometry; leaving the arrays enabled would
    // let a later draw call read the window's memory.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    m_listAlive = true;
}

void GLView::releaseModel()
{
    if (!m_listAlive || !context())
        return;
    makeCurrent();
    glDeleteLists(ModelList, 1);
    doneCurrent();
    m_listAlive = false;
}

void GLView::SetProjection()
{
    // The viewport already follows the widget: QOpenGLWidget sets it to its
    // framebuffer (device pixels) before every paint. The aspect must follow too,
    // or a non-square window stretches the model.
    const double aspect = height() > 0 ? double(width()) / double(height()) : 1.0;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(double(m_state.ViewAngle), aspect, 0.1, 200.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 30.0, 10.0, 0.0, 0.0, double(m_state.VertShift) - 5.0, 0.0, 1.0, 0.0);
}

void GLView::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetProjection();
    glPushMatrix();
    glTranslatef(m_state.SideShift, 0.0f, 0.0f);
    glRotatef(m_state.AngleX, 1.0f, 0.0f, 0.0f);
    glRotatef(m_state.AngleY, 0.0f, 1.0f, 0.0f);
    glRotatef(m_state.AngleZ, 0.0f, 0.0f, 1.0f);
    glCallList(ModelList);
    glPopMatrix();
}
