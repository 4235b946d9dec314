// The accessor reader: the fixture's accessors against numpy's and @gltf-transform/core's reading of the same
// bytes, and each refusal on a hand-made model that shows it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "gltf/gltf_importer.h"
#include "gltf_test_support.h"

namespace zt::testing {
namespace {

// Component k of element i as a number, by component type.
double ComponentAt(const AccessorView& view, const tinygltf::Accessor& a, size_t i, size_t k) {
  // The view's stride steps between elements, while components inside an element are always packed
  // at their own size: with stride 16 and floats, component 2 of element 1 starts at byte 1 * 16 +
  // 2 * 4 = 24.
  const int32_t size = GLTFImporter::ComponentSize(a.componentType);
  const uint8_t* p = view.data + i * view.stride + k * size_t(size);
  switch (a.componentType) {
    case 5120: return double(int8_t(p[0]));
    case 5121: return p[0];
    // memcpy rather than a pointer cast, because an element may start at an address that is not
    // aligned for its type. Every type read here converts to double without loss, so callers can
    // compare for exact equality.
    case 5122: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 5123: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 5125: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case 5126: { float v; std::memcpy(&v, p, 4); return v; }
    default: ADD_FAILURE() << "component type " << a.componentType; return 0;
  }
}

// Reads the fixture's accessors and compares them with a listing of "accessor <index> <count> <components>
// <values...>" lines (other lines are skipped); returns how many accessors it compared.
int ExpectReadsAsListed(const tinygltf::Model& model, const std::string& listing) {
  std::ifstream expected(listing);
  EXPECT_TRUE(expected.is_open()) << listing;
  std::string line;
  int rows = 0;
  while (std::getline(expected, line)) {
    // Each line gets its own stream, so a value that fails to parse spoils only that line's row
    // and not the ones after it.
    std::istringstream in(line);
    std::string tag;
    size_t index = 0, count = 0, components = 0;
    in >> tag;
    if (tag != "accessor") continue;
    in >> index >> count >> components;
    SCOPED_TRACE("accessor " + std::to_string(index));
    // at() throws on an index the model lacks, which fails the test instead of reading past the
    // list.
    const tinygltf::Accessor& a = model.accessors.at(index);
    AccessorView view;
    // EXPECT and not ASSERT: this function returns a count, and gtest's fatal assertions need a
    // void function.
    EXPECT_TRUE(GLTFImporter::ReadAccessor(model, a, view));
    EXPECT_EQ(a.count, count);
    // Without data there is nothing safe to dereference. The row also stays uncounted, so the
    // caller's check on the returned number fails as well.
    if (view.data == nullptr && count > 0) continue;
    for (size_t i = 0; i < count; ++i) {
      for (size_t k = 0; k < components; ++k) {
        double want = 0;
        // Fails when the listing holds fewer values than its own count times components promises.
        EXPECT_TRUE(in >> want);
        EXPECT_EQ(ComponentAt(view, a, i, k), want) << "element " << i << " component " << k;
      }
    }
    // Counting the rows guards against a listing that is empty or lacks accessor lines: the loop
    // would then compare nothing, and only the caller's expected total shows it.
    ++rows;
  }
  return rows;
}

// A load failure is recorded but does not stop the test; the model comes back as the loader left
// it.
tinygltf::Model AccessorsFixture() {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  EXPECT_TRUE(loader.LoadASCIIFromFile(&model, &err, &warn, Fixture("accessors.gltf"))) << err;
  return model;
}

TEST(AccessorReaderTest, ReadsWhatNumpyReadsFromTheSameBytes) {
  const tinygltf::Model model = AccessorsFixture();
  // The second check in this test looks at what values alone can't show: whether the view made a
  // copy or reads in place.
  EXPECT_EQ(ExpectReadsAsListed(model, Fixture("expected.txt")), 7);
  // Without a bufferView the copy is tightly packed: VEC3 FLOAT at 12 bytes.
  AccessorView zeros;
  ASSERT_TRUE(GLTFImporter::ReadAccessor(model, model.accessors[2], zeros));
  EXPECT_EQ(zeros.stride, 12u);
  // 48 bytes are 4 elements of 12 bytes, all held by the view itself.
  EXPECT_EQ(zeros.owned.size(), 48u);
  AccessorView interleaved;
  ASSERT_TRUE(GLTFImporter::ReadAccessor(model, model.accessors[0], interleaved));
  // Here the stride comes out larger than a packed element could be taken for granted to have, and
  // owned stays empty: the view points at bytes it does not own, so the model has to outlive it.
  EXPECT_EQ(interleaved.stride, 16u);
  EXPECT_TRUE(interleaved.owned.empty());
}

// A reader we did not write: @gltf-transform/core under node, its own resolution of strides, zeros and sparse
// values over the same file.
TEST(AccessorReaderTest, ReadsWhatGltfTransformReadsFromTheSameFile) {
  const tinygltf::Model model = AccessorsFixture();
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's listing.
  const auto listing = std::filesystem::temp_directory_path() /
                       ("zt_gltf_accessors_" + std::to_string(::getpid()) + ".txt");
  const std::string command = std::string(ZT_GLTF_NODE) + " " + ZT_GLTF_ACCESSOR_ORACLE + " " +
                              ZT_GLTF_TRANSFORM_MODULES + " " + Fixture("accessors.gltf") + " " + listing.string();
  // Fatal, so a failed script run ends the test here instead of going on to compare a listing that
  // was not written.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ExpectReadsAsListed(model, listing.string()), 7);
  std::filesystem::remove(listing);
}

// One buffer of 16 bytes (0..15), one bufferView over it, one accessor of four floats at offset 0.
tinygltf::Model SmallModel() {
  tinygltf::Model m;
  m.buffers.resize(1);
  // Each byte equals its own offset, so a value read back tells where it was read from.
  for (uint8_t i = 0; i < 16; ++i) m.buffers[0].data.push_back(i);
  m.bufferViews.resize(1);
  m.bufferViews[0].buffer = 0;
  m.bufferViews[0].byteLength = 16;
  tinygltf::Accessor a;
  a.bufferView = 0;
  a.byteOffset = 0;
  a.componentType = 5126;
  a.type = TINYGLTF_TYPE_SCALAR;
  // Four floats of 4 bytes fill the 16 bytes exactly, so moving the offset or adding an element
  // runs past the end.
  a.count = 4;
  a.sparse.isSparse = false;
  a.sparse.count = 0;
  m.accessors.push_back(a);
  return m;
}

// A sparse accessor of four u8 scalars over zeros: one index (u8) at byte 0, its value at byte 4.
void MakeSparse(tinygltf::Model& m) {
  tinygltf::Accessor& a = m.accessors[0];
  a.bufferView = -1;
  a.componentType = 5121;
  a.sparse.isSparse = true;
  a.sparse.count = 1;
  // The two initializers order their fields differently: indices take byte offset, bufferView,
  // component type, while values take bufferView, then byte offset.
  a.sparse.indices = {0, 0, 5121};
  a.sparse.values = {0, 4};
  // The one sparse index becomes 2. Its value is byte 4, which holds 4, so the accessor reads as
  // 0, 0, 4, 0.
  m.buffers[0].data[0] = 2;
}

// Each row breaks one rule of an otherwise readable model and names the exact line logged. In the
// stride row the last element ends at 8 * (2 - 1) + 12 = 20. The 2^32 rows need 17179869184 bytes,
// a product that would wrap to 0 in 32 bits. The offset of -1 turns into the largest 64-bit value,
// where adding 1 would wrap to 0 and seem to fit.
TEST(AccessorReaderTest, RefusesWhatLiesOutsideItsBufferOrIsMalformed) {
  struct Row {
    const char* what;
    // Rows for sparse accessors call MakeSparse first and then alter one thing, since it would
    // overwrite changes made before it.
    std::function<void(tinygltf::Model&)> change;
    const char* line;
  };
  const Row rows[] = {
      {"start at the buffer's size, even with no elements",
       [](auto& m) { m.accessors[0].byteOffset = 16, m.accessors[0].count = 0; },
       "Buffer access offset 16 exceeds buffer size 16\n"},
      {"four bytes past the buffer", [](auto& m) { m.accessors[0].byteOffset = 4; },
       "Accessor data overflow: offset 4 + size 16 > buffer size 16\n"},
      {"a stride that carries the last element out", [](auto& m) { m.bufferViews[0].byteStride = 8, m.accessors[0].count = 2, m.accessors[0].type = TINYGLTF_TYPE_VEC3; },
       "Accessor data overflow: offset 0 + size 20 > buffer size 16\n"},
      {"2^32 elements", [](auto& m) { m.accessors[0].count = size_t{1} << 32; },
       "Accessor data overflow: offset 0 + size 17179869184 > buffer size 16\n"},
      {"2^32 zeros", [](auto& m) { m.accessors[0].bufferView = -1, m.accessors[0].count = size_t{1} << 32; },
       "Accessor 0 needs 17179869184 bytes\n"},
      {"a negative bufferView", [](auto& m) { m.accessors[0].bufferView = -2; },
       "Accessor bufferView index -2 out of range (0-1)\n"},
      {"a bufferView past the list", [](auto& m) { m.accessors[0].bufferView = 1; },
       "Accessor bufferView index 1 out of range (0-1)\n"},
      {"a buffer past the list", [](auto& m) { m.bufferViews[0].buffer = 1; },
       "BufferView buffer index 1 out of range (0-1)\n"},
      {"an unknown type", [](auto& m) { m.accessors[0].type = 7; },
       "Accessor 0 has invalid type 7 or componentType 5126\n"},
      {"a component type without a size", [](auto& m) { m.accessors[0].componentType = 5127; },
       "Accessor 0 has invalid type 65 or componentType 5127\n"},
      {"a negative sparse count", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.count = -1; },
       "Sparse count -1 is negative\n"},
      {"more sparse entries than elements", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.count = 5; },
       "Sparse count 5 exceeds accessor count 4\n"},
      {"float sparse indices", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.indices.componentType = 5126; },
       "Sparse indices componentType 5126 is invalid (must be UNSIGNED_BYTE, UNSIGNED_SHORT, or UNSIGNED_INT)\n"},
      {"sparse indices without a bufferView", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.indices.bufferView = -1; },
       "Sparse indices bufferView -1 out of range\n"},
      {"sparse indices in no buffer", [](auto& m) { MakeSparse(m), m.bufferViews.push_back(m.bufferViews[0]), m.bufferViews[1].buffer = 4, m.accessors[0].sparse.indices.bufferView = 1; },
       "Sparse indices buffer 4 out of range\n"},
      {"sparse indices past the buffer", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.indices = {14, 0, 5125}; },
       "Sparse indices buffer overflow: offset 14 + size 4 > buffer size 16\n"},
      {"sparse values past the list", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.values.bufferView = 2; },
       "Sparse values bufferView 2 out of range\n"},
      {"sparse values past the buffer", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.values.byteOffset = 16; },
       "Sparse values buffer overflow: offset 16 + size 1 > buffer size 16\n"},
      {"a negative sparse values offset", [](auto& m) { MakeSparse(m), m.accessors[0].sparse.values.byteOffset = -1; },
       "Sparse values buffer overflow: offset 18446744073709551615 + size 1 > buffer size 16\n"},
      {"a sparse index equal to the count", [](auto& m) { MakeSparse(m), m.buffers[0].data[0] = 4; },
       "Sparse index 4 out of range (max 4)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh model for each row, because change edits it in place.
    tinygltf::Model m = SmallModel();
    row.change(m);
    // Drops lines logged earlier, so the comparison below sees only what this read logs.
    LogLines::Get().Take();
    AccessorView view;
    EXPECT_FALSE(GLTFImporter::ReadAccessor(m, m.accessors[0], view));
    // Comparing the whole list also demands that a refusal logs once and stops, with no second
    // message following.
    EXPECT_EQ(LogLines::Get().Take(), (std::vector<LogLine>{{2, row.line}}));
  }
}

