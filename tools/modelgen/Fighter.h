#pragma once

#include "Mesh.h"

#include <map>
#include <vector>

// The aircraft as built from its parts, with the bookkeeping that numbering needs:
// vertices whose number is fixed, and per group the triangles that open its list, as tabled.
struct Fighter
{
    Mesh mesh;
    std::map<int, int> pinned;                        // mesh vertex -> vertex number in the file
    std::map<Group, std::vector<int>> firstTriangles; // group -> mesh triangles, in order
    std::vector<int> hidden; // closing faces inside the fuselage: any colour, or left out
};

[[nodiscard]] Fighter buildFighter();
