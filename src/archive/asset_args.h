// Asset arguments of builtins: a parameter of type AssetIndex<kAsset...> receives the index the asset rule
// gives (ValueToAssetIndex), its failures reported by the binding under the argument's name; LenientAssetIndex
// receives none instead of raising.
#pragma once

#include <optional>

#include "archive/resource.h"
#include "script/binding.h"

namespace zt {

template <int32_t AssetType>
struct AssetIndex {
  int32_t index;
};
template <int32_t AssetType>
struct LenientAssetIndex {
  std::optional<int32_t> index;
};

template <int32_t AssetType>
struct ArgTo<AssetIndex<AssetType>> {
  static AssetIndex<AssetType> Convert(ztval v) { return {*ValueToAssetIndex(v, AssetType, false)}; }
};
template <int32_t AssetType>
struct ArgTo<LenientAssetIndex<AssetType>> {
  static LenientAssetIndex<AssetType> Convert(ztval v) { return {ValueToAssetIndex(v, AssetType, true)}; }
};

}  // namespace zt
