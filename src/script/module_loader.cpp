// ZTIR module installation: translation into bytecode and binding on the global object.
#include "script/module_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/error_texts.h"
#include "script/function_objects.h"
#include "script/interpreter.h"
#include "script/registry.h"
#include "script/vm.h"
#include "script/ztir_module.h"
#include "script/ztir_ops.h"

namespace zt {
namespace {

// Most operands get one byte of an instruction word, so the high byte is dropped: 0x0102 becomes
// 2.
uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v); }

// Module files larger than this are refused before (regular files) or while (pipes, devices) reading.
constexpr size_t kMaxModuleFileSize = size_t{256} << 20;

// Unopenable also covers a directory and a failed fstat. The byte vector may hold a partial read
// after TooLarge or Failed, so its content counts only with Done.
enum class FileRead : uint8_t { Done, Unopenable, TooLarge, Failed };

// Reads at most kMaxModuleFileSize bytes of a file, pipe or device; a directory cannot be opened.
FileRead ReadModuleFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps a terminal
  // device from becoming the controlling terminal of the process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FileRead::Unopenable;
  // Closes the descriptor on every return below, and also when growing the vector throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return FileRead::Unopenable;
  // Only a regular file has a size worth trusting as a forecast, so the early refusal and the
  // reservation are limited to that kind.
  if (S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > kMaxModuleFileSize) return FileRead::TooLarge;
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt read before any byte arrives; that is no failure, so the read is
    // repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileRead::Failed;
    if (got == 0) return FileRead::Done;
    // Tested before appending, so the vector never grows past the cap even if a pipe keeps
    // delivering or a regular file grew after fstat.
    if (bytes.size() + static_cast<size_t>(got) > kMaxModuleFileSize) return FileRead::TooLarge;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

// Two 16-bit values per word, low half first; a missing last half is 0.
void EmitHalves(std::vector<uint32_t>& code, std::span<const uint16_t> values) {
  // The values 5, 6, 7 become the two words 0x00060005 and 0x00000007.
  for (size_t i = 0; i < values.size(); i += 2) {
    const uint32_t high = i + 1 < values.size() ? values[i + 1] : 0;
    code.push_back(values[i] | high << 16);
  }
}

// Emits the words that set up call arguments; they must come before the call word itself. Up to
// three arguments fit into one word. From four on, the first word holds the count and two
// arguments, and the rest follow four to a word, lowest byte first. Seven arguments thus take
// three words: one with the count and two arguments, one with four, and one with the last.
void EmitStaging(std::vector<uint32_t>& code, std::span<const uint16_t> args) {
  const size_t k = args.size();
  if (k == 0) return;
  if (k == 1) {
    code.push_back(MakeWord(Op::SET_1_ARG, Lo(args[0])));
  } else if (k == 2) {
    code.push_back(MakeWord(Op::SET_2_ARGS, Lo(args[0]), Lo(args[1])));
  } else if (k == 3) {
    code.push_back(MakeWord(Op::SET_3_ARGS, Lo(args[0]), Lo(args[1]), Lo(args[2])));
  } else {
    code.push_back(MakeWord(Op::SET_N_ARGS, static_cast<uint8_t>(k), Lo(args[0]), Lo(args[1])));
    for (size_t i = 2; i < k; i += 4) {
      uint32_t word = 0;
      for (size_t j = 0; j < 4 && i + j < k; ++j) word |= uint32_t{Lo(args[i + j])} << (8 * j);
      code.push_back(word);
    }
  }
}

// Constants: value words for every kind but names, whose interned ids are kept apart so that no name can
// ever reach a register as a bogus word.
struct ConstantPool {
  // Indexed by constant number, in step with names. The slot of a name constant stays undefined
  // here.
  std::vector<ztval> values;
  std::vector<KeyId> names;  // per constant; the id for name constants, 0 otherwise
  // Each link pairs a global's name id with the number of its constant, whose value slot starts
  // out unset.
  std::vector<GlobalLink> links;
};

