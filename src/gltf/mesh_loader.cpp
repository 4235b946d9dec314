// The mesh phase: one pooled mesh per glTF primitive, with a vertex format of its own and a non-indexed
// vertex stream in a CPU vertex buffer (position, colours, normal, texture coordinates, tangent and, for
// skinned primitives, joint weights and indices), its bounds, and normals and tangents made where the file
// has none. Every refusal is logged at level 2 and ends the import.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log.h"
#include "gfx/vertex_buffers.h"
#include "gltf/gltf_importer.h"
#include "gltf/tangents.h"

namespace zt {
namespace {

// Logs at Error level and yields false, so a check can log and leave in one return statement;
// callers pass the false on until LoadMeshes ends.
template <class... Args>
bool Refuse(std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(log::Level::Error, format, args...);
  return false;
}

constexpr int32_t kFloat = 5126;
constexpr float kByteScale = 1.0f / 255.0f;
constexpr float kShortScale = 1.0f / 65535.0f;

// Any mode not listed, 2 included, gives -1, which LoadPrimitive refuses. In the results 4 is a
// triangle list, 5 a strip and 6 a fan; GenerateNormals and GenerateTangents rely on these
// numbers.
int32_t PrimitiveTypeOfMode(int mode) {
  switch (mode) {
    case 0: return 1;
    case 1: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return -1;
  }
}

// Holds because the triangle types are the highest numbers PrimitiveTypeOfMode returns.
bool IsTriangles(int32_t primitive_type) { return primitive_type >= 4; }

// ConvertVertices compares the channel number with this count and fills channels beyond it with 0,
// so a result of 0 means that none are read from the file.
int32_t Components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;  // matrices carry no vertex data
  }
}

