// Per-vertex tangent frames for imported meshes: the MikkTSpace tangent space over a triangle mesh.
#pragma once

#include <cstdint>
#include <span>

namespace zt {

// How an index list forms triangles; points and lines have no tangent frame and are never passed here.
enum class TriangleTopology : uint8_t { List, Strip, Fan };

// One primitive's vertex attributes, per vertex, and the index list that names its vertices.
struct TangentMesh {
  std::span<const float> positions;   // x, y, z
  std::span<const float> normals;     // x, y, z
  std::span<const float> texcoords;   // u, v (texture-coordinate set 0)
  std::span<const uint32_t> indices;  // every entry names a vertex
  TriangleTopology topology = TriangleTopology::List;
};

// Writes x, y, z and the handedness sign (+1 or -1) of each vertex's tangent into `tangents` (four floats per
// vertex). Strips and fans are unrolled into triangles first; indices after the last whole triangle of a list
// take no part. A vertex named by several corners keeps the value of the last corner in face order; a vertex
// no face names keeps (0, 0, 0, 0).
// Returns false, leaving every tangent (0, 0, 0, 0), when there is no triangle, when an index or the spans'
// sizes do not fit the vertex count, or when a vertex the faces name has a non-finite position, normal or
// texture coordinate, or all of their positions are one point (the welding grid needs a finite, non-zero
// extent).
bool GenerateTangents(const TangentMesh& mesh, std::span<float> tangents);

}  // namespace zt
