// Reading ZTIR modules: FlatBuffers verification, decoding into plain structures, and the operand checks
// that make the result safe to translate.
#include <cstring>
#include <limits>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "script/error_texts.h"
#include "script/ztir_module.h"
#include "script/ztir_ops.h"
#include "script/ztir_schema_generated.h"

namespace zt {

namespace fb = zt::ztir;

// Never fails: code 0, codes with no case here and special values other than 0 and 2 all read as
// Undefined. Both link codes give the same kind, so two constants of equal kind can still differ
// in type_code.
ZtirConstantKind ZtirConstant::kind() const {
  switch (static_cast<ZtirConstantCode>(type_code)) {
    case ZtirConstantCode::Real: return ZtirConstantKind::Real;
    case ZtirConstantCode::Int32: return ZtirConstantKind::Int32;
    case ZtirConstantCode::Int64: return ZtirConstantKind::Int64;
    case ZtirConstantCode::Bool: return ZtirConstantKind::Bool;
    case ZtirConstantCode::String: return ZtirConstantKind::String;
    case ZtirConstantCode::Name: return ZtirConstantKind::Name;
    case ZtirConstantCode::Special:
      if (special == 0) return ZtirConstantKind::Null;
      if (special == 2) return ZtirConstantKind::Unset;
      return ZtirConstantKind::Undefined;
    case ZtirConstantCode::GlobalLink:
    case ZtirConstantCode::GlobalLink2: return ZtirConstantKind::GlobalLink;
    default: return ZtirConstantKind::Undefined;
  }
}

ZtirConstant ZtirConstant::OfCode(uint8_t code) {
  ZtirConstant c;
  c.type_code = code;
  return c;
}

namespace {

// A constant of the code with one payload field set.
template <typename T>
ZtirConstant ConstantWith(ZtirConstantCode code, T ZtirConstant::*field, T v) {
  // The payload fields not named by the pointer to member keep their defaults. operator== depends
  // on that, because it compares every payload field whatever the type code.
  ZtirConstant c = ZtirConstant::OfCode(static_cast<uint8_t>(code));
  c.*field = std::move(v);
  return c;
}

}  // namespace

ZtirConstant ZtirConstant::Real(double v) { return ConstantWith(ZtirConstantCode::Real, &ZtirConstant::real, v); }
ZtirConstant ZtirConstant::Int32(int32_t v) { return ConstantWith(ZtirConstantCode::Int32, &ZtirConstant::int32, v); }
ZtirConstant ZtirConstant::Int64(int64_t v) { return ConstantWith(ZtirConstantCode::Int64, &ZtirConstant::int64, v); }
ZtirConstant ZtirConstant::Bool(bool v) { return ConstantWith(ZtirConstantCode::Bool, &ZtirConstant::boolean, v); }
ZtirConstant ZtirConstant::Special(uint8_t v) {
  return ConstantWith(ZtirConstantCode::Special, &ZtirConstant::special, v);
}
// The code is stored unchecked; only the codes that DecodeConstant fills from strings (String,
// Name and the two global links) make use of the text.
ZtirConstant ZtirConstant::Text(ZtirConstantCode code, std::string v) {
  return ConstantWith(code, &ZtirConstant::text, std::move(v));
}

// The double is compared by its bytes, not by value: 0.0 and -0.0 are different constants, while a
// NaN equals another NaN with the same bits. A plain == would merge the zeros and never match a
// NaN.
bool ZtirConstant::operator==(const ZtirConstant& other) const {
  return type_code == other.type_code && std::memcmp(&real, &other.real, sizeof real) == 0 &&
         int32 == other.int32 && int64 == other.int64 && boolean == other.boolean && special == other.special &&
         text == other.text;
}

std::string ZtirError::Text() const {
  std::string text;
  if (line > 0) text += "line " + std::to_string(line) + ": ";
  if (function >= 0) {
    text += "function '" + function_name + "' (#" + std::to_string(function) + ")";
    if (block >= 0) text += ", block " + std::to_string(block);
    if (instruction >= 0) text += ", instruction " + std::to_string(instruction);
    text += ": ";
  }
  return text + reason;
}

namespace {

// The generated tables inherit privately from flatbuffers::Table; the verifier steps below need its methods.
template <class T>
const flatbuffers::Table* AsTable(const T* table) {
  // A generated table is only a view laid over the buffer bytes, so the cast keeps the address and
  // only changes which methods can be called.
  return reinterpret_cast<const flatbuffers::Table*>(table);
}

// The verifier aligns a vector's length field but not its elements, which 8-byte elements need. Writers do
// not align an empty vector's (absent) elements.
template <class T>
bool VerifyAlignedVector(const flatbuffers::Verifier& v, const uint8_t* buffer, const flatbuffers::Vector<T>* vec) {
  // This must come first: it establishes that the length field lies in the buffer before size()
  // reads it. An absent vector passes, so a caller that needs one has to check its offset as
  // required beforehand.
  if (!v.VerifyVector(vec)) return false;
  // The length takes 4 bytes ahead of the elements. For 8-byte elements, a vector at offset 4 has
  // its data at 8 and passes; one at offset 8 has its data at 12 and is refused.
  return vec == nullptr || vec->size() == 0 ||
         v.VerifyAlignment(static_cast<size_t>(reinterpret_cast<const uint8_t*>(vec->Data()) - buffer), sizeof(T));
}

// The constant pool, verified entry by entry. Entries without a type code are left for the decoder to
// refuse with a clearer message; codes 0 and 10-255 are never dereferenced.
bool VerifyConstants(flatbuffers::Verifier& v, const fb::IRFunctionDef* f) {
  const auto* values = f->constants();
  const auto* types = f->constants_type();
  // A missing vector is no fault at this stage. DecodeFunction refuses a missing pool, and a
  // missing type vector whenever the pool has entries.
  if (values == nullptr || types == nullptr) return true;
  for (flatbuffers::uoffset_t i = 0; i < values->size() && i < types->size(); ++i) {
    const auto type = types->GetEnum<fb::IRConstant>(i);
    // The same range test decides has_table in DecodeFunction. The two must agree, or the decoder
    // would read a table that was never verified here.
    if (type == fb::IRConstant_NONE || type > fb::IRConstant_MAX) continue;
    if (!fb::VerifyIRConstant(v, values->Get(i), type)) return false;
  }
  return true;
}

// The generated verifier of IRFunctionDef, except for the constant pool: that one insists on a type vector of
// exactly the pool's length, while an empty pool may come without one.
bool VerifyFunction(flatbuffers::Verifier& v, const fb::IRFunctionDef* f) {
  using F = fb::IRFunctionDef;
  const flatbuffers::Table* t = AsTable(f);
  // The order of this chain matters: each offset is verified before the accessor that follows it,
  // and each vector before its elements are visited. The fields checked as required (name,
  // registers, blocks, location) are the ones DecodeFunction reads without a null test; display
  // name and both constant vectors may be absent.
  return t->VerifyTableStart(v) &&
         t->VerifyOffsetRequired(v, F::VT_NAME) && v.VerifyString(f->name()) &&
         t->VerifyOffset(v, F::VT_DISPLAY_NAME) && v.VerifyString(f->display_name()) &&
         t->VerifyField<uint32_t>(v, F::VT_FLAGS, 4) &&
         t->VerifyField<int32_t>(v, F::VT_PARAM_COUNT, 4) &&
         t->VerifyField<uint16_t>(v, F::VT_TRY_SLOT_COUNT, 2) &&
         t->VerifyOffsetRequired(v, F::VT_REGISTERS) && v.VerifyVector(f->registers()) &&
         v.VerifyVectorOfTables(f->registers()) &&
         t->VerifyOffset(v, F::VT_CONSTANTS_TYPE) && v.VerifyVector(f->constants_type()) &&
         t->VerifyOffset(v, F::VT_CONSTANTS) && v.VerifyVector(f->constants()) && VerifyConstants(v, f) &&
         t->VerifyOffsetRequired(v, F::VT_BLOCKS) && v.VerifyVector(f->blocks()) &&
         v.VerifyVectorOfTables(f->blocks()) &&
         t->VerifyOffsetRequired(v, F::VT_LOCATION) && v.VerifyTable(f->location()) &&
         v.EndTable();
}

// The name of a function whose table failed verification, when at least that much of it is sound.
std::string ReadableName(const uint8_t* data, size_t size, const fb::IRFunctionDef* f) {
  // A new verifier starts with its own table and depth counts, so whatever the failed pass used up
  // does not affect reading the name.
  flatbuffers::Verifier v(data, size);
  const flatbuffers::Table* t = AsTable(f);
  if (t->VerifyTableStart(v) && t->VerifyOffsetRequired(v, fb::IRFunctionDef::VT_NAME) &&
      v.VerifyString(f->name())) {
    return f->name()->str();
  }
  return "?";
}

// Leaves the position fields at their defaults. FunctionError adds the function, and
// FunctionValidator::Fail adds block and instruction on top of that.
ZtirError ModuleError(std::string reason) {
  ZtirError error;
  error.reason = std::move(reason);
  return error;
}

ZtirError FunctionError(int32_t index, const std::string& name, std::string reason) {
  ZtirError error = ModuleError(std::move(reason));
  error.function = index;
  error.function_name = name;
  return error;
}

// Neither the location nor its file is tested for null, so both must have been verified as
// present.
ZtirLocation DecodeLocation(const fb::IRLocationDef* location) {
  ZtirLocation decoded;
  decoded.line = location->line();
  decoded.file = location->file()->str();
  return decoded;
}

// The table must already be verified as the type its code names, since the casts check nothing. It
// may be null only for codes that reach the default branch, which keep just their type code.
// Strings are copied out, so the constant does not depend on the buffer afterwards.
ZtirConstant DecodeConstant(uint8_t code, const void* table) {
  ZtirConstant c;
  c.type_code = code;
  switch (static_cast<ZtirConstantCode>(code)) {
    case ZtirConstantCode::Real: c.real = static_cast<const fb::IRRealConst*>(table)->value(); break;
    case ZtirConstantCode::Int32: c.int32 = static_cast<const fb::IRInt32Const*>(table)->value(); break;
    case ZtirConstantCode::Int64: c.int64 = static_cast<const fb::IRInt64Const*>(table)->value(); break;
    case ZtirConstantCode::Bool: c.boolean = static_cast<const fb::IRBoolConst*>(table)->value(); break;
    case ZtirConstantCode::String: c.text = static_cast<const fb::IRStringConst*>(table)->value()->str(); break;
    case ZtirConstantCode::Name: c.text = static_cast<const fb::IRNameConst*>(table)->value()->str(); break;
    case ZtirConstantCode::Special: c.special = static_cast<const fb::IRSpecialConst*>(table)->value(); break;
    case ZtirConstantCode::GlobalLink:
    case ZtirConstantCode::GlobalLink2:
      c.text = static_cast<const fb::IRGlobalLinkConst*>(table)->value()->str();
      break;
    default: break;
  }
  return c;
}

// Copies a verified function table. Only the constant pool can still be refused here.
std::optional<ZtirError> DecodeFunction(const fb::IRFunctionDef* def, int32_t index, ZtirFunction* out) {
  // Fields are written straight into the caller's object, so after an error it is left partly
  // filled and should be dropped.
  ZtirFunction& f = *out;
  f.name = def->name()->str();
  if (def->display_name() != nullptr) f.display_name = def->display_name()->str();
  f.flags = def->flags();
  f.param_count = def->param_count();
  f.try_slot_count = def->try_slot_count();
  f.location = DecodeLocation(def->location());

  f.registers.reserve(def->registers()->size());
  for (const fb::IRRegisterDef* reg : *def->registers()) {
    f.registers.push_back(reg->name() != nullptr ? std::optional<std::string>(reg->name()->str()) : std::nullopt);
  }

  const auto* values = def->constants();
  const auto* types = def->constants_type();
  if (values == nullptr) return FunctionError(index, f.name, "the constant pool is missing");
  const flatbuffers::uoffset_t type_count = types != nullptr ? types->size() : 0;
  // Surplus type codes are ignored; only a shortage is refused. With 3 constants and 2 codes the
  // function fails, while an empty pool without a type vector compares 0 with 0 and passes.
  if (type_count < values->size()) {
    return FunctionError(index, f.name,
                         std::to_string(values->size()) + " constants but only " + std::to_string(type_count) +
                             " constant type codes");
  }
  f.constants.reserve(values->size());
  for (flatbuffers::uoffset_t i = 0; i < values->size(); ++i) {
    const uint8_t code = types->Get(i);
    // Entries outside the union's range get a null table and are kept rather than skipped, so that
    // operands still index the pool by its original positions.
    const bool has_table = code != 0 && code <= fb::IRConstant_MAX;
    f.constants.push_back(DecodeConstant(code, has_table ? values->Get(i) : nullptr));
  }

  f.blocks.reserve(def->blocks()->size());
  for (const fb::IRBlockDef* block_def : *def->blocks()) {
    ZtirBlock& block = f.blocks.emplace_back();
    // Catch register and handler are separate optional fields: a block may have either one without
    // the other. Their ranges are checked later, in FunctionValidator::Run.
    if (block_def->catch_() != nullptr) block.catch_register = block_def->catch_()->register_();
    if (block_def->handler() != nullptr) block.handler = block_def->handler()->block();
    block.instructions.reserve(block_def->instructions()->size());
    for (const fb::IRInstructionDef* ins_def : *block_def->instructions()) {
      ZtirInstruction& ins = block.instructions.emplace_back();
      ins.op = ins_def->op();
      ins.operands.assign(ins_def->operands()->begin(), ins_def->operands()->end());
      ins.location = DecodeLocation(ins_def->location());
    }
  }
  return std::nullopt;
}

// Expects data aligned for 64-bit scalars, which DecodeZtirModule arranges. Functions are verified
// and decoded one at a time, so an error can name the function at fault; the part already decoded
// is then discarded.
ZtirResult<ZtirModule> DecodeAligned(const uint8_t* data, size_t size) {
  if (size >= FLATBUFFERS_MAX_BUFFER_SIZE) return ModuleError("the module is 2 GiB or larger");
  // Every table visit is counted; a tree-shaped buffer has at most one table per 4 bytes. The bound keeps a
  // buffer whose offsets share subtrees from making verification take exponential time.
  flatbuffers::Verifier::Options options;
  // The one verifier serves the whole module, so this budget is shared by all its functions. A
  // 4000-byte buffer allows 4000 / 4 + 1024 = 2024 table visits.
  options.max_tables = static_cast<flatbuffers::uoffset_t>(size / 4 + 1024);
  flatbuffers::Verifier v(data, size, options);

  using flatbuffers::soffset_t;  // named by FLATBUFFERS_MIN_BUFFER_SIZE
  using flatbuffers::uoffset_t;
  // An offset of 0 is the verifier's answer for failure, so a buffer too short to hold a root can
  // share the same result and the same error.
  const uoffset_t root_offset = size >= FLATBUFFERS_MIN_BUFFER_SIZE ? v.VerifyOffset(0) : 0;
  if (root_offset == 0) return ModuleError("not a module: the root offset is missing or outside the buffer");
  const auto* root = reinterpret_cast<const fb::IRModuleDef*>(data + root_offset);
  const flatbuffers::Table* t = AsTable(root);
  // For the function list only the vector of offsets is verified here, not the tables it points
  // to. VerifyFunction does that in the loop below, before anything in a function is decoded.
  const bool root_ok = t->VerifyTableStart(v) && t->VerifyField<int32_t>(v, fb::IRModuleDef::VT_MODULE_TAG, 4) &&
                       t->VerifyOffsetRequired(v, fb::IRModuleDef::VT_FUNCTIONS) &&
                       v.VerifyVector(root->functions()) &&
                       t->VerifyOffsetRequired(v, fb::IRModuleDef::VT_STARTUP_FUNCTIONS) &&
                       VerifyAlignedVector(v, data, root->startup_functions()) && v.EndTable();
  if (!root_ok) return ModuleError("the module table is damaged or lacks its function or start-up lists");

  ZtirModule module;
  module.module_tag = root->module_tag();
  module.functions.reserve(root->functions()->size());
  for (flatbuffers::uoffset_t i = 0; i < root->functions()->size(); ++i) {
    const fb::IRFunctionDef* def = root->functions()->Get(i);
    const auto index = static_cast<int32_t>(i);
    // Get only computes the table's address from its stored offset, so def must not be read
    // through until this check has passed.
    if (!VerifyFunction(v, def)) {
      return FunctionError(index, ReadableName(data, size, def),
                           "the function table is damaged (a field outside the buffer, misaligned, or missing)");
    }
    if (auto error = DecodeFunction(def, index, &module.functions.emplace_back())) return *error;
  }
  // The entries are copied as they are; ValidateZtirModule checks that they name existing
  // functions.
  module.startup_functions.assign(root->startup_functions()->begin(), root->startup_functions()->end());
  return module;
}

std::string OperandText(size_t i) { return "operand " + std::to_string(i) + ": "; }

// The validator's texts for an index past the end of what it indexes: "<what> is out of range (<count>
// <unit>)" and "<what> is not below the <count name> <count>".
std::string OutOfRange(const std::string& what, size_t count, const char* unit) {
  return what + " is out of range (" + std::to_string(count) + " " + unit + ")";
}
std::string NotBelow(const std::string& what, const char* count_name, size_t count) {
  return what + " is not below the " + count_name + " " + std::to_string(count);
}
std::string PastThe16BitRange(const char* what, uint64_t position) {
  return what + std::string(" at bytecode word ") + std::to_string(position) + ", past the 16-bit range";
}

// Checks one function and lays out its code, writing each block's code_start and the function's
// code_length. block_ and instruction_ follow the walk so that Fail can say where it stopped; -1
// means not inside one. The function is held by reference and must outlive the validator.
class FunctionValidator {
 public:
  FunctionValidator(ZtirFunction& f, int32_t index) : f_(f), index_(index) {}

