// Shader resources: reading "SHDR" records into programs, and writing them.
#include "archive/shader_resource.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "archive/archive.h"
#include "archive/registries.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/shader_program.h"
#include "platform/os_files.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

// Turns the archive's "SHDR" records into shader programs and writes such records back from source
// files. On load, LoadFromWAD checks the record, ReadStage takes each stage's code and reflection
// block from the image, ParseShaderReflection decodes the reflection, and the program made from
// both stages is stored under the resource's index. On writing, wad_write_shaders opens the chunk,
// loads each stage's files and has WriteShaderRecord emit zeros for offsets that WriteStage fills
// in afterwards. Reader and writer share one layout, so a change to the record or reflection
// format has to be made on both sides.
QXObjectBase* CShaderZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = NewPlainObject();
  wrapper->SetPrototype(EnsurePrototypeObject("[[ShaderResource]]"));
  wrapper->PreventExtensions();
  return wrapper;
}

// ---- Reflection data

namespace {

// Thirteen 32-bit words: word 0, six counts and six table positions. The encoder places its first
// table right behind them, so this must stay in step with the word list it writes.
constexpr uint32_t kReflectionHead = 52;
constexpr uint32_t kLargestUniformBlock = 65536;

// Bounds-checked view of one reflection block. It borrows the bytes, and positions count from the
// start of the block, not of the archive.
class ReflectionReader {
 public:
  explicit ReflectionReader(std::span<const uint8_t> data) : data_(data) {}

