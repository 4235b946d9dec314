// JSIteratorObjectData: the state of one for-in enumeration, a native standing behind an ordinary
// object (its wrapper) and walking the enumerable string keys of the object it started from.
#pragma once

#include "core/accessors.h"
#include "core/gc_heap.h"

namespace zt {

class JSIteratorObjectData : public TaggedInherit<JSIteratorObjectData, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "TaggedGC";
  // Starts the enumerator (enumerable keys only, string keys) over the object and makes the wrapper.
  explicit JSIteratorObjectData(QXObjectBase* object);
  void Trace(GCHeap& heap) override {
    heap.MarkObject(wrapper_);
    for (const PropertyEnumerator* e = &enumerator_; e; e = e->nested()) {
      if (e->object()) heap.MarkObject(e->object());
      if (e->origin()) heap.MarkObject(e->origin());
    }
  }

  QXObjectBase* wrapper() const { return wrapper_; }
  PropertyEnumerator& enumerator() { return enumerator_; }

 private:
  PropertyEnumerator enumerator_;
  QXObjectBase* wrapper_ = nullptr;
};

}  // namespace zt
