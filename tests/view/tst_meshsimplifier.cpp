// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeshSimplifier.h"
#include "ModelFiles.h"
#include "ModelGroups.h"

#include <QColor>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

using Point = std::array<float, 3>;

// A sphere of the given radius cut as the benchmarks' is, its normals pointing
// out, one group whose vertices are red above the equator and blue below it.
ModelMesh sphere(int slices, int stacks, float radius)
{
    ModelMesh mesh;
    for (int j = 0; j <= stacks; ++j)
        for (int k = 0; k < slices; ++k) {
            const auto p = ModelFiles::spherePoint(k, j, slices, stacks);
            mesh.vertices.insert(mesh.vertices.end(),
                                 {p[0], p[1], p[2], radius * p[0], radius * p[1], radius * p[2]});
            const bool above = p[1] > 0;
            mesh.colours.insert(mesh.colours.end(),
                                {quint8(above ? 255 : 0), 0, quint8(above ? 0 : 255), 255});
        }
    ModelFiles::sphereTriangles(slices, stacks, [&](const std::array<int, 6> &t) {
        for (int c = 0; c < 3; ++c)
            mesh.indices.push_back(quint32(t[std::size_t(2 * c + 1)] * slices + t[std::size_t(2 * c)]));
    });
    ModelMesh::Group group;
    group.ambient = group.diffuse = {0.6640625f, 0.6640625f, 0.6640625f, 1.0f};
    group.vertexColours = true;
    group.indexCount = mesh.indices.size();
    mesh.groups.push_back(group);
    mesh.closed = true;
    return mesh;
}

// The cube from -1 to 1, each face cut into n by n squares with vertices of its
// own and its own normal, the faces across X red, across Y green, across Z blue:
// a group each.
ModelMesh cube(int n)
{
    ModelMesh mesh;
    for (int axis = 0; axis < 3; ++axis) {
        ModelMesh::Group group;
        group.ambient =
            group.diffuse = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, 1.0f};
        group.firstIndex = mesh.indices.size();
        for (float side : {-1.0f, 1.0f}) {
            const auto base = quint32(mesh.vertexCount());
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    float v[6] = {0, 0, 0, 0, 0, 0};
                    v[axis] = side;
                    v[3 + axis] = side;
                    v[3 + (axis + 1) % 3] = -1.0f + 2.0f * float(i) / float(n);
                    v[3 + (axis + 2) % 3] = -1.0f + 2.0f * float(j) / float(n);
                    mesh.vertices.insert(mesh.vertices.end(), v, v + 6);
                }
            const auto at = [&](int i, int j) { return base + quint32(j * (n + 1) + i); };
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // Counter-clockwise from outside.
                    std::array<quint32, 6> two{at(i, j), at(i + 1, j),     at(i + 1, j + 1),
                                               at(i, j), at(i + 1, j + 1), at(i, j + 1)};
                    if (side < 0) {
                        std::swap(two[1], two[2]);
                        std::swap(two[4], two[5]);
                    }
                    mesh.indices.insert(mesh.indices.end(), two.begin(), two.end());
                }
        }
        group.indexCount = mesh.indices.size() - group.firstIndex;
        mesh.groups.push_back(group);
    }
    mesh.closed = true;
    return mesh;
}

Point positionOf(const ModelMesh &mesh, quint32 v)
{
    return {mesh.vertices[6 * v + 3], mesh.vertices[6 * v + 4], mesh.vertices[6 * v + 5]};
}

std::array<Point, 2> boxOf(const ModelMesh &mesh)
{
    std::array<Point, 2> box{Point{HUGE_VALF, HUGE_VALF, HUGE_VALF},
                             Point{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}};
    for (quint32 v : mesh.indices)
        for (std::size_t i = 0; i < 3; ++i) {
            box[0][i] = std::min(box[0][i], positionOf(mesh, v)[i]);
            box[1][i] = std::max(box[1][i], positionOf(mesh, v)[i]);
        }
    return box;
}

// Triangles with two corners in one place, and triangles drawn twice.
int degenerate(const ModelMesh &mesh)
{
    int count = 0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const Point a = positionOf(mesh, mesh.indices[t]), b = positionOf(mesh, mesh.indices[t + 1]),
                    c = positionOf(mesh, mesh.indices[t + 2]);
        count += a == b || b == c || c == a ? 1 : 0;
    }
    return count;
}

