// JsonToValue: JSON documents as JavaScript values, for the readers that are not script builtins.
#include <rapidjson/document.h>

#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"

namespace zt {

// Turns a parsed JSON tree into script values by recursion: scalars are tested first, then
// objects, and whatever remains is taken as an array. A container is created and rooted before its
// children are built, and each child is stored as soon as it is ready. The key and context
// arguments are only handed down to the nested calls.
ztval JsonToValue(ztval key, const rapidjson::Value& value, void* context) {
  if (value.IsNull()) return kNullValue;
  if (value.IsBool()) return MakeBoolValue(value.GetBool());
  if (value.IsInt()) return MakeInt32Value(value.GetInt());
  if (value.IsInt64()) return MakeInt64Value(value.GetInt64());
  // Only integers above 2^63 - 1 get here, as IsInt64 took the smaller ones; they give undefined,
  // not a rounded real.
  if (value.IsUint64()) return kUndefinedValue;
  if (value.IsNumber()) return MakeRealValue(value.GetDouble());
  if (value.IsString()) return MakeStringValueFromView(value.GetString(), value.GetStringLength());
  if (value.IsObject()) {
    QXObjectBase* object = JS_NewObject();
    const ScopedValueRoot keep(MakeObjectValue(object));
    for (const auto& member : value.GetObject()) {
      const ztval child = JsonToValue(key, member.value, context);
      // Interning the name may allocate, so the child stays rooted until the object holds it.
      const ScopedValueRoot keep_child(child);
      object->DefineOwnValue(InternName(std::string_view(member.name.GetString(), member.name.GetStringLength())), child,
                             kAttrPlainData);
    }
    return MakeObjectValue(object);
  }
  JSArray* array = JS_ArrayCreate(value.Size());
  const ztval result = array->ToValue();
  const ScopedValueRoot keep(result);
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) array->SetElement(i, JsonToValue(key, value[i], context));
  return result;
}

}  // namespace zt