// Copies the bytes because an element may start at any address; reading through a float pointer
// would need alignment.
float LoadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
// Assembles the value from the lowest byte up, whatever the host's byte order: bytes 0x34, 0x12
// give 0x1234. Any size other than 1 or 2 reads four bytes.
uint32_t LoadUnsigned(const uint8_t* p, int32_t size) {
  switch (size) {
    case 1: return p[0];
    case 2: return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    default: return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
}

// Component k of an element of unsigned bytes, unsigned shorts or floats, scaled as colours, texture
// coordinates and weights are: 1/255 or 1/65535 when normalized.
float ScaledComponent(const tinygltf::Accessor& accessor, const uint8_t* element, int32_t k) {
  // A normalized byte of 255 becomes 1.0 and an unnormalized one stays 255.0. Any type other than
  // the two integer ones is read as a float, so callers must test IsScalable first.
  switch (accessor.componentType) {
    case 5121: return float(element[k]) * (accessor.normalized ? kByteScale : 1.0f);
    case 5123: return float(LoadUnsigned(element + 2 * k, 2)) * (accessor.normalized ? kShortScale : 1.0f);
    default: return LoadFloat(element + 4 * k);
  }
}
bool IsScalable(int32_t component_type) { return component_type == 5121 || component_type == 5123 || component_type == kFloat; }

// A channel in [0, 1] as a byte: times 255, truncated, at most 255; below 0 and NaN give 0.
uint32_t ChannelByte(float c) {
  const float v = c * 255.0f;
  // Written as a negated comparison so that NaN is caught too. Together with the next test it
  // keeps the cast within range; 0.5 becomes 127.5 and then 127.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

// One attribute of a primitive, read.
struct Attribute {
  // Points into the model's accessor list and owns nothing, so the model must outlive the
  // attribute. It stays null for an attribute the primitive lacks.
  const tinygltf::Accessor* accessor = nullptr;
  AccessorView view;
  // Does no bounds check; CheckLength has to have passed for the attribute before vertices are
  // converted.
  const uint8_t* Element(size_t i) const { return view.data + i * view.stride; }
};

// What one primitive's attributes are, after they were checked and read.
struct PrimitiveData {
  // Position is present once ReadPrimitive succeeds. The other single attributes may be used only
  // when their flag below is set. The two vectors need no flag: their length is the number of
  // sets, and an entry's place is its set number.
  Attribute position;
  std::vector<Attribute> colours;
  Attribute normal;
  std::vector<Attribute> texcoords;
  Attribute tangent;
  Attribute indices;
  Attribute weights;
  Attribute joints;
  bool has_normal = false, has_tangent = false, has_indices = false, has_weights = false, has_joints = false;
};

class PrimitiveReader {
 public:
  // Borrows the model and the primitive. An attribute that is absent counts as success, so false
  // is reserved for data that cannot be used.
  PrimitiveReader(const tinygltf::Model& model, const tinygltf::Primitive& primitive)
      : model_(model), primitive_(primitive) {}

  // The attribute's accessor index checked and the accessor read; `found` false when the primitive has none.
  bool Read(const std::string& name, Attribute& out, bool& found) {
    const auto it = primitive_.attributes.find(name);
    found = it != primitive_.attributes.end();
    if (!found) return true;
    return ReadIndex(it->second, name.c_str(), out);
  }
  bool ReadIndex(int index, const char* name, Attribute& out) {
    // The index comes from the file and must be checked before it selects an accessor.
    if (!GLTFImporter::CheckAccessorIndex(model_.accessors, index, name)) return false;
    out.accessor = &model_.accessors[size_t(index)];
    return GLTFImporter::ReadAccessor(model_, *out.accessor, out.view);
  }
  // Sets 0 to 7 of an attribute family, from 0 up to the first missing number.
  bool ReadSets(const char* prefix, std::vector<Attribute>& sets) {
    // Stopping at the first gap keeps an entry's position equal to its set number: with TEXCOORD_0
    // and TEXCOORD_2 but no TEXCOORD_1, set 0 alone is read. The limit of 8 also bounds the
    // subscripts ConvertVertices uses on a vertex's colours and texture coordinates.
    for (int n = 0; n < 8; ++n) {
      Attribute attribute;
      bool found = false;
      if (!Read(prefix + std::to_string(n), attribute, found)) return false;
      if (!found) break;
      sets.push_back(std::move(attribute));
    }
    return true;
  }

 private:
  const tinygltf::Model& model_;
  const tinygltf::Primitive& primitive_;
};

// glTF requires FLOAT VEC3 positions and normals and FLOAT VEC4 tangents; they are read as such.
bool CheckFloatVector(const Attribute& attribute, const char* name, int type, const char* type_name) {
  // ConvertVertices reads these attributes as 12 or 16 bytes of floats without looking at the type
  // again, so another type has to stop here.
  if (attribute.accessor->componentType == kFloat && attribute.accessor->type == type) return true;
  return Refuse("{} must be FLOAT {}\n", name, type_name);
}
// Every attribute has an element for each position.
bool CheckLength(const Attribute& attribute, const std::string& name, uint64_t positions) {
  // A longer accessor is accepted and its surplus elements are not read.
  if (attribute.accessor->count >= positions) return true;
  return Refuse("{} accessor has {} elements, POSITION has {}\n", name, uint64_t(attribute.accessor->count), positions);
}

// Checks, reads and converts in the order the refusals are listed; false after logging.
bool ReadPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, PrimitiveData& d) {
  PrimitiveReader reader(model, primitive);
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) return Refuse("glTF primitive missing POSITION attribute\n");
  if (!GLTFImporter::CheckAccessorIndex(model.accessors, position->second, "POSITION")) return false;
  // Tested before any accessor data is read, because with Draco the accessors need not lead to
  // readable data of their own.
  if (primitive.extensions.count("KHR_draco_mesh_compression") != 0) return Refuse("Draco compression not supported\n");
  if (!reader.ReadIndex(position->second, "POSITION", d.position)) return false;
  if (!CheckFloatVector(d.position, "POSITION", TINYGLTF_TYPE_VEC3, "VEC3")) return false;
  // POSITION sets the vertex count, and the other vertex attributes are measured against it at the
  // end.
  const uint64_t n = d.position.accessor->count;
  if (!reader.ReadSets("COLOR_", d.colours)) return false;
  if (!reader.Read("NORMAL", d.normal, d.has_normal)) return false;
  if (d.has_normal && !CheckFloatVector(d.normal, "NORMAL", TINYGLTF_TYPE_VEC3, "VEC3")) return false;
  if (!reader.ReadSets("TEXCOORD_", d.texcoords)) return false;
  if (!reader.Read("TANGENT", d.tangent, d.has_tangent)) return false;
  if (d.has_tangent && !CheckFloatVector(d.tangent, "TANGENT", TINYGLTF_TYPE_VEC4, "VEC4")) return false;
  // A negative value means the primitive has no indices; MakeIndexList then numbers the vertices
  // in order.
  if (primitive.indices >= 0) {
    d.has_indices = true;
    if (!GLTFImporter::CheckAccessorIndex(model.accessors, primitive.indices, "indices")) return false;
    const int type = model.accessors[size_t(primitive.indices)].componentType;
    if (type != 5121 && type != 5123 && type != 5125) return Refuse("Unsupported index component type: {}\n", type);
    if (!reader.ReadIndex(primitive.indices, "indices", d.indices)) return false;
  }
  // Only the shape is checked here. The component types of weights and joints are tested in
  // ConvertVertices, and just for a skinned primitive, so weights without joints are not refused
  // for their type.
  if (primitive.attributes.count("WEIGHTS_0") != 0) {
    const int index = primitive.attributes.at("WEIGHTS_0");
    if (!GLTFImporter::CheckAccessorIndex(model.accessors, index, "WEIGHTS_0")) return false;
    if (model.accessors[size_t(index)].type != TINYGLTF_TYPE_VEC4) return Refuse("WEIGHTS_0 must be VEC4\n");
    if (!reader.ReadIndex(index, "WEIGHTS_0", d.weights)) return false;
    d.has_weights = true;
  }
  if (primitive.attributes.count("JOINTS_0") != 0) {
    const int index = primitive.attributes.at("JOINTS_0");
    if (!GLTFImporter::CheckAccessorIndex(model.accessors, index, "JOINTS_0")) return false;
    if (model.accessors[size_t(index)].type != TINYGLTF_TYPE_VEC4) return Refuse("JOINTS_0 must be VEC4\n");
    if (!reader.ReadIndex(index, "JOINTS_0", d.joints)) return false;
    d.has_joints = true;
  }
  // No attribute may be shorter than POSITION: the conversion reads element i of each for vertex i.
  for (size_t k = 0; k < d.colours.size(); ++k) {
    if (!CheckLength(d.colours[k], "COLOR_" + std::to_string(k), n)) return false;
  }
  if (d.has_normal && !CheckLength(d.normal, "NORMAL", n)) return false;
  for (size_t k = 0; k < d.texcoords.size(); ++k) {
    if (!CheckLength(d.texcoords[k], "TEXCOORD_" + std::to_string(k), n)) return false;
  }
  if (d.has_tangent && !CheckLength(d.tangent, "TANGENT", n)) return false;
  if (d.has_weights && !CheckLength(d.weights, "WEIGHTS_0", n)) return false;
  if (d.has_joints && !CheckLength(d.joints, "JOINTS_0", n)) return false;
  return true;
}

