// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include "LevelOfDetail.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QSurfaceFormat>
#include <QtMath>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace {
// The full mesh's list; its coarser levels' follow it, one each.
constexpr GLuint ModelList = 1;
} // namespace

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

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    if (m_model)
        compileModel();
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
    m_model = std::move(mesh);
    if (m_model && makeCurrent())
        compileModel();
}

void GLView::compileModel()
{
    compileMesh(*m_model, ModelList);
    for (std::size_t k = 0; k < m_model->coarser.size(); ++k)
        compileMesh(m_model->coarser[k], ModelList + GLuint(k + 1));
    m_lists = GLsizei(1 + m_model->coarser.size());
}

void GLView::compileMesh(const ModelMesh &mesh, unsigned int list)
{
    static_assert(sizeof(GLuint) == sizeof(quint32), "indices are GLuint");
    glInterleavedArrays(GL_N3F_V3F, 0, mesh.vertices.data());
    if (!mesh.colours.empty()) {
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, mesh.colours.data());
        glEnableClientState(GL_COLOR_ARRAY);
    }
    glNewList(list, GL_COMPILE);
    // What lies behind a closed surface's front never shows: on a software
    // renderer a frame of many small triangles costs half as much without it.
    if (mesh.closed)
        glEnable(GL_CULL_FACE);
    for (const ModelMesh::Group &group : mesh.groups) {
        glMaterialfv(GL_FRONT, GL_AMBIENT, group.ambient.data());
        glMaterialfv(GL_FRONT, GL_DIFFUSE, group.diffuse.data());
        glMaterialfv(GL_FRONT, GL_SPECULAR, group.specular.data());
        // The vertices' colours stand for the ambient and diffuse colour.
        if (group.vertexColours) {
            glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
        }
        glDrawElements(GL_TRIANGLES, GLsizei(group.indexCount), GL_UNSIGNED_INT,
                       mesh.indices.data() + group.firstIndex);
        if (group.vertexColours)
            glDisable(GL_COLOR_MATERIAL);
    }
    if (mesh.closed)
        glDisable(GL_CULL_FACE);
    glEndList();
    // The list holds its own copy of the geometry; leaving the arrays enabled would
    // let a later draw call read the model's memory.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void GLView::releaseModel()
{
    if (m_lists == 0 || !makeCurrent())
        return;
    glDeleteLists(ModelList, m_lists);
    m_lists = 0;
}

void GLView::releaseContext()
{
    if (!m_context)
        return;
    releaseModel();
    m_context->doneCurrent();
    m_context.reset();
    // Lists whose context could not be made current went with the context.
    m_lists = 0;
}

