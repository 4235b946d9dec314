// Value references: a script variable named by its container and key, resolved anew at every read and
// write, and the text by which a reference is labelled and keyed in copy and paste. Private to debugger/.
#pragma once

#include <optional>
#include <string>

#include "core/zt_instance.h"
#include "core/ztval.h"

namespace zt {

class QXObjectBase;

// A reference {target, key}. Both words stay rooted while the reference lives.
class ZTValRef : public TaggedInherit<ZTValRef, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZTValRef";

  ZTValRef(ztval target, ztval key);
  ~ZTValRef() override;

  ztval target() const { return target_; }
  ztval key() const { return key_; }

 private:
  ztval target_;
  ztval key_;
};

// The reference a value stands for (an object tagged "ZTValRef", or wrapping one), else null.
ZTValRef* AsValueRef(ztval v);

// A value that is no reference is itself; a reference gives its variable's current value, or nothing when
// the container or key cannot be resolved, an array index is outside the array, or the container is
// undefined. A reference to an object that designates nothing raises the converter's script error; inside
// the overlay's frame use TryResolveValue, which reads that as nothing.
std::optional<ztval> ResolveValue(ztval v);
std::optional<ztval> TryResolveValue(ztval v);

// Stores w in the variable r names; nothing for a value that is no reference or that does not resolve. An
// array grows to take the index (new elements 0), by at most kMaxPasteGrowth past its end. Runs inside the
// overlay's frame: a script error on the way (a container that is gone, a throwing setter) drops the write.
void WriteThroughValue(ztval r, ztval w);
inline constexpr uint64_t kMaxPasteGrowth = 65536;

// Appends the reference text of v ("hp", "list.2", "[mode]"); whether anything was appended.
bool AppendReferenceText(std::string& out, ztval v);
std::string ReferenceText(ztval v);

// ref_create's body: a reference {target, key}, or with an index a reference to element index of it.
ztval ref_create(ztval target, ztval key, std::optional<int32_t> array_index);

}  // namespace zt
