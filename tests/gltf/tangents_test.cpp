// Tangent frames against npm mikktspace (a WebAssembly build of the reference generator) run under node, on a
// table of meshes, and the cases the oracle cannot judge worked out by hand.
#include "gltf/tangents.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace zt {
namespace {

struct Mesh {
  std::string name;
  std::vector<float> positions, normals, texcoords;
  std::vector<uint32_t> indices;

  uint32_t Add(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
    positions.insert(positions.end(), p.begin(), p.end());
    normals.insert(normals.end(), n.begin(), n.end());
    texcoords.insert(texcoords.end(), uv.begin(), uv.end());
    return static_cast<uint32_t>(positions.size() / 3 - 1);
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  size_t VertexCount() const { return positions.size() / 3; }

  // Every corner its own vertex, as the oracle takes its input.
  Mesh Unindexed() const {
    Mesh flat{name + " unindexed", {}, {}, {}, {}};
    for (uint32_t v : indices) {
      flat.indices.push_back(flat.Add({positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]},
                                      {normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]},
                                      {texcoords[2 * v], texcoords[2 * v + 1]}));
    }
    return flat;
  }
};

struct Result {
  bool generated = false;
  std::vector<float> tangents;
};

Result Generate(const Mesh& mesh, TriangleTopology topology = TriangleTopology::List) {
  Result result;
  result.tangents.assign(mesh.VertexCount() * 4, 7.0f);  // anything not written shows
  result.generated = GenerateTangents({mesh.positions, mesh.normals, mesh.texcoords, mesh.indices, topology},
                                      result.tangents);
  return result;
}

// The oracle's tangents for the mesh's corners, four floats each.
std::vector<float> OracleTangents(const Mesh& mesh) {
  const Mesh flat = mesh.Unindexed();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("zt_tangents_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  const auto input = dir / "in.bin", output = dir / "out.bin";
  {
    std::ofstream out(input, std::ios::binary);
    const uint32_t n = static_cast<uint32_t>(flat.VertexCount());
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    for (const auto* data : {&flat.positions, &flat.normals, &flat.texcoords}) {
      out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size() * 4));
    }
  }
  const std::string command = std::string(ZT_GLTF_NODE) + " " + ZT_GLTF_ORACLE + " " + ZT_GLTF_MIKKTSPACE + " " +
                              input.string() + " " + output.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<float> tangents(flat.VertexCount() * 4);
  std::ifstream in(output, std::ios::binary);
  in.read(reinterpret_cast<char*>(tangents.data()), static_cast<std::streamsize>(tangents.size() * 4));
  EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(tangents.size() * 4)) << mesh.name;
  std::filesystem::remove_all(dir);
  return tangents;
}

// ---- The table of meshes.

Mesh Quad() {
  Mesh m{"quad", {}, {}, {}, {}};
  m.Add({0, 0, 0}, {0, 0, 1}, {0, 0});
  m.Add({2, 0, 0}, {0, 0, 1}, {1, 0});
  m.Add({2, 1, 0}, {0, 0, 1}, {1, 1});
  m.Add({0, 1, 0}, {0, 0, 1}, {0, 1});
  m.Triangle(0, 1, 2);
  m.Triangle(0, 2, 3);
  return m;
}

// Eight shared corners with averaged normals and a projected mapping that folds on some faces.
Mesh SharedCube() {
  Mesh m{"shared cube", {}, {}, {}, {}};
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 1.0f : -1.0f;
    const float s = 1.0f / std::sqrt(3.0f);
    m.Add({x, y, z}, {x * s, y * s, z * s}, {0.5f + 0.25f * x + 0.125f * z, 0.5f + 0.25f * y - 0.125f * z});
  }
  const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    m.Triangle(f[0], f[1], f[2]);
    m.Triangle(f[0], f[2], f[3]);
  }
  return m;
}