// The work vertices from the attributes; false (after logging) for joint data of a type glTF does not allow.
bool ConvertVertices(const PrimitiveData& d, bool skinned, std::vector<ImportVertex>& vertices) {
  const size_t n = size_t(d.position.accessor->count);
  // Fresh vertices carry the defaults of ImportVertex, and these remain wherever an attribute is
  // absent or of a type that is passed over.
  vertices.assign(n, ImportVertex());
  // An empty primitive has no element to misread, so its component types are not questioned.
  if (skinned && n > 0) {
    const int weights = d.weights.accessor->componentType;
    if (!IsScalable(weights)) return Refuse("Unsupported WEIGHTS_0 componentType: {}\n", weights);
    const int joints = d.joints.accessor->componentType;
    if (joints != 5121 && joints != 5123 && joints != 5125) return Refuse("Unsupported JOINTS_0 componentType: {}\n", joints);
  }
  for (size_t i = 0; i < n; ++i) {
    ImportVertex& v = vertices[i];
    for (int k = 0; k < 3; ++k) v.position[k] = LoadFloat(d.position.Element(i) + 4 * k);
    for (size_t k = 0; k < d.colours.size(); ++k) {
      const tinygltf::Accessor& a = *d.colours[k].accessor;
      // A colour of a type that cannot be scaled stays opaque white; it does not refuse the
      // primitive.
      std::array<float, 4> c{1.0f, 1.0f, 1.0f, 1.0f};
      if (IsScalable(a.componentType)) {
        const int32_t present = Components(a.type);
        const uint8_t* e = d.colours[k].Element(i);
        // Missing colour channels become 0, while a missing alpha becomes 1, so an RGB colour is
        // opaque.
        for (int32_t ch = 0; ch < 3; ++ch) c[ch] = ch < present ? ScaledComponent(a, e, ch) : 0.0f;
        c[3] = a.type == TINYGLTF_TYPE_VEC4 ? ScaledComponent(a, e, 3) : 1.0f;
      }
      // Red goes into the lowest byte and alpha into the highest: (1, 0, 0, 1) packs to
      // 0xFF0000FF.
      v.colours[k] = ChannelByte(c[0]) | ChannelByte(c[1]) << 8 | ChannelByte(c[2]) << 16 | ChannelByte(c[3]) << 24;
    }
    if (d.has_normal) {
      for (int k = 0; k < 3; ++k) v.normal[k] = LoadFloat(d.normal.Element(i) + 4 * k);
    }
    for (size_t k = 0; k < d.texcoords.size(); ++k) {
      const tinygltf::Accessor& a = *d.texcoords[k].accessor;
      // Skipping leaves the set at its default. The set still counts towards the vertex format, so
      // the numbering of later sets does not shift.
      if (!IsScalable(a.componentType)) continue;
      const int32_t present = Components(a.type);
      for (int32_t c = 0; c < 2; ++c) {
        v.texcoords[k][size_t(c)] = c < present ? ScaledComponent(a, d.texcoords[k].Element(i), c) : 0.0f;
      }
    }
    if (d.has_tangent) {
      for (int k = 0; k < 4; ++k) v.tangent[k] = LoadFloat(d.tangent.Element(i) + 4 * k);
    }
    if (skinned) {
      const tinygltf::Accessor& w = *d.weights.accessor;
      for (int k = 0; k < 4; ++k) v.weights[k] = ScaledComponent(w, d.weights.Element(i), k);
      // Scales the weights so that they add up to 1: (1, 1, 2, 0) has the sum 4 and becomes (0.25,
      // 0.25, 0.5, 0). A sum of zero or NaN fails the test, which avoids dividing by it, and the
      // vertex then follows its first joint alone.
      const float sum = ((v.weights[0] + v.weights[1]) + v.weights[2]) + v.weights[3];
      if (sum > 0.0f) {
        const float inverse = 1.0f / sum;
        for (float& x : v.weights) x *= inverse;
      } else {
        v.weights = {1.0f, 0.0f, 0.0f, 0.0f};
      }
      // Joint numbers are converted to floats because the vertex format stores them as four
      // floats. The element size comes from the accessor's type, so bytes, shorts and 32-bit
      // integers share this loop.
      const int32_t size = GLTFImporter::ComponentSize(d.joints.accessor->componentType);
      for (int k = 0; k < 4; ++k) v.joints[k] = float(LoadUnsigned(d.joints.Element(i) + size * k, size));
    }
  }
  return true;
}

