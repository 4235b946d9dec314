// ztpack's WGSL reflection: member offsets and block sizes by WGSL's uniform layout, worked out by hand from
// the layout rules; type constants; bindings in order; vertex inputs and the names it refuses.
#include "ztpack/wgsl_reflection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zt {
namespace {

// The source mixes long and short type names with a line comment and a nested block comment. WGSL
// block comments nest, so stopping at the first closing marker would leave "still a comment:
// struct Ignored" to be read as code.
TEST(WgslReflection, MembersFollowTheUniformLayout) {
  const ShaderReflection r = ReflectWgsl(R"(
const N: i32 = 3;
/* a comment /* nested */ still a comment: struct Ignored { x: f32 } */
struct Layout {
  a: f32,             // a comment
  b: vec3<f32>,
  c: f32,
  d: mat3x3<f32>,
  e: vec2<f32>,
  @align(32) f: i32,
  @size(20) g: u32,
  h: array<vec4<f32>, N>,
  k: vec2u,
  m: mat2x4f,
};
@group(0) @binding(3) var<uniform> _global: Layout;
@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(_global.a); }
)", WgslStage::Fragment);
  ASSERT_EQ(r.blocks.size(), 1u);
  // A variable declared as _global is reported as zt_Global, while the block named extra in the
  // next test keeps its declared name.
  EXPECT_EQ(r.blocks[0].name, "zt_Global");
  EXPECT_EQ(r.blocks[0].binding, 3u);
  // The last member, m, starts at 192 and holds two 16-byte columns, so it ends at 224. That is
  // already a multiple of the struct's alignment, which f raises to 32, so no tail padding is
  // added.
  EXPECT_EQ(r.blocks[0].size, 224u);
  // Each offset is the end of the previous member rounded up to the alignment of the next. b moves
  // from 4 to 16 but fills only 12 bytes, so c fits at 28. f moves from 88 to 96 by its
  // @align(32), g runs from 100 to 120 by its @size(20), and h rounds up to 128. Its three 16-byte
  // elements end at 176, k ends at 184, and m moves up to 192.
  const struct {
    const char* name;
    uint32_t offset, type;
    // The length for an array member, here 3 resolved through N, and -1 for a member that is not
    // an array.
    int32_t array;
  } rows[] = {{"a", 0, 0x1406, -1},   {"b", 16, 0x8B51, -1},  {"c", 28, 0x1406, -1}, {"d", 32, 0x8B5B, -1},
              {"e", 80, 0x8B50, -1},  {"f", 96, 0x1404, -1},  {"g", 100, 0x1405, -1}, {"h", 128, 0x8B52, 3},
              {"k", 176, 0x8DC6, -1}, {"m", 192, 0x8B66, -1}};
  ASSERT_EQ(r.members.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(r.members[i].name, rows[i].name);
    EXPECT_EQ(r.members[i].offset, rows[i].offset);
    EXPECT_EQ(r.members[i].type, rows[i].type);
    EXPECT_EQ(r.members[i].arrayMarker, rows[i].array);
  }
  // Each vec3 column of the mat3x3 is padded to 16 bytes, so three columns take 48 bytes, not 36.
  EXPECT_EQ(r.members[3].elementSize, 48u);
  // The @location(0) here belongs to the return value of main, which must not be taken for an
  // input.
  EXPECT_TRUE(r.inputs.empty());
}

// The helper function has nested braces and stands before main, so its body must be skipped by
// matching braces for the entry point to be found.
TEST(WgslReflection, BindingsInOrderAndVertexInputs) {
  const ShaderReflection r = ReflectWgsl(R"(
struct Tint { colour: vec4f, };
@group(0) @binding(5) var<uniform> extra: Tint;
@group(0) @binding(1) var zt_BaseTexture: texture_2d<f32>;
@group(0) @binding(0) var zt_BaseTextureSampler: sampler;
@group(0) @binding(4) var lookup: texture_2d<f32>;
@group(0) @binding(3) var lookupSampler: sampler;
fn helper(v: vec4<f32>) -> vec4<f32> { if (v.x > 0.0) { return v; } return -v; }
@vertex fn main(@location(2) in_Colour: vec4<f32>, @location(0) in_Position: vec3<f32>,
                @location(1) in_TextureCoord1: vec2<f32>) -> @builtin(position) vec4<f32> {
  return vec4<f32>(in_Position, 1.0);
}
)", WgslStage::Vertex);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].name, "extra");
  EXPECT_EQ(r.blocks[0].size, 16u);
  ASSERT_EQ(r.samplers.size(), 2u);
  // A sampler is reported under its texture's name, without the Sampler suffix, but keeps its own
  // binding: lookup has 3 as a sampler and 4 as a texture.
  EXPECT_EQ(r.samplers[0].name, "zt_BaseTexture");
  EXPECT_EQ(r.samplers[1].name, "lookup");
  EXPECT_EQ(r.samplers[1].binding, 3u);
  ASSERT_EQ(r.textures.size(), 2u);
  EXPECT_EQ(r.textures[0].binding, 1u);
  EXPECT_EQ(r.textures[1].name, "lookup");
  ASSERT_EQ(r.inputs.size(), 3u);
  // Inputs keep the order of the parameters, not of their locations, so in_Colour comes first with
  // location 2. A trailing digit becomes the usage index, as in in_TextureCoord1, and a name
  // without one gets 0.
  const struct {
    const char* name;
    uint32_t usage, index, location;
  } inputs[] = {{"in_Colour", 2, 0, 2}, {"in_Position", 1, 0, 0}, {"in_TextureCoord1", 4, 1, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.inputs[i].name, inputs[i].name);
    EXPECT_EQ(r.inputs[i].usage, inputs[i].usage);
    EXPECT_EQ(r.inputs[i].usage_index, inputs[i].index);
    EXPECT_EQ(r.inputs[i].location, inputs[i].location);
  }
  EXPECT_EQ(r.inputCount, 3u);
  EXPECT_EQ(r.samplerCount, 2u);
}