// Four corners per face with the face's normal and the whole texture on every face.
Mesh SplitCube() {
  Mesh m{"split cube", {}, {}, {}, {}};
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      std::array<float, 3> n{0, 0, 0};
      n[axis] = side;
      const int u_axis = (axis + 1) % 3, v_axis = (axis + 2) % 3;
      uint32_t first = 0;
      for (int k = 0; k < 4; ++k) {
        const float u = (k == 1 || k == 2) ? 1.0f : 0.0f, v = k >= 2 ? 1.0f : 0.0f;
        std::array<float, 3> p{0, 0, 0};
        p[axis] = side;
        p[u_axis] = 2 * u - 1;
        p[v_axis] = 2 * v - 1;
        const uint32_t id = m.Add(p, n, {u, v});
        if (k == 0) first = id;
      }
      if (side > 0) {
        m.Triangle(first, first + 1, first + 2);
        m.Triangle(first, first + 2, first + 3);
      } else {
        m.Triangle(first, first + 2, first + 1);
        m.Triangle(first, first + 3, first + 2);
      }
    }
  }
  return m;
}

// A strip whose texture is mirrored at its middle column: handedness flips there, on shared vertices.
Mesh MirroredStrip() {
  Mesh m{"mirrored strip", {}, {}, {}, {}};
  const int columns = 8;
  for (int row = 0; row <= 1; ++row) {
    for (int col = 0; col <= columns; ++col) {
      m.Add({float(col), float(row), 0.1f * float(col * col % 3)}, {0, 0, 1},
            {std::fabs(float(col - columns / 2)) / 4.0f, float(row)});
    }
  }
  for (uint32_t col = 0; col < columns; ++col) {
    const uint32_t a = col, b = col + 1, c = col + columns + 2, d = col + columns + 1;
    m.Triangle(a, b, c);
    m.Triangle(a, c, d);
  }
  return m;
}

// Healthy triangles mixed with ones of zero area (a repeated position, three points on a line), ones whose
// texture coordinates collapse (they join whichever group reaches them first) and one that shares nothing.
Mesh Degenerates() {
  Mesh m = Quad();
  m.name = "degenerates";
  const uint32_t e = m.Add({1, -1, 0}, {0, 0, 1}, {0.5f, -0.5f});
  const uint32_t collapsed = m.Add({1, -1, 0}, {0, 0, 1}, {0.5f, 0.5f});
  m.Triangle(0, e, 1);                         // healthy, below the quad
  m.Triangle(0, 0, 1);                         // repeated vertex
  m.Triangle(e, collapsed, 1);                 // two corners at one position
  const uint32_t mid = m.Add({1, 0, 0}, {0, 0, 1}, {0.5f, 0});
  m.Triangle(0, mid, 1);                       // three points on a line
  const uint32_t f = m.Add({3, 0.5f, 0}, {0, 0, 1}, {1, 1});
  m.Triangle(1, f, 2);                         // texture coordinates on a line: collapsed
  const uint32_t g = m.Add({3, 2, 0}, {0, 0, 1}, {1, 1});
  m.Triangle(2, f, g);                         // collapsed, reached only through the one before
  const uint32_t h = m.Add({5, 5, 5}, {0, 1, 0}, {0, 0}), i = m.Add({6, 5, 5}, {0, 1, 0}, {0, 0});
  const uint32_t j = m.Add({5, 5, 6}, {0, 1, 0}, {0, 0});
  m.Triangle(h, i, j);                         // collapsed and alone
  return m;
}

