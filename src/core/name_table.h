// The VM's name table: property and variable names as 32-bit key ids.
// Ids 0-1023 are reserved and have no text; interned names get ids from 1024 on, in order of first
// interning. Texts are never freed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/forward.h"
#include "core/hash_map.h"
#include "core/ztval.h"

namespace zt {

inline constexpr KeyId kFirstNameId = 1024;

KeyId InternName(std::string_view text);
// InternName for a text that stays in memory, unchanged, as long as the VM state: its 4 bytes before hold its
// length (a native int32) and a NUL follows it, as in an archive's string records. Such a text is not copied;
// any other text is interned as InternName does.
KeyId InternLastingName(std::string_view text);
// The id of the decimal text of the integer.
KeyId InternIndexName(int64_t index);
// A fresh id whose text ("@@Symbol@@N") marks it as a symbol key.
KeyId InternNewSymbolName();
bool IsSymbolName(KeyId id);
// The text, or "<unknown variable>" for an id at or past the end; reserved ids have no text (null).
const char* GetNameText(KeyId id);
// The id without interning.
std::optional<KeyId> FindName(std::string_view text);
// Makes room for `more` names beyond those interned, at once, for a reader that knows how many it brings.
void ReserveNames(size_t more);
ztval GetNameStringValue(KeyId id);
// Empties the table back to its 1024 reserved ids; run once per VM initialisation.
void ResetNameTable();
size_t NameCount();

// The ids interned at VM start.
struct StandardNames {
  KeyId length;
  KeyId callee;
  KeyId closure;
  KeyId name;  // every function object's "name"
};

// The table itself, owned by the VM state.
struct NameTable {
  NameTable();
  ~NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  void Reset();
  KeyId Intern(std::string_view text);
  // Intern without copying a lasting text (see InternLastingName).
  KeyId InternLasting(std::string_view text);
  std::optional<KeyId> Find(std::string_view text) const;
  // Sizes the index and the names array for `more` names beyond the count (never shrinks them).
  void Reserve(size_t more);

  // One slot of the index: the text's hash (MurmurHash3, seed 1, kept positive; 0 marks an empty slot) and
  // its id. The text itself is reached through `names`, so a slot is 8 bytes.
  struct IndexSlot {
    int32_t hash = 0;
    KeyId id = 0;
  };

  // Texts by id. Each is followed by a NUL and preceded by its length in bytes (a native int32), so texts
  // holding a NUL compare whole. Copies live inside `text_blocks`; lasting texts where their owner keeps them.
  std::vector<const char*> names;
  // Open addressing with Robin Hood probing over any number of slots: a text's home slot is its hash scaled
  // to the slot count. 128 slots at first, doubled past 60 % load below 16,384 slots and past 80 % from
  // there; a reservation sizes it for what it announces. Names are never removed, only all of them at a reset.
  std::vector<IndexSlot> index;
  uint32_t index_count = 0;
  // Copied texts are packed one after another into blocks that live until the table is reset: no
  // allocation (and no allocator overhead) per name.
  std::vector<char*> text_blocks;
  size_t block_room = 0;  // bytes left at the end of the last block
  uint32_t symbol_counter = 0;
  StandardNames standard{};
};
const StandardNames& InternStandardNames();
const StandardNames& GetStandardNames();

// The id's text as an integer (whole text; "0x"/"0b" prefixes): how array-index keys are recognised.
std::optional<int64_t> NameToIndex(KeyId id);

// The key id a value names: a symbol object's id, a string's text, an integral number's decimal text
// (true and false name "1" and "0"); another object names the string its "toString" returns ("expected
// function" / "expected string" otherwise). Anything else raises "Invalid symbol type".
KeyId ValueToPropertyKey(ztval v);

}  // namespace zt
