// Named parameter tables: value ranges kept in name order, resolution cached per program, texture
// lookups, and the upload into a program's uniform store with its array stride and clipping.
#include "gfx/parameter_tables.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// Offset and element size are in bytes, the offset counted from the start of the member's block. A
// member that is no array is given the length -1.
UniformMemberInfo Member(const std::string& name, uint32_t offset, uint32_t element_size, int32_t array_length) {
  UniformMemberInfo m;
  m.name = name;
  m.offset = offset;
  m.elementSize = element_size;
  m.arrayMarker = array_length;
  return m;
}

// Vertex zt_Global (128 bytes, at store offset 0): vec3[3] at 0, vec4[2] at 48, a vec4 at 80, a float[8]
// that the block cuts short at 112. Fragment zt_Global (32 bytes, at 256): a float. Samplers: s_shared in
// both stages, s_frag in the fragment stage only.
std::unique_ptr<ShaderProgram> TestProgram() {
  ShaderReflection vertex;
  vertex.blockCount = 1;
  vertex.blocks = {{"zt_Global", 0, 0, 0, 128}};
  vertex.members = {Member("u_vec3s", 0, 12, 3), Member("u_vec4s", 48, 16, 2), Member("u_tail", 80, 16, -1),
                    Member("u_cut", 112, 4, 8)};
  vertex.samplerCount = 1;
  vertex.samplers = {{"s_shared", 0, 1}};
  ShaderReflection fragment;
  fragment.blockCount = 1;
  fragment.blocks = {{"zt_Global", 0, 2, 0, 32}};
  fragment.members = {Member("u_frag", 0, 4, -1)};
  fragment.samplerCount = 2;
  fragment.samplers = {{"s_frag", 0, 3}, {"s_shared", 0, 4}};
  auto program = CreateShaderProgram(nullptr, "test_vert", 0, kShaderFormatWGSL, nullptr, "test_frag", 0,
                                     kShaderFormatWGSL, vertex, fragment);
  program->CacheBuiltinUniforms();
  return program;
}

// The tables hold raw 32-bit words, so floats go in by bit pattern and the comparisons below are
// of bits, not of numbers.
std::vector<uint32_t> Words(std::vector<float> values) {
  std::vector<uint32_t> words;
  for (float v : values) words.push_back(std::bit_cast<uint32_t>(v));
  return words;
}

// The offset is in bytes from the start of the whole store, not of a block, and the count is in
// floats. The caller must keep offset + count * 4 inside the store, as nothing is checked here.
std::vector<float> StoreFloats(const ShaderProgram& program, size_t offset, size_t count) {
  std::vector<float> out(count);
  std::memcpy(out.data(), program.uniformStore.get() + offset, count * 4);
  return out;
}

class ParameterTablesTest : public Scene3DTest {};

