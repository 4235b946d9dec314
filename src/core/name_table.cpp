// The name table and property keys of values.
#include "core/name_table.h"

#include <algorithm>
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

namespace {

using IndexSlot = NameTable::IndexSlot;

constexpr size_t kFirstIndexSlots = 128;
// From this many slots the index fills to 80 % before it doubles: probes stay short at that load with
// Robin Hood placement, and a large index costs a quarter more slots than names instead of up to 3.3 times.
constexpr size_t kLargeIndex = 16384;

// Whether `names` names need more than `slots` slots.
bool Crowded(uint64_t names, uint64_t slots) {
  return slots < kLargeIndex ? names * 5 > slots * 3 : names * 5 > slots * 4;
}

// The fewest slots that hold `names` names.
size_t SlotsFor(uint64_t names) {
  const uint64_t small = names * 5 / 3 + 1;
  if (small < kLargeIndex) return std::max<uint64_t>(small, kFirstIndexSlots);
  return std::max<uint64_t>(kLargeIndex, names * 5 / 4 + 1);
}

// What an index of `slots` slots (or a names array of that capacity) grows to next.
size_t GrownSize(size_t slots) { return slots == 0 ? kFirstIndexSlots : slots * 2; }

// A hash's home slot: the hash (positive, below 2^31) scaled to the slot count.
size_t Home(int32_t hash, size_t slots) {
  return static_cast<size_t>((uint64_t{static_cast<uint32_t>(hash)} * slots) >> 31);
}

// How far the slot at `at` is from the home of the hash it holds.
size_t Distance(size_t at, int32_t hash, size_t slots) {
  const size_t home = Home(hash, slots);
  return at >= home ? at - home : at + slots - home;
}

// Places an entry: it takes the slot of any resident nearer its own home than the entry is to its home,
// which moves on in its place.
void Enter(std::vector<IndexSlot>& index, IndexSlot carried) {
  const size_t slots = index.size();
  size_t at = Home(carried.hash, slots);
  for (size_t d = 0;; ++d) {
    IndexSlot& resident = index[at];
    if (resident.hash == 0) {
      resident = carried;
      return;
    }
    const size_t r = Distance(at, resident.hash, slots);
    if (r < d) {
      std::swap(resident, carried);
      d = r;
    }
    at = at + 1 == slots ? 0 : at + 1;
  }
}

// Sizes the index for `names` names (at least the next growth step) when it does not hold them.
void MakeRoom(NameTable& table, uint64_t names) {
  if (!table.index.empty() && !Crowded(names, table.index.size())) return;
  std::vector<IndexSlot> grown(std::max(GrownSize(table.index.size()), SlotsFor(names)));
  for (const IndexSlot& slot : table.index) {
    if (slot.hash != 0) Enter(grown, slot);
  }
  table.index = std::move(grown);
}

}  // namespace

std::optional<KeyId> NameTable::Find(std::string_view text) const {
  if (index.empty()) return std::nullopt;
  const int32_t hash = TextHash(text);
  const size_t slots = index.size();
  size_t at = Home(hash, slots);
  for (size_t d = 0;; ++d) {
    const IndexSlot slot = index[at];
    if (slot.hash == 0) return std::nullopt;
    if (slot.hash == hash && SameText(names[slot.id], text)) return slot.id;
    // Robin Hood placement: the text would sit before any entry nearer its home than this.
    if (Distance(at, slot.hash, slots) < d) return std::nullopt;
    at = at + 1 == slots ? 0 : at + 1;
  }
}

void NameTable::Reserve(size_t more) {
  MakeRoom(*this, uint64_t{index_count} + more);
  const size_t wanted = names.size() + more;
  if (wanted > names.capacity()) names.reserve(std::max(wanted, GrownSize(names.capacity())));
}

namespace {

// Appends the text (already checked absent) under the next id and indexes it.
KeyId AddName(NameTable& table, const char* text, std::string_view view) {
  const auto id = static_cast<KeyId>(table.names.size());
  if (table.names.size() == table.names.capacity()) table.names.reserve(GrownSize(table.names.capacity()));
  table.names.push_back(text);
  MakeRoom(table, uint64_t{table.index_count} + 1);
  Enter(table.index, {TextHash(view), id});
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

void ReserveNames(size_t more) { Table().Reserve(more); }

ztval GetNameStringValue(KeyId id) { return MakeStringValueFromCString(GetNameText(id)); }

void ResetNameTable() { Table().Reset(); }

size_t NameCount() { return Table().names.size(); }

const StandardNames& InternStandardNames() {
  NameTable& table = Table();
  table.standard = {table.Intern("length"), table.Intern("callee"), table.Intern("@@Closure@@"), table.Intern("name")};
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
