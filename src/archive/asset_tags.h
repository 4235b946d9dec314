// Asset tags: the runtime's tag store (which texts tag which assets), the reader of the "TAGS" chunk that
// fills it, and the writers of that chunk.
//
// Every distinct tag text (byte-wise, case-sensitive) has one canonical text whose address stands for the
// tag: a text inside a loaded archive's string table (archive images stay in memory for the run) or a copy
// the store made when a script added a tag it did not know. Tag lists hold canonical texts and compare
// them by address; any text from outside is turned into its canonical text first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash_map.h"
#include "core/ztval.h"

namespace zt {

class WAD;
class WADFile;
class ZTResource;

// A canonical tag text. Two tags are the same tag when their texts start at the same address.
using TagText = std::string_view;
inline bool SameTag(TagText a, TagText b) { return a.data() == b.data(); }

class TagManager {
 public:
  // The runtime's store. Its contents are cleared with the handle tables, since its keys name their
  // resources.
  static TagManager& Get();

  TagManager() = default;
  TagManager(const TagManager&) = delete;
  TagManager& operator=(const TagManager&) = delete;
  ~TagManager();

  // Reads a TAGS chunk into the store. Tags of several archives add up: a text already known keeps its
  // canonical text and an asset listed again gains the new tags after its own. False for a version other
  // than 1 (logged at level 2); damage raises a script error naming it. Either way nothing changes.
  bool LoadFromChunk(WADFile& wad, int32_t payload);

  // The resources carrying any of the tags, each once, in store order; asset_type -1 takes every type.
  std::vector<ZTResource*> FindAssets(std::span<const std::string_view> tags, int32_t asset_type) const;
  // The asset's tag list, or null when the asset has no entry.
  const std::vector<TagText>* GetTags(uint64_t key) const;
  // Appends the tags the asset lacks, making unknown texts known (empty texts are skipped); true when
  // the list grew. Reserved keys are refused.
  bool AddTags(uint64_t key, std::span<const std::string_view> tags);
  // Removes the given tags; the list's last tag takes each removed tag's place. True when any was removed.
  bool RemoveTags(uint64_t key, std::span<const std::string_view> tags);
  // all: every tag given is known and on the asset's list; otherwise any given tag is on it.
  bool HasTags(uint64_t key, std::span<const std::string_view> tags, bool all) const;
  // Empties the asset's list; the entry stays. True when the asset had an entry.
  bool ClearTags(uint64_t key);

  // Forgets every tag and asset entry; texts copied for scripts are freed.
  void Clear();

 private:
  // The canonical texts of the known tags among `tags`, in order; unknown texts are dropped.
  std::vector<TagText> Canonical(std::span<const std::string_view> tags) const;
  // The canonical text of `text`, made known as `text` itself when `stable`, else as a copy.
  TagText Intern(std::string_view text, bool stable);
  // Appends `tag` unless the list holds it; true when appended.
  static bool AppendOnce(std::vector<TagText>& list, TagText tag);

  struct FreeBlock {
    void operator()(char* block) const;
  };

  CHashMap<std::string, TagText> tag_set_;
  CHashMap<uint64_t, std::vector<TagText>> assets_;
  std::vector<std::unique_ptr<char[], FreeBlock>> copies_;
};

// The "TAGS" chunk handler: TagManager::Get().LoadFromChunk.
bool ReadTagsChunk(WADFile& wad, int32_t payload);

// One asset's tags as written into a TAGS chunk.
struct AssetTagRecord {
  int32_t asset_type = -1;  // written as its low 8 bits
  int32_t index = 0;
  std::vector<std::string> tags;
};

// Writes a TAGS chunk (version 1) for the records, each tag text once in its head list.
void WriteTagsChunk(WAD& wad, std::span<const AssetTagRecord> records);
// The body behind the script writer of TAGS: resource_list is an array whose elements are objects with a
// "data" object holding "type", "value" and "tags" (an array of strings). The list is checked whole
// before anything is written: "expected object", "expected string" and "type error" are raised as script
// errors.
void WriteResourceTags(WAD& wad, ztval resource_list);

}  // namespace zt
