// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelMesh.h"
#include "ViewState.h"

#include <cstddef>

// Which of a model's meshes a frame draws: the coarsest of its coarser levels
// that moved no vertex off the surface by more than MaxDeviationPixels on the
// screen and whose cells span at most MaxCellPixels, so that the picture looks
// as the full mesh's does; else the full mesh. The deviation bounds what the
// outline and the shape show; the cell bounds what blurs of colours that vary
// from vertex to vertex, which the deviation does not see. Pure logic.
class LevelOfDetail
{
public:
    // The camera as the view sets it: the eye, and the point it looks at, on the
    // Z axis at VertShift + LookAtZ. Model units.
    static constexpr double Eye[3] = {0.0, 30.0, 10.0};
    static constexpr double LookAtZ = -5.0;
    static constexpr double NearPlane = 0.1;
    static constexpr double FarPlane = 200.0;

    // The most a level may show of its deviation and its cells, in device pixels.
    static constexpr double MaxDeviationPixels = 0.5;
    static constexpr double MaxCellPixels = 8.0;

    // How many device pixels a model unit spans at the depth of the model's
    // centre, for a viewport viewportHeight device pixels high: the scale of
    // the perspective at that depth. Infinite where no finite scale holds (a
    // field of view at or beyond 0 or 180 degrees, the centre at or behind the
    // near plane), which draws the full mesh.
    [[nodiscard]] static double pixelsPerUnit(const ViewState &state, int viewportHeight);

    // 0 for the full mesh, k for mesh.coarser[k - 1].
    [[nodiscard]] static std::size_t choose(const ModelMesh &mesh, double pixelsPerUnit);
};