  // Copies instead of casting the pointer because names have no padding, so a word may start at
  // any byte. The 64-bit position keeps pos + 4 from wrapping for a position near the top of the
  // 32-bit range.
  bool Word(uint64_t pos, uint32_t& out) const {
    if (pos + 4 > data_.size()) return false;
    std::memcpy(&out, data_.data() + pos, 4);
    return true;
  }
  // A name: u32 length, the characters and a NUL, all inside the data; the text ends at its first NUL.
  bool Name(uint32_t pos, std::string& out) const {
    // On success the length word, the characters and one closing byte are known to be inside the
    // data. A name of length 3 at position 72 needs bytes 72 to 79.
    uint32_t length;
    if (!Word(pos, length)) return false;
    const uint64_t text = uint64_t{pos} + 4;
    if (text + length + 1 > data_.size()) return false;
    const char* chars = reinterpret_cast<const char*>(data_.data() + text);
    out.assign(chars, strnlen(chars, length));
    return true;
  }
  // The table of `count` entries of `size` bytes at `pos` lies inside the data.
  bool Table(uint32_t pos, uint32_t count, uint32_t size) const {
    // The product is taken in 64 bits: 0x40000000 entries of 12 bytes would wrap to 0 in 32 bits
    // and pass. An empty table may start exactly at the end of the data, as the encoder's tables
    // do when every list is empty.
    return uint64_t{pos} + uint64_t{count} * size <= data_.size();
  }
  // Reads the `words` words of entry i of a table; word 0 is the entry's name position.
  template <size_t N>
  bool Entry(uint32_t table, uint32_t i, std::array<uint32_t, N>& words, std::string& name) const {
    // The stride comes from the array's length, so N words must match the entry size given to
    // Table. With seven words, entry 2 of a table at 100 starts at 100 + 2 * 28 = 156.
    const uint64_t at = uint64_t{table} + uint64_t{i} * N * 4;
    for (size_t w = 0; w < N; ++w) {
      if (!Word(at + w * 4, words[w])) return false;
    }
    return Name(words[0], name);
  }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace

// Resets the result first, then fills it table by table. On false it may hold counts and some
// entries, so callers must not use it.
bool ParseShaderReflection(std::span<const uint8_t> data, ShaderReflection& out) {
  out = ShaderReflection{};
  const ReflectionReader r(data);
  std::array<uint32_t, 13> head{};
  if (data.size() < kReflectionHead) return false;
  // The results can be ignored: the size check above guarantees 52 bytes, which is what 13 words
  // take.
  for (size_t i = 0; i < head.size(); ++i) r.Word(i * 4, head[i]);
  out.blockCount = head[1];
  out.memberCount = head[2];
  out.samplerCount = head[3];
  out.textureCount = head[4];
  out.inputCount = head[5];
  out.outputCount = head[6];
  const uint32_t blocks = head[7], members = head[8], samplers = head[9], textures = head[10], inputs = head[11],
                 outputs = head[12];
  // Every table is checked before any entry is read, so a huge count is turned down here instead
  // of driving a long loop. Names lie outside the tables and are checked one by one in Entry.
  if (!r.Table(blocks, out.blockCount, 20) || !r.Table(members, out.memberCount, 28) ||
      !r.Table(samplers, out.samplerCount, 12) || !r.Table(textures, out.textureCount, 12) ||
      !r.Table(inputs, out.inputCount, 20) || !r.Table(outputs, out.outputCount, 20)) {
    return false;
  }
  for (uint32_t i = 0; i < out.blockCount; ++i) {
    std::array<uint32_t, 5> w{};
    UniformBlockInfo block;
    if (!r.Entry(blocks, i, w, block.name) || w[4] > kLargestUniformBlock) return false;
    block.group = w[1];
    block.binding = w[2];
    block.reserved = w[3];
    // Rounds up to a multiple of 16, so 20 becomes 32. The cap is tested on the raw size first:
    // 65536 is itself a multiple of 16, so rounding can't exceed it, and a size near the 32-bit
    // limit can't wrap round to 0.
    block.size = (w[4] + 15) & ~15u;
    out.blocks.push_back(std::move(block));
  }
  for (uint32_t i = 0; i < out.memberCount; ++i) {
    std::array<uint32_t, 7> w{};
    UniformMemberInfo member;
    if (!r.Entry(members, i, w, member.name)) return false;
    member.block = w[1];
    member.offset = w[2];
    member.type = w[3];
    // Derived from the type word and not stored in the data, which is why the encoder leaves it
    // out.
    member.elementSize = UniformTypeSize(w[3]);
    member.reserved = w[4];
    member.arrayMarker = static_cast<int32_t>(w[5]);
    member.reserved_tail = w[6];
    out.members.push_back(std::move(member));
  }
  // Samplers and textures have the same three-word entry, so one loop reads both; they differ only
  // in table, count and target list.
  const auto bindings = [&r](uint32_t table, uint32_t count, std::vector<SamplerBinding>& list) {
    for (uint32_t i = 0; i < count; ++i) {
      std::array<uint32_t, 3> w{};
      SamplerBinding binding;
      if (!r.Entry(table, i, w, binding.name)) return false;
      binding.group = w[1];
      binding.binding = w[2];
      list.push_back(std::move(binding));
    }
    return true;
  };
  if (!bindings(samplers, out.samplerCount, out.samplers) || !bindings(textures, out.textureCount, out.textures)) {
    return false;
  }
  for (uint32_t i = 0; i < out.inputCount; ++i) {
    std::array<uint32_t, 5> w{};
    VertexInputInfo input;
    if (!r.Entry(inputs, i, w, input.name)) return false;
    input.usage = w[1];
    input.usage_index = w[2];
    input.location = w[3];
    input.reserved = w[4];
    out.inputs.push_back(std::move(input));
  }
  for (uint32_t i = 0; i < out.outputCount; ++i) {
    std::array<uint32_t, 5> w{};
    StageOutputInfo output;
    if (!r.Entry(outputs, i, w, output.name)) return false;
    for (size_t k = 0; k < 4; ++k) output.reserved[k] = w[k + 1];
    out.outputs.push_back(std::move(output));
  }
  return true;
}

// The inverse of ParseShaderReflection: head, six tables, then the names. Counts come from the
// lists themselves, not from the stored count fields. A block size that parsing rounded up is
// written rounded.
std::vector<uint8_t> EncodeShaderReflection(const ShaderReflection& r) {
  const auto count = [](const auto& list) { return static_cast<uint32_t>(list.size()); };
  const uint32_t blocks = kReflectionHead;
  // Each table begins where the one before it ends, so the sizes 20, 28 and 12 must equal the
  // bytes written per entry below. With a single block and nothing else, the other tables and the
  // names all start at 52 + 20 = 72.
  const uint32_t members = blocks + 20 * count(r.blocks);
  const uint32_t samplers = members + 28 * count(r.members);
  const uint32_t textures = samplers + 12 * count(r.samplers);
  const uint32_t inputs = textures + 12 * count(r.textures);
  const uint32_t outputs = inputs + 20 * count(r.inputs);
  const uint32_t names = outputs + 20 * count(r.outputs);
  std::vector<uint8_t> out, text;
  const auto put = [](std::vector<uint8_t>& to, uint32_t word) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(word >> (8 * i)));
  };
  // Appends to a separate buffer and returns the position the name will have once that buffer is
  // joined on. If names start at 72, "tex" is at 72 and takes 4 + 3 + 1 bytes, so the next one is
  // at 80.
  const auto name = [&](const std::string& s) {
    const uint32_t at = names + static_cast<uint32_t>(text.size());
    put(text, static_cast<uint32_t>(s.size()));
    text.insert(text.end(), s.begin(), s.end());
    text.push_back(0);
    return at;
  };
  for (uint32_t w : {0u, count(r.blocks), count(r.members), count(r.samplers), count(r.textures), count(r.inputs),
                     count(r.outputs), blocks, members, samplers, textures, inputs, outputs}) {
    put(out, w);
  }
  for (const UniformBlockInfo& b : r.blocks) {
    // A braced list is evaluated left to right, and only its first item, the name, adds to the
    // text buffer.
    for (uint32_t w : {name(b.name), b.group, b.binding, b.reserved, b.size}) put(out, w);
  }
  for (const UniformMemberInfo& m : r.members) {
    for (uint32_t w : {name(m.name), m.block, m.offset, m.type, m.reserved, static_cast<uint32_t>(m.arrayMarker),
                       m.reserved_tail}) {
      put(out, w);
    }
  }
  // Samplers before textures, the order in which their positions were computed above.
  for (const auto* list : {&r.samplers, &r.textures}) {
    for (const SamplerBinding& s : *list) {
      for (uint32_t w : {name(s.name), s.group, s.binding}) put(out, w);
    }
  }
  for (const VertexInputInfo& in : r.inputs) {
    for (uint32_t w : {name(in.name), in.usage, in.usage_index, in.location, in.reserved}) put(out, w);
  }
  for (const StageOutputInfo& o : r.outputs) {
    put(out, name(o.name));
    for (uint32_t w : o.reserved) put(out, w);
  }
  // The name positions already written hold only if the tables end exactly at `names`, so nothing
  // may be put between them and the text.
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// ---- Reading a record

namespace {

// One stage as read from the record. `code` points into the archive's image and owns nothing, so
// the image must outlive its use; the reflection is a decoded copy.
struct StageBlocks {
  const uint8_t* code = nullptr;
  uint32_t code_size = 0;
  uint32_t format = 0;
  ShaderReflection reflection;
};

// A block: u32 length, then that many bytes, all inside the chunk.
std::span<const uint8_t> ReadBlock(const WADFile& wad, int32_t offset, const char* what) {
  wad.CheckInChunk(offset, 4, what);
  const uint32_t length = wad.Read<uint32_t>(offset);
  // The sum is widened to 64 bits so that an offset near the int32 limit can't overflow before the
  // check.
  wad.CheckInChunk(int64_t{offset} + 4, length, what);
  return wad.image().bytes().subspan(static_cast<size_t>(offset) + 4, length);
}

// A stage takes three consecutive record words: code offset, reflection offset and format. With
// first_word 1 these are bytes 4, 8 and 12 of the record, with 4 they are bytes 16, 20 and 24. The
// caller has checked the record's 28 bytes.
StageBlocks ReadStage(const WADFile& wad, int32_t record, int32_t first_word, const char* code_what,
                      const char* reflection_what) {
  StageBlocks stage;
  const int32_t code_offset = wad.Read<int32_t>(record + first_word * 4);
  const int32_t reflection_offset = wad.Read<int32_t>(record + (first_word + 1) * 4);
  stage.format = wad.Read<uint32_t>(record + (first_word + 2) * 4);
  const std::span<const uint8_t> code = ReadBlock(wad, code_offset, code_what);
  stage.code = code.data();
  stage.code_size = static_cast<uint32_t>(code.size());
  const std::span<const uint8_t> reflection = ReadBlock(wad, reflection_offset, reflection_what);
  // An empty reflection block is accepted and leaves the reflection at its defaults; only a block
  // with content has to parse.
  if (!reflection.empty() && !ParseShaderReflection(reflection, stage.reflection)) {
    wad.Refuse(std::string(reflection_what) + " is damaged", reflection_offset);
  }
  return stage;
}

}  // namespace

bool CShaderZT::LoadFromWAD(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* shader = static_cast<CShaderZT*>(resource);
  wad.CheckInChunk(record_offset, 28, "Shader record");
  wad.RegisterResource(wad.ReadStringRef(record_offset).text, resource);
  const StageBlocks vertex = ReadStage(wad, record_offset, 1, "Vertex shader code", "Vertex shader reflection");
  const StageBlocks fragment =
      ReadStage(wad, record_offset, 4, "Fragment shader code", "Fragment shader reflection");
  const char* label = shader->name().c_str();
  // Stored under the resource's table index, the same number that the drawing hooks pass to
  // ShaderProgramFromIndex.
  shader->program = SetShaderResourceProgram(
      shader->index(), CreateShaderProgram(vertex.code, label, vertex.code_size, vertex.format, fragment.code, label,
                                           fragment.code_size, fragment.format, vertex.reflection,
                                           fragment.reflection));
  return true;
}

// ---- Writing

uint32_t ShaderFormatOfPath(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension == ".wgsl") return kShaderFormatWGSL;
  if (extension == ".spv" || extension == ".shdata") return kShaderFormatSPIRV;
  return 0;
}

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  const platform::WholeFile file = platform::ReadWholeFile(path);
  if (file.failure != platform::ReadFailure::None) return false;
  out.assign(file.data.get(), file.data.get() + file.size);
  return true;
}

