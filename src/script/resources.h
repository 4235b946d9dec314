// The object every resource is: its name, its index in its family's table, the reference scripts hold
// (type tag and index, which the family's resolver turns back into the resource) and its script wrapper;
// and the readers from value words to resources. The families, their tables and their loading are the
// archive's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;

class ZTResource {
 public:
  ZTResource() = default;
  virtual ~ZTResource();
  ZTResource(const ZTResource&) = delete;
  ZTResource& operator=(const ZTResource&) = delete;

  // Makes the script object that stands for the resource. The base makes a plain object; families give
  // theirs a resource prototype. Not rooted, no internal value: GetScriptWrapper does that.
  virtual QXObjectBase* MakeScriptWrapper();
  // What GetAssetByType answers for this resource: rooms give their working copy.
  virtual ZTResource* GetAssetInstance() { return this; }

  uint16_t type_tag() const { return type_tag_; }
  int32_t index() const { return index_; }
  void set_index(int32_t index) { index_ = index; }
  // The resource reference scripts hold: type tag and index.
  ztval reference() const { return MakeResourceRefValue(type_tag_, static_cast<uint32_t>(index_)); }

  const std::string& name() const { return name_; }
  // For a name "::<qualifier>::<rest>" the rest, else the whole name.
  std::string_view display_name() const { return std::string_view(name_).substr(display_start_); }
  void SetName(std::string_view name);

  // The script wrapper, made on first use, rooted while the resource holds it, its internal value the
  // resource reference.
  QXObjectBase* GetScriptWrapper();
  QXObjectBase* script_wrapper() const { return wrapper_; }
  // The wrapper's internal value becomes undefined, so a script still holding it no longer reaches the
  // resource; the root is dropped.
  void DetachScriptWrapper();
  // Forgets the wrapper without touching it: for a teardown that runs after the heap has gone.
  void ForgetScriptWrapper() { wrapper_ = nullptr; }
  // Detaches this resource's own wrapper and takes over `from`'s, which from then on reaches this resource
  // (its reference names this resource's tag and index); `from` is left without one.
  void TakeScriptWrapper(ZTResource& from);

 protected:
  uint16_t type_tag_ = 0;

 private:
  QXObjectBase* wrapper_ = nullptr;
  std::string name_;
  size_t display_start_ = 0;
  int32_t index_ = -1;
};

// Value words to resources. Objects are followed through their internal values; the reference's tag must
// be the family's tag or descend from it; the index must hold a resource. Anything else gives null, and a
// plain number never converts.
ZTResource* ValueToResource(ztval v);  // any family under "ZTResource"
// The payload of the resource reference a value is or wraps (wrappers may wrap wrappers), whatever its tag.
std::optional<uint64_t> WrappedResourcePayload(ztval v);
ZTResource* ValueToResourceOfTag(ztval v, uint16_t family_tag);
template <class T>
T* ValueToResourceOf(ztval v) {
  return static_cast<T*>(ValueToResourceOfTag(v, T::GetTypeTag()));
}

// The resource a global variable of that name holds, or null.
ZTResource* LookupResourceGlobal(std::string_view name);

}  // namespace zt