void GLView::SetProjection()
{
    // The aspect follows the window, or a window that is not square stretches the model.
    const double aspect = height() > 0 ? double(width()) / double(height()) : 1.0;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(double(m_state.ViewAngle), aspect, LevelOfDetail::NearPlane, LevelOfDetail::FarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double *eye = LevelOfDetail::Eye;
    gluLookAt(eye[0], eye[1], eye[2], 0.0, 0.0, double(m_state.VertShift) + LevelOfDetail::LookAtZ, 0.0, 1.0,
              0.0);
}

void GLView::paint()
{
    // Nobody sets the viewport of a native window but its owner: it covers the
    // whole window, in device pixels, at every frame.
    const QSize pixels = size() * devicePixelRatio();
    glViewport(0, 0, pixels.width(), pixels.height());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetProjection();
    glPushMatrix();
    glTranslatef(m_state.SideShift, 0.0f, 0.0f);
    glRotatef(m_state.AngleX, 1.0f, 0.0f, 0.0f);
    glRotatef(m_state.AngleY, 0.0f, 1.0f, 0.0f);
    glRotatef(m_state.AngleZ, 0.0f, 0.0f, 1.0f);
    m_drawnLevel = 0;
    if (m_model && !m_model->coarser.empty())
        m_drawnLevel =
            LevelOfDetail::choose(*m_model, LevelOfDetail::pixelsPerUnit(m_state, pixels.height()));
    glCallList(ModelList + GLuint(m_drawnLevel));
    glPopMatrix();
    if (m_axesShown)
        drawAxes();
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

namespace {

// The letters X, Y and Z as strokes in a unit square, (0, 0) at the lower left.
struct Glyph
{
    char letter;
    int strokes;
    float ends[3][4]; // x0, y0, x1, y1
};
constexpr Glyph Glyphs[] = {
    {'X', 2, {{0, 0, 1, 1}, {0, 1, 1, 0}}},
    {'Y', 3, {{0, 1, 0.5f, 0.5f}, {1, 1, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0}}},
    {'Z', 3, {{0, 1, 1, 1}, {1, 1, 0, 0}, {0, 0, 1, 0}}},
};

constexpr float HeadLength = 1.2f;
constexpr float HeadWidth = 0.45f;
constexpr float LetterSize = 1.1f;

// One arrow along axis (0 X, 1 Y, 2 Z of the current matrix) and its letter
// beyond the tip, facing the camera.
void arrow(int axis, const unsigned char *colour, char letter)
{
    const auto along = [axis](float t, float u, float v, GLfloat *point) {
        point[axis] = t;
        point[(axis + 1) % 3] = u;
        point[(axis + 2) % 3] = v;
    };
    GLfloat a[3], b[3], c[3];
    glColor3ubv(colour);
    glBegin(GL_LINES);
    along(-GLView::AxisReach, 0, 0, a);
    along(GLView::AxisReach - HeadLength, 0, 0, b);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
    // Two crossed fins, so that the head shows from any side.
    const float base = GLView::AxisReach - HeadLength;
    glBegin(GL_TRIANGLES);
    along(GLView::AxisReach, 0, 0, a);
    for (int fin = 0; fin < 2; ++fin) {
        along(base, fin ? 0 : HeadWidth, fin ? HeadWidth : 0, b);
        along(base, fin ? 0 : -HeadWidth, fin ? -HeadWidth : 0, c);
        glVertex3fv(a);
        glVertex3fv(b);
        glVertex3fv(c);
    }
    glEnd();

    const Glyph *glyph = nullptr;
    for (const Glyph &g : Glyphs)
        glyph = g.letter == letter ? &g : glyph;
    if (!glyph)
        return;
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    along(GLView::AxisReach + 0.9f * LetterSize, 0, 0, a);
    GLfloat eye[3];
    for (int i = 0; i < 3; ++i)
        eye[i] = modelView[i] * a[0] + modelView[4 + i] * a[1] + modelView[8 + i] * a[2] + modelView[12 + i];
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(eye[0] - LetterSize / 2, eye[1] - LetterSize / 2, eye[2]);
    glScalef(LetterSize, LetterSize, LetterSize);
    glBegin(GL_LINES);
    for (int s = 0; s < glyph->strokes; ++s) {
        glVertex2f(glyph->ends[s][0], glyph->ends[s][1]);
        glVertex2f(glyph->ends[s][2], glyph->ends[s][3]);
    }
    glEnd();
    glPopMatrix();
}

} // namespace

void GLView::drawAxes()
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(float(std::max(2.0, 2.0 * devicePixelRatio())));
    glPushMatrix();
    // As paint turns the model: each angle about the axis that the turns
    // applied before it have left.
    glTranslatef(m_state.SideShift, 0.0f, 0.0f);
    arrow(0, AxisColours[0], m_axisLabels.aboutX);
    glRotatef(m_state.AngleX, 1.0f, 0.0f, 0.0f);
    arrow(1, AxisColours[1], m_axisLabels.aboutY);
    glRotatef(m_state.AngleY, 0.0f, 1.0f, 0.0f);
    arrow(2, AxisColours[2], m_axisLabels.aboutZ);
    glPopMatrix();
    glPopAttrib();
}