// The index list: the file's indices (each checked against the vertex count), or 0 .. n - 1.
bool MakeIndexList(const PrimitiveData& d, std::vector<uint32_t>& list) {
  const uint64_t vertex_count = d.position.accessor->count;
  if (!d.has_indices) {
    list.resize(size_t(vertex_count));
    // With the identity list, later steps need not know whether the file had indices.
    for (size_t i = 0; i < list.size(); ++i) list[i] = uint32_t(i);
    return true;
  }
  const int32_t size = GLTFImporter::ComponentSize(d.indices.accessor->componentType);
  list.resize(size_t(d.indices.accessor->count));
  for (size_t i = 0; i < list.size(); ++i) {
    // Indices are taken as tightly packed, by component size and not by the view's stride.
    list[i] = LoadUnsigned(d.indices.view.data + i * size_t(size), size);
    // This check is what lets GenerateNormals and WriteStream subscript the vertices without
    // testing again. With 4 vertices, 3 is the last index accepted.
    if (list[i] >= vertex_count) return Refuse("Index {} out of range for {} vertices\n", list[i], vertex_count);
  }
  return true;
}

using Vec3 = std::array<float, 3>;
Vec3 Sub(const std::array<float, 3>& a, const std::array<float, 3>& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Right-handed: x cross y gives z, so a triangle wound counter-clockwise has its normal towards
// the viewer.
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Area-free face normals summed onto the default (0, 0, 1) of every vertex, then normalised.
void GenerateNormals(std::vector<ImportVertex>& vertices, const std::vector<uint32_t>& list, int32_t primitive_type) {
  const size_t n = list.size();
  // Adds one unit normal to each of the three corners, so a large face weighs no more than a small
  // one. Vertices shared between faces collect a contribution from each and come out smooth.
  auto add_face = [&](uint32_t a, uint32_t b, uint32_t c, bool flipped) {
    const Vec3 ab = Sub(vertices[b].position, vertices[a].position);
    const Vec3 ac = Sub(vertices[c].position, vertices[a].position);
    Vec3 f = flipped ? Cross(ac, ab) : Cross(ab, ac);
    const float squared = Dot(f, f);
    // A triangle with no area has no direction, and dividing by its zero length would spread NaN
    // to its vertices; it contributes (0, 0, 1) instead.
    if (squared > 0.0f) {
      const float inverse = 1.0f / std::sqrt(squared);
      for (float& x : f) x *= inverse;
    } else {
      f = {0.0f, 0.0f, 1.0f};
    }
    for (const uint32_t v : {a, b, c}) {
      for (int k = 0; k < 3; ++k) vertices[v].normal[k] += f[k];
    }
  };
  if (n >= 3) {
    if (primitive_type == 4) {
      // The bound drops an incomplete last triangle: seven indices give two faces and the seventh
      // is left out.
      for (size_t t = 0; 3 * t + 2 < n; ++t) add_face(list[3 * t], list[3 * t + 1], list[3 * t + 2], false);
    } else {
      // Strips and fans make a face for each index after the second, so five indices give three
      // faces.
      for (size_t i = 0; i + 2 < n; ++i) {
        if (primitive_type == 5) {
          // The winding alternates along a strip. Flipping the odd faces keeps all normals on the
          // same side; without it neighbouring contributions would cancel.
          add_face(list[i], list[i + 1], list[i + 2], (i & 1) != 0);
        } else {
          // Each face of a fan shares the first index of the list.
          add_face(list[0], list[i + 1], list[i + 2], false);
        }
      }
    }
  }
  // Covers all vertices, also those no index uses. Contributions that cancel exactly leave no
  // length to divide by, hence the fallback.
  for (ImportVertex& v : vertices) {
    const float squared = Dot(v.normal, v.normal);
    if (squared > 0.0f) {
      const float inverse = 1.0f / std::sqrt(squared);
      for (float& x : v.normal) x *= inverse;
    } else {
      v.normal = {0.0f, 0.0f, 1.0f};
    }
  }
}

// Writes the stream into the buffer as vertex_begin, the writers and vertex_end would: one vertex per entry
// of the list, widening the mesh's bounds.
void WriteStream(Mesh& mesh, Buffer_Vertex& buffer, const std::vector<ImportVertex>& vertices,
                 const std::vector<uint32_t>& list, bool skinned) {
  // The mesh must already have its format, with the elements LoadPrimitive adds. The build fields
  // are reset first so that nothing from an earlier build remains.
  const VertexFormat& format = *mesh.format;
  buffer.buildFormat = format.id;
  buffer.building_format = mesh.format;
  buffer.buildElementCount = uint32_t(format.elementCount);
  buffer.writePos = 0;
  buffer.vertexCount = 0;
  buffer.writtenMask = 0;
  buffer.builder_word0 = 0;
  buffer.builder_word1 = 0;
  // The stream holds one vertex per list entry, so a vertex used by four triangles of a list is
  // written four times.
  const size_t bytes = size_t(format.stride) * list.size();
  // Reallocates on any difference, not just when the block is too small, so the capacity equals
  // the size of the stream.
  if (buffer.capacity != bytes) {
    buffer.data = AllocByteBlock(bytes);
    buffer.capacity = uint32_t(bytes);
  }
  // Offsets are looked up by usage, and colours and texture coordinates are collected in element
  // order, so the k-th offset belongs to set k. An offset whose usage is missing stays 0, the
  // start of the vertex.
  uint32_t position = 0, normal = 0, tangent = 0, weights = 0, joints = 0;
  std::vector<uint32_t> colours, texcoords;
  for (const VertexElement& e : format.elements) {
    switch (e.usage) {
      case kVertexUsagePosition: position = e.offset; break;
      case kVertexUsageColour: colours.push_back(e.offset); break;
      case kVertexUsageNormal: normal = e.offset; break;
      case kVertexUsageTexCoord: texcoords.push_back(e.offset); break;
      case kVertexUsageTangent: tangent = e.offset; break;
      case kVertexUsageBlendWeight: weights = e.offset; break;
      case kVertexUsageBlendIndices: joints = e.offset; break;
      default: break;
    }
  }
  for (const uint32_t index : list) {
    const ImportVertex& v = vertices[index];
    uint8_t* at = buffer.data.get() + buffer.writePos;
    std::memcpy(at + position, v.position.data(), 12);
    // Runs at least once even when the file has no colours, because the format then still has one
    // colour element; the vertex's default is copied.
    for (size_t k = 0; k < colours.size(); ++k) std::memcpy(at + colours[k], &v.colours[k], 4);
    std::memcpy(at + normal, v.normal.data(), 12);
    for (size_t k = 0; k < texcoords.size(); ++k) std::memcpy(at + texcoords[k], v.texcoords[k].data(), 8);
    std::memcpy(at + tangent, v.tangent.data(), 16);
    // Must agree with the format. Without the two skinning elements their offsets are 0, and these
    // copies would overwrite the start of the vertex.
    if (skinned) {
      std::memcpy(at + weights, v.weights.data(), 16);
      std::memcpy(at + joints, v.joints.data(), 16);
    }
    // Only vertices that the list uses widen the bounds, so unreferenced positions in the file
    // have no effect.
    for (int k = 0; k < 3; ++k) {
      mesh.boundsMin[size_t(k)] = std::min(mesh.boundsMin[size_t(k)], v.position[size_t(k)]);
      mesh.boundsMax[size_t(k)] = std::max(mesh.boundsMax[size_t(k)], v.position[size_t(k)]);
    }
    buffer.writePos += format.stride;
    ++buffer.vertexCount;
  }
  // The format id is saved as the content format before the build fields are cleared; the other
  // order would store -1.
  buffer.contentFormat = buffer.buildFormat;
  buffer.buildFormat = -1;
  buffer.building_format = nullptr;
}

// One primitive into the mesh slot; false after logging a refusal.
bool LoadPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, Mesh& mesh) {
  // Starts with the bounds inside out, so the first vertex written sets both corners. A primitive
  // with no vertices to write keeps them that way.
  mesh.boundsMin = {FLT_MAX, FLT_MAX, FLT_MAX};
  mesh.boundsMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  const int32_t primitive_type = PrimitiveTypeOfMode(primitive.mode);
  if (primitive_type < 0) return Refuse("Unsupported glTF primitive mode {}\n", primitive.mode);
  mesh.primitiveType = primitive_type;
  PrimitiveData d;
  if (!ReadPrimitive(model, primitive, d)) return false;
  // Weights without joints, or joints without weights, make an unskinned mesh, and the lone
  // attribute is not written.
  const bool skinned = d.has_weights && d.has_joints;

  // Elements in layout order, each with the next bit.
  VertexFormat* format = CreateVertexFormat();
  mesh.format = format;
  uint32_t bit = 1;
  // Each element gets the next single bit. The largest layout has 8 colours, 8 texture coordinate
  // sets and 5 other elements, so 21 bits are used and the 32-bit value does not overflow.
  auto add = [&](uint32_t type, uint32_t usage) {
    format->AddElement(type, usage, bit);
    bit <<= 1;
  };
  add(kVertexTypeFloat3, kVertexUsagePosition);
  // One colour element is added even when the file has none, and likewise one texture coordinate
  // set below. Normal and tangent are added unconditionally, so WriteStream finds a place for each
  // of them.
  for (size_t k = 0; k < std::max<size_t>(1, d.colours.size()); ++k) add(kVertexTypeColour, kVertexUsageColour);
  add(kVertexTypeFloat3, kVertexUsageNormal);
  for (size_t k = 0; k < std::max<size_t>(1, d.texcoords.size()); ++k) add(kVertexTypeFloat2, kVertexUsageTexCoord);
  add(kVertexTypeFloat4, kVertexUsageTangent);
  if (skinned) {
    add(kVertexTypeFloat4, kVertexUsageBlendWeight);
    add(kVertexTypeFloat4, kVertexUsageBlendIndices);
  }
  mesh.vertexBuffer = CreateVertexBuffer(32768);

  std::vector<ImportVertex> vertices;
  if (!ConvertVertices(d, skinned, vertices)) return false;
  std::vector<uint32_t> list;
  // Has to succeed before the normals and tangents are made, since both follow the list to find
  // the triangles.
  if (!MakeIndexList(d, list)) return false;
  if (!d.has_normal && IsTriangles(primitive_type)) GenerateNormals(vertices, list, primitive_type);
  // Comes after the normals because the tangents are computed from them. A failure is only a
  // warning and the mesh is still written. Points and lines have no faces, so they skip both
  // steps.
  if (!d.has_tangent && IsTriangles(primitive_type) &&
      !GLTFImporter::GenerateTangents(vertices, list, primitive_type)) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "Failed to generate tangents for mesh\n");
  }
  Buffer_Vertex* buffer = FindVertexBuffer(mesh.vertexBuffer);
  if (buffer != nullptr) WriteStream(mesh, *buffer, vertices, list, skinned);
  return true;
}

}  // namespace