int twice(const ModelMesh &mesh)
{
    std::set<std::array<quint32, 3>> seen;
    int count = 0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        std::array<quint32, 3> corners{mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        count += seen.insert(corners).second ? 0 : 1;
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(ModelMesh)

// Vertex clustering on a grid: what a coarser level keeps of the full mesh.
class tst_MeshSimplifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_sphere = sphere(250, 201, 6.45f);
        m_cube = cube(60);
        QCOMPARE(m_sphere.triangleCount(), std::size_t(100'000));
        QCOMPARE(m_cube.triangleCount(), std::size_t(43'200));
    }

    void boundingBoxKept_data()
    {
        QTest::addColumn<ModelMesh>("mesh");
        QTest::addColumn<float>("cell");
        QTest::newRow("sphere, cells of 0.15") << m_sphere << 0.15f;
        QTest::newRow("sphere, cells of 0.6") << m_sphere << 0.6f;
        QTest::newRow("cube, cells of 0.05") << m_cube << 0.05f;
        QTest::newRow("cube, cells of 0.3") << m_cube << 0.3f;
    }
    // Within one cell, side by side: the outermost vertices merge with those
    // beside them, nothing reaches out.
    void boundingBoxKept()
    {
        QFETCH(ModelMesh, mesh);
        QFETCH(float, cell);
        const ModelMesh level = MeshSimplifier::simplify(mesh, cell);
        QCOMPARE(level.cell, cell);
        const auto before = boxOf(mesh);
        const auto after = boxOf(level);
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY2(after[0][i] >= before[0][i] && after[0][i] - before[0][i] <= cell,
                     qPrintable(QString::number(after[0][i])));
            QVERIFY2(after[1][i] <= before[1][i] && before[1][i] - after[1][i] <= cell,
                     qPrintable(QString::number(after[1][i])));
        }
    }

    // The groups keep their materials in their order; a vertex's colour is its
    // cell's, so that away from the equator the sphere stays red above and
    // blue below.
    void coloursKept()
    {
        const ModelMesh coloured = MeshSimplifier::simplify(m_sphere, 0.3f);
        QCOMPARE(coloured.groups.size(), std::size_t(1));
        QVERIFY(coloured.groups[0].vertexColours);
        QCOMPARE(coloured.colours.size(), 4 * coloured.vertexCount());
        int above = 0, below = 0;
        for (std::size_t v = 0; v < coloured.vertexCount(); ++v) {
            const float y = coloured.vertices[6 * v + 4];
            const quint8 *c = coloured.colours.data() + 4 * v;
            if (y > 0.3f) {
                QCOMPARE(qRgba(c[0], c[1], c[2], c[3]), qRgba(255, 0, 0, 255));
                ++above;
            } else if (y < -0.3f) {
                QCOMPARE(qRgba(c[0], c[1], c[2], c[3]), qRgba(0, 0, 255, 255));
                ++below;
            }
        }
        QVERIFY(above > 100 && below > 100);

        const ModelMesh cubeLevel = MeshSimplifier::simplify(m_cube, 0.3f);
        QCOMPARE(cubeLevel.groups.size(), std::size_t(3));
        for (std::size_t g = 0; g < 3; ++g) {
            QCOMPARE(cubeLevel.groups[g].diffuse, m_cube.groups[g].diffuse);
            QCOMPARE(cubeLevel.groups[g].ambient, m_cube.groups[g].ambient);
            QVERIFY(cubeLevel.groups[g].indexCount > 0);
        }
        QVERIFY(cubeLevel.colours.empty());
    }

    // A crease stays sharp: every merged vertex of the cube faces along an axis.
    void creasesKept()
    {
        const ModelMesh level = MeshSimplifier::simplify(m_cube, 0.3f);
        for (std::size_t v = 0; v < level.vertexCount(); ++v) {
            const float *n = level.vertices.data() + 6 * v;
            const float largest = std::max({std::abs(n[0]), std::abs(n[1]), std::abs(n[2])});
            QVERIFY2(std::abs(largest - 1.0f) < 1e-6f &&
                         std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]) < 1.0f + 1e-6f,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(n[0]).arg(n[1]).arg(n[2])));
        }
    }

    // Triangles with two corners in one place go, whether the file had them or
    // the cells made them, and no triangle is drawn twice.
    void degenerateDropped_data()
    {
        QTest::addColumn<float>("cell");
        QTest::addColumn<int>("triangles");
        // Cells far smaller than the sphere's points lie apart: only the file's
        // own degenerate triangles go.
        QTest::newRow("cells too small to merge") << 0.001f << 100'000;
        QTest::newRow("cells of 0.3") << 0.3f << -1;
        QTest::newRow("cells of 1.5") << 1.5f << -1;
    }
    void degenerateDropped()
    {
        QFETCH(float, cell);
        QFETCH(int, triangles);
        ModelMesh mesh = m_sphere;
        // Two corners at one vertex, two at one place, all three at one place,
        // and a triangle of the sphere's again.
        mesh.indices.insert(mesh.indices.end(), {500, 500, 501, 0, 1, 600, 7, 7, 7});
        mesh.indices.insert(mesh.indices.end(), mesh.indices.begin() + 3000, mesh.indices.begin() + 3003);
        mesh.groups[0].indexCount = mesh.indices.size();
        QCOMPARE(degenerate(mesh), 3);
        QCOMPARE(twice(mesh), 1);

        const ModelMesh level = MeshSimplifier::simplify(mesh, cell);
        QCOMPARE(degenerate(level), 0);
        QCOMPARE(twice(level), 0);
        if (triangles >= 0)
            QCOMPARE(int(level.triangleCount()), triangles);
        else
            QVERIFY(int(level.triangleCount()) < 100'000 / 4);
    }

    // The levels of a dense mesh, finest first: each with markedly fewer
    // triangles and wider cells than the one before, its normals of unit length,
    // its vertices off the surface by a small part of a cell (on a curved surface
    // hardly at all, at a box's edges, which the cells bevel, more); a small
    // mesh has none.
    void levels_data()
    {
        QTest::addColumn<ModelMesh>("mesh");
        QTest::addColumn<bool>("levelled");
        QTest::addColumn<float>("deviationInCells");
        QTest::newRow("sphere of 100,000 triangles") << m_sphere << true << 0.05f;
        QTest::newRow("cube of 43,200 triangles") << m_cube << true << 0.5f;
        ModelMesh aircraft = ModelMesh::fighter(ModelVertexArray{});
        QTest::newRow("the aircraft") << aircraft << false << 0.0f;
        ModelMesh atTheLimit = m_sphere;
        atTheLimit.indices.resize(3 * MeshSimplifier::MinTriangles);
        atTheLimit.groups[0].indexCount = atTheLimit.indices.size();
        QTest::newRow("20,000 triangles") << atTheLimit << false << 0.0f;
    }
    void levels()
    {
        QFETCH(ModelMesh, mesh);
        QFETCH(bool, levelled);
        QFETCH(float, deviationInCells);
        const std::vector<ModelMesh> levels = MeshSimplifier::levels(mesh);
        QCOMPARE(!levels.empty(), levelled);
        std::size_t previous = mesh.triangleCount();
        float cell = 0;
        for (const ModelMesh &level : levels) {
            QVERIFY2(level.triangleCount() <= previous * 3 / 4,
                     qPrintable(QString::number(level.triangleCount())));
            QVERIFY(level.triangleCount() > 0);
            QVERIFY(level.cell > cell);
            QVERIFY(level.coarser.empty());
            QCOMPARE(level.closed, mesh.closed);
            QVERIFY2(level.deviation > 0 && level.deviation < level.cell * deviationInCells,
                     qPrintable(QStringLiteral("%1 in cells of %2").arg(level.deviation).arg(level.cell)));
            for (std::size_t v = 0; v < level.vertexCount(); ++v) {
                const float *n = level.vertices.data() + 6 * v;
                QVERIFY(std::abs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1.0f) < 1e-5f);
            }
            previous = level.triangleCount();
            cell = level.cell;
        }
    }

    // How far a vertex moved off its own surface, not along it: the sphere's
    // merged points lie inside it by far less than a cell; a cube squashed
    // flatter than a cell moves its faces by half its thickness.
    void deviation()
    {
        const ModelMesh curved = MeshSimplifier::simplify(m_sphere, 0.6f);
        QVERIFY2(curved.deviation > 0 && curved.deviation < 0.05f,
                 qPrintable(QString::number(curved.deviation)));
        ModelMesh flat = m_cube;
        for (std::size_t v = 0; v < flat.vertexCount(); ++v)
            flat.vertices[6 * v + 4] *= 0.1f; // 0.2 thick along Y
        const ModelMesh squashed = MeshSimplifier::simplify(flat, 0.5f);
        QVERIFY2(squashed.deviation >= 0.1f - 1e-6f, qPrintable(QString::number(squashed.deviation)));
    }

    // A corner written -0 on one face and +0 on the next is still one corner.
    void closedWhateverTheSignOfZero()
    {
        QVERIFY(m_cube.isClosed());
        ModelMesh signedZeros = m_cube;
        const ModelMesh::Group &acrossX = signedZeros.groups.front();
        int negated = 0;
        for (std::size_t k = 0; k < acrossX.indexCount; ++k) {
            float *position =
                signedZeros.vertices.data() + 6 * signedZeros.indices[acrossX.firstIndex + k] + 3;
            for (int i = 0; i < 3; ++i)
                if (position[i] == 0.0f && !std::signbit(position[i])) {
                    position[i] = -0.0f;
                    ++negated;
                }
        }
        QVERIFY(negated > 0);
        QVERIFY(signedZeros.isClosed());
    }

private:
    ModelMesh m_sphere;
    ModelMesh m_cube;
};

QTEST_GUILESS_MAIN(tst_MeshSimplifier)
#include "tst_meshsimplifier.moc"
