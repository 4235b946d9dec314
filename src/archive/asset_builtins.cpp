// The asset, tag and handle builtins: asset_get_ids, asset_get_index, asset_get_type, handle_parse,
// tag_get_asset_ids, tag_get_assets and the six asset_*_tags builtins.
#include <optional>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/error_texts.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

// The script constant for tilesets; their resources carry the background asset type.
constexpr int32_t kAssetTiles = 9;

int32_t TableAssetType(int32_t asset_type) { return asset_type == kAssetTiles ? kAssetBackground : asset_type; }

// A string names the global that holds the asset; any other value converts as a resource reference.
ZTResource* AssetFromValue(ztval v) {
  if (const QXString* name = ValueAsString(v)) return LookupResourceGlobal(name->view());
  return ValueToResource(v);
}

// The key of the asset a script value names. A number is an index of the given type, or of type -1
// (0xFFFF) when none is given; anything that names no resource raises "type error".
uint64_t AssetKeyFromValue(ztval asset, std::optional<int32_t> asset_type) {
  if (Is(asset, ValueKind::Int32) || IsNumberValue(asset)) {
    return MakeAssetKey(0, asset_type.value_or(kAssetNone), static_cast<uint32_t>(ValueToInt32(asset)));
  }
  const ZTResource* resource = AssetFromValue(asset);
  if (resource == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return MakeAssetKey(0, AssetTypeOfTag(resource->type_tag()), static_cast<uint32_t>(resource->index()));
}

// A string is one tag; an array gives its string elements in order, skipping the others; anything else
// gives no tags. The views live as long as the strings, which outlive the builtin's call.
std::vector<std::string_view> TagListFromValue(ztval v) {
  std::vector<std::string_view> tags;
  if (const QXString* tag = ValueAsString(v)) {
    tags.push_back(tag->view());
  } else if (QXArray* array = ValueAsArray(v)) {
    for (uint64_t i = 0; i < array->length(); ++i) {
      if (const std::optional<ztval> element = array->TryGetElement(i)) {
        if (const QXString* tag = ValueAsString(*element)) tags.push_back(tag->view());
      }
    }
  }
  return tags;
}

ztval WrapperValue(ZTResource* resource) { return MakeObjectValue(resource->GetScriptWrapper()); }

ztval ArrayValue(const std::vector<ztval>& values) { return NewZTLArrayFromVector(values)->ToValue(); }

}  // namespace

// ---- Assets and handles

ztval asset_get_ids(int32_t type) {
  const int32_t asset_type = TableAssetType(type);
  std::vector<ztval> wrappers;
  const size_t size = AssetTableSize(asset_type);
  for (size_t i = 0; i < size; ++i) {
    if (ZTResource* resource = GetAssetEntry(asset_type, static_cast<uint32_t>(i))) {
      wrappers.push_back(WrapperValue(resource));
    }
  }
  return ArrayValue(wrappers);
}

ztval asset_get_index(ztval asset) {
  ZTResource* resource = AssetFromValue(asset);
  return resource != nullptr ? WrapperValue(resource) : MakeInt32Value(-1);
}

double asset_get_type(ztval asset) {
  const ZTResource* resource = AssetFromValue(asset);
  return resource != nullptr ? AssetTypeOfTag(resource->type_tag()) : -1;
}

// "ref KIND NAME", optionally followed by a space and more: the named resource's wrapper when KIND is the
// wrapper's "[[resourceRefName]]", else -1.
ztval handle_parse(std::string_view str) {
  const ztval none = MakeInt32Value(-1);
  if (str.size() <= 3 || !str.starts_with("ref ")) return none;
  const size_t kind_end = str.find(' ', 4);
  if (kind_end == std::string_view::npos || kind_end + 1 == str.size()) return none;
  const std::string_view kind = str.substr(4, kind_end - 4);
  const std::string_view rest = str.substr(kind_end + 1);
  ZTResource* resource = LookupResourceGlobal(rest.substr(0, rest.find(' ')));
  if (resource == nullptr) return none;
  QXObjectBase* wrapper = resource->GetScriptWrapper();
  const QXString* ref_name = ValueAsString(wrapper->Get(InternName("[[resourceRefName]]")));
  if (ref_name == nullptr) RaiseError(kInvalidResourceHandle);
  return ref_name->view() == kind ? MakeObjectValue(wrapper) : none;
}