bool GLTFImporter::GenerateTangents(std::vector<ImportVertex>& vertices, std::span<const uint32_t> indices,
                                    int32_t primitiveType) {
  const size_t n = vertices.size();
  // The vertices are unpacked into plain float arrays: 3 floats each for position and normal, 2
  // for texture coordinates and 4 for the tangent, so vertex i starts at 3 * i, 2 * i or 4 * i.
  std::vector<float> positions(3 * n), normals(3 * n), texcoords(2 * n), tangents(4 * n);
  for (size_t i = 0; i < n; ++i) {
    std::copy(vertices[i].position.begin(), vertices[i].position.end(), &positions[3 * i]);
    std::copy(vertices[i].normal.begin(), vertices[i].normal.end(), &normals[3 * i]);
    // Tangents follow texture coordinate set 0 alone, whatever other sets the primitive has.
    std::copy(vertices[i].texcoords[0].begin(), vertices[i].texcoords[0].end(), &texcoords[2 * i]);
  }
  TangentMesh mesh;
  mesh.positions = positions;
  mesh.normals = normals;
  mesh.texcoords = texcoords;
  mesh.indices = indices;
  // The numbers are those of PrimitiveTypeOfMode; anything but a strip or a fan is treated as a
  // list.
  mesh.topology = primitiveType == 5 ? TriangleTopology::Strip
                  : primitiveType == 6 ? TriangleTopology::Fan
                                       : TriangleTopology::List;
  // The namespace prefix is needed: without it the name would resolve to this member function and
  // not to the free one.
  const bool made = zt::GenerateTangents(mesh, tangents);
  for (size_t i = 0; i < n; ++i) std::copy(&tangents[4 * i], &tangents[4 * i] + 4, vertices[i].tangent.begin());
  return made;
}