TEST(AccessorReaderTest, SparseEntriesReplaceTheBaseAndTheLaterOfARepeatedIndexWins) {
  tinygltf::Model m = SmallModel();
  MakeSparse(m);
  // Two entries, both for element 2 (indices at bytes 0 and 1), values 4 and 5 (bytes 4 and 5).
  m.accessors[0].sparse.count = 2;
  // Entries apply in order: element 2 first becomes 4, then 5, which gives 0, 0, 5, 0.
  m.buffers[0].data[1] = 2;
  AccessorView view;
  ASSERT_TRUE(GLTFImporter::ReadAccessor(m, m.accessors[0], view));
  EXPECT_EQ(view.owned, (std::vector<uint8_t>{0, 0, 5, 0}));
  // A sparse count of 0 reads as the base (here: bytes 8..11 through the bufferView).
  m.accessors[0].bufferView = 0;
  // The component type is still the one-byte type MakeSparse set, so four elements cover bytes 8
  // to 11.
  m.accessors[0].byteOffset = 8;
  m.accessors[0].sparse.count = 0;
  ASSERT_TRUE(GLTFImporter::ReadAccessor(m, m.accessors[0], view));
  // The accessor is still marked sparse, and its base is copied into owned even with no entries to
  // apply. The view is reused, so this also shows that a second read replaces the first one's
  // contents.
  EXPECT_EQ(view.owned, (std::vector<uint8_t>{8, 9, 10, 11}));
  EXPECT_TRUE(LogLines::Get().Take().empty());
}

TEST(AccessorReaderTest, AccessorIndexMustBeInsideTheListAndTheMessageGivesTheCount) {
  tinygltf::Model m = SmallModel();
  // With three accessors, 2 is the last valid index and 3, equal to the count, is the first one
  // refused.
  m.accessors.resize(3);
  LogLines::Get().Take();
  EXPECT_TRUE(GLTFImporter::CheckAccessorIndex(m.accessors, 2, "POSITION"));
  EXPECT_FALSE(GLTFImporter::CheckAccessorIndex(m.accessors, 3, "POSITION"));
  EXPECT_FALSE(GLTFImporter::CheckAccessorIndex(m.accessors, -1, "indices"));
  // Two lines for three calls: the accepted index logs nothing. The upper number in the message is
  // the count, 3, and not the last valid index.
  EXPECT_EQ(LogLines::Get().Take(), (std::vector<LogLine>{{2, "POSITION accessor index 3 out of range (0-3)\n"},
                                                          {2, "indices accessor index -1 out of range (0-3)\n"}}));
}

}  // namespace
}  // namespace zt::testing
