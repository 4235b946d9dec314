// WADFile: one archive of a load, as its readers see it.
#include <algorithm>
#include <climits>
#include <string>

#include "archive/registries.h"
#include "archive/wad_loader_state.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"

namespace zt {

// The size is capped before the cast, so an image of 3 GiB gives 2147483647 and not a negative
// chunk size.
WADFile::WADFile(uint8_t id, std::string path, std::span<const uint8_t> image, std::shared_ptr<WADLoaderState> state)
    : id_(id), path_(std::move(path)), image_(image), state_(std::move(state)) {
  // Outside a load the whole image counts as the chunk; images of 2 GiB or more offer no chunks anyway.
  chunk_.size = static_cast<int32_t>(std::min<size_t>(image.size(), INT32_MAX));
}

// Names the resource, drops the name from the reference names shared by the load, and publishes
// the resource as a script global.
void WADFile::RegisterResource(std::string_view name, ZTResource* resource) {
  resource->SetName(name);
  // The table is keyed by the name up to its first NUL.
  state_->reference_names.erase(std::string(name.substr(0, name.find('\0'))));
  // An unnamed resource still had its name set above, but gets no global.
  if (name.empty()) return;
  QXObjectBase* global = GetGlobalObject();
  const KeyId key = InternName(name);
  // The first holder of a name wins: an existing global, whatever it holds, is not replaced.
  if (global->GetOwnValue(key) != kUnsetValue) return;
  global->DefineOwnValue(key, MakeObjectValue(resource->GetScriptWrapper()), 0x70);
}

// A negative index, an unknown type and an index past the end all give nullptr, so callers need no
// range check of their own.
ZTResource* WADFile::GetResource(uint16_t type_tag, int32_t index) const {
  if (index < 0) return nullptr;
  const auto found = resources_.find(type_tag);
  if (found == resources_.end() || static_cast<size_t>(index) >= found->second.size()) return nullptr;
  return found->second[static_cast<size_t>(index)];
}

KeyId WADFile::InternText(const WadString& text) const {
  return image_lasts_ ? InternLastingName(text.text) : InternName(text.text);
}

void WADFile::Check(WadError error, int64_t pos) const {
  if (error == WadError::None) return;
  Refuse(WadErrorText(error), pos);
}

// Comparing with end - size avoids adding an unchecked size to pos. For a payload at 100 of 50
// bytes, 4 bytes at 146 pass and at 147 are refused; an empty range at 150 passes.
void WADFile::CheckInChunk(int64_t pos, int64_t size, std::string_view what) const {
  const int64_t begin = chunk_.payload;
  const int64_t end = begin + chunk_.size;
  if (size >= 0 && pos >= begin && pos <= end - size) return;
  Refuse(std::string(what) + " lies outside its chunk", pos);
}

void WADFile::Refuse(std::string_view what, int64_t pos) const {
  RaiseError(std::string(what) + " at offset " + std::to_string(pos));
}

// Gives -1 when the chunk id has no resource type or GetResource finds nothing.
int32_t WADFile::ResourceIndex(int32_t chunk_id, int32_t index) const {
  const ResourceTypeInfo* type = FindResourceType(chunk_id);
  const ZTResource* resource = type ? GetResource(type->type_tag, index) : nullptr;
  return resource ? resource->index() : -1;
}

// Check raises on failure, so the initial 0 is never returned as if it had been read. The two
// readers below work the same way.
int32_t WADFile::ReadOffset(int64_t pos) const {
  int32_t offset = 0;
  Check(image_.ReadOffset(pos, &offset), pos);
  return offset;
}

WadString WADFile::ReadStringRef(int64_t pos) const {
  WadString string;
  Check(image_.ReadStringRef(pos, &string), pos);
  return string;
}

WadOffsetTable WADFile::ReadOffsetTable(int64_t pos) const {
  WadOffsetTable table;
  Check(image_.ReadOffsetTable(pos, &table), pos);
  return table;
}

}  // namespace zt
