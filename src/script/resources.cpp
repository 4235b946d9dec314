// The resource object and the readers from value words to resources.
#include "script/resources.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

// Ties a native resource to the script object that stands for it, and turns script values back
// into resources. GetScriptWrapper makes and roots the wrapper on first use and stores the
// resource's reference in it; detaching or destroying the resource drops that root, while
// TakeScriptWrapper moves it. In the other direction, WrappedResourcePayload unwraps a value down
// to its reference, and ValueToResourceOfTag checks the type tag before resolving it.
ZTResource::~ZTResource() { RemoveGCRoot(wrapper_); }

QXObjectBase* ZTResource::MakeScriptWrapper() { return NewPlainObject(); }

void ZTResource::SetName(std::string_view name) {
  name_ = std::string(name);
  // "::<qualifier>::<name>" shows as <name>; every other name shows whole.
  const size_t second = name_.starts_with("::") ? name_.find("::", 2) : std::string::npos;
  // For "::ab::cd" the search from 2 finds 4, so display starts at 6 with "cd"; "::ab" has no
  // second separator and starts at 0.
  display_start_ = second == std::string::npos ? 0 : second + 2;
}

QXObjectBase* ZTResource::GetScriptWrapper() {
  if (wrapper_ == nullptr) {
    QXObjectBase* wrapper = MakeScriptWrapper();
    AddGCRoot(wrapper);
    wrapper_ = wrapper;
    wrapper_->SetResourceRef(ResourcePayload(reference()));
  }
  return wrapper_;
}

void ZTResource::DetachScriptWrapper() {
  if (wrapper_ == nullptr) return;
  wrapper_->ClearNativeLink();
  RemoveGCRoot(wrapper_);
  wrapper_ = nullptr;
}

void ZTResource::TakeScriptWrapper(ZTResource& from) {
  // Without this check, taking from itself would detach the very wrapper it should keep.
  if (&from == this) return;
  DetachScriptWrapper();
  wrapper_ = from.wrapper_;  // stays rooted: the root passes with it
  from.wrapper_ = nullptr;
  if (wrapper_ != nullptr) wrapper_->SetResourceRef(ResourcePayload(reference()));
}

std::optional<uint64_t> WrappedResourcePayload(ztval v) {
  // A wrapper object converts like the reference it holds; wrappers may wrap wrappers.
  while (Is(v, ValueKind::Object)) {
    QXObjectBase* object = ValueAsObject(v);
    if (object == nullptr) return std::nullopt;
    v = object->internal_value();
  }
  if (!Is(v, ValueKind::ResourceRef)) return std::nullopt;
  return ResourcePayload(v);
}

ZTResource* ValueToResourceOfTag(ztval v, uint16_t family_tag) {
  const std::optional<uint64_t> payload = WrappedResourcePayload(v);
  if (!payload) return nullptr;
  const uint16_t tag = ResourcePayloadTag(*payload);
  // The range check comes first, so TypeTagMatches only sees tags below kMaxTypeTags.
  if (tag >= kMaxTypeTags || !TypeTagMatches(tag, family_tag)) return nullptr;
  return static_cast<ZTResource*>(ResolveResourceRef(*payload));
}

ZTResource* ValueToResource(ztval v) { return ValueToResourceOfTag(v, ZTResourceTypeTag()); }

ZTResource* LookupResourceGlobal(std::string_view name) {
  return ValueToResource(GetGlobalObject()->GetOwnValue(InternName(name)));
}

}  // namespace zt
