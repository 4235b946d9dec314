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

// Written during single-threaded start-up registration, read afterwards without locks.
ResourceResolverFn* ResolverTable() {
  static ResourceResolverFn table[kResourceResolverCount] = {};
  return table;
}

std::vector<CleanupCallback>& CleanupList() {
  static std::vector<CleanupCallback> list;  // thread-safe creation on first use
  return list;
}

}  // namespace

void RegisterResourceResolver(uint16_t type_tag, ResourceResolverFn resolver) {
  if (type_tag < kResourceResolverCount) ResolverTable()[type_tag] = resolver;
}

void* ResolveResourceRef(uint64_t payload) {
  const uint16_t tag = ResourcePayloadTag(payload);
  if (tag >= kResourceResolverCount) return nullptr;
  const ResourceResolverFn resolver = ResolverTable()[tag];
  return resolver ? resolver(payload) : nullptr;
}

uint16_t ZTResourceTypeTag() {
  static const uint16_t tag = RegisterRootTypeTag("ZTResource");
  return tag;
}

bool IsResourcePayload(uint64_t payload) {
  const uint16_t tag = ResourcePayloadTag(payload);
  return tag < kMaxTypeTags && TypeTagMatches(tag, ZTResourceTypeTag());
}

void AddCleanupCallback(CleanupCallback callback) { CleanupList().push_back(callback); }

void RunCleanupCallbacks() {
  for (CleanupCallback callback : CleanupList()) callback();
}

}  // namespace zt
