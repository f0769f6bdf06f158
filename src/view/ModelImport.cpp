// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelImport.h"

#include "MeshSimplifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Refusal = ModelImport::Refusal;

const QString OwnSuffix = QStringLiteral("gl");
const QStringList ImportedSuffixes = {QStringLiteral("obj"),  QStringLiteral("stl"), QStringLiteral("ply"),
                                      QStringLiteral("gltf"), QStringLiteral("glb"), QStringLiteral("3ds")};

// Text from a file or its name as one line of bounded length: control
// characters (a line end in a name, say) become '?', and what goes beyond
// limit characters is cut, so that a hostile file cannot flood the terminal.
QString oneLine(const QString &text, int limit)
{
    QString line = text.left(limit);
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    if (text.size() > limit)
        line += QStringLiteral("... (%1 more characters)").arg(text.size() - limit);
    return line;
}

QString shown(const QString &path)
{
    return oneLine(QDir::toNativeSeparators(path), 1024);
}

ModelImport::Result refused(const QString &path, Refusal refusal, const QString &reason)
{
    ModelImport::Result result;
    result.refusal = refusal;
    result.message = QStringLiteral("Model file \"%1\" refused: %2.").arg(shown(path), reason);
    return result;
}

void advance(ModelImport::Control *control, int permille)
{
    if (!control)
        return;
    int now = control->permille.load();
    while (now < permille && !control->permille.compare_exchange_weak(now, permille)) {
    }
}

bool cancelled(const ModelImport::Control *control)
{
    return control && control->cancelled.load();
}

// What a stream throws to end a parse: Assimp's importers catch it as their own
// failures and hand its text on as the error.
class Stop : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads that found nothing left, beyond which a parser is taken to be looping
// at the file's end for ever (Assimp's PLY reader does, on a header without its
// end) and is stopped.
constexpr int EmptyReadsAllowed = 10000;

// One file opened for Assimp: read only, through Qt. Once the load is cancelled,
// or a parser keeps asking at the file's end, the next read or seek throws, so
// that the parser gives up at once.
class FolderStream : public Assimp::IOStream
{
public:
    FolderStream(const QString &path, ModelImport::Control *control, bool isModel)
        : m_file(path), m_control(control), m_isModel(isModel)
    {}

    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_size = m_file.size();
        return true;
    }

    size_t Read(void *buffer, size_t size, size_t count) override
    {
        checkGoingOn();
        if (size == 0 || count == 0)
            return 0;
        if (count > std::numeric_limits<size_t>::max() / size)
            return 0;
        const qint64 n = m_file.read(static_cast<char *>(buffer), qint64(size * count));
        if (n <= 0) {
            if (++m_emptyReads > EmptyReadsAllowed)
                throw Stop("it keeps being read past its end");
            return 0;
        }
        // Reading the model itself is the first half of the work.
        if (m_isModel && m_size > 0)
            advance(m_control, int(500 * m_file.pos() / m_size));
        return size_t(n) / size;
    }

    size_t Write(const void *, size_t, size_t) override { return 0; }

    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        checkGoingOn();
        qint64 base = 0;
        switch (origin) {
        case aiOrigin_SET:
            break;
        case aiOrigin_CUR:
            base = m_file.pos();
            break;
        case aiOrigin_END:
            base = m_size;
            break;
        default:
            return aiReturn_FAILURE;
        }
        if (offset > size_t(std::numeric_limits<qint64>::max() - base))
            return aiReturn_FAILURE;
        const qint64 target = base + qint64(offset);
        return target <= m_size && m_file.seek(target) ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }

    size_t Tell() const override { return size_t(m_file.pos()); }
    size_t FileSize() const override { return size_t(m_size); }
    void Flush() override {}

private:
    void checkGoingOn() const
    {
        if (cancelled(m_control))
            throw Stop("loading was cancelled");
    }

    QFile m_file;
    qint64 m_size = 0;
    ModelImport::Control *m_control;
    bool m_isModel;
    int m_emptyReads = 0;
};

