// Resource families, their handle tables and asset types.
#include "archive/resource.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "archive/archive_world.h"
#include "archive/error_texts.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

// What the archive knows of one family: its tag, its asset-type number and the tag of the family whose
// table it lives in.
struct ResourceFamily {
  uint16_t tag;
  int32_t asset_type;
  uint16_t table_tag;
  ResourceResolverFn resolver;
  CleanupCallback cleanup;  // may be null
};

// Families register from any thread's first use of a tag getter, each under its own one-time
// initialisation; the list is only appended to. Process-wide, like the type tags it extends: a family
// registers once per process, while each runtime has tables of its own, gets the family's resolver when it
// makes the family's table and runs every family's cleanup through its archive world.
std::vector<ResourceFamily>& Families() {
  static std::vector<ResourceFamily> families;
  return families;
}

const ResourceFamily* FamilyOfAssetType(int32_t asset_type) {
  if (asset_type == kAssetNone) return nullptr;
  const std::vector<ResourceFamily>& families = Families();
  const auto family = std::find_if(families.begin(), families.end(),
                                    [&](const ResourceFamily& f) { return f.asset_type == asset_type; });
  return family == families.end() ? nullptr : &*family;
}

}  // namespace

ZTResource* ResourceHandleTable::Append(std::unique_ptr<ZTResource> resource) {
  resource->set_index(static_cast<int32_t>(entries_.size()));
  entries_.push_back(std::move(resource));
  ++live_count_;
  return entries_.back().get();
}

void ResourceHandleTable::Delete(uint32_t index) {
  if (index >= entries_.size() || !entries_[index]) return;
  entries_[index]->DetachScriptWrapper();
  entries_[index].reset();
  --live_count_;
}

void ResourceHandleTable::Replace(uint32_t index, uint32_t from) {
  if (index == from || from >= entries_.size() || !entries_[from]) return;
  std::unique_ptr<ZTResource> moved = std::move(entries_[from]);
  if (index >= entries_.size()) entries_.resize(size_t{index} + 1);
  std::unique_ptr<ZTResource> replaced = std::move(entries_[index]);
  moved->set_index(static_cast<int32_t>(index));
  if (replaced && replaced->script_wrapper() != nullptr) {
    moved->TakeScriptWrapper(*replaced);
  } else if (QXObjectBase* wrapper = moved->script_wrapper()) {
    wrapper->SetResourceRef(ResourcePayload(moved->reference()));
  }
  if (replaced) {
    replaced->DetachScriptWrapper();
    replaced.reset();
    --live_count_;
  }
  entries_[index] = std::move(moved);
}

void ResourceHandleTable::DestroyAll() {
  for (std::unique_ptr<ZTResource>& entry : entries_) {
    if (!entry) continue;
    entry->DetachScriptWrapper();
    entry.reset();
  }
  entries_.clear();
  live_count_ = 0;
}

void ResourceHandleTable::DestroyAllAfterHeap() {
  for (std::unique_ptr<ZTResource>& entry : entries_) {
    if (!entry) continue;
    entry->ForgetScriptWrapper();
    entry.reset();
  }
  entries_.clear();
  live_count_ = 0;
}

uint16_t RegisterResourceFamily(const char* name, uint16_t parent_tag, int32_t asset_type, uint16_t table_tag,
                                ResourceResolverFn resolver, CleanupCallback cleanup) {
  const uint16_t tag = RegisterTypeTag(parent_tag != 0 ? parent_tag : ZTResourceTypeTag(), name);
  Families().push_back({tag, asset_type, table_tag != 0 ? table_tag : tag, resolver, cleanup});
  // This runtime may have made the table already; others get the resolver when they make it.
  if (HasRuntime()) RegisterResourceResolver(tag, resolver);
  return tag;
}