TEST_F(ParameterTablesTest, ValueRangesStayInNameOrderThroughGrowthAndRemoval) {
  UniformValueSet t;
  t.SetValues("a", 2, Words({1, 2}).data());
  t.SetValues("b", 3, Words({3, 4, 5}).data());
  // Growing a from two to four words must push b's range from offset 2 to 4 without losing its
  // words. Name order is the order in which names were added, so a second SetValues leaves a at
  // index 0.
  t.SetValues("a", 4, Words({6, 7, 8, 9}).data());
  EXPECT_EQ(t.values, Words({6, 7, 8, 9, 3, 4, 5}));
  EXPECT_EQ(t.offsets, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(t.counts, (std::vector<int32_t>{4, 3}));
  // Shrinking closes the gap: b's words move down from offset 4 to 1.
  t.SetValues("a", 1, Words({10}).data());
  EXPECT_EQ(t.values, Words({10, 3, 4, 5}));
  EXPECT_EQ(t.offsets[1], 1);

  // Removal shifts indices as well as offsets: b goes from index 1 to 0, so an index found earlier
  // must not be used after a Remove.
  EXPECT_TRUE(t.Remove("a"));
  EXPECT_EQ(t.values, Words({3, 4, 5}));
  EXPECT_EQ(t.offsets, (std::vector<int32_t>{0}));
  EXPECT_FALSE(t.Remove("a"));
  EXPECT_EQ(t.size(), 1u);

  // A count of 0 keeps the name.
  t.SetValues("b", 0, nullptr);
  // Starts at -1 so that the 0 read below must have been written by GetValues.
  int32_t count = -1;
  // Absent and empty names both report a count of 0; the non-null pointer is what tells them
  // apart.
  EXPECT_NE(t.GetValues("b", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(t.FirstValue("b"), 0u);
  EXPECT_EQ(t.Find("b"), 0);
  EXPECT_EQ(t.GetValues("absent", &count), nullptr);
  EXPECT_EQ(count, 0);
  // The empty name is a name; names match byte for byte, length first.
  t.SetValues("", 1, Words({11}).data());
  EXPECT_EQ(t.Find(""), 1);
  // The length is passed explicitly, since a view built from the bare literal would end at the
  // zero byte and match "b".
  EXPECT_EQ(t.Find(std::string_view("b\0", 2)), -1);
}

TEST_F(ParameterTablesTest, ResolutionIsCachedPerProgramUntilANameIsAdded) {
  auto program = TestProgram();
  UniformValueSet t;
  t.SetValues("u_vec4s", 8, Words({1, 2, 3, 4, 5, 6, 7, 8}).data());
  t.SetValues("u_frag", 1, Words({1}).data());
  t.SetValues("u_missing", 1, Words({1}).data());
  t.Resolve(program.get());
  // The entries run in the order the names were set. u_vec4s is vertex member 1, u_frag, the first
  // fragment member, gets 1000, and a name the program lacks gets -1. u_frag's byte offset is its
  // block's place in the store plus its own: 256 + 0.
  EXPECT_EQ(t.locations, (std::vector<int32_t>{1, 1000, -1}));
  EXPECT_EQ(t.byteOffsets, (std::vector<int32_t>{48, 256, -1}));
  EXPECT_EQ(t.arrayLengths, (std::vector<int32_t>{2, -1, -1}));
  EXPECT_EQ(t.elementSizes, (std::vector<int32_t>{16, 4, 0}));

  t.byteOffsets[0] = 7;  // stands for a layout the program no longer has
  t.Resolve(program.get());
  EXPECT_EQ(t.byteOffsets[0], 7) << "resolving for the same program again does nothing";
  t.SetValues("u_vec4s", 2, Words({1, 2}).data());
  t.Resolve(program.get());
  EXPECT_EQ(t.byteOffsets[0], 7) << "new values for a known name keep the layout";
  // A new name drops the cached resolution for the whole table, so the planted 7 turns back into
  // 48 and u_tail gets its 80.
  t.SetValues("u_tail", 4, Words({1, 2, 3, 4}).data());
  t.Resolve(program.get());
  EXPECT_EQ(t.byteOffsets, (std::vector<int32_t>{48, 256, -1, 80}));
}

TEST_F(ParameterTablesTest, TextureLookupsDefaultToWhiteAndSlotsPreferTheVertexStage) {
  // Without a real white texture its id would be -1, and the defaults checked below could not be
  // told from an unset entry.
  ASSERT_NE(WhiteTextureId(), -1);
  auto program = TestProgram();
  TextureBindingSet t;
  EXPECT_EQ(t.TextureOf("s_shared"), WhiteTextureId());
  // Index 0 shows that the TextureOf call above answered with the default without adding s_shared
  // to the table.
  EXPECT_EQ(t.FindOrAdd("s_frag"), 0);
  EXPECT_EQ(t.slots[0], -1);
  EXPECT_EQ(t.textureIds[0], WhiteTextureId());
  t.Store("s_shared", 5);
  t.Store("s_none", 6);
  t.Resolve(program.get());
  // Entries are in the order added: s_frag, s_shared, s_none. s_shared takes its vertex place, 0;
  // s_frag follows the one vertex sampler at 1; s_none is in neither stage.
  EXPECT_EQ(t.slots, (std::vector<int32_t>{1, 0, -1}));
  EXPECT_EQ(t.TextureOf("s_shared"), 5);

  TextureBindingSet copy;
  // The target starts with four names against the source's three, so a copy that overwrote entries
  // without dropping the rest would leave old_d behind.
  copy.Store("old_a", 1);
  copy.Store("old_b", 2);
  copy.Store("old_c", 3);
  copy.Store("old_d", 4);
  copy.CopyFrom(t);
  EXPECT_EQ(copy.names, t.names);
  EXPECT_EQ(copy.textureIds, t.textureIds);
  // The resolution travels with the copy, which therefore counts as resolved for this program.
  EXPECT_EQ(copy.resolvedShader, program.get());
}

// One upload: the values set under a name, and the floats expected in the store from a byte offset
// on. The expected list mostly runs past the written part, so that a write beyond the uniform
// shows up.
struct UploadCase {
  const char* what;
  const char* name;
  std::vector<float> values;
  size_t offset;                  // where the store is read back
  std::vector<float> want;        // the store from there (untouched bytes are 0)
};

TEST_F(ParameterTablesTest, UploadsSpreadArraysToTheirStrideAndClipToTheUniform) {
  std::vector<float> thousand(1000);
  for (size_t i = 0; i < thousand.size(); ++i) thousand[i] = static_cast<float>(i + 1);
  const UploadCase cases[] = {
      {"vec3[3]: element by element at a 16-byte stride", "u_vec3s", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0,
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0}},
      {"vec3[3] given 12 values: the fourth element is not written", "u_vec3s", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       0, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0}},
      {"vec4[2] in one copy", "u_vec4s", {1, 2, 3, 4, 5, 6, 7, 8}, 48, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
      {"1,000 values into vec4[2]: 32 bytes, the next uniform untouched", "u_vec4s", thousand, 48,
       {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}},
      {"a plain vec4 takes four values", "u_tail", {1, 2, 3, 4, 5, 6}, 80, {1, 2, 3, 4, 0}},
      {"float[8] at a 16-byte stride, cut by the block's end after one element", "u_cut", {1, 2, 3, 4, 5, 6, 7, 8},
       112, {1, 0, 0, 0}},
      {"fragment block", "u_frag", {9, 9}, 256, {9, 0}},
  };
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh program per case, as the zeros expected around each uniform hold only in a store no
    // earlier case has written to.
    auto program = TestProgram();
    UniformValueSet t;
    // The vector made by Words lives until the end of this statement, so the table needs its own
    // copy of the words for the upload below.
    t.SetValues(c.name, static_cast<int32_t>(c.values.size()), Words(c.values).data());
    t.Resolve(program.get());
    // Cleared first, so that the flag found set afterwards comes from the upload.
    program->uniformsDirty = false;
    EXPECT_TRUE(WriteUniformValues(*program, t));
    EXPECT_TRUE(program->uniformsDirty);
    // For vec3[3] given 12 values, elements land at bytes 0, 16 and 32 and the fourth is dropped;
    // the 13th float read back, at byte 48, belongs to u_vec4s and stays 0. For u_cut the second
    // element would start at 112 + 16 = 128, where the block ends, so one float is written.
    EXPECT_EQ(StoreFloats(*program, c.offset, c.want.size()), c.want);
  }
}

TEST_F(ParameterTablesTest, NothingResolvedMeansNothingWritten) {
  auto program = TestProgram();
  UniformValueSet t;
  t.SetValues("u_missing", 1, Words({1}).data());
  t.SetValues("u_tail", 1, Words({1}).data());
  EXPECT_FALSE(WriteUniformValues(*program, t));  // not resolved yet
  t.Resolve(program.get());
  // u_tail keeps its resolved place at byte 80, since setting a known name does not undo the
  // resolution; what it lacks now is words to write.
  t.SetValues("u_tail", 0, nullptr);
  EXPECT_FALSE(WriteUniformValues(*program, t));  // resolved, but no words and an absent name
}

}  // namespace
}  // namespace zt::testing
