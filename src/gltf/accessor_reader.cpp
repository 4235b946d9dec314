// The accessor reader: an accessor's elements located in its buffer, a zero-filled copy for one without a
// bufferView, and a dense copy with the sparse entries substituted. Every range is checked in 64 bits
// before a byte is read.
#include <cstring>
#include <limits>

#include "core/log.h"
#include "gltf/gltf_importer.h"

namespace zt {
namespace {

// Always returns false, so a failed check can log its reason and leave the calling method in one
// return statement.
template <class... Args>
bool Refuse(std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(log::Level::Error, format, args...);
  return false;
}

// A matrix counts all its entries, so MAT3 gives 9. An unknown type gives -1, which ReadAccessor
// refuses before the result is used as a size.
int32_t ComponentsPerElement(int32_t type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return -1;
  }
}

// a + b, or the largest value when the sum does not fit (which no buffer can hold).
uint64_t AddSaturated(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}
// Clamping matters because a wrapped product could look small: a step of 2^30 times a count of
// 2^40 is 2^70, which wraps to 0 in 64 bits and would pass a range check. The clamped value
// exceeds any buffer and fails it.
uint64_t MulSaturated(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}
// A byte offset the parser kept as a signed int; a negative one lies past any buffer.
uint64_t Offset(int offset) { return offset < 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(offset); }

// The accessor's index in the model, for messages.
size_t IndexOf(const tinygltf::Model& model, const tinygltf::Accessor& accessor) {
  const auto* first = model.accessors.data();
  // An accessor that is not an element of the model's own array, such as a copy, yields 0, so the
  // index is fit for messages but not for lookups.
  return &accessor >= first && &accessor < first + model.accessors.size() ? size_t(&accessor - first) : 0;
}

}  // namespace

// Bytes in one component; -1 marks a code that is not known, and callers must rule it out before
// multiplying.
int32_t GLTFImporter::ComponentSize(int32_t componentType) {
  switch (componentType) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5124: case 5125: case 5126: return 4;
    case 5130: return 8;
    default: return -1;
  }
}

// Builds the value byte by byte, lowest byte first, so neither the data's alignment nor the host's
// byte order matters: bytes 01 02 read as 513. It checks no bounds and treats any other type as
// single bytes, so ReadAccessor validates the type and the whole index range beforehand.
uint32_t GLTFImporter::ReadSparseIndex(int32_t componentType, const uint8_t* data, size_t i) {
  switch (componentType) {
    case 5125: {
      const uint8_t* p = data + i * 4;
      return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    case 5123: {
      const uint8_t* p = data + i * 2;
      return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    }
    default: return data[i];
  }
}

bool GLTFImporter::CheckAccessorIndex(const std::vector<tinygltf::Accessor>& accessors, int32_t index,
                                      const char* name) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  if (index >= 0 && size_t(index) < accessors.size()) return true;
  return Refuse("{} accessor index {} out of range (0-{})\n", name, index, accessors.size());
}

// Finds the first element and the distance between elements without copying. The pointer leads
// into the model's buffer, so it lasts only as long as that buffer stays unchanged. Both outputs
// are set only on success.
bool GLTFImporter::LocateAccessorData(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                                      const uint8_t*& data, size_t& stride) {
  const int view_index = accessor.bufferView;
  if (view_index < 0 || size_t(view_index) >= model.bufferViews.size()) {
    return Refuse("Accessor bufferView index {} out of range (0-{})\n", view_index, model.bufferViews.size());
  }
  const tinygltf::BufferView& view = model.bufferViews[size_t(view_index)];
  if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
    return Refuse("BufferView buffer index {} out of range (0-{})\n", view.buffer, model.buffers.size());
  }
  const std::vector<unsigned char>& bytes = model.buffers[size_t(view.buffer)].data;
  // Component and element type must already be known as valid, as ReadAccessor makes sure; the
  // largest product is then 8 * 16 = 128.
  const uint64_t element = uint64_t(ComponentSize(accessor.componentType) * ComponentsPerElement(accessor.type));
  const uint64_t step = view.byteStride != 0 ? view.byteStride : element;
  const uint64_t start = AddSaturated(accessor.byteOffset, view.byteOffset);
  // Also catches a saturated offset. A start equal to the buffer size is refused even for an
  // accessor with no elements.
  if (start >= bytes.size()) return Refuse("Buffer access offset {} exceeds buffer size {}\n", start, bytes.size());
  if (accessor.count != 0) {
    // The last element needs only its own bytes, not a full step: 3 elements of 12 bytes at a step
    // of 16 span 16 * 2 + 12 = 44 bytes, not 48. The count of zero is kept out because count - 1
    // would wrap.
    const uint64_t extent = AddSaturated(MulSaturated(step, accessor.count - 1), element);
    if (AddSaturated(start, extent) > bytes.size()) {
      return Refuse("Accessor data overflow: offset {} + size {} > buffer size {}\n", start, extent, bytes.size());
    }
  }
  data = bytes.data() + start;
  stride = size_t(step);
  return true;
}