TEST(WgslReflection, SkinningAndPerInstanceInputs) {
  const ShaderReflection r = ReflectWgsl(R"(
struct VertexInput {
  @location(0) in_Position: vec3<f32>,
  @location(1) in_BlendWeight: vec4<f32>,
  @location(2) in_BlendIndices: vec4<u32>,
  @location(3) in_InstanceMatrix0: vec4<f32>,
  @location(4) in_InstanceMatrix1: vec4<f32>,
  @location(5) in_InstanceMatrix2: vec4<f32>,
  @location(6) in_InstanceMatrix3: vec4<f32>,
  @location(7) in_BoneAtlasRow: f32,
};
@vertex fn main(input: VertexInput) -> @builtin(position) vec4<f32> { return vec4<f32>(input.in_Position, 1.0); }
)", WgslStage::Vertex);
  // Inputs that arrive through a struct parameter are named by the parameter, then "._", then the
  // member. The four matrix columns share usage 15 and differ only in the index taken from their
  // last digit.
  const struct {
    const char* name;
    uint32_t usage, index;
  } expected[] = {{"input._in_Position", 1, 0},        {"input._in_BlendWeight", 5, 0},
                  {"input._in_BlendIndices", 6, 0},    {"input._in_InstanceMatrix0", 15, 0},
                  {"input._in_InstanceMatrix1", 15, 1}, {"input._in_InstanceMatrix2", 15, 2},
                  {"input._in_InstanceMatrix3", 15, 3}, {"input._in_BoneAtlasRow", 16, 0}};
  ASSERT_EQ(r.inputs.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(r.inputs[i].name, expected[i].name);
    EXPECT_EQ(r.inputs[i].usage, expected[i].usage);
    EXPECT_EQ(r.inputs[i].usage_index, expected[i].index);
    // The struct declares its locations as 0 to 7 in order, so the position in the list is also
    // the expected location.
    EXPECT_EQ(r.inputs[i].location, i);
  }
  // A matrix column needs an index of 0 to 3; the atlas row takes none.
  for (const char* name : {"in_InstanceMatrix", "in_InstanceMatrix4", "in_BoneAtlasRow1"}) {
    const std::string source = std::string("@vertex fn main(@location(0) ") + name +
                               ": vec4<f32>) -> @builtin(position) vec4<f32> { return vec4f(); }";
    EXPECT_THROW(ReflectWgsl(source, WgslStage::Vertex), std::runtime_error) << name;
  }
}

// Array lengths and attribute values may name module constants, declared before or after their use; a name
// the reader cannot resolve is refused with what it named, why, and the line.
TEST(WgslReflection, ConstantsAreFoundWhereverDeclaredAndRefusalsNameTheirLine) {
  const ShaderReflection r = ReflectWgsl(R"(struct U {
  colours: array<vec4<f32>, COUNT>,
};
@group(0) @binding(SLOT) var<uniform> u: U;
const COUNT = 3u;
override SLOT: u32 = 2;
)", WgslStage::Fragment);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].binding, 2u);
  // COUNT resolves to 3 despite its u suffix, and three vec4 elements of 16 bytes give 48.
  EXPECT_EQ(r.blocks[0].size, 48u);
  ASSERT_EQ(r.members.size(), 1u);
  EXPECT_EQ(r.members[0].arrayMarker, 3);

  const struct {
    const char* source;
    const char* message;
  } refused[] = {
      {"const N = 2 * 2;\nstruct S {\n  a: array<f32, N>,\n};",
       "line 3: the array length N is a constant whose value is not an integer literal (this reader evaluates no "
       "expressions; give the number, or a reflection file)"},
      {"struct S {\n  a: array<f32, COUNT>,\n};", "line 2: the array length COUNT names no constant of the module"},
      {"\n\n@group(0) @binding(B) var<uniform> u: f32;", "line 3: the @binding value B names no constant of the module"},
      {"/* two\nlines */ struct S { a: Mystery, };", "line 2: unknown type Mystery"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.source);
    try {
      ReflectWgsl(row.source, WgslStage::Fragment);
      // ADD_FAILURE records the failure without throwing or returning, so the remaining rows still
      // run.
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST(WgslReflection, WhatItCannotReadIsRefused) {
  // These cover an input name with no known usage, an array without a length, an unknown constant,
  // an unknown type in a struct no variable uses, and text that ends inside a function body or a
  // declaration.
  const char* refused[] = {
      "@vertex fn main(@location(0) pos: vec3<f32>) -> @builtin(position) vec4<f32> { return vec4f(); }",
      "struct S { a: array<f32>, }; @group(0) @binding(0) var<uniform> u: S;",
      "struct S { a: array<f32, UNKNOWN>, }; @group(0) @binding(0) var<uniform> u: S;",
      "struct S { a: Mystery, };",
      "fn f() { return; ",
      "@group(0) @binding(1) var<unif",  // a file cut inside a variable's address space
  };
  for (const char* source : refused) {
    EXPECT_THROW(ReflectWgsl(source, WgslStage::Vertex), std::runtime_error) << source;
  }
}

}  // namespace
}  // namespace zt
