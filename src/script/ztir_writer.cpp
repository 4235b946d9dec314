// Writing ZTIR modules from plain structures, for the assembler and for tests. The runtime only reads them.
#include "script/ztir_module.h"
#include "script/ztir_schema_generated.h"

namespace zt {

namespace fb = zt::ztir;

namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// Turns a ZtirModule into the bytes of one finished FlatBuffer. WriteZtirModule passes a single
// builder down through functions, constants, blocks and instructions, and each helper returns an
// offset that has meaning only in that builder. The builder cannot start a string, vector or table
// inside an open table, so children are written first and the table that refers to them last.
flatbuffers::Offset<fb::IRLocationDef> WriteLocation(Builder& b, const ZtirLocation& location) {
  return fb::CreateIRLocationDef(b, location.line, b.CreateSharedString(location.file));
}

flatbuffers::Offset<void> WriteConstant(Builder& b, const ZtirConstant& c) {
  switch (static_cast<ZtirConstantCode>(c.type_code)) {
    case ZtirConstantCode::Real: {
      // Written even when it equals the default, so that -0.0 keeps its sign.
      b.ForceDefaults(true);
      const auto offset = fb::CreateIRRealConst(b, c.real).Union();
      // The builder is shared by the whole module; left on, the setting would make later tables
      // store their default fields too.
      b.ForceDefaults(false);
      return offset;
    }
    case ZtirConstantCode::Int32: return fb::CreateIRInt32Const(b, c.int32).Union();
    case ZtirConstantCode::Int64: return fb::CreateIRInt64Const(b, c.int64).Union();
    case ZtirConstantCode::Bool: return fb::CreateIRBoolConst(b, c.boolean).Union();
    case ZtirConstantCode::String: return fb::CreateIRStringConst(b, b.CreateString(c.text)).Union();
    case ZtirConstantCode::Name: return fb::CreateIRNameConst(b, b.CreateString(c.text)).Union();
    case ZtirConstantCode::Special: return fb::CreateIRSpecialConst(b, c.special).Union();
    case ZtirConstantCode::GlobalLink:
    // Both link codes share one table shape; the code stored in the type vector tells them apart.
    case ZtirConstantCode::GlobalLink2: return fb::CreateIRGlobalLinkConst(b, b.CreateString(c.text)).Union();
    default: {
      // Codes without a member table still need an entry in the offset vector: an empty table.
      const flatbuffers::uoffset_t start = b.StartTable();
      return flatbuffers::Offset<void>(b.EndTable(start));
    }
  }
}

flatbuffers::Offset<fb::IRBlockDef> WriteBlock(Builder& b, const ZtirBlock& block) {
  std::vector<flatbuffers::Offset<fb::IRInstructionDef>> instructions;
  instructions.reserve(block.instructions.size());
  for (const ZtirInstruction& ins : block.instructions) {
    // Operands and location must be complete before the instruction table that points to them is
    // opened.
    const auto operands = b.CreateVector(ins.operands);
    const auto location = WriteLocation(b, ins.location);
    instructions.push_back(fb::CreateIRInstructionDef(b, ins.op, operands, location));
  }
  const auto instruction_vector = b.CreateVector(instructions);
  // An offset of 0 leaves the field out. Since the register sits in a table of its own, a catch
  // into register 0 stays distinct from no catch at all.
  const auto catch_def = block.catch_register ? fb::CreateIRCatchDef(b, *block.catch_register) : 0;
  const auto handler_def = block.handler ? fb::CreateIRHandlerDef(b, *block.handler) : 0;
  return fb::CreateIRBlockDef(b, catch_def, handler_def, instruction_vector);
}

flatbuffers::Offset<fb::IRFunctionDef> WriteFunction(Builder& b, const ZtirFunction& f) {
  const auto name = b.CreateString(f.name);
  const auto display_name = f.display_name ? b.CreateString(*f.display_name) : 0;

  std::vector<flatbuffers::Offset<fb::IRRegisterDef>> registers;
  registers.reserve(f.registers.size());
  for (const auto& reg : f.registers) {
    // A register without a name still gets a table, so that list positions keep matching the
    // registers.
    registers.push_back(fb::CreateIRRegisterDef(b, reg ? b.CreateSharedString(*reg) : 0));
  }
  const auto register_vector = b.CreateVector(registers);

  std::vector<uint8_t> types;
  std::vector<flatbuffers::Offset<void>> values;
  for (const ZtirConstant& c : f.constants) {
    // Types and values grow in step: entry i of both vectors describes constant i, and the value's
    // offset alone does not say which table it points to.
    types.push_back(c.type_code);
    values.push_back(WriteConstant(b, c));
  }
  // Without constants the type vector is absent while the value vector is present and empty.
  const auto type_vector = types.empty() ? 0 : b.CreateVector(types);
  const auto value_vector = b.CreateVector(values);

  std::vector<flatbuffers::Offset<fb::IRBlockDef>> blocks;
  blocks.reserve(f.blocks.size());
  for (const ZtirBlock& block : f.blocks) blocks.push_back(WriteBlock(b, block));
  const auto block_vector = b.CreateVector(blocks);
  const auto location = WriteLocation(b, f.location);

  return fb::CreateIRFunctionDef(b, name, display_name, f.flags, f.param_count, f.try_slot_count, register_vector,
                                 type_vector, value_vector, block_vector, location);
}

}  // namespace

std::vector<uint8_t> WriteZtirModule(const ZtirModule& module) {
  Builder b;
  std::vector<flatbuffers::Offset<fb::IRFunctionDef>> functions;
  functions.reserve(module.functions.size());
  for (const ZtirFunction& f : module.functions) functions.push_back(WriteFunction(b, f));
  const auto function_vector = b.CreateVector(functions);
  const auto startup_vector = b.CreateVector(module.startup_functions);
  b.Finish(fb::CreateIRModuleDef(b, module.module_tag, function_vector, startup_vector));
  // The bytes are copied out because the builder frees its buffer on return; the buffer may be
  // read only after Finish.
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

}  // namespace zt
