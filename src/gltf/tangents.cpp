// MikkTSpace tangent frames. Vertices with equal position, normal and texture coordinate are welded; each
// triangle gets its texture-space derivatives; the triangles around a vertex that share a texture orientation
// and are connected through edges form a group; a corner's tangent is the angle-weighted mean of its group's
// derivatives projected into the vertex's tangent plane. Degenerate triangles borrow the frame of a healthy
// corner of the same welded vertex. All arithmetic is in float, as the frames must agree with other tools that
// bake normal maps against the same algorithm.
#include "gltf/tangents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace zt {
namespace {

struct Vec3 {
  float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 v) { return std::sqrt(Dot(v, v)); }
bool NotZero(float x) { return std::fabs(x) > FLT_MIN; }
bool NotZero(Vec3 v) { return NotZero(v.x) || NotZero(v.y) || NotZero(v.z); }
Vec3 Normalized(Vec3 v) { return (1.0f / Length(v)) * v; }

// The part of v in the plane with normal n (taken as given, not renormalised), at unit length unless it
// vanishes.
Vec3 InPlane(Vec3 n, Vec3 v) {
  Vec3 p = v - Dot(n, v) * n;
  return NotZero(p) ? Normalized(p) : p;
}

constexpr uint32_t kNone = UINT32_MAX;

// Two triangles of one group share a tangent frame at the vertex when their derivatives differ by less than
// the angular threshold, 180 degrees: only derivatives pointing exactly apart are kept separate (the cosine of
// 180 degrees is -1 in float, and the test is strict).
constexpr float kCosAngularThreshold = -1.0f;

// A triangle whose three corners have distinct positions.
struct Triangle {
  uint32_t corner[3];  // welded vertex of each corner
  Vec3 os, ot;         // derivatives of position along u and v, unit length when usable
  bool orientation_preserving;
  bool group_with_any;     // derivatives unusable: it takes the orientation of the first group reaching it
  uint32_t neighbour[3];   // triangle across edge e (corner e to corner e + 1), kNone at a border
  uint32_t group[3];       // group of each corner, kNone until one reaches it
};

struct Group {
  uint32_t vertex;  // the welded vertex all members share
  bool orientation_preserving;
  uint32_t first;   // members are group_members_[first, first + count)
  uint32_t count;
};

struct Frame {
  Vec3 tangent{1.0f, 0.0f, 0.0f};
  float sign = -1.0f;  // corners no group reaches keep this default
};

class TangentSpaceBuilder {
 public:
  // corners: the vertex of each corner, three per face; every one names a vertex of the mesh.
  TangentSpaceBuilder(const TangentMesh& mesh, std::vector<uint32_t> corners)
      : mesh_(mesh), original_(std::move(corners)), corners_(original_) {}

  void Run(std::span<float> tangents) {
    Weld();
    ClassifyTriangles();
    FindNeighbours();
    BuildGroups();
    EvaluateFrames();
    Write(tangents);
  }

 private:
  Vec3 Position(uint32_t v) const {
    return {mesh_.positions[3 * v], mesh_.positions[3 * v + 1], mesh_.positions[3 * v + 2]};
  }
  Vec3 Normal(uint32_t v) const { return {mesh_.normals[3 * v], mesh_.normals[3 * v + 1], mesh_.normals[3 * v + 2]}; }
  float U(uint32_t v) const { return mesh_.texcoords[2 * v]; }
  float V(uint32_t v) const { return mesh_.texcoords[2 * v + 1]; }

  static uint32_t CornerOf(const Triangle& t, uint32_t vertex) {
    return t.corner[0] == vertex ? 0 : t.corner[1] == vertex ? 1 : 2;
  }

  // Each vertex named by a face maps to the first such vertex with equal position, normal and texture
  // coordinate (compared as floats, so -0 equals 0; the data is known finite). Open addressing over the
  // eight values' bits.
  void Weld() {
    const size_t vertex_count = mesh_.positions.size() / 3;
    weld_.assign(vertex_count, kNone);
    // At most one entry per distinct vertex named, kept at most half full.
    size_t capacity = 16;
    while (capacity < std::min(corners_.size(), vertex_count) * 2) capacity *= 2;
    std::vector<uint32_t> slots(capacity, kNone);
    for (uint32_t& c : corners_) {
      const uint32_t v = c;
      if (weld_[v] == kNone) {
        const float values[8] = {mesh_.positions[3 * v], mesh_.positions[3 * v + 1], mesh_.positions[3 * v + 2],
                                 mesh_.normals[3 * v],   mesh_.normals[3 * v + 1],   mesh_.normals[3 * v + 2],
                                 U(v),                   V(v)};
        uint64_t hash = 0x9E3779B97F4A7C15ull;
        for (float f : values) {
          uint32_t bits = 0;
          if (f != 0.0f) std::memcpy(&bits, &f, sizeof bits);
          hash = (hash ^ bits) * 0xFF51AFD7ED558CCDull;
          hash ^= hash >> 29;
        }
        size_t slot = hash & (capacity - 1);
        while (slots[slot] != kNone && !SameVertex(slots[slot], v)) slot = (slot + 1) & (capacity - 1);
        if (slots[slot] == kNone) slots[slot] = v;
        weld_[v] = slots[slot];
      }
      c = weld_[v];
    }
  }

