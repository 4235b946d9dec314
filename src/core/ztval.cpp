// The out-of-line half of value words: boxed numbers, resource resolvers and shutdown cleanup.
#include "core/ztval.h"

#include <mutex>
#include <vector>

#include "core/boxes.h"

namespace zt {

ztval MakeBoxedRealValue(double d) {
  auto* box = new QXHeapDouble(d);
  return MakePointerWord(ValueKind::BoxedDouble, static_cast<TracedGCBase*>(box));
}

double GetBoxedReal(ztval v) {
  return static_cast<QXHeapDouble*>(static_cast<TracedGCBase*>(GetValuePointer(v)))->value;
}

ztval MakeBoxedInt64Value(int64_t v) {
  auto* box = new QXInt64(v);
  return MakePointerWord(ValueKind::Int64, static_cast<TracedGCBase*>(box));
}

int64_t GetBoxedInt64(ztval v) { return static_cast<QXInt64*>(ValueHeapObject(v))->value; }

namespace {

// The resolver of each resource tag and the cleanups of the resource families, written during
// single-threaded start-up and read afterwards without locks.
struct ResourceHooks {
  ResourceResolverFn resolvers[kResourceResolverCount] = {};
  std::vector<CleanupCallback> cleanups;
};

ResourceHooks& Hooks() {
  // Process-wide, like the type tags it is keyed by: a family registers its hooks once, with its tag.
  static ResourceHooks hooks;
  return hooks;
}

}  // namespace

void RegisterResourceResolver(uint16_t type_tag, ResourceResolverFn resolver) {
  if (type_tag < kResourceResolverCount) Hooks().resolvers[type_tag] = resolver;
}

void* ResolveResourceRef(uint64_t payload) {
  const uint16_t tag = ResourcePayloadTag(payload);
  if (tag >= kResourceResolverCount) return nullptr;
  const ResourceResolverFn resolver = Hooks().resolvers[tag];
  return resolver ? resolver(payload) : nullptr;
}

uint16_t ZTResourceTypeTag() {
  // Process-wide, as every type tag is.
  static const uint16_t tag = RegisterRootTypeTag("ZTResource");
  return tag;
}

bool IsResourcePayload(uint64_t payload) {
  const uint16_t tag = ResourcePayloadTag(payload);
  return tag < kMaxTypeTags && TypeTagMatches(tag, ZTResourceTypeTag());
}

void AddCleanupCallback(CleanupCallback callback) { Hooks().cleanups.push_back(callback); }

void RunCleanupCallbacks() {
  for (CleanupCallback callback : Hooks().cleanups) callback();
}

}  // namespace zt
