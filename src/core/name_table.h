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
// The id of the decimal text of the integer.
KeyId InternIndexName(int64_t index);
// A fresh id whose text ("@@Symbol@@N") marks it as a symbol key.
KeyId InternNewSymbolName();
bool IsSymbolName(KeyId id);
// The text, or "<unknown variable>" for an id at or past the end; reserved ids have no text (null).
const char* GetNameText(KeyId id);
// The id without interning.
std::optional<KeyId> FindName(std::string_view text);
ztval GetNameStringValue(KeyId id);
// Empties the table back to its 1024 reserved ids; run once per VM initialisation.
void ResetNameTable();
size_t NameCount();

// The ids interned at VM start.
struct StandardNames {
  KeyId length;
  KeyId callee;
  KeyId closure;
};

// The table itself, owned by the VM state.
struct NameTable {
  NameTable();
  ~NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  void Reset();
  KeyId Intern(std::string_view text);

  // Texts by id, each zero-terminated inside one of `text_blocks`.
  std::vector<const char*> names;
  // Keyed by views of the texts in `names`, which live as long as their entries.
  CHashMap<std::string_view, KeyId> index;
  // Texts are packed one after another into blocks that live until the table is reset: no allocation
  // (and no allocator overhead) per name.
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