// Writes the code block and then the reflection block, filling each offset slot once the position
// is aligned. Both blocks get a length word even when empty, because ReadStage follows both
// offsets unconditionally.
void WriteStage(WAD& writer, int64_t code_slot, int64_t reflection_slot, const ShaderStageSource& stage) {
  writer.AlignTo(4);
  writer.FillOffsetSlot(code_slot);
  if (stage.code_read && !stage.code.empty()) {
    if (stage.format == 0) throw std::runtime_error("Shader format unknown and cannot be infered from file extension");
    const bool text = stage.format == kShaderFormatWGSL;
    // WGSL text gets one extra byte, which the length includes: a source of 100 bytes is stored
    // with length 101. SPIR-V is stored at its own size.
    writer.WriteInt32(static_cast<int32_t>(stage.code.size() + (text ? 1 : 0)));
    writer.WriteBytes(stage.code.data(), stage.code.size());
    if (text) writer.WriteBytes("", 1);
  } else {
    writer.WriteInt32(0);
  }
  writer.AlignTo(4);
  writer.FillOffsetSlot(reflection_slot);
  writer.WriteInt32(static_cast<int32_t>(stage.reflection.size()));
  if (!stage.reflection.empty()) writer.WriteBytes(stage.reflection.data(), stage.reflection.size());
}

}  // namespace

