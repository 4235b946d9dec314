// The script prototypes of resource kinds and the toString they share.
#include <string>

#include "archive/error_texts.h"
#include "archive/resource.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

// "ref <kind> <name>": the kind read through the receiver's [[Get]] (normally from its prototype).
QXString* ResourceRefToString(Self self) {
  const ZTResource* resource = ValueToResource(MakeObjectValue(self.object));
  if (resource == nullptr) RaiseScriptError(ErrorKind::TypeError, "expected resource");
  const QXString* kind = ValueAsString(self.object->Get(InternName("[[resourceRefName]]")));
  if (kind == nullptr) RaiseError(kInvalidResourceHandle);
  std::string text = "ref ";
  text.append(kind->view()).append(" ").append(resource->name());
  return QXString::FromCString(text.c_str());
}

QXObjectBase* DefineResourcePrototype(const char* class_name, const char* ref_name) {
  QXObjectBase* prototype = EnsurePrototypeObject(class_name);
  prototype->DefineOwnValue(InternName("[[resourceRefName]]"), MakeStringValueFromCString(ref_name), kAttrMethod);
  return prototype;
}

}  // namespace zt