// The files Assimp may open: the model, and what lies beside it in its folder.
// A name is taken relative to that folder, every link in it followed, and
// refused unless the file it leads to is a regular file directly in the folder
// (as the folder's own path resolves) and not too large. Nothing is written.
class FolderIO : public Assimp::IOSystem
{
public:
    FolderIO(const QString &modelPath, ModelImport::Control *control)
        : m_shown(shown(modelPath)), m_model(QFileInfo(modelPath).canonicalFilePath()),
          m_folder(QFileInfo(modelPath).absoluteDir().canonicalPath()), m_control(control)
    {}

    bool Exists(const char *file) const override
    {
        QString reason;
        return !allowed(file, reason).isEmpty();
    }

    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream *Open(const char *file, const char *mode) override
    {
        QString reason;
        const QString path = allowed(file, reason);
        const QByteArray how(mode ? mode : "rb");
        if (!path.isEmpty() && (how.contains('w') || how.contains('a') || how.contains('+')))
            reason = QStringLiteral("opening for writing");
        if (!reason.isEmpty()) {
            note(file, reason);
            return nullptr;
        }
        auto stream = std::make_unique<FolderStream>(path, m_control, path == m_model);
        if (!stream->open()) {
            note(file, QStringLiteral("cannot be read"));
            return nullptr;
        }
        return stream.release();
    }

    void Close(Assimp::IOStream *stream) override { delete stream; }

    [[nodiscard]] const QStringList &notes() const { return m_notes; }

private:
    // The canonical path of file when it may be read, else empty with the reason.
    QString allowed(const char *file, QString &reason) const
    {
        if (!file || !*file) {
            reason = QStringLiteral("no name");
            return {};
        }
        const QString name = QDir::fromNativeSeparators(QFile::decodeName(file));
        const QFileInfo info(QDir(m_folder).filePath(name));
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty()) {
            reason = QStringLiteral("not found");
            return {};
        }
        if (canonical != m_model && QFileInfo(canonical).absolutePath() != m_folder) {
            reason = QStringLiteral("outside the model's folder");
            return {};
        }
        const QFileInfo target(canonical);
        if (!target.isFile()) {
            reason = QStringLiteral("not a regular file");
            return {};
        }
        if (target.size() > ModelImport::MaxFileBytes) {
            reason = QStringLiteral("larger than 256 MB");
            return {};
        }
        return canonical;
    }

    void note(const char *file, const QString &reason)
    {
        const QString line = QStringLiteral("Model file \"%1\": \"%2\" left out, %3.")
                                 .arg(m_shown, shown(QFile::decodeName(file ? file : "")), reason);
        if (!m_notes.contains(line))
            m_notes.append(line);
    }

    QString m_shown; // as the operator named it
    QString m_model;
    QString m_folder;
    ModelImport::Control *m_control;
    QStringList m_notes;
};

class Progress : public Assimp::ProgressHandler
{
public:
    explicit Progress(ModelImport::Control *control) : m_control(control) {}

    bool Update(float percentage) override
    {
        if (percentage >= 0.0f && percentage <= 1.0f)
            advance(m_control, int(1000.0f * percentage));
        return !cancelled(m_control);
    }

private:
    ModelImport::Control *m_control;
};

// Only the importers of the formats we read: whatever a file's name or first
// bytes say, no other parser sees it. glTF 1.0 has an importer of its own, left out.
void keepOnlyOurImporters(Assimp::Importer &importer)
{
    std::vector<Assimp::BaseImporter *> others;
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
        const aiImporterDesc *desc = importer.GetImporterInfo(i);
        bool ours = false;
        if (desc && desc->mFileExtensions && qstrcmp(desc->mName, "glTF Importer") != 0) {
            const QStringList suffixes = QString::fromLatin1(desc->mFileExtensions).split(QLatin1Char(' '));
            for (const QString &suffix : suffixes)
                ours = ours || ImportedSuffixes.contains(suffix.toLower());
        }
        if (!ours)
            others.push_back(importer.GetImporter(i));
    }
    for (Assimp::BaseImporter *other : others) {
        // Unregistering hands the importer back to us.
        if (importer.UnregisterLoader(other) == AI_SUCCESS)
            delete other;
    }
}

bool finite(const aiVector3D &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const aiMatrix4x4 &m)
{
    const float *values = m[0];
    return std::all_of(values, values + 16, [](float f) { return std::isfinite(f); });
}

