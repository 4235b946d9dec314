// Proxy objects: the class and its slot keys; the traps live with the ECMAScript library.
#include "core/proxy_object.h"

#include "core/name_table.h"

namespace zt {

QXProxyObject* NewQXProxyObject(const ObjectMethodTable* methods) { return new QXProxyObject(methods); }

KeyId ProxyTargetKey() { return InternName("[[ProxyTarget]]"); }
KeyId ProxyHandlerKey() { return InternName("[[ProxyHandler]]"); }

bool IsProxyWithoutCallEntry(const CScriptRef* f) {
  return !f->entry() && TypeTagMatches(f->type_tag(), QXProxyObject::GetTypeTag());
}

QXProxyObject* ValueAsProxy(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (!object || !TypeTagMatches(object->type_tag(), QXProxyObject::GetTypeTag())) return nullptr;
  return static_cast<QXProxyObject*>(object);
}

}  // namespace zt