// Failure to read a file doesn't stop the write. A missing code file is logged and leaves both
// buffers empty, without trying the reflection; a reflection that can't be read becomes an empty
// block, which loading accepts.
ShaderStageSource LoadShaderStage(const std::string& code_path, const std::string& reflection_path) {
  ShaderStageSource stage;
  stage.format = ShaderFormatOfPath(code_path);
  std::error_code error;
  if (!std::filesystem::exists(code_path, error)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Failed to load shader file: {}\n", code_path);
    return stage;
  }
  stage.code_read = ReadWholeFile(code_path, stage.code);
  if (!stage.code_read) stage.code.clear();
  if (!ReadWholeFile(reflection_path, stage.reflection)) stage.reflection.clear();
  return stage;
}

// Must run before any WriteShaderRecord: the returned slots are the table positions that those
// calls fill with their record's offset.
std::vector<int64_t> BeginShaderChunk(WAD& writer, int64_t count) {
  writer.BeginChunk("SHDR", 1, -1);
  return writer.WriteOffsetTable(count);
}

void WriteShaderRecord(WAD& writer, int64_t slot, const ShaderSource& shader) {
  writer.FillOffsetSlot(slot);
  writer.WriteStringRef(shader.name);
  // Taken after the name word, so this is byte 4 of the record. The four zeros are offsets not yet
  // known; the formats are known and written at once.
  const int64_t record = writer.position();
  writer.WriteInt32(0);
  writer.WriteInt32(0);
  writer.WriteInt32(static_cast<int32_t>(shader.vertex.format));
  writer.WriteInt32(0);
  writer.WriteInt32(0);
  writer.WriteInt32(static_cast<int32_t>(shader.fragment.format));
  // Word 0 is the name, so the placeholders sit at record + 0, 4 and 12, 16 past it.
  WriteStage(writer, record, record + 4, shader.vertex);
  WriteStage(writer, record + 12, record + 16, shader.fragment);
}

