// SPDX-License-Identifier: GPL-3.0-or-later
#include "Forbidden.h"
#include "ModelFiles.h"
#include "ModelImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <set>

#include <sys/stat.h>

Q_DECLARE_METATYPE(ModelImport::Refusal)

namespace {

using Rgb = std::array<int, 3>;

// The colours a mesh shows: each group's material, or its vertices' own.
std::set<Rgb> coloursOf(const ModelMesh &mesh)
{
    std::set<Rgb> colours;
    for (const ModelMesh::Group &group : mesh.groups) {
        if (!group.vertexColours) {
            colours.insert({int(std::lround(255 * group.diffuse[0])),
                            int(std::lround(255 * group.diffuse[1])),
                            int(std::lround(255 * group.diffuse[2]))});
            continue;
        }
        for (std::size_t i = group.firstIndex; i < group.firstIndex + group.indexCount; ++i) {
            const quint8 *c = mesh.colours.data() + 4 * mesh.indices[i];
            colours.insert({c[0], c[1], c[2]});
        }
    }
    return colours;
}

QString text(const std::set<Rgb> &colours)
{
    QStringList out;
    for (const Rgb &c : colours)
        out.append(QStringLiteral("(%1, %2, %3)").arg(c[0]).arg(c[1]).arg(c[2]));
    return out.join(QStringLiteral(", "));
}

const std::set<Rgb> RedGreenBlue = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::set<Rgb> LightGrey = {{169, 169, 169}}; // 170/256

QByteArray fileOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_ModelImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each format from a small coloured cube: triangulated, centred on its box,
    // its longest side the aircraft's length, unit normals, its colours.
    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("coloured");

        QVERIFY(ModelFiles::writeObj(path("cube.obj"), "cube.mtl", path("cube.mtl")));
        QVERIFY(ModelFiles::writeStlAscii(path("ascii.stl")));
        QVERIFY(ModelFiles::writeStlBinary(path("binary.stl")));
        QVERIFY(ModelFiles::writePly(path("cube.ply")));
        QVERIFY(ModelFiles::writeGltf(path("cube.gltf"), "cube.bin", path("cube.bin")));
        QVERIFY(ModelFiles::writeGlb(path("cube.glb")));
        QVERIFY(ModelFiles::write3ds(path("cube.3ds")));
        QVERIFY(ModelFiles::writeObj(path("UPPER.OBJ"), "cube.mtl", QString()));