// ---- Tags

ztval tag_get_asset_ids(ztval tags, int32_t asset_type) {
  std::vector<ztval> wrappers;
  const std::vector<std::string_view> list = TagListFromValue(tags);
  if (!list.empty()) {
    for (ZTResource* resource : TagManager::Get().FindAssets(list, TableAssetType(asset_type))) {
      wrappers.push_back(WrapperValue(resource));
    }
  }
  return ArrayValue(wrappers);
}

ztval tag_get_assets(ztval tags) {
  std::vector<ztval> names;
  const std::vector<std::string_view> list = TagListFromValue(tags);
  if (!list.empty()) {
    for (const ZTResource* resource : TagManager::Get().FindAssets(list, kAssetNone)) {
      names.push_back(MakeStringValueFromView(resource->name().data(), resource->name().size()));
    }
  }
  return ArrayValue(names);
}

ztval asset_get_tags(ztval asset, std::optional<int32_t> asset_type) {
  std::vector<ztval> texts;
  if (const std::vector<TagText>* tags = TagManager::Get().GetTags(AssetKeyFromValue(asset, asset_type))) {
    for (TagText tag : *tags) texts.push_back(MakeStringValueFromView(tag.data(), tag.size()));
  }
  return ArrayValue(texts);
}

bool asset_add_tags(ztval asset, ztval tags, std::optional<int32_t> asset_type) {
  const uint64_t key = AssetKeyFromValue(asset, asset_type);
  const std::vector<std::string_view> list = TagListFromValue(tags);
  return !list.empty() && TagManager::Get().AddTags(key, list);
}

bool asset_remove_tags(ztval asset, ztval tags, std::optional<int32_t> asset_type) {
  const uint64_t key = AssetKeyFromValue(asset, asset_type);
  const std::vector<std::string_view> list = TagListFromValue(tags);
  return !list.empty() && TagManager::Get().RemoveTags(key, list);
}

template <bool All>
bool AssetHasTags(ztval asset, ztval tags, std::optional<int32_t> asset_type) {
  const uint64_t key = AssetKeyFromValue(asset, asset_type);
  const std::vector<std::string_view> list = TagListFromValue(tags);
  return !list.empty() && TagManager::Get().HasTags(key, list, All);
}

bool asset_clear_tags(ztval asset, std::optional<int32_t> asset_type) {
  return TagManager::Get().ClearTags(AssetKeyFromValue(asset, asset_type));
}

namespace {

constexpr Builtin kAssetBuiltins[] = {
    Bind<asset_get_ids, "asset_get_ids", "type">(),
    Bind<asset_get_index, "asset_get_index", "asset">(),
    Bind<asset_get_type, "asset_get_type", "asset">(),
    Bind<handle_parse, "handle_parse", "str">(),
};

constexpr Builtin kTagBuiltins[] = {
    Bind<tag_get_asset_ids, "tag_get_asset_ids", "tags", "asset_type">(),
    Bind<tag_get_assets, "tag_get_assets", "tags">(),
    Bind<asset_get_tags, "asset_get_tags", "asset", "asset_type">(),
    Bind<asset_add_tags, "asset_add_tags", "asset", "tags", "asset_type">(),
    Bind<asset_remove_tags, "asset_remove_tags", "asset", "tags", "asset_type">(),
    Bind<AssetHasTags<true>, "asset_has_tags", "asset", "tags", "asset_type">(),
    Bind<AssetHasTags<false>, "asset_has_any_tag", "asset", "tags", "asset_type">(),
    Bind<asset_clear_tags, "asset_clear_tags", "asset", "asset_type">(),
};

}  // namespace

extern const BuiltinFamily kAssetFamily = {"Assets", FunctionLanguage::Script, nullptr, kAssetBuiltins};
extern const BuiltinFamily kAssetTagFamily = {"Asset tags", FunctionLanguage::Script, nullptr, kTagBuiltins};

}  // namespace zt
