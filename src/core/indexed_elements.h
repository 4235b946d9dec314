// The elements behind an integer-indexed object (a typed array), its internal value: compiled code's
// index reads and writes reach them without making a property name of the index.
#pragma once

#include <cstdint>

#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

// Get answers undefined past the end; Set converts the value and writes nothing past the end.
class IndexedElements : public TaggedInherit<IndexedElements, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "IndexedElements";
  virtual ztval GetIndexed(uint64_t index) = 0;
  virtual void SetIndexed(uint64_t index, ztval value) = 0;
};

// The elements an object's internal value names, or null.
inline IndexedElements* IndexedElementsOf(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (!object) return nullptr;
  TracedGCBase* native = ValueAsTaggedNative(object->internal_value());
  if (!native || !TypeTagMatches(native->type_tag(), IndexedElements::GetTypeTag())) return nullptr;
  return static_cast<IndexedElements*>(native);
}

}  // namespace zt
