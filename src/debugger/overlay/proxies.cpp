// The eight value proxies.
#include "debugger/overlay/proxies.h"

#include <cmath>
#include <limits>

#include "archive/resource.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/text_parsers.h"
#include "debugger/overlay/value_refs.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// Proxies turn a bound value into the type a control edits, and the edited result back. Reads
// resolve the binding first, and the bool, int, colour and float proxies also refuse values that
// aren't numeric. Writes end in WriteThroughValue, which reports nothing back, so true from Write
// doesn't prove that the value was stored. The base class keeps the binding rooted and uses its
// reference text as the key for copy and paste.
constexpr std::string_view kNumericResourceId =
    "using a numeric id as a resource ref will no longer be possible in future updates\n";

// BigInts are boxed objects, so they are found by the cast, not by kind. A string such as "12"
// doesn't count, so the number proxies fail to read it.
bool IsNumeric(ztval v) {
  if (IsNumberValue(v) || Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64) || Is(v, ValueKind::Bool)) return true;
  return TaggedCast<QXBigIntBox>(ValueAsObject(v)) != nullptr;
}

// The resolved value when it is numeric.
std::optional<ztval> ReadNumeric(ztval bound) {
  const std::optional<ztval> v = TryResolveValue(bound);
  if (!v || !IsNumeric(*v)) return std::nullopt;
  return v;
}

}  // namespace

int32_t SaturatingInt32(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it. 3.9
  // gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

DBGProxyBase::DBGProxyBase(ztval bound) : bound_(bound) { AddValueRoot(bound_); }

DBGProxyBase::~DBGProxyBase() {
  RemoveValueRoot(bound_);
  bound_ = kUndefinedValue;
}

void DBGProxyBase::CopyInto(ztval object) const {
  const std::optional<ztval> v = TryResolveValue(bound_);
  if (!v) return;
  QXObjectBase* target = ValueAsObject(object);
  if (target == nullptr) return;
  // The whole reference text is one flat property name, such as "items.hp", not a path of nested
  // objects; PasteFrom compares against the same text.
  target->SetOwnValue(InternName(ReferenceText(bound_)), *v);
}

bool DBGProxyBase::PasteFrom(std::string_view key, ztval value) const {
  if (ReferenceText(bound_) != key) return false;
  WriteThroughValue(bound_, value);
  return true;
}

bool BoolProxy::Read(bool& out) const {
  const std::optional<ztval> v = ReadNumeric(bound());
  if (!v) return false;
  out = ValueToBool(*v);
  return true;
}
bool BoolProxy::Write(const bool& value) const {
  WriteThroughValue(bound(), MakeBoolValue(value));
  return true;
}

bool IntProxy::Read(int32_t& out) const {
  const std::optional<ztval> v = ReadNumeric(bound());
  if (!v) return false;
  out = ValueToInt32(*v);
  return true;
}
bool IntProxy::Write(const int32_t& value) const {
  WriteThroughValue(bound(), MakeInt32Value(value));
  return true;
}

bool ColourProxy::Read(uint32_t& out) const {
  const std::optional<ztval> v = ReadNumeric(bound());
  if (!v) return false;
  out = static_cast<uint32_t>(ValueToInt32(*v));
  return true;
}
bool ColourProxy::Write(const uint32_t& value) const {
  // An alpha of 128 or more sets the sign bit: opaque red 0xFF0000FF is stored as -16776961, and
  // the cast in Read restores the same bits.
  WriteThroughValue(bound(), MakeInt32Value(static_cast<int32_t>(value)));
  return true;
}

bool FloatProxy::Read(float& out) const {
  const std::optional<ztval> v = ReadNumeric(bound());
  if (!v) return false;
  out = ValueToFloat(*v);
  return true;
}
bool FloatProxy::Write(const float& value) const {
  WriteThroughValue(bound(), MakeRealValue(static_cast<double>(value)));
  return true;
}

bool StringProxy::Read(std::string& out) const {
  const std::optional<ztval> v = TryResolveValue(bound());
  if (!v) return false;
  out = ValueToString(*v)->text();
  return true;
}
bool StringProxy::Write(const std::string& value) const {
  WriteThroughValue(bound(), MakeStringValueFromCString(value.c_str()));
  return true;
}

bool IntStringProxy::Write(const std::string& value) const {
  // Text that doesn't parse returns false before any write, so the bound value keeps its old
  // contents.
  const std::optional<int32_t> parsed = TryParseInt32(value.c_str());
  if (!parsed) return false;
  WriteThroughValue(bound(), MakeInt32Value(*parsed));
  return true;
}

bool DoubleStringProxy::Write(const std::string& value) const {
  const std::optional<double> parsed = TryParseReal(value.c_str());
  if (!parsed) return false;
  WriteThroughValue(bound(), MakeRealValue(*parsed));
  return true;
}

bool SpriteAssetRefProxy::Read(int32_t& out) const {
  const std::optional<ztval> v = TryResolveValue(bound());
  if (!v) return false;
  int32_t index = -1;
  if (Is(*v, ValueKind::Object)) {
    const CSpriteZT* sprite = ValueToResourceOf<CSpriteZT>(*v);
    index = sprite != nullptr ? sprite->index() : -1;
  } else {
    if (Is(*v, ValueKind::Int32)) {
      index = AsInt32(*v);
    } else if (IsNumberValue(*v)) {
      index = SaturatingInt32(std::trunc(RealOf(*v)));
    } else {
      return false;
    }
    // -1 is the accepted "no sprite" index and passes without the deprecation notice; -2 and below
    // fail the read.
    if (index < -1) return false;
    if (index >= 0) LogDeprecated(kNumericResourceId);
  }
  // An index with no sprite behind it still reads successfully, as -1.
  out = FindSprite(index) != nullptr ? index : -1;
  return true;
}
bool SpriteAssetRefProxy::Write(const int32_t& value) const {
  WriteThroughValue(bound(), SpriteIndexToRef(value));
  return true;
}

}  // namespace zt
