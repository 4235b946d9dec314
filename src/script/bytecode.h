// Compiled function records: code, constants, caches, try ranges, lines and breakpoints.
#pragma once

#include <cstdint>
#include <vector>

#include "core/function.h"
#include "core/property_shape.h"
#include "core/ztval.h"
#include "script/numeric_loops.h"
#include "script/opcodes.h"

namespace zt {

class QXAccessor;

// A property instruction's inline cache. Data entry: while the object's shape is `shape`, the property is
// at `slot`. Accessor entry (`shape` null): while the object's shape is `receiver_shape` (a tree shape, so
// its own keys lack the name), its method table is `methods` and its prototype is `holder`, whose slot
// `slot` still holds the word `accessor_word`, the property is that accessor (`accessor`); only the
// word's presence in the live holder makes `accessor` safe to follow, and `holder` is only compared.
struct PropertyCache {
  // What a read of a string primitive finds through `string_*`, which no object entry touches.
  enum class StringEntry : uint32_t { kNone, kLength, kPrototypeData };

  uint32_t slot = 0xFFFFFFFF;
  StringEntry string_entry = StringEntry::kNone;
  PropertyShape* shape = nullptr;
  PropertyShape* receiver_shape = nullptr;
  const ObjectMethodTable* methods = nullptr;
  QXObjectBase* holder = nullptr;
  ztval accessor_word = kUndefinedValue;
  QXAccessor* accessor = nullptr;
  // With an accessor entry for a built-in variable that allows it: the half's work without the call.
  ztval (*direct_get)(QXObjectBase* object) = nullptr;
  bool (*direct_set)(QXObjectBase* object, ztval value) = nullptr;
  // With direct_get, when its accessor gives a field (DirectAccessor::field): the float's distance in bytes
  // past the internal pointer of a receiver with `methods`, else -1.
  int32_t direct_field = -1;
  // String entry kPrototypeData: while String.prototype (`string_holder`) has the shape `string_holder_shape`
  // with `string_removal_count` removals (a dictionary shape changes in place), its slot `string_slot` holds
  // the instruction's name; while that slot holds `string_word`, a data value, every string reads that word.
  uint32_t string_slot = 0;
  uint32_t string_removal_count = 0;
  const PropertyShape* string_holder_shape = nullptr;
  QXObjectBase* string_holder = nullptr;
  ztval string_word = kUndefinedValue;
};

struct TryRange {
  uint16_t start;
  uint16_t end;  // covers start <= position < end
  uint16_t handler;
  uint16_t catch_register;  // 0xFFFF: none
};
inline constexpr uint16_t kNoCatchRegister = 0xFFFF;

struct GlobalLink {
  uint32_t name_id;
  uint16_t constant_index;
};

struct LineEntry {
  uint32_t position;
  int32_t line;
};

struct RegisterName {
  uint32_t name_id;
  uint16_t reg;
};

struct BreakpointPatch {
  uint16_t id = 0;
  uint32_t position = 0;
  std::vector<uint32_t> saved;  // the displaced words, then [BREAKPOINT_END, count]
  bool inserted = false;
};

// The compiled form of one script function. Records are never freed while functions may refer to them.
class FunctionCode {
 public:
  uint16_t register_count = 3;
  uint16_t try_slot_count = 0;
  uint8_t links_pending = 0;
  FunctionLanguage language = FunctionLanguage::Script;
  std::vector<uint32_t> code;
  std::vector<ztval> constants;
  std::vector<PropertyCache> property_caches;
  // Where CLOSURE_OBJ last found the callee's environment: the callees of one function share a shape.
  PropertyCache closure_cache;
  std::vector<TryRange> try_ranges;
  std::vector<GlobalLink> global_links;
  std::vector<LineEntry> lines;  // sorted by position; the last entry is {code length, -1}
  std::vector<RegisterName> register_names;
  // The loops that run on unboxed numbers, by the index their branch's loop form carries.
  std::vector<NumericLoop> numeric_loops;
  uint32_t name_id = 0;
  uint32_t file_id = 0;

  // The line of a position in words; -1 at or past the end of the code.
  int32_t FindLine(uint32_t position) const;
  // Fills each linked constant from the global object's own property, once.
  void ResolveGlobalLinks();
  // Marks each pair of instructions that a fused form runs together (the loader, once the branch targets
  // are positions), and takes every form back out (before the debugger patches the code).
  void ChooseFusedForms();
  void RestorePlainOpcodes();
  BreakpointPatch InsertBreakpoint(uint16_t id, uint32_t file_id, int32_t line);
  void RestoreBreakpoint(const BreakpointPatch& patch);
};

}  // namespace zt