qint64 trianglesOf(const aiMesh &mesh)
{
    qint64 n = 0;
    for (unsigned int f = 0; mesh.mFaces && f < mesh.mNumFaces; ++f)
        n += std::max(0, int(mesh.mFaces[f].mNumIndices) - 2);
    return n;
}

// The triangles the scene draws once its polygons are cut into triangles and
// every node's meshes are placed, a mesh counted once for each node that uses
// it; whether everything placed has finite coordinates, and whether its points
// lie in more than one place. Stops counting above MaxTriangles. Reads nothing
// but counts and positions, so that it may look at a scene not yet validated.
struct SceneSize
{
    qint64 triangles = 0;
    bool finite = true;
    bool extent = false;
};

SceneSize measure(const aiScene &scene)
{
    std::vector<qint64> perMesh(scene.mNumMeshes, -1);
    SceneSize size;
    const aiVector3D *first = nullptr;
    std::vector<const aiNode *> pending{scene.mRootNode};
    while (!pending.empty() && size.triangles <= ModelImport::MaxTriangles) {
        const aiNode *node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        size.finite = size.finite && finite(node->mTransformation);
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const unsigned int m = node->mMeshes[i];
            if (m >= scene.mNumMeshes || !scene.mMeshes[m])
                continue;
            if (perMesh[m] < 0) {
                const aiMesh &mesh = *scene.mMeshes[m];
                perMesh[m] = trianglesOf(mesh);
                for (unsigned int v = 0; mesh.mVertices && v < mesh.mNumVertices; ++v) {
                    const aiVector3D &p = mesh.mVertices[v];
                    size.finite = size.finite && finite(p);
                    first = first ? first : &p;
                    size.extent = size.extent || p != *first;
                }
            }
            size.triangles += perMesh[m];
        }
        pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
    return size;
}

std::array<float, 4> grey()
{
    return {ModelImport::LightGrey, ModelImport::LightGrey, ModelImport::LightGrey, 1.0f};
}

float unit(float f)
{
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

// The material's diffuse colour, or light grey for one that an importer made
// up: Assimp's readers make a material of 0.6 grey where a file has none or
// names one it cannot find.
std::array<float, 4> diffuseOf(const aiMaterial *material)
{
    aiColor4D colour;
    if (!material || aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &colour) != AI_SUCCESS)
        return grey();
    aiString name;
    const bool madeUp = (material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS &&
                         qstrcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0) ||
                        (colour.r == 0.6f && colour.g == 0.6f && colour.b == 0.6f);
    if (madeUp)
        return grey();
    return {unit(colour.r), unit(colour.g), unit(colour.b), 1.0f};
}

