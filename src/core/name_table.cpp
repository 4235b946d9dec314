// The name table and property keys of values.
#include "core/name_table.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/function.h"
#include "core/hash_map.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/text_parsers.h"
#include "core/vm_state.h"

namespace zt {
namespace {

NameTable& Table() { return GetVMState().names; }

}  // namespace

// A block holds this many bytes of texts; a longer text gets a block of its own.
constexpr size_t kTextBlockSize = 64 * 1024;

NameTable::NameTable() { Reset(); }

NameTable::~NameTable() {
  for (char* block : text_blocks) MemoryManager::Free(block);
}

// Texts live until the table is reset: no id refers to them after that.
void NameTable::Reset() {
  index.Clear();  // its keys view the texts, and stale entries would name ids past the new end
  for (char* block : text_blocks) MemoryManager::Free(block);
  text_blocks.clear();
  block_room = 0;
  names.assign(kFirstNameId, nullptr);
  symbol_counter = 0;
}

KeyId NameTable::Intern(std::string_view text) {
  if (const KeyId* id = index.Get(text)) return *id;
  const size_t size = text.size() + 1;
  char* copy;
  if (size > kTextBlockSize / 4) {
    // A long text: its own block, kept before the last so the last block's room stays usable.
    copy = static_cast<char*>(MemoryManager::Alloc(size, "libs/ztutils/ztutils/QXStd", 0, false));
    text_blocks.insert(text_blocks.empty() ? text_blocks.end() : text_blocks.end() - 1, copy);
  } else {
    if (size > block_room) {
      text_blocks.push_back(
          static_cast<char*>(MemoryManager::Alloc(kTextBlockSize, "libs/ztutils/ztutils/QXStd", 0, false)));
      block_room = kTextBlockSize;
    }
    copy = text_blocks.back() + (kTextBlockSize - block_room);
    block_room -= size;
  }
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  const auto id = static_cast<KeyId>(names.size());
  names.push_back(copy);
  index.Insert(std::string_view(copy, text.size()), id);
  return id;
}

KeyId InternName(std::string_view text) { return Table().Intern(text); }

KeyId InternIndexName(int64_t index) { return Table().Intern(std::to_string(index)); }

KeyId InternNewSymbolName() {
  NameTable& table = Table();
  return table.Intern("@@Symbol@@" + std::to_string(table.symbol_counter++));
}

bool IsSymbolName(KeyId id) {
  const char* text = GetNameText(id);
  return std::strlen(text) >= 10 && std::memcmp(text, "@@Symbol@@", 10) == 0;
}

const char* GetNameText(KeyId id) {
  const NameTable& table = Table();
  if (id >= table.names.size()) return "<unknown variable>";
  const char* text = table.names[id];
  return text ? text : "";  // reserved ids have no text
}

std::optional<KeyId> FindName(std::string_view text) {
  if (const KeyId* id = Table().index.Get(text)) return *id;
  return std::nullopt;
}

ztval GetNameStringValue(KeyId id) { return MakeStringValueFromCString(GetNameText(id)); }

void ResetNameTable() { Table().Reset(); }

size_t NameCount() { return Table().names.size(); }

const StandardNames& InternStandardNames() {
  NameTable& table = Table();
  table.standard = {table.Intern("length"), table.Intern("callee"), table.Intern("@@Closure@@")};
  return table.standard;
}

const StandardNames& GetStandardNames() { return Table().standard; }

std::optional<int64_t> NameToIndex(KeyId id) { return TryParseInt64(GetNameText(id)); }

KeyId ValueToPropertyKey(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Object: {
      QXObjectBase* object = ValueAsObject(v);
      if (QXSymbolBox* symbol = TaggedCast<QXSymbolBox>(object)) return static_cast<KeyId>(symbol->key_id);
      if (!object) break;
      // Other objects name the text their toString gives.
      CScriptRef* to_string = RequireFunction(object->Get(InternName("toString")));
      const ztval text = JS_CallObject(object, to_string, 0, nullptr);
      return InternName(RequireString(text)->view());
    }
    case ValueKind::String:
      return InternName(ValueAsString(v)->view());
    case ValueKind::Number: {
      const double d = RealOf(v);
      if (std::isnan(d) || std::trunc(d) != d) break;
      // Out of the int64 range (infinities too) the truncation gives the integer indefinite value, as
      // the hardware conversion does.
      const bool in_range = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
      return InternIndexName(in_range ? static_cast<int64_t>(d) : INT64_MIN);
    }
    case ValueKind::Int32: return InternIndexName(AsInt32(v));
    case ValueKind::Int64: return InternIndexName(DecodeInt64(v));
    case ValueKind::Bool: return InternIndexName(AsBool(v) ? 1 : 0);
    default: break;
  }
  RaiseError("Invalid symbol type");
}

}  // namespace zt