// A latitude-longitude sphere whose poles are rows of coincident vertices and whose seam is split.
Mesh Sphere() {
  Mesh m{"sphere", {}, {}, {}, {}};
  const int slices = 16, stacks = 8;
  for (int s = 0; s <= stacks; ++s) {
    for (int l = 0; l <= slices; ++l) {
      const double theta = std::numbers::pi * s / stacks, phi = 2 * std::numbers::pi * l / slices;
      const float x = float(std::sin(theta) * std::cos(phi)), y = float(std::cos(theta));
      const float z = float(std::sin(theta) * std::sin(phi));
      m.Add({x, y, z}, {x, y, z}, {float(l) / slices, float(s) / stacks});
    }
  }
  for (uint32_t s = 0; s < stacks; ++s) {
    for (uint32_t l = 0; l < slices; ++l) {
      const uint32_t a = s * (slices + 1) + l, b = a + 1, c = a + slices + 1, d = c + 1;
      m.Triangle(a, b, d);
      m.Triangle(a, d, c);
    }
  }
  return m;
}

// Random triangles over vertices on a coarse lattice, so positions, texture coordinates and whole vertices
// repeat: folds, edges shared by several triangles, both windings and every degenerate kind appear.
Mesh RandomMesh(uint32_t seed) {
  Mesh m{"random " + std::to_string(seed), {}, {}, {}, {}};
  std::mt19937 random(seed);
  auto lattice = [&](int steps) { return float(int(random() % steps)) / float(steps - 1); };
  for (int v = 0; v < 60; ++v) {
    const float nx = lattice(3) - 0.5f, ny = lattice(3) - 0.5f, nz = 0.75f;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    m.Add({lattice(4), lattice(4), lattice(4)}, {nx / length, ny / length, nz / length}, {lattice(4), lattice(4)});
  }
  for (int t = 0; t < 150; ++t) m.Triangle(random() % 60, random() % 60, random() % 60);
  return m;
}

// Many local random triangles over a coarse lattice, no edge used by more than two of them: long chains of
// neighbours of both windings and orientations.
Mesh RandomSheet(uint32_t seed) {
  Mesh m{"random sheet " + std::to_string(seed), {}, {}, {}, {}};
  std::mt19937 random(seed);
  auto lattice = [&](int steps) { return float(int(random() % steps)) / float(steps - 1); };
  for (int v = 0; v < 400; ++v) {
    const float nx = lattice(5) - 0.5f, ny = lattice(5) - 0.5f, nz = lattice(3) - 0.25f;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    m.Add({lattice(6), lattice(6), lattice(3)}, {nx / length, ny / length, nz / length}, {lattice(5), lattice(5)});
  }
  std::map<std::pair<uint32_t, uint32_t>, int> uses;
  auto edge = [&](uint32_t x, uint32_t y) -> int& { return uses[{std::min(x, y), std::max(x, y)}]; };
  for (int t = 0; t < 3000; ++t) {
    const uint32_t a = random() % 400;
    const uint32_t b = (a + 1 + random() % 6) % 400;
    const uint32_t c = (a + 1 + random() % 12) % 400;
    if (edge(a, b) >= 2 || edge(b, c) >= 2 || edge(c, a) >= 2) continue;
    ++edge(a, b);
    ++edge(b, c);
    ++edge(c, a);
    m.Triangle(a, b, c);
  }
  return m;
}

// Three triangles on one edge, two of them wound alike.
Mesh SharedEdge() {
  Mesh m{"edge of three", {}, {}, {}, {}};
  const uint32_t a = m.Add({0, 0, 0}, {0, 0, 1}, {0, 0}), b = m.Add({1, 0, 0}, {0, 0, 1}, {1, 0});
  const uint32_t c = m.Add({0.5f, 1, 0}, {0, 0, 1}, {0.5f, 1}), d = m.Add({0.5f, -1, 0}, {0, 0, 1}, {0.5f, -1});
  const uint32_t e = m.Add({0.5f, 0, 1}, {0, 0, 1}, {0.25f, 0.5f});
  m.Triangle(a, b, c);
  m.Triangle(b, a, d);
  m.Triangle(b, a, e);
  return m;
}