ModelImport::Result convert(const QString &path, const aiScene &scene, const ModelImport::Control *control)
{
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    bool anyColours = false;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh *mesh = scene.mMeshes[m];
        if (!mesh || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        vertexCount += mesh->mNumVertices;
        indexCount += 3 * std::size_t(trianglesOf(*mesh));
        anyColours = anyColours || mesh->HasVertexColors(0);
    }
    if (indexCount == 0)
        return refused(path, Refusal::NoTriangles, QStringLiteral("it holds no triangles"));

    // The bounding box of every point a triangle uses, in double: single
    // precision could overflow where the file's coordinates are far apart.
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh *mesh = scene.mMeshes[m];
        if (!mesh || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            for (unsigned int k = 0; k < 3; ++k) {
                const aiVector3D &p = mesh->mVertices[face.mIndices[k]];
                if (!finite(p))
                    return refused(path, Refusal::NotFinite,
                                   QStringLiteral("it has coordinates that are not finite numbers"));
                const double xyz[3] = {p.x, p.y, p.z};
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], xyz[i]);
                    high[i] = std::max(high[i], xyz[i]);
                }
            }
        }
    }
    const double longest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    if (!(longest > 0.0) || !std::isfinite(longest))
        return refused(path, Refusal::NoExtent, QStringLiteral("all its points lie in one place"));
    const double scale = double(ModelImport::Length) / longest;
    const double centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};

    auto mesh = std::make_shared<ModelMesh>();
    mesh->vertices.reserve(6 * vertexCount);
    mesh->indices.reserve(indexCount);
    if (anyColours)
        mesh->colours.reserve(4 * vertexCount);
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh *source = scene.mMeshes[m];
        if (!source || !(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        const auto base = quint32(mesh->vertexCount());
        ModelMesh::Group group;
        group.diffuse =
            diffuseOf(source->mMaterialIndex < scene.mNumMaterials ? scene.mMaterials[source->mMaterialIndex]
                                                                   : nullptr);
        group.ambient = group.diffuse;
        group.vertexColours = source->HasVertexColors(0);
        for (unsigned int v = 0; v < source->mNumVertices; ++v) {
            aiVector3D n = source->HasNormals() ? source->mNormals[v] : aiVector3D();
            // A degenerate triangle's normal comes out as a NaN: such a vertex is
            // lit by the ambient light alone.
            if (!finite(n))
                n = aiVector3D();
            const aiVector3D &p = source->mVertices[v];
            mesh->vertices.insert(mesh->vertices.end(),
                                  {n.x, n.y, n.z, float((p.x - centre[0]) * scale),
                                   float((p.y - centre[1]) * scale), float((p.z - centre[2]) * scale)});
            if (anyColours) {
                const aiColor4D c = group.vertexColours ? source->mColors[0][v]
                                                        : aiColor4D(group.diffuse[0], group.diffuse[1],
                                                                    group.diffuse[2], 1.0f);
                mesh->colours.insert(mesh->colours.end(), {quint8(std::lround(255.0f * unit(c.r))),
                                                           quint8(std::lround(255.0f * unit(c.g))),
                                                           quint8(std::lround(255.0f * unit(c.b))), 255});
            }
        }
        group.firstIndex = mesh->indices.size();
        for (unsigned int f = 0; f < source->mNumFaces; ++f) {
            const aiFace &face = source->mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            mesh->indices.insert(mesh->indices.end(),
                                 {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        }
        group.indexCount = mesh->indices.size() - group.firstIndex;
        if (group.indexCount > 0)
            mesh->groups.push_back(group);
    }

    mesh->closed = mesh->isClosed();
    // Here, off the GUI thread for a big file, rather than when the view compiles it.
    mesh->coarser = MeshSimplifier::levels(*mesh, control ? &control->cancelled : nullptr);
    ModelImport::Result result;
    result.mesh = std::move(mesh);
    return result;
}

ModelImport::Result importThroughAssimp(const QString &path, ModelImport::Control *control)
{
    Assimp::Importer importer;
    keepOnlyOurImporters(importer);
    auto *io = new FolderIO(path, control);
    importer.SetIOHandler(io); // the importer owns both from here
    importer.SetProgressHandler(new Progress(control));
    // What the view never uses goes before the other steps see it.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS |
                                                            aiComponent_ANIMATIONS | aiComponent_TEXTURES |
                                                            aiComponent_LIGHTS | aiComponent_CAMERAS);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Edges sharper than this keep a normal per face, so a box stays a box.
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 60.0f);

    const auto attach = [&](ModelImport::Result result) {
        result.notes = io->notes();
        return result;
    };
    const auto abandoned = [&] {
        return attach(refused(path, Refusal::Cancelled, QStringLiteral("loading was cancelled")));
    };
    const aiScene *scene = importer.ReadFile(QFile::encodeName(path).toStdString(), 0);
    if (cancelled(control))
        return abandoned();
    const auto malformed = [&] {
        const QString why = oneLine(QString::fromUtf8(importer.GetErrorString()).trimmed(), 200);
        return attach(refused(path, Refusal::Malformed,
                              why.isEmpty() ? QStringLiteral("it cannot be parsed")
                                            : QStringLiteral("it cannot be parsed (%1)").arg(why)));
    };
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode)
        return malformed();

    // The limits first, on the file as read: the steps below would spend the
    // memory that they are meant to spare, and would reject a file with no
    // triangles in words of their own.
    const SceneSize size = measure(*scene);
    if (size.triangles > ModelImport::MaxTriangles)
        return attach(
            refused(path, Refusal::TooManyTriangles,
                    QStringLiteral("it has more than %1 triangles").arg(ModelImport::MaxTriangles)));
    if (size.triangles == 0)
        return attach(refused(path, Refusal::NoTriangles, QStringLiteral("it holds no triangles")));
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (!scene)
        return malformed();
    if (!size.finite)
        return attach(refused(path, Refusal::NotFinite,
                              QStringLiteral("it has coordinates that are not finite numbers")));
    if (!size.extent)
        return attach(refused(path, Refusal::NoExtent, QStringLiteral("all its points lie in one place")));

    scene = importer.ApplyPostProcessing(aiProcess_RemoveComponent | aiProcess_Triangulate |
                                         aiProcess_SortByPType | aiProcess_PreTransformVertices |
                                         aiProcess_FindInvalidData | aiProcess_GenSmoothNormals |
                                         aiProcess_JoinIdenticalVertices |
                                         // Fewer vertices lit twice: a third of the vertex work of
                                         // a big mesh on a software renderer.
                                         aiProcess_ImproveCacheLocality);
    if (cancelled(control))
        return abandoned();
    if (!scene)
        return malformed();
    ModelImport::Result result = convert(path, *scene, control);
    if (cancelled(control))
        return abandoned();
    return attach(result);
}

