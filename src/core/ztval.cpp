// The out-of-line half of value words: boxed numbers, resource resolvers and shutdown cleanup.
#include "core/ztval.h"

#include <mutex>
#include <vector>

#include "core/boxes.h"
#include "core/core_world.h"

namespace zt {

// Boxes numbers on the heap behind value words, and keeps the resolver table and cleanup list in
// the core world. A resource payload carries a type tag, which picks the resolver that turns it
// into a native pointer.
ztval MakeBoxedRealValue(double d) {
  auto* box = new QXHeapDouble(d);
  return MakePointerWord(ValueKind::BoxedDouble, static_cast<TracedGCBase*>(box));
}

double GetBoxedReal(ztval v) {
  // The word stores the TracedGCBase address, so the cast back must pass through that base before
  // reaching the box type.
  return static_cast<QXHeapDouble*>(static_cast<TracedGCBase*>(GetValuePointer(v)))->value;
}

ztval MakeBoxedInt64Value(int64_t v) {
  auto* box = new QXInt64(v);
  return MakePointerWord(ValueKind::Int64, static_cast<TracedGCBase*>(box));
}

int64_t GetBoxedInt64(ztval v) { return static_cast<QXInt64*>(ValueHeapObject(v))->value; }

void RegisterResourceResolver(uint16_t type_tag, ResourceResolverFn resolver) {
  // A tag beyond the table is dropped silently; ResolveResourceRef then answers null for it, as
  // for a tag without a resolver.
  if (type_tag < kResourceResolverCount) GetCoreWorld().resource_resolvers[type_tag] = resolver;
}

void* ResolveResourceRef(uint64_t payload) {
  const uint16_t tag = ResourcePayloadTag(payload);
  if (tag >= kResourceResolverCount) return nullptr;
  const ResourceResolverFn resolver = GetCoreWorld().resource_resolvers[tag];
  return resolver ? resolver(payload) : nullptr;
}

uint16_t ZTResourceTypeTag() {
  // Process-wide, as every type tag is.
  static const uint16_t tag = RegisterRootTypeTag("ZTResource");
  return tag;
}

bool IsResourcePayload(uint64_t payload) {
  const uint16_t tag = ResourcePayloadTag(payload);
  // The range test guards the tag lookup.
  return tag < kMaxTypeTags && TypeTagMatches(tag, ZTResourceTypeTag());
}

void AddCleanupCallback(CleanupCallback callback) { GetCoreWorld().cleanups.push_back(callback); }

void RunCleanupCallbacks() {
  // By index: a callback may register another.
  const std::vector<CleanupCallback>& cleanups = GetCoreWorld().cleanups;
  for (size_t i = 0; i < cleanups.size(); ++i) cleanups[i]();
}

}  // namespace zt
