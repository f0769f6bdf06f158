// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelMesh.h"

#include <atomic>
#include <cstddef>
#include <vector>

// Coarser stand-ins for a big mesh, drawn where the model is too small on the
// screen for the difference to show (LevelOfDetail picks one a frame): far
// fewer triangles for the renderer to set up. Vertex clustering on a uniform
// grid over the mesh's bounding box: the vertices in one cell merge into one
// point, the mean of their positions; a triangle with two corners in one cell
// has collapsed and goes, and so does a second copy of a triangle. Within a cell
// the vertices of each group stay apart (the groups keep their materials), and so
// do vertices whose normals lie further apart than a crease (a box keeps its
// edges); each merged vertex takes the mean of the normals it stands for, made
// unit length again, and the mean of their colours. Pure logic; any thread.
class MeshSimplifier
{
public:
    // Meshes of this many triangles or fewer are always drawn whole.
    static constexpr std::size_t MinTriangles = 20'000;
    // Normals of one cell that lie more than 60 degrees apart stay apart, as
    // the import keeps edges sharper than that with a normal per face.
    static constexpr float CreaseCosine = 0.5f;

    // mesh clustered on cells of cell model units a side, the grid starting at
    // the low corner of its bounding box. The result's cell is cell; groups,
    // materials and closed are kept, a group that loses every triangle too.
    [[nodiscard]] static ModelMesh simplify(const ModelMesh &mesh, float cell);

    // The levels drawn in place of mesh, finest first, each with markedly fewer
    // triangles than the one before: empty for a mesh of MinTriangles or fewer.
    // Stops early, with what it has, once cancelled is set.
    [[nodiscard]] static std::vector<ModelMesh> levels(const ModelMesh &mesh,
                                                       const std::atomic<bool> *cancelled = nullptr);
};