// Around one vertex, two triangles whose derivatives point exactly apart, joined through one whose texture
// coordinates collapse: the two keep separate frames there, and the joining one gets their sum, zero.
Mesh OppositeDerivatives() {
  Mesh m{"opposite derivatives", {}, {}, {}, {}};
  const uint32_t o = m.Add({0, 0, 0}, {0, 0, 1}, {0, 0}), x = m.Add({1, 0, 0}, {0, 0, 1}, {2, 1});
  const uint32_t p = m.Add({0, 1, 0}, {0, 0, 1}, {1, 1}), q = m.Add({-1, 0, 0}, {0, 0, 1}, {2, 2});
  const uint32_t y = m.Add({0, -1, 0}, {0, 0, 1}, {0, 2});
  m.Triangle(o, x, p);
  m.Triangle(o, p, q);
  m.Triangle(o, q, y);
  return m;
}

// A quad of unshared corners with a skewed texture, where the copies of one vertex differ only in the sign of
// their zeros: welding takes them as one vertex, so its two corners share one frame.
Mesh SignedZeros() {
  Mesh m{"signed zeros", {}, {}, {}, {}};
  m.Add({0, 0, 0}, {0, 0, 1}, {0, 0});
  m.Add({2, 0, 0}, {0, 0, 1}, {1, 0});
  m.Add({2, 1, 0.5f}, {0, 0, 1}, {1.5f, 1});
  m.Add({-0.0f, 0, -0.0f}, {-0.0f, 0, 1}, {0, -0.0f});
  m.Add({2, 1, 0.5f}, {0, 0, 1}, {1.5f, 1});
  m.Add({0, 1, 0}, {0, 0, 1}, {0, 1.5f});
  m.Triangle(0, 1, 2);
  m.Triangle(3, 4, 5);
  return m;
}

// A disc of many triangles around one vertex: one large group.
Mesh Disc() {
  Mesh m{"disc", {}, {}, {}, {}};
  const int rim = 2000;
  const uint32_t centre = m.Add({0, 0, 0}, {0, 0, 1}, {0.5f, 0.5f});
  for (int k = 0; k < rim; ++k) {
    const double a = 2 * std::numbers::pi * k / rim;
    const float x = float(std::cos(a)), y = float(std::sin(a));
    m.Add({x, y, 0.01f * float(k % 5)}, {0, 0, 1}, {0.5f + 0.5f * x, 0.5f + 0.5f * y});
  }
  for (uint32_t k = 0; k < rim; ++k) m.Triangle(centre, 1 + k, 1 + (k + 1) % rim);
  return m;
}

// A height field of 2 x columns x rows triangles with its analytic normals.
Mesh WavyGrid(int columns, int rows) {
  Mesh m{"wavy grid", {}, {}, {}, {}};
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= columns; ++c) {
      const float x = float(c) / 16.0f, z = float(r) / 16.0f;
      const float y = 0.3f * std::sin(x) * std::cos(z);
      const float dx = 0.3f * std::cos(x) * std::cos(z), dz = -0.3f * std::sin(x) * std::sin(z);
      const float length = std::sqrt(dx * dx + 1 + dz * dz);
      m.Add({x, y, z}, {-dx / length, 1 / length, -dz / length}, {float(c) / columns, float(r) / rows});
    }
  }
  for (uint32_t r = 0; r < uint32_t(rows); ++r) {
    for (uint32_t c = 0; c < uint32_t(columns); ++c) {
      const uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
      m.Triangle(a, d, b);
      m.Triangle(b, d, e);
    }
  }
  return m;
}

void ExpectMatchesOracle(const Mesh& mesh, float tolerance) {
  SCOPED_TRACE(mesh.name);
  const Mesh flat = mesh.Unindexed();
  const Result ours = Generate(flat);
  ASSERT_TRUE(ours.generated);
  const std::vector<float> oracle = OracleTangents(mesh);
  ASSERT_EQ(oracle.size(), ours.tangents.size());
  int mismatches = 0;
  for (size_t corner = 0; corner < flat.VertexCount() && mismatches < 5; ++corner) {
    const float* a = &ours.tangents[4 * corner];
    const float* b = &oracle[4 * corner];
    const bool close = std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
                       std::fabs(a[2] - b[2]) <= tolerance && a[3] == b[3];
    if (!close) {
      ++mismatches;
      ADD_FAILURE() << "corner " << corner << " (face " << corner / 3 << "): ours " << a[0] << " " << a[1] << " "
                    << a[2] << " " << a[3] << ", oracle " << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
    }
  }
}