// ---- wad_write_shaders and the chunk's registration

namespace {

ztval FieldOf(QXObjectBase* object, const char* name) { return object->Get(InternName(name)); }

std::string StringField(QXObjectBase* object, const char* name) {
  return std::string(RequireString(FieldOf(object, name))->view());
}

void wad_write_shaders(QXObjectBase* wad, QXArray* shaders) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_shaders");
  const std::vector<int64_t> slots = BeginShaderChunk(writer, static_cast<int64_t>(shaders->length()));
  for (uint64_t i = 0; i < shaders->length(); ++i) {
    QXObjectBase* element = RequireObject(shaders->GetElement(i));
    ShaderSource shader;
    shader.name = StringField(element, "name");
    QXObjectBase* data = RequireObject(FieldOf(element, "data"));
    const std::string vertex_reflection = StringField(data, "vertexMetaDataFilename");
    const std::string vertex_code = StringField(data, "vertexFilename");
    const std::string fragment_reflection = StringField(data, "fragmentMetaDataFilename");
    const std::string fragment_code = StringField(data, "fragmentFilename");
    shader.vertex = LoadShaderStage(vertex_code, vertex_reflection);
    shader.fragment = LoadShaderStage(fragment_code, fragment_reflection);
    try {
      WriteShaderRecord(writer, slots[static_cast<size_t>(i)], shader);
    } catch (const std::runtime_error& failure) {
      RaiseError(failure.what());
    }
  }
}

constexpr Builtin kShaderWriterBuiltins[] = {
    Bind<wad_write_shaders, "wad_write_shaders", "wad", "shaders">(),
};

constexpr ArchiveRegistration kShaderChunk[] = {ResourceChunk<CShaderZT>("SHDR", CShaderZT::LoadFromWAD)};

void RegisterShaderChunk() { RegisterArchiveReaders(kShaderChunk); }

}  // namespace

// `extern` is needed because a const at namespace scope otherwise has internal linkage and
// couldn't be named from another source file. The entry carries both directions: the writer
// builtin and the function that registers the "SHDR" loader.
extern const BuiltinFamily kShaderWriterFamily = {"Shader writer", FunctionLanguage::Script, nullptr,
                                                  kShaderWriterBuiltins, RegisterShaderChunk};

}  // namespace zt
