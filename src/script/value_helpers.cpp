// The sort orders of script values and a struct's key names, shared by builtin families.
#include "script/value_helpers.h"

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/operators.h"

namespace zt {

int32_t CompareValuesAscending(ztval x, ztval y) {
  const int32_t r = CompareValues(x, y, GetRealEpsilon(), 0);
  return r > 0 ? 1 : (r == 0 ? 0 : -1);
}

int32_t CompareValuesDescending(ztval x, ztval y) {
  const int32_t r = CompareValues(x, y, GetRealEpsilon(), 0);
  return r < 0 ? 1 : (r == 0 ? 0 : -1);
}

ZTLArray* GetStructKeyNames(QXObjectBase* object) {
  ZTLArray* names = NewZTLArray(0);
  PropertyEnumerator walk(object, false, PropertyEnumerator::Filter::Strings, nullptr);
  while (const auto key = walk.Next()) names->Push(GetNameStringValue(*key));
  return names;
}

}  // namespace zt