TEST(GenerateTangents, MatchesTheOracleOnATableOfMeshes) {
  std::vector<Mesh> meshes = {Quad(), SharedCube(), SplitCube(), MirroredStrip(), Degenerates(), Sphere(),
                              SharedEdge(), OppositeDerivatives(), SignedZeros(), Disc()};
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) meshes.push_back(RandomMesh(seed));
  for (uint32_t seed : {1u, 2u}) meshes.push_back(RandomSheet(seed));
  for (const Mesh& mesh : meshes) ExpectMatchesOracle(mesh, 1e-5f);
}

TEST(GenerateTangents, MatchesTheOracleOnAHundredThousandTriangles) {
  const Mesh grid = WavyGrid(224, 224);
  ASSERT_EQ(grid.indices.size() / 3, 100352u);
  ExpectMatchesOracle(grid, 1e-4f);
}

// Welding makes shared vertices and repeated copies equivalent: an indexed mesh gives each vertex the frame
// its last corner gets when every corner is a vertex of its own.
TEST(GenerateTangents, IndexedEqualsUnindexedAtEachVertexsLastCorner) {
  for (const Mesh& mesh : {SharedCube(), MirroredStrip(), Degenerates(), Sphere(), RandomMesh(7)}) {
    SCOPED_TRACE(mesh.name);
    const Result indexed = Generate(mesh), flat = Generate(mesh.Unindexed());
    ASSERT_TRUE(indexed.generated);
    std::vector<int64_t> last(mesh.VertexCount(), -1);
    for (size_t corner = 0; corner < mesh.indices.size(); ++corner) last[mesh.indices[corner]] = int64_t(corner);
    for (size_t v = 0; v < mesh.VertexCount(); ++v) {
      for (int k = 0; k < 4; ++k) {
        const float expected = last[v] < 0 ? 0.0f : flat.tangents[4 * last[v] + k];
        ASSERT_EQ(indexed.tangents[4 * v + k], expected) << "vertex " << v << " component " << k;
      }
    }
  }
}

TEST(GenerateTangents, UnitTriangleGetsTheUAxisWithPositiveSign) {
  Mesh m{"unit", {}, {}, {}, {}};
  m.Add({0, 0, 0}, {0, 0, 1}, {0, 0});
  m.Add({1, 0, 0}, {0, 0, 1}, {1, 0});
  m.Add({0, 1, 0}, {0, 0, 1}, {0, 1});
  m.Triangle(0, 1, 2);
  const Result r = Generate(m);
  ASSERT_TRUE(r.generated);
  EXPECT_EQ(r.tangents, std::vector<float>({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}));
}

