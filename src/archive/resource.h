// Resource families: the handle table of each, the asset-type numbers by which scripts and asset tags name
// a family, and the template every resource class derives through. The resource object itself and the
// readers from value words to resources are the script layer's (script/resources.h).
//
// Scripts never hold a resource pointer: they hold resource references (type tag and index), which the
// family's resolver turns back into the resource through its handle table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/ztval.h"
#include "script/resources.h"

namespace zt {

class QXObjectBase;
class QXString;
struct Self;

// Asset-type numbers. There is no 9: the script constant for tilesets is 9, but tilesets are backgrounds.
inline constexpr int32_t kAssetNone = -1;
inline constexpr int32_t kAssetObject = 0;
inline constexpr int32_t kAssetSprite = 1;
inline constexpr int32_t kAssetSound = 2;
inline constexpr int32_t kAssetRoom = 3;
inline constexpr int32_t kAssetBackground = 4;
inline constexpr int32_t kAssetPath = 5;
inline constexpr int32_t kAssetScript = 6;
inline constexpr int32_t kAssetFont = 7;
inline constexpr int32_t kAssetTimeline = 8;
inline constexpr int32_t kAssetShader = 10;
inline constexpr int32_t kAssetSequence = 11;
inline constexpr int32_t kAssetAnimCurve = 12;
inline constexpr int32_t kAssetParticleSystem = 13;

// The resources of one family by index; the table owns them. Entry i holds the resource with index i, or
// null after a deletion. Main thread only.
class ResourceHandleTable {
 public:
  constexpr ResourceHandleTable() = default;
  ResourceHandleTable(const ResourceHandleTable&) = delete;
  ResourceHandleTable& operator=(const ResourceHandleTable&) = delete;

  // Gives the resource the next index and takes it.
  ZTResource* Append(std::unique_ptr<ZTResource> resource);
  // The entry at the index, or null (past the end, or deleted).
  ZTResource* Get(uint32_t index) const { return index < entries_.size() ? entries_[index].get() : nullptr; }
  // Detaches the wrapper and destroys the resource; the slot stays, empty.
  void Delete(uint32_t index);
  // Moves the resource at `from` to `index` (the table grows when index is past its end), leaving `from`
  // empty. The resource that was at `index` is destroyed; its wrapper, when it had one, passes to the moved
  // resource, so that scripts holding it reach the moved one. Otherwise the moved resource's own wrapper
  // follows it to the new index. The live count stays the number of resources held.
  void Replace(uint32_t index, uint32_t from);
  // Every resource in index order: wrapper detached, then destroyed; the table is left empty.
  void DestroyAll();
  // The same without touching the wrappers, for a runtime's teardown: its heap has gone by then.
  void DestroyAllAfterHeap();

  size_t size() const { return entries_.size(); }
  int32_t live_count() const { return live_count_; }

 private:
  std::vector<std::unique_ptr<ZTResource>> entries_;
  int32_t live_count_ = 0;
};

// Registers a family's tag under `parent_tag` (the "ZTResource" root when 0), with its resolver and, for a
// family with its own table, the cleanup that empties it at shutdown. asset_type is the family's asset-type
// number or kAssetNone; table_tag names the family whose table it shares, 0 for a table of its own. Called
// once per process and family by ZTResourceImpl::GetTypeTag: tags and families outlive runtimes.
uint16_t RegisterResourceFamily(const char* name, uint16_t parent_tag, int32_t asset_type, uint16_t table_tag,
                                ResourceResolverFn resolver, CleanupCallback cleanup);

// The handle table of the family tagged table_tag in the installed runtime, made on first use: every
// runtime starts with empty tables.
ResourceHandleTable& ResourceTableOf(uint16_t table_tag);
// The same, or null when this runtime has not made that table (which then holds nothing).
ResourceHandleTable* FindResourceTable(uint16_t table_tag);

// The base every resource class derives through. T names its tag in kTypeName and may give its asset-type
// number in kAssetType. Family is ZTResource for a family with its own table, or another family's class for
// a kind that shares that family's table and whose tag descends from its tag (timelines under sequences).
template <class T, class Family = ZTResource>
class ZTResourceImpl : public Family {
 public:
  ZTResourceImpl() { this->type_tag_ = GetTypeTag(); }