ConstantPool MakeConstants(const ZtirFunction& f) {
  ConstantPool pool;
  pool.values.resize(f.constants.size(), kUndefinedValue);
  pool.names.resize(f.constants.size(), 0);
  for (size_t n = 0; n < f.constants.size(); ++n) {
    const ZtirConstant& c = f.constants[n];
    ztval v = kUndefinedValue;
    switch (c.kind()) {
      case ZtirConstantKind::Undefined: v = kUndefinedValue; break;
      case ZtirConstantKind::Null: v = kNullValue; break;
      case ZtirConstantKind::Unset: v = kUnsetValue; break;
      case ZtirConstantKind::Real: v = MakeRealValue(c.real); break;
      case ZtirConstantKind::Int32: v = MakeInt32Value(c.int32); break;
      case ZtirConstantKind::Int64: v = MakeInt64Value(c.int64); break;
      case ZtirConstantKind::Bool: v = MakeBoolValue(c.boolean); break;
      case ZtirConstantKind::String: v = MakeStringValueFromCString(c.text.c_str()); break;
      case ZtirConstantKind::Name: pool.names[n] = InternName(c.text); break;
      case ZtirConstantKind::GlobalLink:
        v = kUnsetValue;
        pool.links.push_back({InternName(c.text), static_cast<uint16_t>(n)});
        break;
    }
    // Boxed numbers and strings are rooted for the life of the record, which is never freed.
    AddValueRoot(v);
    pool.values[n] = v;
  }
  return pool;
}

}  // namespace

