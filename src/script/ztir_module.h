// ZTIR modules decoded into plain structures, and the reader that refuses damaged or inconsistent ones.
//
// A module is outside input (a game archive or a file). ReadZtirModule verifies the FlatBuffers buffer,
// copies everything into the structures below and checks every operand against the tables it indexes, so
// that the translation into bytecode can trust what it gets: all of a module or none of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zt {

// Function flags as a module writes them; exactly one of the two language bits is meant to be set.
enum ZtirFunctionFlag : uint32_t {
  kZtirFunctionZtl = 1u << 0,
  kZtirFunctionJs = 1u << 1,
  kZtirFunctionArrow = 1u << 2,
  kZtirFunctionGenerator = 1u << 3,
  kZtirFunctionAsync = 1u << 4,
  kZtirFunctionConstructor = 1u << 5,
};

// Union type codes of constants. Codes 0 and 10-255 are undefined; 9 is a second code for a global link.
enum class ZtirConstantCode : uint8_t {
  None = 0,
  Real = 1,
  Int32 = 2,
  Int64 = 3,
  Bool = 4,
  String = 5,
  Name = 6,
  Special = 7,
  GlobalLink = 8,
  GlobalLink2 = 9,
};

// What a constant stands for once its type code and special value are folded.
enum class ZtirConstantKind : uint8_t {
  Undefined,
  Null,
  Unset,
  Real,
  Int32,
  Int64,
  Bool,
  String,      // a new string made from text
  Name,        // the interned id of text: an operand of property instructions, never a value
  GlobalLink,  // the global named by text, unset until the function first runs
};

struct ZtirConstant {
  uint8_t type_code = 0;  // as written, 0-255
  double real = 0.0;
  int32_t int32 = 0;
  int64_t int64 = 0;
  bool boolean = false;
  uint8_t special = 0;  // IRSpecialConst payload; 0 (null) when the field is absent
  std::string text;     // String, Name, GlobalLink and GlobalLink2

  ZtirConstantKind kind() const;
  bool IsName() const { return type_code == static_cast<uint8_t>(ZtirConstantCode::Name); }

  // Makers of each kind, for tests and the assembler.
  static ZtirConstant OfCode(uint8_t code);
  static ZtirConstant Real(double v);
  static ZtirConstant Int32(int32_t v);
  static ZtirConstant Int64(int64_t v);
  static ZtirConstant Bool(bool v);
  static ZtirConstant Special(uint8_t v);
  static ZtirConstant Text(ZtirConstantCode code, std::string v);  // String, Name, GlobalLink, GlobalLink2

  bool operator==(const ZtirConstant& other) const;  // reals compare by bits, so NaN payloads count
};

struct ZtirLocation {
  uint32_t line = 0;
  std::string file;
  bool operator==(const ZtirLocation&) const = default;
};

struct ZtirInstruction {
  uint16_t op = 0;
  std::vector<uint16_t> operands;
  ZtirLocation location;
  bool operator==(const ZtirInstruction&) const = default;
};

struct ZtirBlock {
  std::optional<uint16_t> catch_register;  // set on a handler block: the register the thrown value goes to
  std::optional<int32_t> handler;          // set on a protected block: the index of its handler block
  std::vector<ZtirInstruction> instructions;
  // Filled by validation: the position, in bytecode words, where the block's code starts.
  uint16_t code_start = 0;
  bool operator==(const ZtirBlock&) const = default;
};

struct ZtirFunction {
  std::string name;
  std::optional<std::string> display_name;
  uint32_t flags = 0;
  int32_t param_count = 0;
  uint16_t try_slot_count = 0;
  std::vector<std::optional<std::string>> registers;  // one per register: its source name, if any
  std::vector<ZtirConstant> constants;
  std::vector<ZtirBlock> blocks;
  ZtirLocation location;
  // Filled by validation: the length of the function's bytecode in words.
  uint32_t code_length = 0;

  uint16_t register_count() const { return static_cast<uint16_t>(registers.size()); }
  bool operator==(const ZtirFunction&) const = default;
};

struct ZtirModule {
  int32_t module_tag = 0;
  std::vector<ZtirFunction> functions;
  // Positions in the list of functions an installation creates (functions it skips take none).
  std::vector<uint64_t> startup_functions;
  bool operator==(const ZtirModule&) const = default;
};

// Why a module, or a text for the assembler, was refused.
struct ZtirError {
  std::string reason;
  int32_t function = -1;  // index of the function to blame, -1 for the module as a whole
  std::string function_name;
  int32_t block = -1;        // with instruction: where in the function, -1 when not in code
  int32_t instruction = -1;
  int32_t line = 0;  // assembler text line, 0 when not from text

  // One line naming the function, the place and the reason.
  std::string Text() const;
};

template <class T>
class ZtirResult {
 public:
  ZtirResult(T value) : state_(std::move(value)) {}
  ZtirResult(ZtirError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const ZtirError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ZtirError> state_;
};

// Reading modules.

// Verifies, decodes and validates a module. The bytes are copied; they need not outlive the result and need
// no particular alignment. On success every operand has been checked and the code layout fields are filled.
ZtirResult<ZtirModule> ReadZtirModule(std::span<const uint8_t> bytes);

// Verifies and decodes without the checks of ValidateZtirModule (the disassembler shows refused modules).
ZtirResult<ZtirModule> DecodeZtirModule(std::span<const uint8_t> bytes);

// The operand and layout checks alone; fills code_start and code_length. Returns the first fault.
std::optional<ZtirError> ValidateZtirModule(ZtirModule& module);

// The first function whose flags the function makers refuse (neither script language nor JavaScript, or
// script language with a JavaScript kind), as "function 'name': reason"; nothing when all are accepted.
std::optional<std::string> ZtirFlagRefusal(const ZtirModule& module);
// Why the runtime's loader would refuse a decoded module: the checks of ValidateZtirModule, then the
// flags; nothing when it would be installed. The packer and the assembler check with it.
std::optional<std::string> ZtirModuleRefusal(ZtirModule& module);

// Writing modules (the assembler and tests; the runtime itself only reads). Writes what it is given, valid
// or not; only a function's constants_type vector is left out when its pool is empty.
std::vector<uint8_t> WriteZtirModule(const ZtirModule& module);

}  // namespace zt