  bool SameVertex(uint32_t a, uint32_t b) const {
    for (int k = 0; k < 3; ++k) {
      if (mesh_.positions[3 * a + k] != mesh_.positions[3 * b + k]) return false;
      if (mesh_.normals[3 * a + k] != mesh_.normals[3 * b + k]) return false;
    }
    return U(a) == U(b) && V(a) == V(b);
  }

  static bool SamePosition(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

  // Splits the faces into healthy triangles, kept in face order, and degenerate ones (two corners at one
  // position), and gives each healthy triangle its derivatives and orientation.
  void ClassifyTriangles() {
    const size_t face_count = corners_.size() / 3;
    face_triangle_.assign(face_count, kNone);
    triangles_.reserve(face_count);
    for (size_t f = 0; f < face_count; ++f) {
      const uint32_t* c = &corners_[3 * f];
      const Vec3 p0 = Position(c[0]), p1 = Position(c[1]), p2 = Position(c[2]);
      if (SamePosition(p0, p1) || SamePosition(p0, p2) || SamePosition(p1, p2)) continue;
      face_triangle_[f] = static_cast<uint32_t>(triangles_.size());
      Triangle& t = triangles_.emplace_back();
      std::copy(c, c + 3, t.corner);
      std::fill(std::begin(t.neighbour), std::end(t.neighbour), kNone);
      std::fill(std::begin(t.group), std::end(t.group), kNone);

      const float s1 = U(c[1]) - U(c[0]), t1 = V(c[1]) - V(c[0]);
      const float s2 = U(c[2]) - U(c[0]), t2 = V(c[2]) - V(c[0]);
      const Vec3 d1 = p1 - p0, d2 = p2 - p0;
      const float signed_area = s1 * t2 - t1 * s2;  // twice the triangle's signed area in texture space
      t.os = t2 * d1 - t1 * d2;
      t.ot = s1 * d2 - s2 * d1;
      t.orientation_preserving = signed_area > 0.0f;
      t.group_with_any = true;
      if (NotZero(signed_area)) {
        const float area = std::fabs(signed_area);
        const float length_s = Length(t.os), length_t = Length(t.ot);
        const float sign = t.orientation_preserving ? 1.0f : -1.0f;
        if (NotZero(length_s)) t.os = (sign / length_s) * t.os;
        if (NotZero(length_t)) t.ot = (sign / length_t) * t.ot;
        // The magnitudes of the derivatives must both be usable for the triangle to choose its group.
        t.group_with_any = !(NotZero(length_s / area) && NotZero(length_t / area));
      }
    }
  }

  // Two triangles are neighbours across an edge both name, in opposite directions. Edges are taken by their
  // lower vertex, then upper vertex, then triangle order; each pairs with the first later unpaired edge that
  // runs the other way, so an edge shared by more than two triangles pairs deterministically.
  void FindNeighbours() {
    const size_t vertex_count = weld_.size();
    const size_t edge_count = triangles_.size() * 3;
    // Counting sort on the lower vertex keeps triangle order within each bucket.
    std::vector<uint32_t> start(vertex_count + 1, 0);
    for (const Triangle& t : triangles_) {
      for (int e = 0; e < 3; ++e) ++start[std::min(t.corner[e], t.corner[(e + 1) % 3]) + 1];
    }
    for (size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
    std::vector<uint32_t> edges(edge_count);  // triangle * 3 + edge
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < triangles_.size(); ++i) {
      const Triangle& t = triangles_[i];
      for (uint32_t e = 0; e < 3; ++e) edges[fill[std::min(t.corner[e], t.corner[(e + 1) % 3])]++] = i * 3 + e;
    }
    auto upper = [&](uint32_t edge) {
      const Triangle& t = triangles_[edge / 3];
      return std::max(t.corner[edge % 3], t.corner[(edge % 3 + 1) % 3]);
    };
    for (size_t v = 0; v < vertex_count; ++v) {
      const auto begin = edges.begin() + start[v], end = edges.begin() + start[v + 1];
      if (end - begin < 2) continue;
      std::stable_sort(begin, end, [&](uint32_t a, uint32_t b) { return upper(a) < upper(b); });
      for (auto a = begin; a != end; ++a) {
        Triangle& ta = triangles_[*a / 3];
        const uint32_t ea = *a % 3;
        if (ta.neighbour[ea] != kNone) continue;
        const uint32_t from = ta.corner[ea], to = ta.corner[(ea + 1) % 3];
        for (auto b = a + 1; b != end && upper(*b) == upper(*a); ++b) {
          Triangle& tb = triangles_[*b / 3];
          const uint32_t eb = *b % 3;
          if (tb.neighbour[eb] == kNone && tb.corner[eb] == to && tb.corner[(eb + 1) % 3] == from) {
            ta.neighbour[ea] = *b / 3;
            tb.neighbour[eb] = *a / 3;
            break;
          }
        }
      }
    }
  }

  // Every corner of a triangle with usable derivatives seeds a group at its vertex unless one reached it
  // already; the group grows depth first across the two edges at that vertex (the edge leaving the corner
  // first), through triangles of the same orientation. The order matters: a group-with-any triangle takes
  // the orientation of the first group that reaches it.
  void BuildGroups() {
    std::vector<uint32_t> stack;
    group_members_.reserve(triangles_.size() * 3);  // each corner joins at most one group
    for (uint32_t i = 0; i < triangles_.size(); ++i) {
      for (uint32_t c = 0; c < 3; ++c) {
        Triangle& seed = triangles_[i];
        if (seed.group_with_any || seed.group[c] != kNone) continue;
        const uint32_t g = static_cast<uint32_t>(groups_.size());
        groups_.push_back({seed.corner[c], seed.orientation_preserving,
                           static_cast<uint32_t>(group_members_.size()), 0});
        stack.assign(1, i);
        while (!stack.empty()) {
          const uint32_t ti = stack.back();
          stack.pop_back();
          Triangle& t = triangles_[ti];
          Group& group = groups_[g];
          const uint32_t k = CornerOf(t, group.vertex);
          if (t.group[k] != kNone) continue;
          if (t.group_with_any && t.group[0] == kNone && t.group[1] == kNone && t.group[2] == kNone) {
            t.orientation_preserving = group.orientation_preserving;
          }
          if (t.orientation_preserving != group.orientation_preserving) continue;
          group_members_.push_back(ti);
          ++group.count;
          t.group[k] = g;
          const uint32_t across_leaving = t.neighbour[k], across_arriving = t.neighbour[(k + 2) % 3];
          if (across_arriving != kNone) stack.push_back(across_arriving);
          if (across_leaving != kNone) stack.push_back(across_leaving);
        }
      }
    }
  }

  // A corner's frame is the mean over the members of its group whose derivatives agree with its own within
  // the angular threshold; members with equal sets share one evaluation. Usually every member agrees with
  // every other, and the group's one mean is found without comparing them pairwise.
  void EvaluateFrames() {
    frames_.assign(triangles_.size() * 3, Frame{});
    std::vector<uint32_t> members, subgroups;  // subgroups: member lists, each after its length
    std::vector<Vec3> subgroup_tangents;
    for (const Group& group : groups_) {
      // Triangle order is the order in which a mean is summed.
      const std::span<uint32_t> all(group_members_.data() + group.first, group.count);
      std::sort(all.begin(), all.end());
      const Vec3 n = Normal(group.vertex);
      const float sign = group.orientation_preserving ? 1.0f : -1.0f;
      os_.resize(all.size());
      ot_.resize(all.size());
      for (size_t m = 0; m < all.size(); ++m) {
        os_[m] = InPlane(n, triangles_[all[m]].os);
        ot_[m] = InPlane(n, triangles_[all[m]].ot);
      }
      if (AllAgree(all)) {
        const Vec3 tangent = MeanTangent(all, group.vertex, n);
        for (uint32_t i : all) frames_[i * 3 + CornerOf(triangles_[i], group.vertex)] = {tangent, sign};
        continue;
      }
      subgroups.clear();
      subgroup_tangents.clear();
      for (size_t m = 0; m < all.size(); ++m) {
        const Triangle& t = triangles_[all[m]];
        members.clear();
        for (size_t other = 0; other < all.size(); ++other) {
          const bool any = t.group_with_any || triangles_[all[other]].group_with_any;
          if (any || other == m || (Dot(os_[m], os_[other]) > kCosAngularThreshold &&
                                    Dot(ot_[m], ot_[other]) > kCosAngularThreshold)) {
            members.push_back(all[other]);
          }
        }
        size_t found = 0, offset = 0;
        for (; found < subgroup_tangents.size(); ++found) {
          const size_t size = subgroups[offset];
          if (size == members.size() &&
              std::equal(members.begin(), members.end(), subgroups.begin() + offset + 1)) {
            break;
          }
          offset += size + 1;
        }
        if (found == subgroup_tangents.size()) {
          subgroups.push_back(static_cast<uint32_t>(members.size()));
          subgroups.insert(subgroups.end(), members.begin(), members.end());
          subgroup_tangents.push_back(MeanTangent(members, group.vertex, n));
        }
        frames_[all[m] * 3 + CornerOf(t, group.vertex)] = {subgroup_tangents[found], sign};
      }
    }
  }

  // Whether every pair of members with usable derivatives passes the angular threshold. Small groups compare
  // pairwise; large ones look for directions that point apart through a grid of cells.
  bool AllAgree(std::span<const uint32_t> all) {
    if (all.size() > 32) return NonePointApart(all, os_) && NonePointApart(all, ot_);
    for (size_t m = 0; m < all.size(); ++m) {
      if (triangles_[all[m]].group_with_any) continue;
      for (size_t other = m + 1; other < all.size(); ++other) {
        if (triangles_[all[other]].group_with_any) continue;
        if (!(Dot(os_[m], os_[other]) > kCosAngularThreshold && Dot(ot_[m], ot_[other]) > kCosAngularThreshold)) {
          return false;
        }
      }
    }
    return true;
  }

  // Whether no two members with usable derivatives have in-plane directions that fail the angular threshold,
  // found through a grid of direction cells 0.01 wide instead of pairwise. Two vectors within 1e-5 of unit
  // squared length whose dot product rounds to -1 or below lie within 0.0045 of each other's opposite, so in
  // neighbouring cells. Vectors that vanished pass every test; any other vector (a normalisation that
  // underflowed to a non-unit or non-finite result) sends the group to the pairwise comparison.
  bool NonePointApart(std::span<const uint32_t> all, const std::vector<Vec3>& directions) {
    auto cell = [](Vec3 v, int dx, int dy, int dz) {
      const auto axis = [](float x, int d) { return static_cast<uint32_t>(std::floor(x * 100.0f) + 128 + d); };
      return axis(v.x, dx) | axis(v.y, dy) << 8 | axis(v.z, dz) << 16;
    };
    cells_.clear();
    for (size_t m = 0; m < all.size(); ++m) {
      const Vec3 v = directions[m];
      if (triangles_[all[m]].group_with_any || !NotZero(v)) continue;
      if (!(std::fabs(Dot(v, v) - 1.0f) <= 1e-5f)) return false;
      cells_.push_back(cell(v, 0, 0, 0));
    }
    if (cells_.size() < 2) return true;
    std::sort(cells_.begin(), cells_.end());
    for (size_t m = 0; m < all.size(); ++m) {
      const Vec3 v = directions[m];
      if (triangles_[all[m]].group_with_any || !NotZero(v)) continue;
      const Vec3 opposite = -1.0f * v;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dz = -1; dz <= 1; ++dz) {
            if (std::binary_search(cells_.begin(), cells_.end(), cell(opposite, dx, dy, dz))) return false;
          }
        }
      }
    }
    return true;
  }

  // The members' in-plane derivatives along u, each weighted by the member's angle at the vertex.
  Vec3 MeanTangent(std::span<const uint32_t> members, uint32_t vertex, Vec3 n) const {
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (uint32_t i : members) {
      const Triangle& t = triangles_[i];
      if (t.group_with_any) continue;
      const uint32_t k = CornerOf(t, vertex);
      const Vec3 at = Position(t.corner[k]);
      const Vec3 to_previous = InPlane(n, Position(t.corner[(k + 2) % 3]) - at);
      const Vec3 to_next = InPlane(n, Position(t.corner[(k + 1) % 3]) - at);
      const float cosine = std::clamp(Dot(to_previous, to_next), -1.0f, 1.0f);
      sum = sum + std::acos(cosine) * InPlane(n, t.os);
    }
    return NotZero(sum) ? Normalized(sum) : sum;
  }

  // Faces in order, corners in order; a degenerate face's corner takes the frame of the first healthy corner
  // (in triangle order) on its welded vertex, or the default.
  void Write(std::span<float> tangents) const {
    std::vector<uint32_t> first_corner;
    const size_t face_count = corners_.size() / 3;
    for (size_t f = 0; f < face_count; ++f) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t vertex = corners_[3 * f + c];
        Frame frame;
        if (face_triangle_[f] != kNone) {
          frame = frames_[face_triangle_[f] * 3 + c];
        } else {
          if (first_corner.empty()) FindFirstCorners(first_corner);
          if (first_corner[vertex] != kNone) frame = frames_[first_corner[vertex]];
        }
        float* out = &tangents[4 * original_[3 * f + c]];
        out[0] = frame.tangent.x;
        out[1] = frame.tangent.y;
        out[2] = frame.tangent.z;
        out[3] = frame.sign;
      }
    }
  }

  void FindFirstCorners(std::vector<uint32_t>& first_corner) const {
    first_corner.assign(weld_.size(), kNone);
    for (uint32_t i = static_cast<uint32_t>(triangles_.size()); i-- > 0;) {
      for (uint32_t c = 3; c-- > 0;) first_corner[triangles_[i].corner[c]] = i * 3 + c;
    }
  }

  const TangentMesh& mesh_;
  std::vector<uint32_t> original_;      // vertex of each corner as the faces name it
  std::vector<uint32_t> corners_;       // welded vertex of each corner, three per face
  std::vector<uint32_t> weld_;          // each vertex's welded representative, kNone when no face names it
  std::vector<uint32_t> face_triangle_; // each face's healthy triangle, kNone when degenerate
  std::vector<Triangle> triangles_;
  std::vector<Group> groups_;
  std::vector<uint32_t> group_members_;
  std::vector<Frame> frames_;           // three per healthy triangle
  std::vector<Vec3> os_, ot_;           // the group's in-plane derivatives, per member
  std::vector<uint32_t> cells_;         // direction cells of one group's derivatives
};

