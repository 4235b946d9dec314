// Nine-slice settings: the counted settings object sprites share with scripts, its geometry cache, and the
// script view of six accessors.
#include <algorithm>
#include <climits>
#include <string>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {

// ---- Geometry cache

void NineSliceVertexCache::Reset(float w, float h, int32_t sprite_index, int32_t frame_index) {
  // Records what the geometry is built for; DrawNineSlice compares these four values to decide
  // whether the cache still fits.
  width = w;
  height = h;
  spriteIndex = sprite_index;
  frameIndex = frame_index;
  // Only the count is cleared: the arrays and their capacity stay, so a rebuild of similar size
  // allocates nothing.
  count = 0;
  dirty = false;
}

void NineSliceVertexCache::AddVertex(float x, float y, float u, float v) {
  if (count >= capacity) {
    // Doubling gives capacities 1, 2, 4, 8 and so on; the 54 vertices of nine plain quads end at
    // 64. Each vertex takes two floats in each array.
    const int32_t grown = capacity == 0 ? 1 : capacity * 2;
    auto new_positions = std::make_unique<float[]>(2 * static_cast<size_t>(grown));
    auto new_uvs = std::make_unique<float[]>(2 * static_cast<size_t>(grown));
    // On the first growth there are no old arrays to copy from.
    if (count > 0) {
      std::copy_n(positions.get(), 2 * count, new_positions.get());
      std::copy_n(uvs.get(), 2 * count, new_uvs.get());
    }
    // Replaced only after both allocations succeeded, so a failed one leaves the cache as it was.
    positions = std::move(new_positions);
    uvs = std::move(new_uvs);
    capacity = grown;
  }
  // Both arrays share one index: vertex 3 has its pair at 6 and 7 in each.
  positions[2 * count] = x;
  positions[2 * count + 1] = y;
  uvs[2 * count] = u;
  uvs[2 * count + 1] = v;
  ++count;
}

// ---- The sprite's counted reference

void CSpriteZT::SetNineSlice(CNineSliceData* settings) {
  // The new reference is taken before the old one is dropped. Setting the same object again with a
  // count of 1 goes to 2 and back, where the reverse order would reach 0 first. Null just drops
  // the old settings.
  if (settings != nullptr) settings->AddRef();
  CNineSliceData* old = nineSlice;
  nineSlice = settings;
  if (old != nullptr) old->Release();
}

// ---- Script view

