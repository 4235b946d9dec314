// Shader resources: the "SHDR" chunk written by wad_write_shaders from code and reflection files, read back
// into programs by shader index, and damaged chunks refused.
#include "archive/shader_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "support/builtin_calls.h"
#include "archive/load_fixture.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "gfx/shader_program.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace shader_resource_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first on any host: 0x8B52 becomes 52 8B 00 00.
void Put(Bytes& out, uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}
// Copies the bytes because offsets inside a file need not suit a uint32_t pointer. The caller
// makes sure that four bytes exist at the offset.
uint32_t Word(const Bytes& bytes, int64_t at) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

// Reflection data laid out as the build tools write it: the head, then each table, then the names.
struct Reflection {
  // Encoded as five words, 20 bytes: the name's position, three zeros and the size.
  struct Block {
    std::string name;
    uint32_t size;
  };
  // Encoded as seven words, 28 bytes, with the offset and type as the third and fourth words.
  struct Member {
    std::string name;
    uint32_t offset, type;
  };
  std::vector<Block> blocks;
  std::vector<Member> members;
  std::vector<std::string> samplers;

  // Table positions follow from the counts alone, so the start of the names is known before any
  // name is stored. The records can then be written in one pass, each with the final position of
  // its name. With one block, one member and one sampler the tables start at 52, 72 and 100, and
  // the names at 112.
  Bytes Encode() const {
    // The head is 13 words, 52 bytes.
    const uint32_t block_table = 52;
    const uint32_t member_table = block_table + 20 * static_cast<uint32_t>(blocks.size());
    const uint32_t sampler_table = member_table + 28 * static_cast<uint32_t>(members.size());
    uint32_t names = sampler_table + 12 * static_cast<uint32_t>(samplers.size());
    Bytes name_bytes;
    // Appends the name to the pool and answers its position counted from the start of the
    // reflection data. That position is the name's length word; the characters and a NUL follow.
    const auto name_at = [&](const std::string& text) {
      const uint32_t at = names + static_cast<uint32_t>(name_bytes.size());
      Put(name_bytes, static_cast<uint32_t>(text.size()));
      name_bytes.insert(name_bytes.end(), text.begin(), text.end());
      name_bytes.push_back(0);
      return at;
    };
    Bytes out;
    // Counts are words 1 to 3 and table positions words 7 to 9. DamagedRecordsEndTheLoad edits the
    // block count at byte 4 and the member table position at byte 32, so the order here must match
    // those rows.
    for (uint32_t w : {0u, static_cast<uint32_t>(blocks.size()), static_cast<uint32_t>(members.size()),
                       static_cast<uint32_t>(samplers.size()), 0u, 0u, 0u, block_table, member_table, sampler_table,
                       names, names, names}) {
      Put(out, w);
    }
    for (const Block& b : blocks) {
      for (uint32_t w : {name_at(b.name), 0u, 0u, 0u, b.size}) Put(out, w);
    }
    for (const Member& m : members) {
      for (uint32_t w : {name_at(m.name), 0u, m.offset, m.type, 0u, 0xFFFFFFFFu, 0u}) Put(out, w);
    }
    // Bindings follow the order of the list and start at 1.
    uint32_t binding = 1;
    for (const std::string& s : samplers) {
      for (uint32_t w : {name_at(s), 0u, binding++}) Put(out, w);
    }
    // The pool goes last, at the position that name_at assumed for it.
    out.insert(out.end(), name_bytes.begin(), name_bytes.end());
    return out;
  }
};

ztval S(const std::string& text) { return MakeStringValueFromCString(text.c_str()); }
ztval Object(std::vector<std::pair<const char*, ztval>> fields) {
  QXObjectBase* object = NewPlainObject();
  for (const auto& [name, value] : fields) object->SetOwnValue(InternName(name), value);
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}

