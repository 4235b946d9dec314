// The name table and property keys of values.
#include "core/name_table.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/function.h"
#include "core/hashing.h"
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
// Each text is stored as its length, its bytes and a NUL.
constexpr size_t kLengthSize = sizeof(int32_t);

namespace {

int32_t TextHash(std::string_view text) {
  const uint32_t h = MurmurHash3_x86_32(text.data(), static_cast<int32_t>(text.size()), 1) & 0x7FFFFFFFu;
  return h == 0 ? 1 : static_cast<int32_t>(h);
}

// The length stored before a text of the table.
size_t StoredLength(const char* text) {
  int32_t length;
  std::memcpy(&length, text - kLengthSize, kLengthSize);
  return static_cast<size_t>(length);
}

bool SameText(const char* stored, std::string_view text) {
  return StoredLength(stored) == text.size() && std::memcmp(stored, text.data(), text.size()) == 0;
}

}  // namespace

NameTable::NameTable() { Reset(); }

NameTable::~NameTable() {
  for (char* block : text_blocks) MemoryManager::Free(block);
}

// Texts live until the table is reset: no id refers to them after that.
void NameTable::Reset() {
  index.clear();  // stale entries would name ids past the new end
  index.shrink_to_fit();
  index_count = 0;
  for (char* block : text_blocks) MemoryManager::Free(block);
  text_blocks.clear();
  block_room = 0;
  names.assign(kFirstNameId, nullptr);
  symbol_counter = 0;
}

std::optional<KeyId> NameTable::Find(std::string_view text) const {
  if (index.empty()) return std::nullopt;
  const int32_t hash = TextHash(text);
  const size_t mask = index.size() - 1;
  for (size_t s = static_cast<size_t>(hash) & mask; index[s].hash != 0; s = (s + 1) & mask) {
    if (index[s].hash == hash && SameText(names[index[s].id], text)) return index[s].id;
  }
  return std::nullopt;
}

namespace {

// Appends the text (already checked absent) under the next id and indexes it.
KeyId AddName(NameTable& table, const char* text, std::string_view view) {
  const auto id = static_cast<KeyId>(table.names.size());
  table.names.push_back(text);
  if (table.index.empty() || table.index_count > static_cast<uint32_t>(static_cast<float>(table.index.size()) * 0.6f)) {
    std::vector<NameTable::IndexSlot> grown(table.index.empty() ? 128 : table.index.size() * 2);
    const size_t mask = grown.size() - 1;
    for (const NameTable::IndexSlot& slot : table.index) {
      if (slot.hash == 0) continue;
      size_t s = static_cast<size_t>(slot.hash) & mask;
      while (grown[s].hash != 0) s = (s + 1) & mask;
      grown[s] = slot;
    }
    table.index = std::move(grown);
  }
  const int32_t hash = TextHash(view);
  const size_t mask = table.index.size() - 1;
  size_t s = static_cast<size_t>(hash) & mask;
  while (table.index[s].hash != 0) s = (s + 1) & mask;
  table.index[s] = {hash, id};
  ++table.index_count;
  return id;
}

}  // namespace

KeyId NameTable::Intern(std::string_view text) {
  if (const std::optional<KeyId> id = Find(text)) return *id;
  const size_t size = kLengthSize + text.size() + 1;
  char* record;
  if (size > kTextBlockSize / 4) {
    // A long text: its own block, kept before the last so the last block's room stays usable.
    record = static_cast<char*>(MemoryManager::Alloc(size, "libs/ztutils/ztutils/QXStd", 0, false));
    text_blocks.insert(text_blocks.empty() ? text_blocks.end() : text_blocks.end() - 1, record);
  } else {
    if (size > block_room) {
      text_blocks.push_back(
          static_cast<char*>(MemoryManager::Alloc(kTextBlockSize, "libs/ztutils/ztutils/QXStd", 0, false)));
      block_room = kTextBlockSize;
    }
    record = text_blocks.back() + (kTextBlockSize - block_room);
    block_room -= size;
  }
  const auto length = static_cast<int32_t>(text.size());
  std::memcpy(record, &length, kLengthSize);
  char* copy = record + kLengthSize;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return AddName(*this, copy, text);
}

KeyId NameTable::InternLasting(std::string_view text) {
  if (const std::optional<KeyId> id = Find(text)) return *id;
  // Only a text laid out as the table stores its own is taken as it stands.
  if (text.size() > INT32_MAX || text.data() == nullptr || text.data()[text.size()] != 0 ||
      StoredLength(text.data()) != text.size()) {
    return Intern(text);
  }
  return AddName(*this, text.data(), text);
}

KeyId InternName(std::string_view text) { return Table().Intern(text); }

KeyId InternLastingName(std::string_view text) { return Table().InternLasting(text); }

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

std::optional<KeyId> FindName(std::string_view text) { return Table().Find(text); }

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
