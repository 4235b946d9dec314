// Component lists for test archives, written with the runtime's archive writer: components of int32, float
// and string-reference words, or of an offset table of such records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/wad_writer.h"

namespace zt::testing {

// A string word is written as a reference to its text (nullopt: 0).
using Word = std::variant<int32_t, float, std::optional<std::string>>;
using Words = std::vector<Word>;

struct TestComponent {
  std::optional<std::string> id;  // nullopt: an ID reference of 0
  Words words;                    // the payload, or, with `table` set, nothing
  std::optional<std::vector<Words>> table = std::nullopt;  // the payload as an offset table of these records
  bool zero_offset = false;       // the list holds 0 in its place and the component is not written
};

inline void WriteWord(WAD& wad, const Word& word) {
  if (const auto* i = std::get_if<int32_t>(&word)) wad.WriteInt32(*i);
  if (const auto* f = std::get_if<float>(&word)) wad.WriteFloat(*f);
  if (const auto* s = std::get_if<std::optional<std::string>>(&word)) wad.WriteStringRef(*s);
}

inline int32_t PayloadSize(const TestComponent& c) {
  if (!c.table) return 4 * static_cast<int32_t>(c.words.size());
  int32_t size = 4 + 4 * static_cast<int32_t>(c.table->size());
  for (const Words& record : *c.table) size += 4 * static_cast<int32_t>(record.size());
  return size;
}

// [int32 size of what follows][int32 count][count offsets][each component: ID reference, payload].
inline void WriteComponentList(WAD& wad, const std::vector<TestComponent>& components) {
  int32_t size = 4 + 4 * static_cast<int32_t>(components.size());
  for (const TestComponent& c : components) size += c.zero_offset ? 0 : 4 + PayloadSize(c);
  wad.WriteInt32(size);
  wad.WriteInt32(static_cast<int32_t>(components.size()));
  for (const TestComponent& c : components) {
    if (c.zero_offset) {
      wad.WriteInt32(0);
    } else {
      wad.WritePointerTo(&c);
    }
  }
  for (const TestComponent& c : components) {
    if (c.zero_offset) continue;
    wad.DefinePointerTarget(&c);
    wad.WriteStringRef(c.id);
    for (const Word& w : c.words) WriteWord(wad, w);
    if (!c.table) continue;
    const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(c.table->size()));
    for (size_t i = 0; i < slots.size(); ++i) {
      wad.FillOffsetSlot(slots[i]);
      for (const Word& w : (*c.table)[i]) WriteWord(wad, w);
    }
  }
}

}  // namespace zt::testing
