// QXProxyObject: the function-object class of proxies. Its internal-method table forwards to a handler's
// traps; its call entry and construct hook stay empty unless its target could be called or constructed
// when the proxy was made, so a proxy of a plain object is not callable although its class is a
// function's. Its own "[[ProxyTarget]]" and "[[ProxyHandler]]" slots hold the target and the handler
// (null once revoked).
#pragma once

#include "core/function.h"

namespace zt {

class QXProxyObject : public TaggedInherit<QXProxyObject, CScriptRef> {
 public:
  static constexpr const char* kTypeName = "Proxy";
  explicit QXProxyObject(const ObjectMethodTable* methods) : TaggedInherit(methods, CodeKind::Native, nullptr, nullptr) {}
};

// A new proxy with the table, no call entry, no construct hook and no slots yet.
QXProxyObject* NewQXProxyObject(const ObjectMethodTable* methods);

// The key ids of the two slots.
KeyId ProxyTargetKey();
KeyId ProxyHandlerKey();

// The proxy the word is (not one it stands for), else null.
QXProxyObject* ValueAsProxy(ztval v);

}  // namespace zt
