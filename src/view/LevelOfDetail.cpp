// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelOfDetail.h"

#include <QtMath>

#include <cmath>
#include <limits>

double LevelOfDetail::pixelsPerUnit(const ViewState &state, int viewportHeight)
{
    constexpr double Infinite = std::numeric_limits<double>::infinity();
    const double fieldOfView = double(state.ViewAngle);
    if (!(fieldOfView > 0.0 && fieldOfView < 180.0) || viewportHeight <= 0)
        return Infinite;
    const double focal = viewportHeight / 2.0 / std::tan(qDegreesToRadians(fieldOfView / 2.0));
    // The depth along the line of sight, as the perspective divides by it; the
    // model turns about its centre, which only SideShift moves.
    const double sight[3] = {-Eye[0], -Eye[1], double(state.VertShift) + LookAtZ - Eye[2]};
    const double length = std::sqrt(sight[0] * sight[0] + sight[1] * sight[1] + sight[2] * sight[2]);
    const double depth =
        ((double(state.SideShift) - Eye[0]) * sight[0] - Eye[1] * sight[1] - Eye[2] * sight[2]) / length;
    if (!(depth > NearPlane) || !std::isfinite(depth))
        return Infinite;
    return focal / depth;
}

std::size_t LevelOfDetail::choose(const ModelMesh &mesh, double pixelsPerUnit)
{
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < mesh.coarser.size(); ++k)
        if (double(mesh.coarser[k].cell) * pixelsPerUnit <= MaxCellPixels &&
            double(mesh.coarser[k].deviation) * pixelsPerUnit <= MaxDeviationPixels)
            chosen = k + 1;
    return chosen;
}