        QTest::newRow("OBJ with its MTL") << "cube.obj" << true;
        QTest::newRow("STL, ASCII, normals zero") << "ascii.stl" << false;
        QTest::newRow("STL, binary") << "binary.stl" << false;
        QTest::newRow("PLY with vertex colours") << "cube.ply" << true;
        QTest::newRow("glTF 2.0 with its buffer beside") << "cube.gltf" << true;
        QTest::newRow("GLB") << "cube.glb" << true;
        QTest::newRow("3DS") << "cube.3ds" << true;
        QTest::newRow("name in capitals") << "UPPER.OBJ" << true;
    }
    void formats()
    {
        QFETCH(QString, name);
        QFETCH(bool, coloured);

        ModelImport::Control control;
        const ModelImport::Result result = ModelImport::load(path(name), &control);
        QVERIFY2(result.mesh, qPrintable(result.message));
        QCOMPARE(result.refusal, ModelImport::Refusal::None);
        QVERIFY(result.message.isEmpty());
        QCOMPARE(control.permille.load(), 1000);
        const ModelMesh &mesh = *result.mesh;
        QCOMPARE(mesh.triangleCount(), std::size_t(12));

        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            const float *n = mesh.vertices.data() + 6 * v;
            QVERIFY(qAbs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1.0f) < 1e-4f);
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], n[3 + i]);
                high[i] = std::max(high[i], n[3 + i]);
            }
        }
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(qAbs(low[i] + 6.45f) < 1e-4f, qPrintable(QString::number(low[i])));
            QVERIFY2(qAbs(high[i] - 6.45f) < 1e-4f, qPrintable(QString::number(high[i])));
        }
        for (quint32 index : mesh.indices)
            QVERIFY(index < mesh.vertexCount());
        QVERIFY(mesh.closed);
        QVERIFY2(coloursOf(mesh) == (coloured ? RedGreenBlue : LightGrey), qPrintable(text(coloursOf(mesh))));
    }

    // The cube's faces are flat: a normal is the face's, never one averaged
    // over a corner, whether the file gave it or the reader made it.
    void normalsAreTheFaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("OBJ without normals") << "cube.obj";
        QTest::newRow("STL with zero normals") << "ascii.stl";
    }
    void normalsAreTheFaces()
    {
        QFETCH(QString, name);
        const ModelImport::Result result = ModelImport::load(path(name));
        QVERIFY(result.mesh);
        const ModelMesh &mesh = *result.mesh;
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            const float *n = mesh.vertices.data() + 6 * v;
            // One component is +-1 and points the way the vertex lies from the centre.
            int axis = 0;
            for (int i = 1; i < 3; ++i)
                axis = qAbs(n[i]) > qAbs(n[axis]) ? i : axis;
            QVERIFY2(qAbs(qAbs(n[axis]) - 1.0f) < 1e-4f, qPrintable(QString::number(n[axis])));
            QVERIFY(n[axis] * n[3 + axis] > 0);
        }
    }

    // Closed and wound outward, or not: whether a frame may leave out back faces.
    void closedSurfaces_data()
    {
        QTest::addColumn<QByteArray>("faces");
        QTest::addColumn<bool>("closed");
        const QByteArray cube = "f 1 5 7 3\nf 2 4 8 6\nf 1 2 6 5\nf 3 7 8 4\nf 1 3 4 2\nf 5 6 8 7\n";
        QTest::newRow("the cube") << cube << true;
        QTest::newRow("a face missing") << cube.left(cube.lastIndexOf("f ")) << false;
        QTest::newRow("wound inward") << QByteArray("f 3 7 5 1\nf 6 8 4 2\nf 5 6 2 1\nf 4 8 7 3\nf 2 4 3 1\n"
                                                    "f 7 8 6 5\n")
                                      << false;
        QTest::newRow("one face turned") << QByteArray(cube).replace("f 5 6 8 7", "f 7 8 6 5") << false;
        QTest::newRow("a face twice") << cube + "f 5 6 8 7\n" << false;
    }
    void closedSurfaces()
    {
        QFETCH(QByteArray, faces);
        QFETCH(bool, closed);
        QByteArray obj;
        for (int i = 0; i < 8; ++i) {
            const auto p = ModelFiles::corner(i);
            obj += "v " + QByteArray::number(p[0]) + ' ' + QByteArray::number(p[1]) + ' ' +
                   QByteArray::number(p[2]) + '\n';
        }
        QVERIFY(ModelFiles::write(path("surface.obj"), obj + faces));
        const ModelImport::Result result = ModelImport::load(path("surface.obj"));
        QVERIFY2(result.mesh, qPrintable(result.message));
        QCOMPARE(result.mesh->closed, closed);
    }

    void ownFormatAsItIs()
    {
        const QByteArray fighter = fileOf(QStringLiteral(ATTITUDE_MODEL_FILE));
        QCOMPARE(fighter.size(), qsizetype(ModelFile::ByteCount));
        QVERIFY(ModelFiles::write(path("copy.gl"), fighter));
        const ModelImport::Result result = ModelImport::load(path("copy.gl"));
        QVERIFY2(result.mesh, qPrintable(result.message));
        QCOMPARE(result.mesh->triangleCount(), std::size_t(578));
        QCOMPARE(result.mesh->groups.size(), std::size_t(6));
        QVERIFY(!result.mesh->closed); // drawn as it always was
        // Not moved and not scaled: the file's own bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(result.mesh->vertices.data()),
                            qsizetype(result.mesh->vertices.size() * sizeof(float))),
                 fighter);
    }

    // A file that cannot be drawn is refused with one line naming it and the reason.
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ModelImport::Refusal>("refusal");
        QTest::addColumn<QString>("reason");
        using R = ModelImport::Refusal;

        QVERIFY(QDir(m_dir.path()).mkdir("folder.obj"));
        QVERIFY(::mkfifo(QFile::encodeName(path("pipe.stl")).constData(), 0600) == 0);
        QVERIFY(ModelFiles::write(path("empty.obj"), {}));
        {
            QFile big(path("big.stl"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(ModelImport::MaxFileBytes + 1)); // sparse: no disk spent
        }
        QVERIFY(ModelFiles::write(path("notes.txt"), "v 0 0 0\n"));
        QVERIFY(ModelFiles::write(path("broken.gltf"), "{ this is not JSON"));
        QByteArray cut = ModelFiles::stlBinary(ModelFiles::cubeFacets());
        cut.truncate(84 + 50 * 5);
        QVERIFY(ModelFiles::write(path("cut.stl"), cut));
        QVERIFY(ModelFiles::write(path("headless.ply"), "ply\nformat ascii 1.0\nelement vertex 3\n"));
        QVERIFY(ModelFiles::write(path("line\nbreak.obj"), {}));
        QVERIFY(ModelFiles::write(path("token.obj"), "v 0 0 " + QByteArray(100000, 'x') + "\nf 1 1 1\n"));
        QVERIFY(ModelFiles::write(path("points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\n"));
        QVERIFY(ModelFiles::write(path("lines.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n"));
        QVERIFY(ModelFiles::write(path("spot.obj"), "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"));
        auto nanFacets = ModelFiles::cubeFacets();
        nanFacets[3][4] = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(ModelFiles::write(path("nan.stl"), ModelFiles::stlBinary(nanFacets)));
        QVERIFY(ModelFiles::write(path("infinite.obj"), "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n"));
        // One polygon of 2,000,003 corners: 2,000,001 triangles from a few MB.
        QByteArray many = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
        many.reserve(many.size() + 2 * 2'000'003 + 1);
        for (int i = 0; i < 2'000'003; ++i)
            many += i % 3 == 0 ? " 1" : i % 3 == 1 ? " 2" : " 3";
        many += '\n';
        QVERIFY(ModelFiles::write(path("many.obj"), many));
        QVERIFY(QDir(m_dir.path()).mkpath("inner"));
        QVERIFY(ModelFiles::writeGltf(path("inner/far.gltf"), "../far.bin", path("far.bin")));
        QByteArray shortFighter = fileOf(QStringLiteral(ATTITUDE_MODEL_FILE));
        QVERIFY(ModelFiles::write(path("short.gl"), shortFighter.left(7000)));
        QByteArray nanFighter = shortFighter;
        ModelFiles::putFloat(nanFighter, 0); // longer is fine
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(nanFighter.data() + 24 * 9 + 12, &nan, 4); // vertex 9's x
        QVERIFY(ModelFiles::write(path("nan.gl"), nanFighter));

        QTest::newRow("missing") << "nothing.obj" << R::Missing << "no such file";
        QTest::newRow("a folder") << "folder.obj" << R::NotRegular << "it is not a regular file";
        QTest::newRow("a pipe") << "pipe.stl" << R::NotRegular << "it is not a regular file";
        QTest::newRow("empty") << "empty.obj" << R::Empty << "it is empty";
        QTest::newRow("over 256 MB") << "big.stl" << R::TooLarge << "it is larger than 256 MB";
        QTest::newRow("no format of ours") << "notes.txt" << R::UnknownFormat
                                           << "its name does not end in one of *.obj, *.stl, *.ply, *.gltf, "
                                              "*.glb, *.3ds, *.gl";
        QTest::newRow("glTF that is not JSON") << "broken.gltf" << R::Malformed << "it cannot be parsed";
        QTest::newRow("binary STL cut short") << "cut.stl" << R::Malformed << "it cannot be parsed";
        QTest::newRow("PLY without its header's end")
            << "headless.ply" << R::Malformed << "it cannot be parsed";
        QTest::newRow("glTF whose buffer is outside its folder")
            << "inner/far.gltf" << R::Malformed << "it cannot be parsed";
        QTest::newRow("a line end in its name") << "line\nbreak.obj" << R::Empty << "it is empty";
        QTest::newRow("a long token in Assimp's words")
            << "token.obj" << R::Malformed << "it cannot be parsed";
        QTest::newRow("points only") << "points.obj" << R::NoTriangles << "it holds no triangles";
        QTest::newRow("lines only") << "lines.obj" << R::NoTriangles << "it holds no triangles";
        QTest::newRow("all in one point") << "spot.obj" << R::NoExtent << "all its points lie in one place";
        QTest::newRow("NaN in binary STL")
            << "nan.stl" << R::NotFinite << "it has coordinates that are not finite numbers";
        QTest::newRow("beyond single precision in OBJ")
            << "infinite.obj" << R::NotFinite << "it has coordinates that are not finite numbers";
        QTest::newRow("over two million triangles")
            << "many.obj" << R::TooManyTriangles << "it has more than 2000000 triangles";
        QTest::newRow("aircraft layout cut short")
            << "short.gl" << R::Malformed << "it holds only 7000 of the 7968 bytes of the aircraft's layout";
        QTest::newRow("aircraft layout with a NaN")
            << "nan.gl" << R::NotFinite << "it has coordinates that are not finite numbers";
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(ModelImport::Refusal, refusal);
        QFETCH(QString, reason);

        const ModelImport::Result result = ModelImport::load(path(name));
        QVERIFY(!result.mesh);
        QVERIFY2(result.refusal == refusal, qPrintable(result.message));
        // A line end in a name shows as '?': the message stays one line.
        const QString shownName = QString(name).replace(QLatin1Char('\n'), QLatin1Char('?'));
        const QString start = QStringLiteral("Model file \"%1\" refused: %2").arg(path(shownName), reason);
        QVERIFY2(result.message.startsWith(start), qPrintable(result.message));
        QVERIFY(result.message.endsWith(QLatin1Char('.')));
        QVERIFY(!result.message.contains(QLatin1Char('\n')));
        QVERIFY2(result.message.size() < 600, qPrintable(result.message.left(1000)));
    }

    void unreadable()
    {
        QVERIFY(ModelFiles::writeStlBinary(path("secret.stl")));
        QVERIFY(QFile::setPermissions(path("secret.stl"), QFileDevice::WriteOwner));
        // Reachable by anyone, as a user acting for root must find the file.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                        QFileDevice::ExeOther));
        ModelImport::Result result;
        {
            const Forbidden forbidden(path("secret.stl"));
            QVERIFY(forbidden.active());
            result = ModelImport::load(path("secret.stl"));
        }
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
        QVERIFY(!result.mesh);
        QVERIFY2(result.refusal == ModelImport::Refusal::Unreadable, qPrintable(result.message));
        QVERIFY2(
            result.message.startsWith(
                QStringLiteral("Model file \"%1\" refused: it cannot be read (").arg(path("secret.stl"))),
            qPrintable(result.message));
    }

    // What an OBJ names besides itself is read only from its own folder: a name
    // leading elsewhere, by "..", by a link or from the root, is left out with a
    // note, and the model is drawn without it.
    void materialsOnlyFromItsFolder_data()
    {
        QTest::addColumn<QString>("mtlName");
        QTest::addColumn<QString>("reason");

        QVERIFY(QDir(m_dir.path()).mkpath("outside"));
        QVERIFY(QDir(m_dir.path()).mkpath("models/sub"));
        QVERIFY(ModelFiles::writeObj(path("outside/x.obj"), "x.mtl", path("outside/far.mtl")));
        QVERIFY(ModelFiles::writeObj(path("models/sub/x.obj"), "x.mtl", path("models/sub/deep.mtl")));
        QVERIFY(QFile::link(path("outside/far.mtl"), path("models/link.mtl")));

        QTest::newRow("up and out") << "../outside/far.mtl"
                                    << "outside the model's folder";
        QTest::newRow("a link leading out") << "link.mtl"
                                            << "outside the model's folder";
        QTest::newRow("a folder below") << "sub/deep.mtl"
                                        << "outside the model's folder";
        QTest::newRow("from the root") << path("outside/far.mtl") << "not found";
    }
    void materialsOnlyFromItsFolder()
    {
        QFETCH(QString, mtlName);
        QFETCH(QString, reason);

        const QString model = path("models/plane.obj");
        QVERIFY(ModelFiles::writeObj(model, mtlName, QString()));
        const ModelImport::Result result = ModelImport::load(model);
        QVERIFY2(result.mesh, qPrintable(result.message));
        QVERIFY2(coloursOf(*result.mesh) == LightGrey, qPrintable(text(coloursOf(*result.mesh))));
        const QString note = result.notes.join(QLatin1Char('\n'));
        QVERIFY2(note.contains(QStringLiteral("left out, %1.").arg(reason)), qPrintable(note));
        QVERIFY2(note.startsWith(QStringLiteral("Model file \"%1\"").arg(model)), qPrintable(note));
    }

    // A model reached through a link reads what lies beside the link.
    void materialBesideALinkedModel()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("elsewhere"));
        QVERIFY(QDir(m_dir.path()).mkpath("chosen"));
        QVERIFY(ModelFiles::writeObj(path("elsewhere/real.obj"), "beside.mtl", QString()));
        QVERIFY(ModelFiles::writeObj(path("chosen/unused.obj"), "beside.mtl", path("chosen/beside.mtl")));
        QVERIFY(QFile::link(path("elsewhere/real.obj"), path("chosen/plane.obj")));
        const ModelImport::Result result = ModelImport::load(path("chosen/plane.obj"));
        QVERIFY2(result.mesh, qPrintable(result.message));
        QCOMPARE(coloursOf(*result.mesh), RedGreenBlue);
        QVERIFY(result.notes.isEmpty());
    }

    // Coarser levels come with a big model as it loads (on the loader's thread
    // for a big file), never with a small one or the aircraft, which draw whole.
    void levelsMade_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::size_t>("triangles");
        QTest::addColumn<bool>("levelled");
        QVERIFY(ModelFiles::writeSphereObj(path("dense.obj"), 250, 201));
        QVERIFY(ModelFiles::writeSphereStl(path("under.stl"), 100, 101)); // 20,000 triangles
        QVERIFY(ModelFiles::writeSphereStl(path("over.stl"), 100, 102));  // 20,200
        QVERIFY(ModelFiles::write(path("aircraft.gl"), fileOf(QStringLiteral(ATTITUDE_MODEL_FILE))));
        QTest::newRow("sphere of 100,000 triangles") << "dense.obj" << std::size_t(100'000) << true;
        QTest::newRow("sphere of 20,200 triangles") << "over.stl" << std::size_t(20'200) << true;
        QTest::newRow("sphere of 20,000 triangles") << "under.stl" << std::size_t(20'000) << false;
        QTest::newRow("the aircraft") << "aircraft.gl" << std::size_t(578) << false;
    }
    void levelsMade()
    {
        QFETCH(QString, name);
        QFETCH(std::size_t, triangles);
        QFETCH(bool, levelled);
        const ModelImport::Result result = ModelImport::load(path(name));
        QVERIFY2(result.mesh, qPrintable(result.message));
        QCOMPARE(result.mesh->triangleCount(), triangles);
        QCOMPARE(!result.mesh->coarser.empty(), levelled);
        for (const ModelMesh &level : result.mesh->coarser)
            QVERIFY(level.triangleCount() < triangles && level.cell > 0);
    }

    void cancelled()
    {
        ModelImport::Control control;
        control.cancelled = true;
        const ModelImport::Result result = ModelImport::load(path("cube.obj"), &control);
        QVERIFY(!result.mesh);
        QCOMPARE(result.refusal, ModelImport::Refusal::Cancelled);
    }
};

QTEST_APPLESS_MAIN(tst_ModelImport)
#include "tst_modelimport.moc"
