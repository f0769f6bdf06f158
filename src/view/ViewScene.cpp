// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewScene.h"

#include "LevelOfDetail.h"
#include "SensorChannels.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace {
// The full mesh's list; its coarser levels' follow it, one each.
constexpr GLuint ModelList = 1;
} // namespace

ViewScene::AxisLabels ViewScene::channelLabels()
{
    AxisLabels labels;
    for (const SensorChannels::Channel &channel : SensorChannels::All) {
        const char name = channel.readOut[0];
        if (channel.field == &ViewState::AngleX)
            labels.aboutX = name;
        else if (channel.field == &ViewState::AngleY)
            labels.aboutY = name;
        else if (channel.field == &ViewState::AngleZ)
            labels.aboutZ = name;
    }
    return labels;
}

void ViewScene::prepareContext()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

void ViewScene::compile()
{
    release();
    if (!m_model)
        return;
    compileMesh(*m_model, ModelList);
    for (std::size_t k = 0; k < m_model->coarser.size(); ++k)
        compileMesh(m_model->coarser[k], ModelList + GLuint(k + 1));
    m_lists = GLsizei(1 + m_model->coarser.size());
}

void ViewScene::compileMesh(const ModelMesh &mesh, unsigned int list)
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

void ViewScene::release()
{
    if (m_lists == 0)
        return;
    glDeleteLists(ModelList, m_lists);
    m_lists = 0;
}

void ViewScene::draw(const ViewState &state, const QSize &pixels, double aspect, double devicePixelRatio)
{
    glViewport(0, 0, pixels.width(), pixels.height());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(double(state.ViewAngle), aspect, LevelOfDetail::NearPlane, LevelOfDetail::FarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double *eye = LevelOfDetail::Eye;
    gluLookAt(eye[0], eye[1], eye[2], 0.0, 0.0, double(state.VertShift) + LevelOfDetail::LookAtZ, 0.0, 1.0,
              0.0);

    glPushMatrix();
    glTranslatef(state.SideShift, 0.0f, 0.0f);
    glRotatef(state.AngleX, 1.0f, 0.0f, 0.0f);
    glRotatef(state.AngleY, 0.0f, 1.0f, 0.0f);
    glRotatef(state.AngleZ, 0.0f, 0.0f, 1.0f);
    m_drawnLevel = 0;
    if (m_model && !m_model->coarser.empty())
        m_drawnLevel = LevelOfDetail::choose(*m_model, LevelOfDetail::pixelsPerUnit(state, pixels.height()));
    glCallList(ModelList + GLuint(m_drawnLevel));
    glPopMatrix();
    if (m_axesShown)
        drawAxes(state, devicePixelRatio);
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
    along(-ViewScene::AxisReach, 0, 0, a);
    along(ViewScene::AxisReach - HeadLength, 0, 0, b);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
    // Two crossed fins, so that the head shows from any side.
    const float base = ViewScene::AxisReach - HeadLength;
    glBegin(GL_TRIANGLES);
    along(ViewScene::AxisReach, 0, 0, a);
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
    along(ViewScene::AxisReach + 0.9f * LetterSize, 0, 0, a);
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

void ViewScene::drawAxes(const ViewState &state, double devicePixelRatio)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(float(std::max(2.0, 2.0 * devicePixelRatio)));
    glPushMatrix();
    // As draw turns the model: each angle about the axis that the turns
    // applied before it have left.
    glTranslatef(state.SideShift, 0.0f, 0.0f);
    arrow(0, AxisColours[0], m_axisLabels.aboutX);
    glRotatef(state.AngleX, 1.0f, 0.0f, 0.0f);
    arrow(1, AxisColours[1], m_axisLabels.aboutY);
    glRotatef(state.AngleY, 0.0f, 1.0f, 0.0f);
    arrow(2, AxisColours[2], m_axisLabels.aboutZ);
    glPopMatrix();
    glPopAttrib();
}