  std::optional<ZtirError> Run();

 private:
  ZtirError Fail(std::string reason) const {
    ZtirError error = FunctionError(index_, f_.name, std::move(reason));
    error.block = block_;
    error.instruction = instruction_;
    return error;
  }
  std::optional<ZtirError> CheckInstruction(const ZtirInstruction& ins);
  std::optional<ZtirError> CheckOperand(const ZtirInstruction& ins, size_t i);

  ZtirFunction& f_;
  const int32_t index_;
  int32_t block_ = -1;
  int32_t instruction_ = -1;
};

std::optional<ZtirError> FunctionValidator::Run() {
  const size_t register_count = f_.registers.size();
  // A count of 65535 makes 65534 the highest register index, which matches the upper end of
  // operand kind R.
  if (register_count > 0xFFFF) {
    return Fail(std::to_string(register_count) + " registers; a function can address at most 65535");
  }
  // Call frames set registers 0, 1 and 2 (this, other, global) before the first instruction.
  if (register_count < 3) {
    return Fail(std::to_string(register_count) + " registers; a function needs at least 3 (this, other, global)");
  }

  // Kept in 64 bits so that the running sum can pass the 16-bit limits and be compared with them
  // instead of wrapping around.
  uint64_t position = 0;
  for (size_t b = 0; b < f_.blocks.size(); ++b) {
    ZtirBlock& block = f_.blocks[b];
    block_ = static_cast<int32_t>(b);
    // Without this reset, a bad handler or catch register would be reported with the last
    // instruction index of the previous block.
    instruction_ = -1;
    // The handler index is signed, so the negative test has to come before the cast: -1 as size_t
    // would turn into a huge number and hide the real cause.
    if (block.handler && (*block.handler < 0 || static_cast<size_t>(*block.handler) >= f_.blocks.size())) {
      return Fail(OutOfRange("handler block " + std::to_string(*block.handler), f_.blocks.size(), "blocks"));
    }
    if (block.catch_register && *block.catch_register >= register_count) {
      return Fail(
          NotBelow("catch register " + std::to_string(*block.catch_register), "register count", register_count));
    }
    // Jump targets and try ranges hold block starts as 16-bit positions.
    if (position > 0xFFFF) {
      return Fail(PastThe16BitRange("the block starts", position));
    }
    block.code_start = static_cast<uint16_t>(position);
    for (size_t i = 0; i < block.instructions.size(); ++i) {
      instruction_ = static_cast<int32_t>(i);
      const ZtirInstruction& ins = block.instructions[i];
      // The check goes before the length: it bounds the operand counts that ZtirEmittedWords turns
      // into words. An opcode that emits nothing passes the check and adds 0, so it does not move
      // later blocks.
      if (auto error = CheckInstruction(ins)) return error;
      position += ZtirEmittedWords(ins.op, ins.operands.size());
    }
  }
  // The total length belongs to no single block, so a failure below should name the function only.
  block_ = -1;
  instruction_ = -1;
  // Positions are 16-bit wherever the interpreter and the debugger keep them.
  if (position > 0x10000) {
    return Fail("the code is " + std::to_string(position) + " bytecode words long; at most 65536 are addressable");
  }
  // Only the last block needs this test. Any earlier block ends where the next one starts, and
  // that start has already been held to 65535. A last block with a handler that ends at exactly
  // 65536 is refused, though the same length without a handler passes.
  if (!f_.blocks.empty() && f_.blocks.back().handler && position > 0xFFFF) {
    block_ = static_cast<int32_t>(f_.blocks.size() - 1);
    return Fail(PastThe16BitRange("the protected range ends", position));
  }
  f_.code_length = static_cast<uint32_t>(position);
  return std::nullopt;
}

std::optional<ZtirError> FunctionValidator::CheckInstruction(const ZtirInstruction& ins) {
  const ZtirOpInfo* info = FindZtirOp(ins.op);
  if (info == nullptr) return std::nullopt;  // emits nothing; only its line counts
  const size_t n = ins.operands.size();
  // The checks below rely on this: mov reads operands 0 and 1 directly, and the tail subtraction
  // would wrap if there were fewer operands than fixed ones.
  if (!info->AcceptsCount(n)) {
    return Fail(std::string(info->mnemonic) + " has " + std::to_string(n) + " operands; it needs " +
                (info->tail() ? "at least " : "") + std::to_string(info->fixed_count()));
  }
  // Counts that the bytecode stores in a byte or a u16: a larger list would be cut short there while its
  // words stay, and the interpreter would run the rest as instructions.
  const size_t tail = info->tail() ? n - info->fixed_count() : 0;
  if ((info->bytecode == Op::CALL || info->bytecode == Op::STATIC_CALL) && tail > 255) {
    return Fail(std::string(info->mnemonic) + " stages " + std::to_string(tail) + " arguments; at most 255 fit");
  }
  if (info->bytecode == Op::MAPPED_ARGS && tail > 255) {
    return Fail("mapped_args names " + std::to_string(tail) + " parameters; at most 255 fit");
  }
  if (info->bytecode == Op::BJ && tail > 0xFFFF) {
    return Fail("bj has " + std::to_string(tail) + " targets; at most 65535 fit");
  }
  // Having one wide side is enough for the 16-bit forms of mov: registers 300 and 5 pass in either
  // order, 300 and 301 do not.
  if (info->bytecode == Op::MOV && ins.operands[0] > 0xFF && ins.operands[1] > 0xFF) {
    return Fail("mov between registers " + std::to_string(ins.operands[0]) + " and " +
                std::to_string(ins.operands[1]) + ": only one of them may be above 255");
  }
  // With a tail every operand is checked. Without one, only those in the pattern are, because
  // extra operands are ignored.
  const size_t checked = info->tail() ? n : info->fixed_count();
  for (size_t i = 0; i < checked; ++i) {
    if (auto error = CheckOperand(ins, i)) return error;
  }
  return std::nullopt;
}

std::optional<ZtirError> FunctionValidator::CheckOperand(const ZtirInstruction& ins, size_t i) {
  const uint16_t value = ins.operands[i];
  const std::string v = std::to_string(value);
  // Indexing the table directly is in range because CheckInstruction has already returned for
  // opcodes that have no row.
  switch (kZtirOps[ins.op].kind(i)) {
    case 'r':
      if (value > 0xFF) return Fail(OperandText(i) + "register " + v + " is above 255, which only mov can address");
      // A narrow register must also exist in this function. With 10 registers, register 300 fails
      // the byte limit above and register 12 fails the count below.
      [[fallthrough]];
    case 'R':
      if (value >= f_.registers.size()) {
        return Fail(NotBelow(OperandText(i) + "register " + v, "register count", f_.registers.size()));
      }
      return std::nullopt;
    case 'k':
    case 'n': {
      if (value >= f_.constants.size()) {
        return Fail(OutOfRange(OperandText(i) + "constant " + v, f_.constants.size(), "constants"));
      }
      // A name constant becomes a key id, not a value word: loading it as a value would make a bogus word,
      // and reading a value as a name would make a bogus id.
      const bool wants_name = kZtirOps[ins.op].kind(i) == 'n';
      // Tested in both directions: n accepts name constants only, and k accepts everything else.
      // The index check above has to come first, as this reads the pool.
      if (f_.constants[value].IsName() != wants_name) {
        return Fail(OperandText(i) + "constant " + v + (wants_name ? " is not a name" : " is a name, not a value"));
      }
      return std::nullopt;
    }
    case 'b':
      if (value >= f_.blocks.size()) {
        return Fail(OutOfRange(OperandText(i) + "block " + v, f_.blocks.size(), "blocks"));
      }
      return std::nullopt;
    case 't':
      if (value >= f_.try_slot_count) {
        return Fail(NotBelow(OperandText(i) + "try slot " + v, "try-slot count", f_.try_slot_count));
      }
      return std::nullopt;
    // Kind u ends here: any 16-bit value is accepted.
    default: return std::nullopt;
  }
}

}  // namespace

// Takes the module by non-const reference because validation also fills in code positions. It
// stops at the first fault, and by then the functions before it already have theirs.
std::optional<ZtirError> ValidateZtirModule(ZtirModule& module) {
  for (size_t i = 0; i < module.functions.size(); ++i) {
    if (auto error = FunctionValidator(module.functions[i], static_cast<int32_t>(i)).Run()) return error;
  }
  for (size_t i = 0; i < module.startup_functions.size(); ++i) {
    // The entry stays 64 bits wide for the comparison; narrowing it first could turn a huge value
    // into a valid index.
    const uint64_t entry = module.startup_functions[i];
    if (entry >= module.functions.size()) {
      return ModuleError("start-up entry " + std::to_string(i) + " names function " + std::to_string(entry) +
                         " of " + std::to_string(module.functions.size()));
    }
  }
  return std::nullopt;
}

namespace {

// The text with each "{}" replaced by the next argument, in order.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string> args) {
  // Text put in is not scanned again, so an argument containing "{}" stays literal. With one
  // argument "1", "a {} b {}" becomes "a 1 b {}": placeholders without an argument stay, and
  // surplus arguments are dropped.
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{}") == 0 && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns nothing when the flags are acceptable. The ZTL flag excludes JS, arrow, async and
// generator; without it the JS flag is required, and then the other three may be combined freely.
std::optional<std::string> FlagFault(uint32_t flags) {
  const auto word = [flags](uint32_t bit) { return std::string((flags & bit) != 0 ? "true" : "false"); };
  if (flags & kZtirFunctionZtl) {
    if (flags & (kZtirFunctionJs | kZtirFunctionArrow | kZtirFunctionAsync | kZtirFunctionGenerator)) {
      return FillPlaceholders(kInvalidZtlFunctionFlags,
                              {std::to_string(flags), word(kZtirFunctionZtl), word(kZtirFunctionJs),
                               word(kZtirFunctionArrow), word(kZtirFunctionAsync), word(kZtirFunctionGenerator)});
    }
    return std::nullopt;
  }
  // Arrow, async or generator alone do not set a language, so such flags are refused just like a
  // word with no flags at all.
  if (flags & kZtirFunctionJs) return std::nullopt;
  return FillPlaceholders(kNoLanguageSet, {std::to_string(flags)});
}

}  // namespace

// Reports only the first function with a fault. ReadZtirModule does not make this check;
// ZtirModuleRefusal does.
std::optional<std::string> ZtirFlagRefusal(const ZtirModule& module) {
  for (const ZtirFunction& f : module.functions) {
    if (const auto fault = FlagFault(f.flags)) return "function '" + f.name + "': " + *fault;
  }
  return std::nullopt;
}

// Structure is checked before flags, so a module with both kinds of fault reports the structural
// one. When nothing is returned, the module also has its code positions filled in.
std::optional<std::string> ZtirModuleRefusal(ZtirModule& module) {
  if (auto error = ValidateZtirModule(module)) return error->Text();
  return ZtirFlagRefusal(module);
}

// Decodes without validating: indices inside the result are unchecked and code positions are not
// computed until ValidateZtirModule has run.
ZtirResult<ZtirModule> DecodeZtirModule(std::span<const uint8_t> bytes) {
  // Scalars are read in place, so the buffer must sit at an address aligned for its widest scalar; the
  // verifier checks alignment relative to the buffer start only. A module inside an archive may sit anywhere.
  constexpr size_t kAlign = alignof(uint64_t);
  if (reinterpret_cast<uintptr_t>(bytes.data()) % kAlign == 0) return DecodeAligned(bytes.data(), bytes.size());
  // The extra word covers the remainder of the division: 20 bytes need 20 / 8 + 1 = 3 words. The
  // array may be freed on return because the decoded module holds copies of its strings and lists.
  std::unique_ptr<uint64_t[]> copy(new uint64_t[bytes.size() / sizeof(uint64_t) + 1]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  // The original byte count is passed, not the rounded-up one, so the uninitialized padding behind
  // the copy lies outside what the verifier accepts.
  return DecodeAligned(reinterpret_cast<const uint8_t*>(copy.get()), bytes.size());
}

ZtirResult<ZtirModule> ReadZtirModule(std::span<const uint8_t> bytes) {
  ZtirResult<ZtirModule> result = DecodeZtirModule(bytes);
  if (!result) return result;
  // Validation works on the module inside the result, so the code positions it computes are part
  // of what is returned. On failure the decoded module is dropped and only the error comes back.
  if (auto error = ValidateZtirModule(result.value())) return *error;
  return result;
}

}  // namespace zt