// Works in passes that depend on each other. The first emits the words of each block while
// branches still carry block indexes, and records where each block starts. Only when all starts
// are known can the second pass replace the indexes, since a branch may point forward. Handler
// ranges come from the same starts. Positions count 32-bit words, not bytes.
std::unique_ptr<FunctionCode> TranslateZtirFunction(const ZtirFunction& f) {
  auto fn = std::make_unique<FunctionCode>();
  ConstantPool pool = MakeConstants(f);
  std::vector<uint32_t>& code = fn->code;
  std::vector<uint16_t> block_starts;
  // Gives every property instruction its own cache number; the final count sizes property_caches.
  uint32_t cache_counter = 0;
  int32_t current_line = static_cast<int32_t>(f.location.line);

  for (const ZtirBlock& block : f.blocks) {
    block_starts.push_back(static_cast<uint16_t>(code.size()));
    // Reset for each block, so that a block's first instruction opens a line entry even when the
    // line is the same as at the end of the block before.
    int32_t last_emitted = -1;
    for (const ZtirInstruction& ins : block.instructions) {
      // Taken before anything is emitted, so the line entry of a call also covers the words that
      // stage its arguments.
      const auto position = static_cast<uint32_t>(code.size());
      const std::vector<uint16_t>& o = ins.operands;
      // An operand the instruction does not have reads as 0 instead of running past the vector.
      auto arg = [&](size_t i) -> uint16_t { return i < o.size() ? o[i] : 0; };
      if (const ZtirOpInfo* info = FindZtirOp(ins.op)) {
        const Op op = info->bytecode;
        switch (op) {
          case Op::B:
          case Op::BT:
          // The operand is still a block index here; the pass over the finished code turns it into
          // a position.
          case Op::BF: code.push_back(MakeWordW(op, 0, arg(0))); break;
          case Op::BJ: {
            // The first operand goes into the byte field and the others are block indexes, packed
            // two to a word after the instruction. With four operands there are three targets in
            // two words, and the last high half is padding.
            const size_t targets = o.empty() ? 0 : o.size() - 1;
            code.push_back(MakeWordW(op, Lo(arg(0)), static_cast<uint16_t>(targets)));
            EmitHalves(code, std::span<const uint16_t>(o).subspan(o.empty() ? 0 : 1));
            break;
          }
          case Op::LDC:
          case Op::ARGINIT: code.push_back(MakeWordW(op, Lo(arg(0)), arg(1))); break;
          case Op::RET:
          case Op::MOVCC:
          case Op::TOCC:
          case Op::CALLEE:
          case Op::OTHER:
          case Op::CLOSURE_OBJ:
          case Op::ARGC:
          case Op::THROW:
          case Op::UNMAPPED_ARGS: code.push_back(MakeWord(op, Lo(arg(0)))); break;
          case Op::RETV: code.push_back(MakeWord(op)); break;
          case Op::CALL:
            // The first three operands belong to the call word and the rest are arguments. The
            // clamp to the operand count yields an empty span for a short list, where a fixed 3
            // would be out of range.
            EmitStaging(code, std::span<const uint16_t>(o).subspan(std::min<size_t>(3, o.size())));
            code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1)), Lo(arg(2))));
            break;
          case Op::STATIC_CALL:
            EmitStaging(code, std::span<const uint16_t>(o).subspan(std::min<size_t>(3, o.size())));
            // The second operand gets a word of its own and so keeps all 16 bits, while the first
            // and third are cut to a byte.
            code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(2))));
            code.push_back(arg(1));
            break;
          case Op::MOV:
            // The plain form has one byte per register. If one index needs more, a wide form
            // carries it in the 16-bit field: a move to 300 from 5 becomes MOV_TO_U16 with 5 in
            // the byte field and 300 in the wide one.
            if (arg(0) < 256 && arg(1) < 256) {
              code.push_back(MakeWord(Op::MOV, Lo(arg(0)), Lo(arg(1))));
            } else if (arg(0) >= 256) {
              code.push_back(MakeWordW(Op::MOV_TO_U16, Lo(arg(1)), arg(0)));
            } else {
              code.push_back(MakeWordW(Op::MOV_FROM_U16, Lo(arg(0)), arg(1)));
            }
            break;
          case Op::PGET_A:
          case Op::PGET:
          case Op::PSET_A:
          case Op::PSET:
            // Three words: the instruction, the interned name id and the cache number. The name is
            // resolved now through pool.names, because that table is not kept in the finished
            // record.
            code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1))));
            code.push_back(pool.names[arg(2)]);
            code.push_back(cache_counter++);
            break;
          case Op::IGETZ:
          case Op::ISETZ:
          case Op::IARRAY:
            code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1)), Lo(arg(2))));
            code.push_back(Lo(arg(3)));
            break;
          case Op::PARRAY:
            code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1))));
            code.push_back(pool.names[arg(2)]);
            break;
          case Op::TRY_ENTER:
          case Op::TRY_RESTORE: code.push_back(MakeWordW(op, 0, arg(0))); break;
          case Op::MAPPED_ARGS: {
            // Everything after the first two operands goes into the table. The count in the
            // instruction word is the number of entries, not of words, so an odd count leaves one
            // padding half.
            const size_t names = o.size() >= 2 ? o.size() - 2 : 0;
            code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1)), static_cast<uint8_t>(names)));
            EmitHalves(code, std::span<const uint16_t>(o).subspan(std::min<size_t>(2, o.size())));
            break;
          }
          case Op::NEG:
          case Op::PLUS:
          case Op::LNOT:
          case Op::BNOT:
          case Op::LT:
          case Op::LE:
          case Op::GT:
          case Op::GE:
          case Op::EQ:
          case Op::NE:
          case Op::IN:
          case Op::TYPE_EQ:
          case Op::TYPE_NE:
          case Op::RARRAY:
          case Op::ARGGET:
          case Op::ARGSET: code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1)))); break;
          // All remaining operations share the layout of three byte operands; those with fewer get
          // zeros from arg.
          default: code.push_back(MakeWord(op, Lo(arg(0)), Lo(arg(1)), Lo(arg(2)))); break;
        }
      }
      // An instruction located in a different file than the function does not move the line; it
      // counts towards the last line known from the function's own file.
      if (ins.location.file == f.location.file) current_line = static_cast<int32_t>(ins.location.line);
      if (current_line != last_emitted) {
        fn->lines.push_back({position, current_line});
        last_emitted = current_line;
      }
    }
  }
  // Without any instruction there would be no entry at all, so the function's own line stands at
  // position 0.
  if (fn->lines.empty()) fn->lines.push_back({0, current_line});
  // Marks the end of the last line's range. It has to be added before the guard word, which would
  // otherwise belong to that line.
  fn->lines.push_back({static_cast<uint32_t>(code.size()), -1});

  for (size_t i = 0; i < f.registers.size(); ++i) {
    if (f.registers[i]) fn->register_names.push_back({InternName(*f.registers[i]), static_cast<uint16_t>(i)});
  }

  // Branch targets: block indexes become block start positions.
  for (size_t pc = 0; pc < code.size();) {
    const uint32_t word = code[pc];
    const uint8_t op = OpOf(word);
    if (op >= kOpcodeCount) {
      ++pc;
      continue;
    }
    if (op == static_cast<uint8_t>(Op::B) || op == static_cast<uint8_t>(Op::BT) || op == static_cast<uint8_t>(Op::BF)) {
      // The low half, with the opcode, is kept and the high half replaced: if block 2 starts at
      // word 9, the 2 there becomes 9.
      code[pc] = (word & 0xFFFF) | uint32_t{block_starts[OperandW(word)]} << 16;
    } else if (op == static_cast<uint8_t>(Op::BJ)) {
      // Rounds the number of targets up to whole words, so three targets take two. With block
      // starts 0, 5 and 9, the table word 0x00020001 becomes 0x00090005. A padding half of 0 names
      // block 0, which starts at 0, and so stays 0.
      const uint32_t words = (OperandW(word) + 1u) / 2u;
      for (uint32_t w = 1; w <= words; ++w) {
        const uint32_t table = code[pc + w];
        code[pc + w] = block_starts[table & 0xFFFF] | uint32_t{block_starts[table >> 16]} << 16;
      }
    }
    // Steps over the operand words as well. A name id or a table word read as an instruction could
    // look like a branch and be overwritten.
    pc += InstructionLength(word);
  }

  // A function whose last block does not end in a return or branch would run off its code; the guard
  // word turns that into the unreachable error. It lies past the line table's end, so it has no line.
  code.push_back(MakeWord(Op::UNREACHABLE));

  fn->property_caches.assign(cache_counter, PropertyCache{});
  for (size_t b = 0; b < f.blocks.size(); ++b) {
    const ZtirBlock& block = f.blocks[b];
    if (!block.handler) continue;
    const ZtirBlock& handler = f.blocks[static_cast<size_t>(*block.handler)];
    const uint16_t start = block_starts[b];
    // The end is exclusive: the start of the next block, or for the last block the code size,
    // which already includes the guard word.
    const auto end = static_cast<uint16_t>(b + 1 < block_starts.size() ? block_starts[b + 1] : code.size());
    const uint16_t handler_start = block_starts[static_cast<size_t>(*block.handler)];
    const uint16_t catch_register = handler.catch_register.value_or(kNoCatchRegister);
    // Neighbouring blocks with the same handler share one range. Blocks at 0 and 4, both handled
    // at 10 and followed by a block at 10, give the single range 0 to 10 rather than two.
    if (!fn->try_ranges.empty() && fn->try_ranges.back().end == start && fn->try_ranges.back().handler == handler_start) {
      fn->try_ranges.back().end = end;
    } else {
      fn->try_ranges.push_back({start, end, handler_start, catch_register});
    }
  }

  fn->register_count = f.register_count();
  fn->try_slot_count = f.try_slot_count;
  // Has to be read before pool.links is moved away below.
  fn->links_pending = pool.links.empty() ? 0 : 1;
  // This decides which family of loops CallFunction picks for the function.
  fn->language = (f.flags & kZtirFunctionZtl) ? FunctionLanguage::Script : FunctionLanguage::JavaScript;
  fn->constants = std::move(pool.values);
  fn->global_links = std::move(pool.links);
  fn->name_id = InternName(f.name);
  fn->file_id = InternName(f.location.file);
  // The forms, once the targets are positions and the constants known: the loops first, so that a
  // comparison before a loop's branch stays apart from it.
  FindNumericLoops(*fn);
  fn->ChooseFusedForms();
  return fn;
}

