// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeshSimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

struct Box
{
    std::array<float, 3> low{HUGE_VALF, HUGE_VALF, HUGE_VALF};
    std::array<float, 3> high{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};

    [[nodiscard]] float longest() const
    {
        return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2], 0.0f});
    }
};

// The box of the vertices that a triangle uses; used[v] tells which those are.
Box boxOf(const ModelMesh &mesh, std::vector<bool> &used)
{
    Box box;
    used.assign(mesh.vertexCount(), false);
    for (quint32 v : mesh.indices) {
        if (v >= used.size() || used[v])
            continue;
        used[v] = true;
        for (int i = 0; i < 3; ++i) {
            box.low[std::size_t(i)] = std::min(box.low[std::size_t(i)], mesh.vertices[6 * v + 3 + i]);
            box.high[std::size_t(i)] = std::max(box.high[std::size_t(i)], mesh.vertices[6 * v + 3 + i]);
        }
    }
    return box;
}

// One merged vertex in the making: the vertices of one group and one cell whose
// normals lie within a crease of the first one's.
struct Cluster
{
    std::array<float, 3> seed{};
    std::array<double, 3> normal{};
    std::array<double, 4> colour{};
    double count = 0;
    quint32 out = 0;
};

bool sameSide(const std::array<float, 3> &seed, const float *n)
{
    const float dot = seed[0] * n[0] + seed[1] * n[1] + seed[2] * n[2];
    const bool seedZero = seed[0] == 0 && seed[1] == 0 && seed[2] == 0;
    const bool zero = n[0] == 0 && n[1] == 0 && n[2] == 0;
    if (seedZero || zero)
        return seedZero && zero;
    const float lengths = std::sqrt((seed[0] * seed[0] + seed[1] * seed[1] + seed[2] * seed[2]) *
                                    (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    return dot >= MeshSimplifier::CreaseCosine * lengths;
}

} // namespace

ModelMesh MeshSimplifier::simplify(const ModelMesh &mesh, float cell)
{
    ModelMesh out;
    out.cell = cell;
    out.closed = mesh.closed;
    std::vector<bool> used;
    const Box box = boxOf(mesh, used);
    const std::size_t count = mesh.vertexCount();
    const bool coloured = !mesh.colours.empty();

    // Each used vertex's cell, numbered along the grid's rows.
    std::array<quint64, 3> cells{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double span = double(box.high[i]) - double(box.low[i]);
        cells[i] = quint64(std::clamp(std::ceil(span / double(cell)), 1.0, double(1 << 20)));
    }
    std::vector<quint64> cellOf(count, 0);
    std::vector<quint32> order;
    order.reserve(count);
    for (std::size_t v = 0; v < count; ++v) {
        if (!used[v])
            continue;
        quint64 key = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double at = (double(mesh.vertices[6 * v + 3 + i]) - double(box.low[i])) / double(cell);
            key = key * cells[i] + quint64(std::clamp(at, 0.0, double(cells[i] - 1)));
        }
        cellOf[v] = key;
        order.push_back(quint32(v));
    }
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return cellOf[a] < cellOf[b]; });

    // Every vertex of a cell moves to the mean of the cell's, whatever its group
    // or normal, so that the merged surface has no cracks.
    std::vector<quint32> denseCell(count, 0);
    std::vector<std::array<float, 3>> centre;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        std::array<double, 3> sum{};
        for (; j < order.size() && cellOf[order[j]] == cellOf[order[i]]; ++j) {
            denseCell[order[j]] = quint32(centre.size());
            for (std::size_t k = 0; k < 3; ++k)
                sum[k] += mesh.vertices[6 * order[j] + 3 + k];
        }
        const double n = double(j - i);
        centre.push_back({float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)});
        i = j;
    }

    // Moving within its tangent plane changes next to nothing in the picture;
    // moving along the normal changes the outline and the shape.
    double deviation = 0;
    for (quint32 v : order) {
        const float *n = mesh.vertices.data() + 6 * v;
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        const std::array<float, 3> &at = centre[denseCell[v]];
        double along = 0, moved = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = double(at[k]) - double(n[3 + k]);
            along += d * n[k];
            moved += d * d;
        }
        // A vertex without a normal counts the whole way it moved.
        deviation = std::max(deviation, length > 0 ? std::abs(along) / length : std::sqrt(moved));
    }
    out.deviation = float(deviation);

    std::vector<quint32> place(count, 0); // in the grid's order
    for (std::size_t i = 0; i < order.size(); ++i)
        place[order[i]] = quint32(i);
    std::vector<quint32> outOf(count, 0);
    std::vector<std::size_t> inGroup(count, 0); // 1 + the last group that used the vertex
    std::vector<quint32> groupOrder;
    std::vector<Cluster> clusters;
    for (std::size_t g = 0; g < mesh.groups.size(); ++g) {
        const ModelMesh::Group &source = mesh.groups[g];
        const quint32 *first = mesh.indices.data() + source.firstIndex;
        // The group's own vertices, cell by cell in the grid's order: a model of
        // many groups is not walked whole once for each.
        groupOrder.clear();
        for (std::size_t k = 0; k < source.indexCount; ++k)
            if (inGroup[first[k]] != g + 1) {
                inGroup[first[k]] = g + 1;
                groupOrder.push_back(first[k]);
            }
        std::sort(groupOrder.begin(), groupOrder.end(),
                  [&](quint32 a, quint32 b) { return place[a] < place[b]; });

        for (std::size_t i = 0; i < groupOrder.size();) {
            const quint64 key = cellOf[groupOrder[i]];
            clusters.clear();
            for (; i < groupOrder.size() && cellOf[groupOrder[i]] == key; ++i) {
                const quint32 v = groupOrder[i];
                const float *n = mesh.vertices.data() + 6 * v;
                auto it = std::find_if(clusters.begin(), clusters.end(),
                                       [n](const Cluster &c) { return sameSide(c.seed, n); });
                if (it == clusters.end()) {
                    Cluster c;
                    c.seed = {n[0], n[1], n[2]};
                    c.out = quint32(out.vertexCount() + clusters.size());
                    clusters.push_back(c);
                    it = clusters.end() - 1;
                }
                for (std::size_t k = 0; k < 3; ++k)
                    it->normal[k] += n[k];
                if (coloured)
                    for (std::size_t k = 0; k < 4; ++k)
                        it->colour[k] += mesh.colours[4 * v + k];
                it->count += 1;
                outOf[v] = it->out;
            }
            const std::array<float, 3> &at = centre[denseCell[groupOrder[i - 1]]];
            for (const Cluster &c : clusters) {
                const double length = std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] +
                                                c.normal[2] * c.normal[2]);
                const double scale = length > 0 ? 1.0 / length : 0.0;
                out.vertices.insert(out.vertices.end(),
                                    {float(c.normal[0] * scale), float(c.normal[1] * scale),
                                     float(c.normal[2] * scale), at[0], at[1], at[2]});
                if (coloured)
                    for (std::size_t k = 0; k < 4; ++k)
                        out.colours.push_back(quint8(std::lround(c.colour[k] / c.count)));
            }
        }

        // The group's triangles that still span three cells, each once.
        ModelMesh::Group group = source;
        group.firstIndex = out.indices.size();
        std::vector<std::array<quint32, 3>> kept;
        for (std::size_t k = 0; k + 2 < source.indexCount; k += 3) {
            const quint32 a = first[k], b = first[k + 1], c = first[k + 2];
            if (denseCell[a] == denseCell[b] || denseCell[b] == denseCell[c] || denseCell[c] == denseCell[a])
                continue;
            std::array<quint32, 3> t{outOf[a], outOf[b], outOf[c]};
            // The same triangle whichever corner it starts from.
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            kept.push_back(t);
        }
        std::vector<quint32> byCorners(kept.size());
        std::iota(byCorners.begin(), byCorners.end(), 0u);
        std::stable_sort(byCorners.begin(), byCorners.end(),
                         [&](quint32 x, quint32 y) { return kept[x] < kept[y]; });
        std::vector<bool> copy(kept.size(), false);
        for (std::size_t k = 1; k < byCorners.size(); ++k)
            copy[byCorners[k]] = kept[byCorners[k]] == kept[byCorners[k - 1]];
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (!copy[k])
                out.indices.insert(out.indices.end(), kept[k].begin(), kept[k].end());
        group.indexCount = out.indices.size() - group.firstIndex;
        out.groups.push_back(group);
    }
    return out;
}

std::vector<ModelMesh> MeshSimplifier::levels(const ModelMesh &mesh, const std::atomic<bool> *cancelled)
{
    std::vector<ModelMesh> levels;
    if (mesh.triangleCount() <= MinTriangles)
        return levels;
    std::vector<bool> used;
    const float longest = boxOf(mesh, used).longest();
    if (!(longest > 0))
        return levels;
    // Cells a half step (a factor of the square root of 2) apart: wherever the
    // camera is, the view finds a level whose deviation and cells it cannot
    // show, without drawing much more than it must. A level that keeps most of
    // the triangles of the one before costs memory and saves nothing.
    std::size_t previous = mesh.triangleCount();
    for (double grid = 1024; grid >= 16; grid /= std::sqrt(2.0)) {
        if (cancelled && cancelled->load())
            break;
        ModelMesh level = simplify(mesh, float(double(longest) / grid));
        if (level.triangleCount() > previous * 3 / 4)
            continue;
        previous = level.triangleCount();
        levels.push_back(std::move(level));
        if (previous < 1000)
            break;
    }
    return levels;
}
