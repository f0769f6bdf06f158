// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelMesh.h"
#include "ViewState.h"

#include <QSize>

#include <cstddef>
#include <memory>

// What the view draws, into whichever context is current: the model as the view
// state places it, at the level of detail its size on the screen calls for, and
// the axes over it. The window on the screen (GLView) and the frames of a video
// (OffscreenView) draw the same scene with the same calls, each in a context of
// its own; each context gets a scene of its own, as display lists belong to one.
//
// Every function but the setters and drawnLevel() needs the scene's context
// current. GUI thread only.
class ViewScene
{
public:
    // The letters at the arrows' tips: the names by which the operator knows the
    // angles that turn the model about the X, Y and Z axis. X, Y and Z are drawn.
    struct AxisLabels
    {
        char aboutX = 'X';
        char aboutY = 'Y';
        char aboutZ = 'Z';
    };
    // Each arrow named after the read-out of the channel that turns the model
    // about it (SensorChannels).
    [[nodiscard]] static AxisLabels channelLabels();
    // Red, green, blue of the arrows about X, Y and Z.
    static constexpr unsigned char AxisColours[3][3] = {{255, 96, 64}, {96, 255, 96}, {64, 160, 255}};
    // How far each arrow reaches from the centre, either way, in model units.
    static constexpr float AxisReach = 7.0f;

    // The context's state the scene relies on, set once when it is made:
    // lighting, light 0 and the depth test.
    static void prepareContext();

    // The model to draw; null draws none. The scene keeps the mesh, so that it
    // can be compiled again into a new context.
    void setModel(std::shared_ptr<const ModelMesh> mesh) { m_model = std::move(mesh); }
    [[nodiscard]] const std::shared_ptr<const ModelMesh> &model() const { return m_model; }
    // Compiles the model into display list 1, group by group with its
    // materials, and each of its coarser levels into a list of its own (2, 3...).
    void compile();
    // Deletes the lists compile() made; nothing when there are none.
    void release();
    [[nodiscard]] bool compiled() const { return m_lists > 0; }
    // The context went with its lists: none are left to delete.
    void forgetLists() { m_lists = 0; }

    void setAxisLabels(const AxisLabels &labels) { m_axisLabels = labels; }
    // Three arrows over the model, through the point it turns about, along the
    // axes that AngleX, AngleY and AngleZ turn it about as the model is turned:
    // X fixed in the world, Y turned by AngleX, Z by AngleX and AngleY, so that
    // each arrow shows the axis its angle turns the model about whatever the
    // attitude. Unlit, on top of the model, each in its own colour (AxisColours).
    void setAxesShown(bool shown) { m_axesShown = shown; }
    [[nodiscard]] bool axesShown() const { return m_axesShown; }

    // One frame into the current framebuffer, pixels in device pixels: the
    // viewport over all of it, cleared, the projection with aspect (the
    // surface's width over its height), the model and the axes, whose lines
    // are drawn devicePixelRatio times as wide.
    void draw(const ViewState &state, const QSize &pixels, double aspect, double devicePixelRatio);
    // The level the last frame drew: 0 the full mesh, k its coarser[k - 1].
    [[nodiscard]] std::size_t drawnLevel() const { return m_drawnLevel; }

private:
    void compileMesh(const ModelMesh &mesh, unsigned int list);
    void drawAxes(const ViewState &state, double devicePixelRatio);

    std::shared_ptr<const ModelMesh> m_model;
    AxisLabels m_axisLabels;
    bool m_axesShown = false;
    // Display lists alive from list 1 on: the full mesh's and each coarser level's.
    int m_lists = 0;
    std::size_t m_drawnLevel = 0;
};
