// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent: Encode and Decode of the argument's
// text with the set of each. The global object registers the rows.
#include "core/core.h"
#include "core/js_conversions.h"
#include "core/script_object.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"

namespace zt {

namespace {

template <const char* Set>
ztval EncodeWith(ArgOrUndefined text) {
  return JS_Encode(JS_ToString(text)->c_str(), Set);
}

template <const char* Set>
ztval DecodeWith(ArgOrUndefined text) {
  return JS_Decode(JS_ToString(text)->c_str(), Set);
}

constexpr Builtin kURIFunctionBuiltins[] = {
    Bind<EncodeWith<kURIUnescapedSet>, "encodeURI", "uri">().WithAttributes(kAttrMethod),
    Bind<EncodeWith<kURIComponentUnescapedSet>, "encodeURIComponent", "uriComponent">().WithAttributes(kAttrMethod),
    Bind<DecodeWith<kURIReservedSet>, "decodeURI", "encodedURI">().WithAttributes(kAttrMethod),
    Bind<DecodeWith<kURIComponentReservedSet>, "decodeURIComponent", "encodedURIComponent">().WithAttributes(
        kAttrMethod),
};

}  // namespace

std::span<const Builtin> URIFunctionBuiltins() { return kURIFunctionBuiltins; }

extern const BuiltinFamily kJSURIFamily = {"URI functions", FunctionLanguage::JavaScript, nullptr,
                                           kURIFunctionBuiltins};

}  // namespace zt
