// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelMesh.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Turns a model file of the user's into a ModelMesh, or refuses it with one line
// that names the file and the reason. Pure logic: no window, no context; it may
// run on any thread, one load per thread at a time.
//
// Formats: the tool's own fighter.gl layout (by extension .gl, read by ModelFile
// and drawn with the aircraft's groups, as it is), and through Assimp Wavefront
// OBJ with its MTL colours, STL (ASCII and binary), PLY, glTF 2.0 (.gltf, .glb)
// and 3D Studio (.3ds). An imported model is triangulated, gets normals where the
// file has none, and is centred on its bounding box and scaled so that its
// longest side is Length, the aircraft's length; each material's diffuse colour
// is used (vertex colours where the file has them), else LightGrey. A mesh of
// more than MeshSimplifier::MinTriangles gets its coarser levels here too, so
// that a big file's are made on the loader's thread.
//
// Nothing outside the model's own folder is read: the files an importer asks for
// besides the model (an OBJ's MTL, a glTF's buffers) are opened only when they lie
// in that folder, as regular files, after every link is followed. Nothing is
// written.
class ModelImport
{
public:
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
    static constexpr qint64 MaxTriangles = 2'000'000;
    // The aircraft's length along its nose axis, in model units: the camera,
    // the keys and the offsets are made for a model of that size.
    static constexpr float Length = 12.9f;
    // The colour of a model without materials: the aircraft's own light grey.
    static constexpr float LightGrey = 0.6640625f;

    enum class Refusal
    {
        None,
        Missing,
        NotRegular,
        Unreadable,
        Empty,
        TooLarge,
        UnknownFormat,
        Malformed,
        TooManyTriangles,
        NoTriangles,
        NotFinite,
        NoExtent,
        Cancelled,
    };

    // What a caller on another thread watches and stops. Reads and writes are atomic.
    struct Control
    {
        std::atomic<bool> cancelled{false};
        std::atomic<int> permille{0}; // how far the load has come, 0 to 1000
    };

    struct Result
    {
        std::shared_ptr<const ModelMesh> mesh; // null when refused
        Refusal refusal = Refusal::None;
        QString message;   // the one line for the operator when refused, else empty
        QStringList notes; // lines about files beside the model that were left out
    };

    [[nodiscard]] static Result load(const QString &path, Control *control = nullptr);

    // The patterns of the file names load() takes, for a file dialog.
    [[nodiscard]] static QStringList nameFilters();
};