class ShaderResourceTest : public testing::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    RegisterBuiltinFamily(kShaderResourceFamily);
    RegisterBuiltinFamily(kShaderWriterFamily);
  }

  std::string File(const std::string& name, const Bytes& bytes) {
    const std::string path = Path(name);
    testing::WriteFile(path, bytes);
    return path;
  }
  // The file gets the characters without a NUL, so a NUL found in the chunk was added by the
  // writer.
  std::string File(const std::string& name, const std::string& text) { return File(name, Bytes(text.begin(), text.end())); }

  static ztval Shader(const std::string& name, const std::string& vertex, const std::string& vertex_meta,
                      const std::string& fragment, const std::string& fragment_meta) {
    // The description holds file names, not contents, and states no format: the writer takes that
    // from the extension.
    return Object({{"name", S(name)},
                   {"data", Object({{"vertexFilename", S(vertex)}, {"vertexMetaDataFilename", S(vertex_meta)},
                                    {"fragmentFilename", S(fragment)},
                                    {"fragmentMetaDataFilename", S(fragment_meta)}})}});
  }

  // Writes an archive holding only the chunk; answers what wad_write_shaders threw ("" when nothing).
  std::string Write(const std::string& path, std::vector<ztval> shaders) {
    WAD wad(path, false);
    // Lends the writer to scripts. Declared after wad, so the loan ends before the writer is
    // destroyed.
    const WadWriterLoan loan(wad);
    const std::string thrown =
        testing::ThrownWithKindBy("wad_write_shaders", {Object({{"Ref", MakeRawPointerValue(&wad)}}), Array(shaders)});
    // Runs even when the builtin threw, so a refused shader must still leave a writer that can
    // finish.
    EXPECT_TRUE(wad.Finish());
    return thrown;
  }
};

TEST_F(ShaderResourceTest, FormatsComeFromTheExtensionExactly) {
  // Format 0 means unknown. Case counts, only the last extension is used, a dot in a directory
  // name does not count, and a name that is nothing but ".wgsl" has no extension.
  const struct {
    const char* path;
    uint32_t format;
  } rows[] = {{"a.wgsl", 1}, {"dir/a.spv", 2}, {"a.shdata", 2}, {"a.SPV", 0}, {"a.WGSL", 0},
              {"a.wgsl.txt", 0}, {"a", 0}, {"dir.wgsl/a", 0}, {".wgsl", 0}, {"..", 0}};
  for (const auto& row : rows) EXPECT_EQ(ShaderFormatOfPath(row.path), row.format) << row.path;
}