namespace {

}  // namespace

// Nothing touches the global object until both the reader and the flag check have accepted the
// module, so a refused one leaves no functions behind. The register stack is set up first, before
// any function can be installed.
bool IRModuleLoader::LoadBuffer(std::span<const uint8_t> bytes, std::string_view source) {
  GetInterpreter().EnsureRegisterStack();
  ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
  if (!read) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Refused ZTIR module '{}': {}\n", source, read.error().Text());
    return false;
  }
  const ZtirModule& module = read.value();
  if (const auto fault = ZtirFlagRefusal(module)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Refused ZTIR module '{}': {}\n", source, *fault);
    return false;
  }
  return Install(module, source);
}

bool IRModuleLoader::LoadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  switch (ReadModuleFile(path, bytes)) {
    case FileRead::Done: return LoadBuffer(bytes, path);
    case FileRead::Unopenable:
      log::GetDefaultLogger()->Log(log::Level::Error, "Could not open IR file '{}'.\n", path);
      break;
    case FileRead::TooLarge:
      log::GetDefaultLogger()->Log(log::Level::Error, "Refused ZTIR module '{}': the file is larger than {} MiB\n",
                                   path, kMaxModuleFileSize >> 20);
      break;
    case FileRead::Failed:
      log::GetDefaultLogger()->Log(log::Level::Error, "Could not read IR file '{}'.\n", path);
      break;
  }
  return false;
}

