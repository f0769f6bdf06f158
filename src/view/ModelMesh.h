// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelFile.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

// A model as the view draws it: indexed triangles whose vertices carry a normal
// and a position, in groups of one material each, drawn in order. Positions are
// in model units, normals as they are to be lit (unit length for imported models).
struct ModelMesh
{
    struct Group
    {
        // Red, green, blue, alpha, as glMaterialfv takes them.
        std::array<float, 4> ambient{};
        std::array<float, 4> diffuse{};
        std::array<float, 4> specular{0.0f, 0.0f, 0.0f, 1.0f};
        // The vertices carry their own colour (colours below), which stands for
        // the ambient and the diffuse colour; specular stays the group's.
        bool vertexColours = false;
        std::size_t firstIndex = 0; // into indices
        std::size_t indexCount = 0; // three a triangle
    };

    // Six floats a vertex, OpenGL's GL_N3F_V3F layout: normal x, y, z, position x, y, z.
    std::vector<float> vertices;
    // Red, green, blue, alpha a vertex; empty unless a group has vertexColours.
    std::vector<quint8> colours;
    std::vector<quint32> indices;
    std::vector<Group> groups;
    // A closed surface wound outward: every edge, its corners taken by position,
    // joins exactly two triangles that run along it in opposite directions, and
    // the volume it encloses is positive. From outside such a surface no back
    // face ever shows, so the view need not draw them.
    bool closed = false;
    // The side of the grid's cells this mesh was simplified on (MeshSimplifier),
    // in model units; 0 for a mesh as its file gave it.
    float cell = 0.0f;
    // How far, at most, a vertex of the mesh simplified moved off its own
    // tangent plane (along its normal) to where it was merged: what shows of
    // the simplification in the outline and the shape. Model units; 0 for a
    // mesh as its file gave it.
    float deviation = 0.0f;
    // Stand-ins for this mesh where it is small on the screen, finest first, each
    // drawn from a display list of its own (LevelOfDetail picks one a frame).
    // Empty for the aircraft and every small model, which are always drawn whole.
    std::vector<ModelMesh> coarser;

    [[nodiscard]] std::size_t vertexCount() const { return vertices.size() / 6; }
    [[nodiscard]] std::size_t triangleCount() const { return indices.size() / 3; }

    // Whether the triangles form a closed surface wound outward, as closed says.
    [[nodiscard]] bool isClosed() const;

    // The aircraft as the model file and the six groups of ModelGroups make it:
    // the file's 332 vertices as they are, the groups' triangles and materials.
    [[nodiscard]] static ModelMesh fighter(const ModelVertexArray &vertices);
};