// The faces as corner triples. Odd triangles of a strip swap their last two corners so that every triangle
// keeps the strip's winding; a fan's triangles all start at its first index.
std::vector<uint32_t> UnrollFaces(std::span<const uint32_t> indices, TriangleTopology topology) {
  std::vector<uint32_t> corners;
  const size_t n = indices.size();
  switch (topology) {
    case TriangleTopology::List:
      corners.assign(indices.begin(), indices.begin() + n / 3 * 3);
      break;
    case TriangleTopology::Strip:
      corners.reserve(n >= 3 ? 3 * (n - 2) : 0);
      for (size_t i = 0; i + 2 < n; ++i) {
        const bool odd = i % 2 != 0;
        corners.insert(corners.end(), {indices[i], indices[odd ? i + 2 : i + 1], indices[odd ? i + 1 : i + 2]});
      }
      break;
    case TriangleTopology::Fan:
      corners.reserve(n >= 3 ? 3 * (n - 2) : 0);
      for (size_t i = 0; i + 2 < n; ++i) corners.insert(corners.end(), {indices[0], indices[i + 1], indices[i + 2]});
      break;
  }
  return corners;
}

// The welding grid needs every value the faces reach to be finite and their positions to span some extent.
bool FitsWelding(const TangentMesh& mesh, std::span<const uint32_t> corners) {
  float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (uint32_t v : corners) {
    for (int k = 0; k < 3; ++k) {
      const float p = mesh.positions[3 * v + k];
      if (!std::isfinite(p) || !std::isfinite(mesh.normals[3 * v + k])) return false;
      low[k] = std::min(low[k], p);
      high[k] = std::max(high[k], p);
    }
    if (!std::isfinite(mesh.texcoords[2 * v]) || !std::isfinite(mesh.texcoords[2 * v + 1])) return false;
  }
  float extent = 0.0f;
  for (int k = 0; k < 3; ++k) extent = std::max(extent, high[k] - low[k]);
  return extent > 0.0f && std::isfinite(extent);
}

}  // namespace

bool GenerateTangents(const TangentMesh& mesh, std::span<float> tangents) {
  std::fill(tangents.begin(), tangents.end(), 0.0f);
  const size_t vertex_count = mesh.positions.size() / 3;
  if (mesh.positions.size() != vertex_count * 3 || mesh.normals.size() < vertex_count * 3 ||
      mesh.texcoords.size() < vertex_count * 2 || tangents.size() < vertex_count * 4) {
    return false;
  }
  std::vector<uint32_t> corners = UnrollFaces(mesh.indices, mesh.topology);
  if (corners.empty()) return false;
  for (uint32_t v : corners) {
    if (v >= vertex_count) return false;
  }
  if (!FitsWelding(mesh, corners)) return false;
  TangentSpaceBuilder(mesh, std::move(corners)).Run(tangents);
  return true;
}

}  // namespace zt
