// The named parameter tables, their resolution against a program and the upload of their values.
#include "gfx/parameter_tables.h"

#include <algorithm>

#include "gfx/shader_program.h"
#include "gfx/texture_table.h"

namespace zt {
namespace {

int32_t FindName(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() == name.size() && std::equal(name.begin(), name.end(), names[i].begin())) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

template <class T>
void EraseAt(std::vector<T>& v, size_t i) {
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
}

uint64_t SerialOf(const ShaderProgram* program) { return program != nullptr ? program->serial : 0; }

}  // namespace

// ---- UniformValueSet

int32_t UniformValueSet::Find(std::string_view name) const { return FindName(names, name); }

// A new entry starts with an empty run at the end of `values`, and every column grows by one so
// that an index means the same uniform in all of them. Dropping the remembered program makes the
// next Resolve against a program look the names up again; otherwise the new entry would stay at
// -1.
int32_t UniformValueSet::FindOrAdd(std::string_view name) {
  const int32_t found = Find(name);
  if (found >= 0) return found;
  resolvedShader = nullptr;
  resolvedSerial = 0;
  names.emplace_back(name);
  locations.push_back(-1);
  byteOffsets.push_back(-1);
  arrayLengths.push_back(-1);
  elementSizes.push_back(0);
  blockEnds.push_back(0);
  offsets.push_back(static_cast<int32_t>(values.size()));
  counts.push_back(0);
  return static_cast<int32_t>(names.size() - 1);
}

// Resizes the entry's run in place and keeps all runs back to back in entry order. A negative
// count acts as 0, which keeps the name but leaves it no values. With counts 4, 2, 3 and offsets
// 0, 4, 6, setting the first entry to one word moves the offsets to 0, 1, 3.
void UniformValueSet::SetValues(std::string_view name, int32_t count, const uint32_t* words) {
  changed = 1;
  const size_t i = static_cast<size_t>(FindOrAdd(name));
  const int32_t n = std::max(count, 0);
  const int32_t old = counts[i];
  const auto start = values.begin() + offsets[i];
  if (n < old) {
    values.erase(start + n, start + old);
  } else if (n > old) {
    values.insert(start + old, static_cast<size_t>(n - old), 0u);
  }
  if (n != old) {
    for (size_t j = i + 1; j < names.size(); ++j) offsets[j] += n - old;
    counts[i] = n;
  }
  // The destination is computed afresh because the insert may have reallocated `values`, which
  // invalidates `start`.
  if (n > 0) std::copy(words, words + n, values.begin() + offsets[i]);
}

bool UniformValueSet::Remove(std::string_view name) {
  const int32_t found = Find(name);
  if (found < 0) return false;
  const size_t i = static_cast<size_t>(found);
  const int32_t start = offsets[i];
  const int32_t c = counts[i];
  for (auto* column : {&locations, &byteOffsets, &arrayLengths, &elementSizes, &offsets, &counts}) EraseAt(*column, i);
  EraseAt(names, i);
  // `blockEnds` has 64-bit elements, so it cannot join the loop over the 32-bit columns.
  EraseAt(blockEnds, i);
  if (c != 0) values.erase(values.begin() + start, values.begin() + start + c);
  // Index i now holds the entry that followed the removed one, so the shift starts at i and not at
  // i + 1.
  for (size_t j = i; j < names.size(); ++j) offsets[j] -= c;
  return true;
}

// An unknown name gives null and a count of 0. A known name without values also gives 0, with a
// pointer that must not be read, so test the count as FirstValue does.
const uint32_t* UniformValueSet::GetValues(std::string_view name, int32_t* count) const {
  const int32_t i = Find(name);
  if (i < 0) {
    *count = 0;
    return nullptr;
  }
  *count = counts[static_cast<size_t>(i)];
  return values.data() + offsets[static_cast<size_t>(i)];
}

uint32_t UniformValueSet::FirstValue(std::string_view name) const {
  int32_t count = 0;
  const uint32_t* words = GetValues(name, &count);
  return count > 0 ? words[0] : 0;
}

void UniformValueSet::Clear() { *this = UniformValueSet(); }

void UniformValueSet::Resolve(const ShaderProgram* program) {
  // The serial is compared as well because a new program can be allocated at the address of a
  // freed one.
  if (program == resolvedShader && SerialOf(program) == resolvedSerial) return;
  for (size_t i = 0; i < names.size(); ++i) {
    const int32_t location = program != nullptr ? Shader_GetUniform(*program, names[i]) : -1;
    const ResolvedUniform r = location >= 0 ? program->ResolveUniform(location) : ResolvedUniform{};
    locations[i] = location;
    // A member whose block the program lacks, or that lies past the store, resolves to no place.
    const bool placed = location >= 0 && r.offset >= 0;
    byteOffsets[i] = placed ? r.offset : -1;
    arrayLengths[i] = placed ? r.arrayMarker : -1;
    elementSizes[i] = placed ? r.elementSize : 0;
    blockEnds[i] = placed ? r.block_end : 0;
  }
  resolvedShader = program;
  resolvedSerial = SerialOf(program);
}

// ---- TextureBindingSet

int32_t TextureBindingSet::Find(std::string_view name) const { return FindName(names, name); }

int32_t TextureBindingSet::FindOrAdd(std::string_view name) {
  const int32_t found = Find(name);
  if (found >= 0) return found;
  resolvedShader = nullptr;
  resolvedSerial = 0;
  names.emplace_back(name);
  slots.push_back(-1);
  textureIds.push_back(WhiteTextureId());
  return static_cast<int32_t>(names.size() - 1);
}

// A name that was never stored reads as the white texture, the same one FindOrAdd gives a new
// entry.
int32_t TextureBindingSet::TextureOf(std::string_view name) const {
  const int32_t i = Find(name);
  return i >= 0 ? textureIds[static_cast<size_t>(i)] : WhiteTextureId();
}

void TextureBindingSet::Store(std::string_view name, int32_t texture_id) {
  changed = 1;
  textureIds[static_cast<size_t>(FindOrAdd(name))] = texture_id;
}

void TextureBindingSet::CopyFrom(const TextureBindingSet& other) {
  if (&other != this) {
    names = other.names;
    slots = other.slots;
    textureIds = other.textureIds;
  }
  changed = other.changed;
  // The copied slots belong to this program and serial, so the three travel together and Resolve
  // can skip the lookup.
  resolvedShader = other.resolvedShader;
  resolvedSerial = other.resolvedSerial;
}

void TextureBindingSet::Clear() { *this = TextureBindingSet(); }

void TextureBindingSet::Resolve(const ShaderProgram* program) {
  if (program == resolvedShader && SerialOf(program) == resolvedSerial) return;
  for (size_t i = 0; i < names.size(); ++i) slots[i] = program != nullptr ? Shader_GetSamplerIndex(*program, names[i]) : -1;
  resolvedShader = program;
  resolvedSerial = SerialOf(program);
}

// ---- Upload

bool WriteUniformValues(ShaderProgram& program, const UniformValueSet& table) {
  // Relies on the places that Resolve stored in the table, so the table must be resolved against
  // this program first. The result tells whether at least one member was written.
  bool wrote = false;
  const int64_t store_end = static_cast<int64_t>(program.uniformStoreSize);
  for (size_t i = 0; i < table.names.size(); ++i) {
    const int64_t destination = table.byteOffsets[i];
    const int32_t count = table.counts[i];
    if (destination < 0 || count <= 0) continue;
    // A member may run neither past its block nor past the store, whichever ends first.
    const int64_t room = std::min(table.blockEnds[i], store_end) - destination;
    if (room <= 0) continue;
    const int64_t size = table.elementSizes[i];
    const int32_t length = table.arrayLengths[i];
    int64_t bytes = int64_t{count} * 4;
    // A size of 0 has to take this branch because the other one divides by it. Five words (20
    // bytes) for a 16-byte uniform are cut to 16, or to 8 if only 8 bytes of room remain.
    if (length == -1 || size <= 0) {
      // A plain uniform takes at most its own size.
      bytes = std::min(bytes, size > 0 ? std::min(size, room) : room) / 4 * 4;
    } else {
      // Array elements start at multiples of 16 bytes, so a 12-byte element has a stride of 16.
      const int64_t stride = (size + 15) / 16 * 16;
      int64_t elements = bytes / size;
      // A length the reflection does not give (runtime-sized) limits nothing but the block.
      const int64_t most = length > 0 ? length : elements;
      // With 16-byte elements, 32 bytes make two elements and match the stride; 20 bytes of room
      // then let only one through.
      if (bytes == stride * elements) {
        // Already laid out at the stride: one copy of whole elements.
        elements = std::min({elements, most, room / stride});
        bytes = elements * stride;
      } else {
        elements = std::min(elements, most);
        // The last element needs only its own size, not a full stride. Three 12-byte elements need
        // 2 * 16 + 12 = 44 bytes; with 40 bytes of room, (40 - 12) / 16 + 1 leaves two, and 24
        // tightly packed source bytes are passed on.
        if (elements > 0 && (elements - 1) * stride + size > room) elements = room >= size ? (room - size) / stride + 1 : 0;
        bytes = elements * size;
      }
    }
    if (bytes <= 0) continue;
    program.WriteMember(destination, table.blockEnds[i], length, static_cast<uint32_t>(std::max<int64_t>(size, 0)),
                        table.values.data() + table.offsets[i], static_cast<uint32_t>(bytes));
    wrote = true;
  }
  return wrote;
}

}  // namespace zt