  // Registers the tag, the resolver and the cleanup on the first call (thread-safe).
  static uint16_t GetTypeTag() {
    static const uint16_t tag = RegisterResourceFamily(T::kTypeName, ParentTag(), AssetTypeNumber(),
                                                       SharedTableTag(), &Resolve, kOwnTable ? &Cleanup : nullptr);
    return tag;
  }
  // The tag of the family whose table holds this kind: its own, or the family it shares one with.
  static uint16_t TableTag() {
    if constexpr (kOwnTable) {
      return GetTypeTag();
    } else {
      return Family::TableTag();
    }
  }
  // The kind's handle table in the installed runtime.
  static ResourceHandleTable& Table() { return ResourceTableOf(TableTag()); }
  // The factory registered for the family's chunk: a new empty resource at the end of the table.
  static ZTResource* Create() { return Table().Append(std::make_unique<T>()); }

 private:
  static constexpr bool kOwnTable = std::is_same_v<Family, ZTResource>;
  static uint16_t ParentTag() {
    if constexpr (kOwnTable) {
      return 0;
    } else {
      return Family::GetTypeTag();
    }
  }
  static uint16_t SharedTableTag() {
    if constexpr (kOwnTable) {
      return 0;
    } else {
      return Family::TableTag();
    }
  }
  static constexpr int32_t AssetTypeNumber() {
    if constexpr (requires { T::kAssetType; }) {
      return T::kAssetType;
    } else {
      return kAssetNone;
    }
  }
  static void* Resolve(uint64_t payload) { return Table().Get(ResourcePayloadIndex(payload)); }
  static void Cleanup() {
    if (ResourceHandleTable* table = FindResourceTable(TableTag())) table->DestroyAll();
  }
};

// The script prototype of one resource kind, bound globally under class_name (made when the global does
// not hold one yet), with "[[resourceRefName]]" ref_name. The family that makes it puts on it a row of
// the toString every resource kind shares, "ref <ref_name> <resource name>".
QXObjectBase* DefineResourcePrototype(const char* class_name, const char* ref_name);
QXString* ResourceRefToString(Self self);

// Asset types. AssetTypeOfTag compares tags for equality only: a timeline gives 8, a sequence 11.
int32_t AssetTypeOfTag(uint16_t tag);

// The asset-argument rule: a resource value gives its index when it is a resource of the asset type, else
// -1; an int32 or a real (truncated) is taken as an index, each number from 0 up logging the numeric-id
// notice; any other kind, and a number below -1 (or NaN), raises "value was not an asset ref" (lenient:
// answers none instead).
std::optional<int32_t> ValueToAssetIndex(ztval v, int32_t asset_type, bool lenient);
// The handle-table entry of that asset type at the index, or null: an unknown type, an index past the
// table's end, an empty slot, or (for timelines, which share the sequence table) an entry of another kind.
ZTResource* GetAssetEntry(int32_t asset_type, uint32_t index);
// The length of the handle table of that asset type, empty slots included; 0 for an unknown type.
size_t AssetTableSize(int32_t asset_type);
// GetAssetEntry's resource as the game uses it now: a room answers its working copy.
ZTResource* GetAssetByType(int32_t asset_type, uint32_t index);

// Asset keys: index in bits 0-31, asset-type number in bits 32-47, a third value in bits 48-63.
constexpr uint64_t MakeAssetKey(uint16_t third, int32_t asset_type, uint32_t index) {
  return uint64_t{third} << 48 | uint64_t{static_cast<uint16_t>(asset_type)} << 32 | index;
}
constexpr uint32_t AssetKeyIndex(uint64_t key) { return static_cast<uint32_t>(key); }
constexpr int32_t AssetKeyType(uint64_t key) { return static_cast<int16_t>(static_cast<uint16_t>(key >> 32)); }
inline ZTResource* GetAssetByKey(uint64_t key) { return GetAssetByType(AssetKeyType(key), AssetKeyIndex(key)); }
// Keys of index -15 are reserved: the tag operations ignore them.
constexpr bool IsReservedAssetIndex(uint64_t key) { return static_cast<int32_t>(AssetKeyIndex(key)) == -15; }

}  // namespace zt
