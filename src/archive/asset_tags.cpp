// The tag store, the TAGS chunk reader and the TAGS chunk writers.
#include "archive/asset_tags.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/archive_world.h"
#include "archive/resource.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"

namespace zt {
namespace {

constexpr int32_t kTagsVersion = 1;
// An asset record: reserved byte, asset-type byte, int32 index, int32 tag count, then per tag an offset
// and, after all the offsets, a string reference. Records are not aligned.
constexpr int64_t kAssetRecordHeader = 10;

// One asset record as read, before the store changes.
struct ReadRecord {
  uint64_t key;
  std::vector<std::string_view> tags;
};

bool ListHolds(const std::vector<TagText>& list, TagText tag) {
  return std::any_of(list.begin(), list.end(), [&](TagText t) { return SameTag(t, tag); });
}

}  // namespace

// ---- The store

TagManager& TagManager::Get() { return GetArchiveWorld().tags; }

TagManager::~TagManager() { Clear(); }

void TagManager::FreeBlock::operator()(char* block) const { MemoryManager::Free(block); }

void TagManager::Clear() {
  tag_set_.Clear();
  assets_.Clear();
  copies_.clear();
}

TagText TagManager::Intern(std::string_view text, bool stable) {
  if (const TagText* known = tag_set_.Get(text)) return *known;
  TagText canonical = text;
  if (!stable) {
    auto* copy = static_cast<char*>(MemoryManager::Alloc(text.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    copies_.emplace_back(copy);
    canonical = TagText(copy, text.size());
  }
  tag_set_.Insert(std::string(text), canonical);
  return canonical;
}

std::vector<TagText> TagManager::Canonical(std::span<const std::string_view> tags) const {
  std::vector<TagText> known;
  for (std::string_view text : tags) {
    if (const TagText* canonical = tag_set_.Get(text)) known.push_back(*canonical);
  }
  return known;
}

bool TagManager::AppendOnce(std::vector<TagText>& list, TagText tag) {
  if (ListHolds(list, tag)) return false;
  list.push_back(tag);
  return true;
}

std::vector<ZTResource*> TagManager::FindAssets(std::span<const std::string_view> tags, int32_t asset_type) const {
  std::vector<ZTResource*> found;
  const std::vector<TagText> wanted = Canonical(tags);
  if (wanted.empty()) return found;
  assets_.ForEach([&](uint64_t key, const std::vector<TagText>& list) {
    if (asset_type != kAssetNone && AssetKeyType(key) != asset_type) return;
    if (!std::any_of(wanted.begin(), wanted.end(), [&](TagText t) { return ListHolds(list, t); })) return;
    // The handle table's own entry (a room, not its working copy), so a found resource's wrapper is the
    // one its global holds. Keys that differ only in their third value name one resource.
    ZTResource* resource = GetAssetEntry(AssetKeyType(key), AssetKeyIndex(key));
    if (resource != nullptr && std::find(found.begin(), found.end(), resource) == found.end()) {
      found.push_back(resource);
    }
  });
  return found;
}

const std::vector<TagText>* TagManager::GetTags(uint64_t key) const { return assets_.Get(key); }

bool TagManager::AddTags(uint64_t key, std::span<const std::string_view> tags) {
  if (IsReservedAssetIndex(key)) return false;
  // Texts first: interning changes only the tag set, and the list pointer taken after it stays valid.
  std::vector<TagText> canonical;
  for (std::string_view text : tags) {
    if (text.empty() && !tag_set_.Contains(text)) continue;
    canonical.push_back(Intern(text, false));
  }
  if (!assets_.Contains(key)) assets_.Insert(key, {});
  std::vector<TagText>& list = *assets_.Get(key);
  bool grew = false;
  for (TagText tag : canonical) grew |= AppendOnce(list, tag);
  return grew;
}

bool TagManager::RemoveTags(uint64_t key, std::span<const std::string_view> tags) {
  if (IsReservedAssetIndex(key)) return false;
  std::vector<TagText>* list = assets_.Get(key);
  if (list == nullptr) return false;
  bool removed = false;
  for (TagText tag : Canonical(tags)) {
    const auto at = std::find_if(list->begin(), list->end(), [&](TagText t) { return SameTag(t, tag); });
    if (at == list->end()) continue;
    *at = list->back();
    list->pop_back();
    removed = true;
  }
  return removed;
}

bool TagManager::HasTags(uint64_t key, std::span<const std::string_view> tags, bool all) const {
  if (IsReservedAssetIndex(key)) return false;
  const std::vector<TagText>* list = assets_.Get(key);
  if (list == nullptr || list->empty()) return false;
  const std::vector<TagText> known = Canonical(tags);
  if (all) {
    // A text no asset ever carried cannot be on this asset's list.
    if (known.size() != tags.size()) return false;
    return std::all_of(known.begin(), known.end(), [&](TagText t) { return ListHolds(*list, t); });
  }
  return std::any_of(known.begin(), known.end(), [&](TagText t) { return ListHolds(*list, t); });
}

bool TagManager::ClearTags(uint64_t key) {
  if (IsReservedAssetIndex(key)) return false;
  std::vector<TagText>* list = assets_.Get(key);
  if (list == nullptr) return false;
  list->clear();
  return true;
}

// ---- Reading

bool TagManager::LoadFromChunk(WADFile& wad, int32_t payload) {
  const int64_t p = payload;
  wad.CheckInChunk(p, 8, "TAGS header");
  const int32_t version = wad.Read<int32_t>(p);
  if (version != kTagsVersion) {
    log::GetDefaultLogger()->Log(log::Level::Error, "unknown TAGS_VERSION:{} expected:{}\n", version, kTagsVersion);
    return false;
  }

  // The whole chunk is read and checked before the store changes, so a damaged chunk leaves it as it was.
  const int32_t text_count = wad.Read<int32_t>(p + 4);
  if (text_count < 0) wad.Check(WadError::NegativeCount, p + 4);
  wad.CheckInChunk(p + 8, 4 * int64_t{text_count} + 4, "TAGS text list");
  std::vector<std::string_view> texts;
  for (int64_t i = 0; i < text_count; ++i) {
    const WadString text = wad.ReadStringRef(p + 8 + 4 * i);
    if (text.present()) texts.push_back(text.text);
  }

  const int64_t table = p + 8 + 4 * int64_t{text_count};
  const int32_t record_count = wad.Read<int32_t>(table);
  if (record_count < 0) wad.Check(WadError::NegativeCount, table);
  wad.CheckInChunk(table + 4, 4 * int64_t{record_count}, "TAGS asset table");
  const std::span<const uint8_t> bytes = wad.image().bytes();
  std::vector<ReadRecord> records;
  for (int64_t r = 0; r < record_count; ++r) {
    const int64_t record = wad.ReadOffset(table + 4 + 4 * r);
    if (record == 0) continue;
    wad.CheckInChunk(record, kAssetRecordHeader, "TAGS asset record");
    const int32_t tag_count = wad.Read<int32_t>(record + 6);
    if (tag_count <= 0) continue;
    wad.CheckInChunk(record + kAssetRecordHeader, 8 * int64_t{tag_count}, "TAGS asset record");
    const uint8_t third = bytes[static_cast<size_t>(record)];
    const uint8_t asset_type = bytes[static_cast<size_t>(record) + 1];
    const int32_t index = wad.Read<int32_t>(record + 2);
    ReadRecord read{MakeAssetKey(third, asset_type, static_cast<uint32_t>(index)), {}};
    for (int64_t i = 0; i < tag_count; ++i) {
      // Each tag is reached in two steps: its offset leads to a string reference, which leads to the text.
      const int64_t reference = wad.ReadOffset(record + kAssetRecordHeader + 4 * i);
      if (reference == 0) continue;
      wad.CheckInChunk(reference, 4, "TAGS tag reference");
      const WadString text = wad.ReadStringRef(reference);
      if (text.present()) read.tags.push_back(text.text);
    }
    records.push_back(std::move(read));
  }

  // Archive texts live as long as the process, so they become canonical as they are.
  for (std::string_view text : texts) Intern(text, true);
  for (const ReadRecord& record : records) {
    if (!assets_.Contains(record.key)) assets_.Insert(record.key, {});
    std::vector<TagText> canonical;
    for (std::string_view text : record.tags) canonical.push_back(Intern(text, true));
    std::vector<TagText>& list = *assets_.Get(record.key);
    for (TagText tag : canonical) AppendOnce(list, tag);
  }
  return true;
}

bool ReadTagsChunk(WADFile& wad, int32_t payload) { return TagManager::Get().LoadFromChunk(wad, payload); }

// ---- Writing

void WriteTagsChunk(WAD& wad, std::span<const AssetTagRecord> records) {
  wad.BeginChunk("TAGS");
  wad.WriteInt32(kTagsVersion);
  // The head list in order of first use; the reader takes any order.
  std::vector<std::string_view> distinct;
  CHashMap<std::string, bool> seen;
  for (const AssetTagRecord& record : records) {
    for (const std::string& tag : record.tags) {
      if (seen.Contains(tag)) continue;
      seen.Insert(tag, true);
      distinct.push_back(tag);
    }
  }
  wad.WriteInt32(static_cast<int32_t>(distinct.size()));
  for (std::string_view text : distinct) wad.WriteStringRef(text);

  // A writer that has failed gives no slots and writes nothing more: there is nothing left to do.
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(records.size()));
  if (slots.size() != records.size()) return;
  for (size_t k = 0; k < records.size(); ++k) {
    const AssetTagRecord& record = records[k];
    wad.FillOffsetSlot(slots[k]);
    const uint8_t head[2] = {0, static_cast<uint8_t>(record.asset_type)};
    wad.WriteBytes(head, sizeof(head));
    wad.WriteInt32(record.index);
    const std::vector<int64_t> tag_slots = wad.WriteOffsetTable(static_cast<int64_t>(record.tags.size()));
    if (tag_slots.size() != record.tags.size()) return;
    for (size_t i = 0; i < record.tags.size(); ++i) {
      wad.FillOffsetSlot(tag_slots[i]);
      wad.WriteStringRef(record.tags[i]);
    }
  }
}

void WriteResourceTags(WAD& wad, ztval resource_list) {
  QXArray* list = ValueAsArray(resource_list);
  if (list == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  std::vector<AssetTagRecord> records;
  for (uint64_t k = 0; k < list->length(); ++k) {
    QXObjectBase* element = ValueAsObject(list->TryGetElement(k).value_or(kUndefinedValue));
    if (element == nullptr) RaiseError(kExpectedObject);
    QXObjectBase* data = ValueAsObject(element->Get(InternName("data")));
    if (data == nullptr) RaiseError(kExpectedObject);
    AssetTagRecord& record = records.emplace_back();
    record.asset_type = ValueToInt32(data->Get(InternName("type")));
    record.index = ValueToInt32(data->Get(InternName("value")));
    QXArray* tags = ValueAsArray(data->Get(InternName("tags")));
    if (tags == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    for (uint64_t i = 0; i < tags->length(); ++i) {
      const QXString* tag = ValueAsString(tags->TryGetElement(i).value_or(kUndefinedValue));
      if (tag == nullptr) RaiseError(kExpectedString);
      record.tags.emplace_back(tag->view());
    }
  }
  WriteTagsChunk(wad, records);
}

}  // namespace zt