// A plain accessor gets a view straight into the model's buffer; one that is sparse or has no
// bufferView gets a packed copy held in view.owned. After a false return the view may be partly
// filled and must not be used.
bool GLTFImporter::ReadAccessor(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                                AccessorView& view) {
  const int32_t component = ComponentSize(accessor.componentType);
  const int32_t components = ComponentsPerElement(accessor.type);
  if (component < 0 || components < 0) {
    return Refuse("Accessor {} has invalid type {} or componentType {}\n", IndexOf(model, accessor), accessor.type,
                  accessor.componentType);
  }
  const size_t element = size_t(component * components);
  const auto& sparse = accessor.sparse;
  // Only -1 means that there is no bufferView; any other bad index goes on to LocateAccessorData,
  // which refuses it.
  if (!sparse.isSparse && accessor.bufferView != -1) {
    view.owned.clear();
    return LocateAccessorData(model, accessor, view.data, view.stride);
  }
  if (sparse.isSparse) {
    // Must come before the cast below, and the loops and sizes further down rely on the count not
    // being negative.
    if (sparse.count < 0) return Refuse("Sparse count {} is negative\n", sparse.count);
    if (uint64_t(sparse.count) > accessor.count) {
      return Refuse("Sparse count {} exceeds accessor count {}\n", sparse.count, accessor.count);
    }
  }
  // Dense copies: zeros, or the base values, with any sparse entries written over them.
  const uint64_t dense_bytes = MulSaturated(accessor.count, element);
  // Without a bufferView no buffer backs the count, so a tiny file could otherwise ask for an
  // enormous allocation.
  if (dense_bytes > kMaxGltfBytes) return Refuse("Accessor {} needs {} bytes\n", IndexOf(model, accessor), dense_bytes);
  view.owned.assign(size_t(dense_bytes), 0);
  // Taken after the assign, which may move the storage.
  view.data = view.owned.data();
  view.stride = element;
  if (!sparse.isSparse) return true;

  if (accessor.bufferView != -1) {
    const uint8_t* base = nullptr;
    size_t base_stride = 0;
    if (!LocateAccessorData(model, accessor, base, base_stride)) return false;
    // Copies element by element because the base may be interleaved while the copy is packed.
    for (size_t i = 0; i < accessor.count; ++i) std::memcpy(&view.owned[i * element], base + i * base_stride, element);
  }

  const int index_type = sparse.indices.componentType;
  if (index_type != 5121 && index_type != 5123 && index_type != 5125) {
    return Refuse(
        "Sparse indices componentType {} is invalid (must be UNSIGNED_BYTE, UNSIGNED_SHORT, or UNSIGNED_INT)\n",
        index_type);
  }
  const int index_view = sparse.indices.bufferView;
  if (index_view < 0 || size_t(index_view) >= model.bufferViews.size()) {
    return Refuse("Sparse indices bufferView {} out of range\n", index_view);
  }
  const tinygltf::BufferView& indices = model.bufferViews[size_t(index_view)];
  if (indices.buffer < 0 || size_t(indices.buffer) >= model.buffers.size()) {
    return Refuse("Sparse indices buffer {} out of range\n", indices.buffer);
  }
  const std::vector<unsigned char>& index_bytes = model.buffers[size_t(indices.buffer)].data;
  // A negative offset becomes the largest value and stays there through the addition, so the range
  // check below refuses it.
  const uint64_t index_start = AddSaturated(Offset(sparse.indices.byteOffset), indices.byteOffset);
  const uint64_t index_size = uint64_t(ComponentSize(index_type)) * uint64_t(sparse.count);
  if (AddSaturated(index_start, index_size) > index_bytes.size()) {
    return Refuse("Sparse indices buffer overflow: offset {} + size {} > buffer size {}\n", index_start, index_size,
                  index_bytes.size());
  }

  const int value_view = sparse.values.bufferView;
  if (value_view < 0 || size_t(value_view) >= model.bufferViews.size()) {
    return Refuse("Sparse values bufferView {} out of range\n", value_view);
  }
  const tinygltf::BufferView& values = model.bufferViews[size_t(value_view)];
  if (values.buffer < 0 || size_t(values.buffer) >= model.buffers.size()) {
    return Refuse("Sparse values buffer {} out of range\n", values.buffer);
  }
  const std::vector<unsigned char>& value_bytes = model.buffers[size_t(values.buffer)].data;
  const uint64_t value_start = AddSaturated(Offset(sparse.values.byteOffset), values.byteOffset);
  // Unlike the indices, the values honour their bufferView's stride, with 0 meaning packed.
  const uint64_t value_stride = values.byteStride != 0 ? values.byteStride : element;
  const uint64_t value_span =
      sparse.count > 0 ? AddSaturated(MulSaturated(value_stride, uint64_t(sparse.count) - 1), element) : 0;
  if (AddSaturated(value_start, value_span) > value_bytes.size()) {
    return Refuse("Sparse values buffer overflow: offset {} + size {} > buffer size {}\n", value_start, value_span,
                  value_bytes.size());
  }

  // Indices are tightly packed whatever their bufferView's stride; a repeated index takes the later value.
  const uint8_t* index_data = index_bytes.data() + index_start;
  for (size_t i = 0; i < size_t(sparse.count); ++i) {
    const uint32_t k = ReadSparseIndex(index_type, index_data, i);
    // The index comes from the file's data, so it is checked before each write; otherwise the copy
    // could land outside view.owned.
    if (k >= accessor.count) return Refuse("Sparse index {} out of range (max {})\n", k, accessor.count);
    std::memcpy(&view.owned[size_t(k) * element], value_bytes.data() + value_start + i * value_stride, element);
  }
  return true;
}

}  // namespace zt