// Strips and fans are unrolled into triangles of consistent winding, equal to the list of those triangles.
TEST(GenerateTangents, StripsAndFansEqualTheirTriangleLists) {
  Mesh strip = MirroredStrip();
  strip.indices.clear();
  for (uint32_t col = 0; col <= 8; ++col) strip.indices.insert(strip.indices.end(), {col + 9, col});
  Mesh strip_list = strip;
  strip_list.indices.clear();
  for (size_t i = 0; i + 2 < strip.indices.size(); ++i) {
    const uint32_t* s = &strip.indices[i];
    if (i % 2 == 0) strip_list.Triangle(s[0], s[1], s[2]);
    else strip_list.Triangle(s[0], s[2], s[1]);
  }
  const Result from_strip = Generate(strip, TriangleTopology::Strip);
  EXPECT_TRUE(from_strip.generated);
  EXPECT_EQ(from_strip.tangents, Generate(strip_list).tangents);
  // The last vertex of a four-index strip is named only by the second triangle.
  strip.indices = {0, 1, 9, 10};
  const Result short_strip = Generate(strip, TriangleTopology::Strip);
  EXPECT_NE(short_strip.tangents[4 * 10 + 3], 0.0f);

  Mesh fan = Disc();
  std::vector<uint32_t> rim = {0};
  for (uint32_t k = 1; k <= 2000; ++k) rim.push_back(k);
  rim.push_back(1);
  Mesh fan_list = fan;
  fan.indices = rim;
  const Result from_fan = Generate(fan, TriangleTopology::Fan);
  EXPECT_TRUE(from_fan.generated);
  EXPECT_EQ(from_fan.tangents, Generate(fan_list).tangents);
}

// Sets the welding grid cannot take, and index lists without a triangle or with a stray index, give no
// frames at all: every tangent stays zero.
TEST(GenerateTangents, RefusedSetsLeaveZeroTangents) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    size_t vertex;   // vertex changed, or SIZE_MAX
    int attribute;   // 0 position, 1 normal, 2 texture coordinate
    float value;
    std::vector<uint32_t> indices;
  } cases[] = {
      {"no triangle", SIZE_MAX, 0, 0, {0, 1}},
      {"index past the vertices", SIZE_MAX, 0, 0, {0, 1, 4}},
      {"NaN position", 1, 0, nan, {0, 1, 2, 0, 2, 3}},
      {"infinite normal", 2, 1, inf, {0, 1, 2, 0, 2, 3}},
      {"NaN texture coordinate", 3, 2, nan, {0, 1, 2, 0, 2, 3}},
      {"extent overflows", 0, 0, -3.4e38f, {0, 1, 2, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m = Quad();
    m.indices = c.indices;
    if (c.vertex != SIZE_MAX) {
      std::vector<float>& data = c.attribute == 0 ? m.positions : c.attribute == 1 ? m.normals : m.texcoords;
      data[c.vertex * (c.attribute == 2 ? 2 : 3)] = c.value;
      if (c.attribute == 0 && c.value < 0) m.positions[3 * 2] = 3.4e38f;
    }
    const Result r = Generate(m);
    EXPECT_FALSE(r.generated);
    EXPECT_EQ(r.tangents, std::vector<float>(16, 0.0f));
  }
  // All positions at one point, though normals and texture coordinates differ.
  Mesh point = Quad();
  for (size_t k = 0; k < point.positions.size(); ++k) point.positions[k] = 1.5f;
  EXPECT_FALSE(Generate(point).generated);
  // A non-finite value on a vertex no triangle names does not matter.
  Mesh spare = Quad();
  spare.Add({nan, nan, nan}, {0, 0, 1}, {0, 0});
  const Result r = Generate(spare);
  EXPECT_TRUE(r.generated);
  EXPECT_EQ(std::vector<float>(r.tangents.begin() + 16, r.tangents.end()), std::vector<float>(4, 0.0f));
}

// When every triangle is degenerate no corner has a healthy frame to borrow: each gets the default frame.
// (The oracle fails on such input instead of answering.)
TEST(GenerateTangents, OnlyDegenerateTrianglesGetTheDefaultFrame) {
  Mesh m{"degenerate only", {}, {}, {}, {}};
  m.Add({0, 0, 0}, {0, 0, 1}, {0, 0});
  m.Add({1, 0, 0}, {0, 0, 1}, {1, 0});
  m.Add({1, 0, 0}, {0, 0, 1}, {0, 1});
  m.Triangle(0, 0, 1);
  m.Triangle(1, 2, 0);
  const Result r = Generate(m);
  EXPECT_TRUE(r.generated);
  EXPECT_EQ(r.tangents, std::vector<float>({1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1}));
}

}  // namespace
}  // namespace zt
