// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelMesh.h"

#include "ModelGroups.h"

#include <algorithm>
#include <cstring>
#include <utility>

ModelMesh ModelMesh::fighter(const ModelVertexArray &vertices)
{
    ModelMesh mesh;
    mesh.vertices.assign(vertices.begin(), vertices.end());
    for (const ModelGroup &source : ModelGroups) {
        Group group;
        std::copy(std::begin(source.ambient), std::end(source.ambient), group.ambient.begin());
        std::copy(std::begin(source.diffuse), std::end(source.diffuse), group.diffuse.begin());
        std::copy(std::begin(source.specular), std::end(source.specular), group.specular.begin());
        group.firstIndex = mesh.indices.size();
        group.indexCount = std::size_t(source.indexCount);
        mesh.indices.insert(mesh.indices.end(), source.indices, source.indices + source.indexCount);
        mesh.groups.push_back(group);
    }
    return mesh;
}

bool ModelMesh::isClosed() const
{
    const std::size_t count = vertexCount();
    if (indices.empty() || count > std::size_t(UINT32_MAX))
        return false;
    // Corners with the same position are one point, whatever their normal or colour.
    struct Point
    {
        std::array<quint32, 3> bits;
        quint32 vertex;
    };
    std::vector<Point> points(count);
    for (std::size_t v = 0; v < count; ++v) {
        points[v].vertex = quint32(v);
        // Adding +0 makes -0 the +0 it equals, so that both are one point.
        const float *at = vertices.data() + 6 * v + 3;
        const float position[3] = {at[0] + 0.0f, at[1] + 0.0f, at[2] + 0.0f};
        std::memcpy(points[v].bits.data(), position, sizeof points[v].bits);
    }
    std::sort(points.begin(), points.end(), [](const Point &a, const Point &b) { return a.bits < b.bits; });
    std::vector<quint32> pointOf(count);
    quint32 point = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && points[i].bits != points[i - 1].bits)
            ++point;
        pointOf[points[i].vertex] = point;
    }

    // Every directed edge once, and its reverse once.
    std::vector<quint64> edges;
    edges.reserve(indices.size());
    double volume = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const quint32 c[3] = {pointOf[indices[t]], pointOf[indices[t + 1]], pointOf[indices[t + 2]]};
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            return false;
        for (int k = 0; k < 3; ++k)
            edges.push_back(quint64(c[k]) << 32 | c[(k + 1) % 3]);
        const float *p[3] = {vertices.data() + 6 * indices[t] + 3, vertices.data() + 6 * indices[t + 1] + 3,
                             vertices.data() + 6 * indices[t + 2] + 3};
        volume += double(p[0][0]) * (double(p[1][1]) * p[2][2] - double(p[1][2]) * p[2][1]) +
                  double(p[0][1]) * (double(p[1][2]) * p[2][0] - double(p[1][0]) * p[2][2]) +
                  double(p[0][2]) * (double(p[1][0]) * p[2][1] - double(p[1][1]) * p[2][0]);
    }
    std::sort(edges.begin(), edges.end());
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return false;
    for (quint64 edge : edges) {
        const quint64 reverse = (edge << 32) | (edge >> 32);
        if (!std::binary_search(edges.begin(), edges.end(), reverse))
            return false;
    }
    return volume > 0;
}
