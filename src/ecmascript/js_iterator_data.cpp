// The for-in enumeration state.
#include "ecmascript/js_iterator_data.h"

#include "core/function.h"

namespace zt {

// Ties the enumeration state and a fresh wrapper object to each other, announcing the reference to
// the collector before storing it.
JSIteratorObjectData::JSIteratorObjectData(QXObjectBase* object)
    : enumerator_(object, true, PropertyEnumerator::Filter::Strings, this) {
  QXObjectBase* wrapper = JS_NewObject();
  GCWriteBarrier(this, wrapper);
  wrapper_ = wrapper;
  wrapper->SetNativeObject(this);
}

}  // namespace zt