namespace {

constexpr int32_t kModeCount = 5;
// An indexed accessor reached without an index passes this.
constexpr int32_t kNoIndex = INT32_MIN;

// Resolves an accessor's receiver. Any receiver that is not a settings object raises a type error
// here, so the accessors can use the reference without a check.
CNineSliceData& SettingsOf(This self) {
  CNineSliceData* settings = TaggedCast<CNineSliceData>(ValueAsObject(self.value));
  if (settings == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return *settings;
}

[[noreturn]] void RaiseIndexError(int32_t index) {
  RaiseError("trying to access index " + std::to_string(index) + " from an array with " +
             std::to_string(kModeCount) + " elements");
}

template <int32_t CNineSliceData::*Field>
int32_t GetInset(This self) {
  return SettingsOf(self).*Field;
}
// One body serves all four insets, the field being a template argument. Cached tiled geometry
// depends on the insets, so the setter marks it for rebuilding at the next tiled draw.
template <int32_t CNineSliceData::*Field>
void SetInset(This self, int32_t value) {
  CNineSliceData& settings = SettingsOf(self);
  settings.*Field = value;
  settings.cache.dirty = true;
}

bool GetEnabled(This self) { return SettingsOf(self).enabled; }
// Switching nine-slice drawing on or off leaves the geometry as it was built.
void SetEnabled(This self, bool value) { SettingsOf(self).enabled = value; }

ztval GetTileMode(This self, int32_t index) {
  const CNineSliceData& settings = SettingsOf(self);
  // Reading the property without an index returns a new array of copies: changing its elements
  // does not alter the settings until the array is assigned back.
  if (index == kNoIndex) {
    ztval modes[kModeCount];
    for (int32_t i = 0; i < kModeCount; ++i) modes[i] = MakeInt32Value(settings.tileMode[static_cast<size_t>(i)]);
    return NewZTLArrayFromValues(modes, kModeCount)->ToValue();
  }
  // The unsigned comparison covers both ends: -1 becomes 4294967295 and is rejected along with 5.
  if (static_cast<uint32_t>(index) >= kModeCount) RaiseIndexError(index);
  return MakeInt32Value(settings.tileMode[static_cast<size_t>(index)]);
}

void SetTileMode(This self, int32_t index, ztval value) {
  CNineSliceData& settings = SettingsOf(self);
  if (index != kNoIndex) {
    if (static_cast<uint32_t>(index) >= kModeCount) RaiseIndexError(index);
    settings.tileMode[static_cast<size_t>(index)] = ValueToInt32(value);
    settings.cache.dirty = true;
    return;
  }
  // A whole-property assignment of something other than an array is ignored and leaves the modes
  // unchanged.
  QXArray* modes = ValueAsArray(value);
  if (modes == nullptr) return;
  // Checked before any mode is stored, so a short array changes nothing. Elements past the fifth
  // are ignored.
  if (modes->length() < kModeCount) {
    RaiseError("Array passed to tilemode property is too small - should have " + std::to_string(kModeCount) +
               " elements");
  }
  for (int32_t i = 0; i < kModeCount; ++i) {
    // An element that cannot be fetched is converted as undefined.
    int32_t mode = ValueToInt32(modes->TryGetElement(static_cast<uint64_t>(i)).value_or(kUndefinedValue));
    // Compared unsigned, so negative modes also count as invalid and fall back to stretch.
    if (static_cast<uint32_t>(mode) > kNineSliceHide) {
      log::GetDefaultLogger()->Log(
          log::Level::Verbose, "Invalid mode ({}) passed to tilemode property in nineslice, defaulting to stretch mode\n",
          mode);
      mode = kNineSliceStretch;
    }
    settings.tileMode[static_cast<size_t>(i)] = mode;
    // Set with each store rather than after the loop, so modes already replaced are not left with
    // old geometry if a later conversion raises.
    settings.cache.dirty = true;
  }
}

constexpr uint8_t kViewAttributes = 119;

// Ties each script name to its getter and setter. Only tilemode uses the indexed form, whose
// functions take the extra index and receive kNoIndex when there is none.
constexpr Builtin kNineSliceViewRows[] = {
    BindAccessor<GetInset<&CNineSliceData::left>, SetInset<&CNineSliceData::left>, "left">().WithAttributes(
        kViewAttributes),
    BindAccessor<GetInset<&CNineSliceData::top>, SetInset<&CNineSliceData::top>, "top">().WithAttributes(
        kViewAttributes),
    BindAccessor<GetInset<&CNineSliceData::right>, SetInset<&CNineSliceData::right>, "right">().WithAttributes(
        kViewAttributes),
    BindAccessor<GetInset<&CNineSliceData::bottom>, SetInset<&CNineSliceData::bottom>, "bottom">().WithAttributes(
        kViewAttributes),
    BindAccessor<GetEnabled, SetEnabled, "enabled">().WithAttributes(kViewAttributes),
    BindIndexedAccessor<GetTileMode, SetTileMode, "tilemode">().WithAttributes(kViewAttributes),
};

}  // namespace

CNineSliceData::CNineSliceData() = default;

// Builds an object that carries only the accessors and copies no settings; each accessor finds its
// CNineSliceData through the receiver when it is called.
QXObjectBase* CNineSliceData::CreateScriptObject() {
  QXObjectBase* object = NewPlainObject();
  // The accessors' functions are made below: the object must outlive those allocations.
  const ScopedValueRoot root(MakeObjectValue(object));
  for (const Builtin& row : kNineSliceViewRows) DefineBuiltin(row, FunctionLanguage::Script, object);
  return object;
}

}  // namespace zt