bool GLTFImporter::LoadMeshes(ImportState& state) {
  ResourcePool<Mesh>& pool = GetMeshPool();
  const tinygltf::Model& model = state.model;
  // Makes one entry per glTF mesh, even for a mesh without primitives, so that positions in this
  // list match mesh indices in the file.
  state.meshPrimitives.assign(model.meshes.size(), {});
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    for (const tinygltf::Primitive& primitive : model.meshes[m].primitives) {
      MeshHandle handle = MeshHandle::Adopt(pool.Acquire());
      // The slot's record stays put while this primitive is loaded: nothing else takes a mesh slot.
      if (!LoadPrimitive(model, primitive, pool.RecordByIndex(handle.value()))) return false;
      // Asked after loading, when the mesh has its format, and before the handle is moved into the
      // list below.
      const bool skinned = pool.RecordByIndex(handle.value()).IsSkinned();
      // -1 is an absent material; any other index outside the file's list is named.
      if (primitive.material < -1 || (primitive.material >= 0 && size_t(primitive.material) >= model.materials.size())) {
        // The size of the list is the number of the current primitive, because each earlier one
        // was appended or ended the import.
        log::GetDefaultLogger()->Log(log::Level::Warning,
                                     "Mesh {} primitive {} material {} out of range (the file has {}), using the default material\n",
                                     uint64_t(m), uint64_t(state.meshPrimitives[m].size()), primitive.material,
                                     uint64_t(model.materials.size()));
      }
      // The material index is kept as the file wrote it, even when out of range.
      // AddDefaultMaterial later recognises such values and supplies the default material.
      state.meshPrimitives[m].push_back({std::move(handle), primitive.material, skinned});
    }
  }
  return true;
}

}  // namespace zt