ResourceHandleTable& ResourceTableOf(uint16_t table_tag) {
  ArchiveWorld& world = GetArchiveWorld();
  if (table_tag >= world.tables.size()) world.tables.resize(size_t{table_tag} + 1);
  std::unique_ptr<ResourceHandleTable>& table = world.tables[table_tag];
  if (!table) [[unlikely]] {
    table = std::make_unique<ResourceHandleTable>();
    world.table_order.push_back(table_tag);
    // A family first used while another runtime was installed registered its resolver there only: the
    // families of this table resolve here from the moment the table can hold anything.
    for (const ResourceFamily& family : Families()) {
      if (family.table_tag == table_tag) RegisterResourceResolver(family.tag, family.resolver);
    }
  }
  return *table;
}

ResourceHandleTable* FindResourceTable(uint16_t table_tag) {
  const ArchiveWorld* world = HasRuntime() ? GetRuntime().Find<ArchiveWorld>() : nullptr;
  if (world == nullptr || table_tag >= world->tables.size()) return nullptr;
  return world->tables[table_tag].get();
}

void MakeArchiveWorld() { GetArchiveWorld(); }

ArchiveWorld::ArchiveWorld() {
  // The tag store's keys name resources and the embedded images point into the archives, so they go first;
  // then each family empties its table, in the order the families registered.
  AddCleanupCallback([] {
    if (ArchiveWorld* world = GetRuntime().Find<ArchiveWorld>()) {
      world->tags.Clear();
      world->embedded_images.clear();
    }
    for (const ResourceFamily& family : Families()) {
      if (family.cleanup != nullptr) family.cleanup();
    }
  });
}

ArchiveWorld::~ArchiveWorld() {
  // Tables in the order they were made, as the cleanups run; the subsystems above the archive have emptied
  // their own families' tables in their worlds' destructors.
  for (const uint16_t tag : table_order) tables[tag]->DestroyAllAfterHeap();
}

int32_t AssetTypeOfTag(uint16_t tag) {
  for (const ResourceFamily& family : Families()) {
    if (family.tag == tag) return family.asset_type;
  }
  return kAssetNone;
}

ZTResource* GetAssetEntry(int32_t asset_type, uint32_t index) {
  const ResourceFamily* family = FamilyOfAssetType(asset_type);
  const ResourceHandleTable* table = family == nullptr ? nullptr : FindResourceTable(family->table_tag);
  if (table == nullptr) return nullptr;
  ZTResource* resource = table->Get(index);
  // Tables shared by two kinds (sequences and timelines) answer only entries of the asked kind.
  if (resource == nullptr || !TypeTagMatches(resource->type_tag(), family->tag)) return nullptr;
  return resource;
}

size_t AssetTableSize(int32_t asset_type) {
  const ResourceFamily* family = FamilyOfAssetType(asset_type);
  const ResourceHandleTable* table = family == nullptr ? nullptr : FindResourceTable(family->table_tag);
  return table == nullptr ? 0 : table->size();
}

ZTResource* GetAssetByType(int32_t asset_type, uint32_t index) {
  ZTResource* resource = GetAssetEntry(asset_type, index);
  return resource == nullptr ? nullptr : resource->GetAssetInstance();
}

std::optional<int32_t> ValueToAssetIndex(ztval v, int32_t asset_type, bool lenient) {
  if (ValueAsObject(v) != nullptr || Is(v, ValueKind::ResourceRef)) {
    const ZTResource* resource = ValueToResource(v);
    const bool of_type = resource != nullptr && AssetTypeOfTag(resource->type_tag()) == asset_type;
    return of_type ? static_cast<int32_t>(resource->index()) : -1;
  }
  double number = 0;
  if (Is(v, ValueKind::Int32)) {
    number = AsInt32(v);
  } else if (IsNumberValue(v)) {
    number = std::trunc(ValueToReal(v));
  } else {
    if (lenient) return std::nullopt;
    RaiseError(kNotAnAssetRef);
  }
  // NaN is no index either.
  if (!(number >= -1)) {
    if (lenient) return std::nullopt;
    RaiseError(kNotAnAssetRef);
  }
  if (number == -1) return -1;
  LogDeprecated(kNumericAssetId);
  return RealToInt32(number);
}

}  // namespace zt