TEST_F(ShaderResourceTest, RecordsLayTheirBlocksOutOnFourByteBoundaries) {
  // 100 characters and a NUL make 101 bytes, a length that needs padding.
  const std::string text(100, 'w');
  const Bytes spirv = {3, 2, 35, 7, 0, 0, 1, 0};
  const Bytes meta = Reflection{{{"zt_Global", 16}}, {{"tint", 0, 0x8B52}}, {}}.Encode();
  const std::string path = Path("one.wad");
  ASSERT_EQ(Write(path, {Shader("sh_one", File("v.wgsl", text), File("v.meta", meta), File("f.spv", spirv),
                                Path("missing.meta"))}),
            "");
  const Bytes bytes = testing::ReadFile(path);
  const WadChunk chunk = testing::FindChunk(bytes, "SHDR");
  ASSERT_EQ(Word(bytes, chunk.payload), 1u);
  // The record holds the vertex code, reflection and format at 4, 8 and 12, and the same for the
  // fragment stage at 16, 20 and 24.
  const int64_t record = Word(bytes, chunk.payload + 4);
  EXPECT_EQ(Word(bytes, record + 12), 1u);
  EXPECT_EQ(Word(bytes, record + 24), 2u);
  const int64_t code = Word(bytes, record + 4);
  EXPECT_EQ(code % 4, 0);
  // The stored length counts the NUL added to text code, but not the padding.
  EXPECT_EQ(Word(bytes, code), 101u);
  EXPECT_EQ(std::string(bytes.begin() + code + 4, bytes.begin() + code + 104), text);
  const int64_t reflection = Word(bytes, record + 8);
  // 4 bytes of length and 101 of code end at code + 105; the next multiple of four is code + 108.
  EXPECT_EQ(reflection, code + 108) << "101 bytes and 3 of padding";
  // Starts at the NUL itself, so this covers it and the three bytes of padding.
  for (int64_t i = code + 104; i < reflection; ++i) EXPECT_EQ(bytes[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(Word(bytes, reflection), meta.size());
  EXPECT_TRUE(std::equal(meta.begin(), meta.end(), bytes.begin() + reflection + 4));
  const int64_t fragment = Word(bytes, record + 16);
  EXPECT_EQ(fragment % 4, 0);
  // Binary code is stored at its exact size, with no NUL added.
  EXPECT_EQ(Word(bytes, fragment), 8u);
  EXPECT_EQ(Word(bytes, Word(bytes, record + 20)), 0u) << "a missing reflection file writes length 0";
}

TEST_F(ShaderResourceTest, UnknownFormatsAndMissingFilesOnTheWriterSide) {
  // The file exists and can be read, so the refusal comes from its upper-case extension alone.
  EXPECT_EQ(Write(Path("bad.wad"), {Shader("sh", File("v.SPV", std::string(8, 'x')), Path("none"),
                                           File("f.wgsl", std::string("x")), Path("none"))}),
            "Error: Shader format unknown and cannot be infered from file extension");
  const std::string missing = Path("missing.wgsl");
  const std::string path = Path("missing.wad");
  // A missing file with a known extension is not an error for the script: the writer logs it and
  // stores an empty block. The offsets in the record still lead to a length word, which is 0.
  ASSERT_EQ(Write(path, {Shader("sh", missing, Path("none"), File("f.wgsl", std::string("x")), Path("none"))}), "");
  EXPECT_EQ(LineWith(2, "Failed to load shader file: "), "Failed to load shader file: " + missing + "\n");
  const Bytes bytes = testing::ReadFile(path);
  const int64_t record = Word(bytes, testing::FindChunk(bytes, "SHDR").payload + 4);
  EXPECT_EQ(Word(bytes, Word(bytes, record + 4)), 0u);
  EXPECT_EQ(Word(bytes, Word(bytes, record + 8)), 0u);
  EXPECT_EQ(Word(bytes, Word(bytes, record + 16)), 2u) << "x and its NUL";
  EXPECT_EQ(testing::ThrownWithKindBy("wad_write_shaders", {Object({}), Array({})}),
            "Error: wad_write_shaders - invalid wad object");
}

TEST_F(ShaderResourceTest, RecordsBecomeProgramsByConsecutiveIndexes) {
  // The block size of 20 is not a multiple of 16, and 0x1234 is a type the reader does not know,
  // which gives an element size of 0.
  const Bytes vertex_meta =
      Reflection{{{"zt_Global", 20}}, {{"tint", 0, 0x8B51}, {"odd", 16, 0x1234}}, {}}.Encode();
  const Bytes fragment_meta = Reflection{{}, {}, {"gm_BaseTexture"}}.Encode();
  const std::string path = Path("two.wad");
  ASSERT_EQ(Write(path, {Shader("sh_a", File("a.wgsl", std::string("fn a() {}")), File("a.meta", vertex_meta),
                                File("b.wgsl", std::string("fn b() {}")), File("b.meta", fragment_meta)),
                         Shader("sh_b", File("c.wgsl", std::string("fn c() {}")), Path("none"),
                                File("d.spv", Bytes(12, 1)), Path("none"))}),
            "");
  ASSERT_TRUE(TryLoad(path));
  ASSERT_EQ(CShaderZT::Table().size(), 2u);
  const auto* a = static_cast<CShaderZT*>(CShaderZT::Table().Get(0));
  const auto* b = static_cast<CShaderZT*>(CShaderZT::Table().Get(1));
  EXPECT_EQ(a->name(), "sh_a");
  EXPECT_EQ(b->name(), "sh_b");
  ASSERT_EQ(ShaderProgramFromIndex(0), a->program);
  ASSERT_EQ(ShaderProgramFromIndex(1), b->program);
  ASSERT_NE(a->program, nullptr);
  EXPECT_EQ(ShaderProgramFromIndex(2), nullptr);
  EXPECT_EQ(ShaderProgramFromIndex(-1), nullptr);

  const ShaderProgram& first = *a->program;
  // Nine characters and the NUL.
  EXPECT_EQ(first.vertex.codeSize, 10u);
  EXPECT_EQ(std::string(static_cast<const char*>(first.vertex.code), 9), "fn a() {}");
  ASSERT_EQ(first.vertex.reflection.members.size(), 2u);
  EXPECT_EQ(first.vertex.reflection.members[0].elementSize, 12u);
  EXPECT_EQ(first.vertex.reflection.members[1].elementSize, 0u);
  EXPECT_EQ(first.vertex.reflection.blocks[0].size, 32u) << "rounded up to 16";
  EXPECT_NE(Shader_GetUniform(first, "tint"), -1);
  // The answer is the position among the samplers, 0, although Encode gave this one binding 1.
  EXPECT_EQ(Shader_GetSamplerIndex(first, "gm_BaseTexture"), 0);
  EXPECT_EQ(b->program->fragment.format, kShaderFormatSPIRV);
  EXPECT_EQ(b->program->fragment.codeSize, 12u);
  // With no reflection data every lookup misses, the empty name included.
  for (const char* name : {"tint", "zt_Matrices", ""}) EXPECT_EQ(Shader_GetUniform(*b->program, name), -1) << name;
  EXPECT_EQ(b->program->vertex.reflection.blocks.size(), 0u);
}

TEST_F(ShaderResourceTest, DamagedRecordsEndTheLoad) {
  const Bytes meta = Reflection{{{"zt_Global", 16}}, {{"tint", 0, 0x8B52}}, {"s"}}.Encode();
  const std::string clean = Path("clean.wad");
  ASSERT_EQ(Write(clean, {Shader("sh", File("v.wgsl", std::string("abc")), File("v.meta", meta),
                                 File("f.wgsl", std::string("def")), File("f.meta", meta))}),
            "");
  const Bytes bytes = testing::ReadFile(clean);
  const WadChunk chunk = testing::FindChunk(bytes, "SHDR");
  const int64_t record = Word(bytes, chunk.payload + 4);
  const int64_t code = Word(bytes, record + 4);
  const int64_t reflection = Word(bytes, record + 8);
  // Positions inside the reflection count from here, just after its length word.
  const int64_t data = reflection + 4;
  // The first byte past the chunk's payload.
  const int32_t end = chunk.payload + chunk.size;
  // Each row overwrites one word of a good file. At end - 8 a record starts inside the chunk but
  // cannot fit. A length of 0x7FFFFFF0 would overflow 32 bits once added to its offset. data + 52
  // is the first block record, straight after the head: its name position comes first and its size
  // at + 16.
  const struct {
    const char* name;
    int64_t at;
    int32_t value;
    const char* line;
  } rows[] = {
      {"record past the chunk", chunk.payload + 4, end - 8, "Shader record lies outside its chunk"},
      {"code offset outside", record + 4, end + 8, "Vertex shader code lies outside its chunk"},
      {"code length past the chunk", code, 0x7FFFFFF0, "Vertex shader code lies outside its chunk"},
      {"reflection offset zero", record + 20, 0, "Fragment shader reflection lies outside its chunk"},
      {"reflection length past the chunk", reflection, end, "Vertex shader reflection lies outside its chunk"},
      {"reflection shorter than its head", reflection, 20, "Vertex shader reflection is damaged"},
      {"block count past the data", data + 4, 1000, "Vertex shader reflection is damaged"},
      {"member table position past the data", data + 32, 0x7FFFFFFF, "Vertex shader reflection is damaged"},
      {"a name past the data", data + 52, 0x10000, "Vertex shader reflection is damaged"},
      {"a huge uniform block", data + 52 + 16, 0x7FFFFFFF, "Vertex shader reflection is damaged"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row, so that damage does not add up.
    Bytes damaged = bytes;
    testing::PutInt32(damaged, row.at, row.value);
    const std::string path = Path("damaged.wad");
    testing::WriteFile(path, damaged);
    // Otherwise a message from an earlier row could satisfy the check below.
    sink_->lines.clear();
    EXPECT_FALSE(TryLoad(path));
    EXPECT_NE(LineWith(2, row.line), "") << (sink_->lines.empty() ? "" : sink_->lines.back().text);
  }
  // After ten refused loads the undamaged archive must still load, and its shader must take index
  // 0.
  RunCleanupCallbacks();
  ASSERT_TRUE(TryLoad(clean));
  ASSERT_NE(ShaderProgramFromIndex(0), nullptr);
  EXPECT_EQ(ShaderProgramFromIndex(0)->fragment.reflection.samplers[0].name, "s");
}

}  // namespace
}  // namespace shader_resource_test
}  // namespace zt