ModelImport::Result readOwnFormat(const QString &path)
{
    ModelVertexArray vertices{};
    const ModelFile::Result read = ModelFile::load(path, vertices);
    switch (read.fault) {
    case ModelFile::Fault::None:
    case ModelFile::Fault::Long: // read as the layout says: the bytes after it are not the model's
        break;
    case ModelFile::Fault::Missing:
        return refused(path, Refusal::Missing, QStringLiteral("no such file"));
    case ModelFile::Fault::NotAFile:
        return refused(path, Refusal::NotRegular, QStringLiteral("it is %1, not a file").arg(read.reason));
    case ModelFile::Fault::Unreadable:
        return refused(path, Refusal::Unreadable, QStringLiteral("it cannot be read (%1)").arg(read.reason));
    case ModelFile::Fault::Short:
        return refused(path, Refusal::Malformed,
                       QStringLiteral("it holds only %1 of the %2 bytes of the aircraft's layout")
                           .arg(read.bytesRead)
                           .arg(ModelFile::ByteCount));
    }
    for (int k = 0; k < ModelFile::VertexCount; ++k) {
        const float *position = vertices.data() + 6 * k + 3;
        if (!std::all_of(position, position + 3, [](float f) { return std::isfinite(f); }))
            return refused(path, Refusal::NotFinite,
                           QStringLiteral("it has coordinates that are not finite numbers"));
    }
    ModelImport::Result result;
    result.mesh = std::make_shared<ModelMesh>(ModelMesh::fighter(vertices));
    return result;
}

} // namespace

QStringList ModelImport::nameFilters()
{
    QStringList patterns;
    for (const QString &suffix : ImportedSuffixes)
        patterns.append(QStringLiteral("*.") + suffix);
    patterns.append(QStringLiteral("*.") + OwnSuffix);
    return patterns;
}

ModelImport::Result ModelImport::load(const QString &path, Control *control)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (!info.exists())
        return refused(absolute, Refusal::Missing, QStringLiteral("no such file"));
    // A pipe or a device would block the load or never end.
    QFile probe(absolute);
    if (!info.isReadable()) {
        // Refused at once, pipe or not: the rights are checked before anything waits.
        (void)probe.open(QIODevice::ReadOnly);
        return refused(absolute, Refusal::Unreadable,
                       QStringLiteral("it cannot be read (%1)").arg(probe.errorString()));
    }
    if (!info.isFile())
        return refused(absolute, Refusal::NotRegular, QStringLiteral("it is not a regular file"));
    if (info.size() > MaxFileBytes)
        return refused(absolute, Refusal::TooLarge, QStringLiteral("it is larger than 256 MB"));
    if (info.size() == 0)
        return refused(absolute, Refusal::Empty, QStringLiteral("it is empty"));
    const QString suffix = info.suffix().toLower();
    if (suffix != OwnSuffix && !ImportedSuffixes.contains(suffix))
        return refused(absolute, Refusal::UnknownFormat,
                       QStringLiteral("its name does not end in one of %1")
                           .arg(nameFilters().join(QStringLiteral(", "))));
    if (!probe.open(QIODevice::ReadOnly))
        return refused(absolute, Refusal::Unreadable,
                       QStringLiteral("it cannot be read (%1)").arg(probe.errorString()));
    probe.close();

    Result result = suffix == OwnSuffix ? readOwnFormat(absolute) : importThroughAssimp(absolute, control);
    if (result.mesh)
        advance(control, 1000);
    return result;
}