bool IRModuleLoader::Install(const ZtirModule& module, std::string_view source) {
  QXObjectBase* global = GetGlobalObject();
  std::vector<CScriptRef*> created;
  created.reserve(module.functions.size());
  for (const ZtirFunction& f : module.functions) {
    const KeyId name = InternName(f.name);
    // An existing global wins and the function is not even translated. This also settles a name
    // used twice within one module: the first function is already bound when the second is looked
    // up. Skipping is no failure, and Install still returns true.
    if (global->HasProperty(name)) {
      log::GetDefaultLogger()->Log(log::Level::Verbose,
                                   "warning :: function '{}' was not loaded into the global object, because a "
                                   "global with this name already exists.\n",
                                   f.name);
      continue;
    }
    std::unique_ptr<FunctionCode> code = TranslateZtirFunction(f);
    CScriptRef* object = CreateFunctionObject(f.name.c_str(), f.display_name ? f.display_name->c_str() : nullptr,
                                              f.param_count, code.get(), f.flags, module.module_tag);
    created.push_back(object);
    global->DefineOwnValue(name, MakeObjectValue(object), 0x75);
    // The function object was created with the bare pointer to this record, so the loader must
    // keep the record alive. Moving the unique_ptr changes its owner, not the address.
    functions_.push_back(std::move(code));
  }
  for (uint64_t index : module.startup_functions) {
    if (index < created.size()) {
      // The queue is a plain vector, so the root is what keeps a waiting function alive even if
      // its global is replaced before Release runs it.
      AddGCRoot(created[index]);
      startup_.push_back(created[index]);
    }
  }
  (void)source;
  return true;
}

// Runs the queued functions in the order they were added. All roots are dropped together once the
// loop ends, whether normally or by an exception, and the queue is emptied, so a second call does
// not run the same functions again.
void IRModuleLoader::Release() {
  // Unroot whatever did not run when a start-up function throws.
  struct Unroot {
    std::vector<CScriptRef*>& list;
    ~Unroot() {
      for (CScriptRef* f : list) RemoveGCRoot(f);
      list.clear();
    }
  } unroot{startup_};
  for (CScriptRef* f : startup_) RunStartupFunction(f);
}

// Loading and running the start-up functions must go through the same loader, since the queue
// between the two steps is its member.
bool LoadModuleBuffer(std::span<const uint8_t> bytes, std::string_view source) {
  return IRModuleLoader::Get().LoadBuffer(bytes, source);
}

bool LoadModuleFile(const std::string& path) { return IRModuleLoader::Get().LoadFile(path); }

void RunModuleStartupFunctions() { IRModuleLoader::Get().Release(); }

}  // namespace zt
