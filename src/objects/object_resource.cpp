// Object resources, the object table, object handles and the post-load linking.
#include "objects/object_resource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "core/accessors.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "objects/error_texts.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "objects/targets.h"
#include "timing/profiler.h"

namespace zt {
namespace {

// Erasing shifts the later entries down, so the others keep their order; an instance that isn't in
// the list leaves it as it was.
void EraseFirst(std::vector<CInstance*>& list, CInstance* instance) {
  const auto at = std::find(list.begin(), list.end(), instance);
  if (at != list.end()) list.erase(at);
}

bool HasPair(const std::vector<ObjectEventRecord>& records, int32_t type, int32_t subtype) {
  return std::any_of(records.begin(), records.end(),
                     [&](const ObjectEventRecord& r) { return r.type == type && r.subtype == subtype; });
}

CObjectZT* RequireHandleObject(QXObjectBase* handle) {
  CObjectZT* object = ValueToObjectResource(MakeObjectValue(handle));
  if (!object) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return object;
}

// Looks at the prototype's own keys only, not further up its chain; a handle without a prototype
// owns nothing here.
bool PrototypeHasOwn(QXObjectBase* handle, KeyId key) {
  QXObjectBase* prototype = handle->GetPrototype();
  return prototype && prototype->HasOwnKey(key);
}

// An object handle reads from the object's first instance and writes to every live instance of the
// object and its descendants; what its prototype owns (toString) it answers itself.
ztval ObjectHandle_Get(QXObjectBase* handle, KeyId key, QXObjectBase* receiver, PropertyLookupCache*) {
  CObjectZT* object = RequireHandleObject(handle);
  // Checked before any instance is looked for, so toString also works on an object that has no
  // instances. The lookup starts at the prototype but keeps the original receiver.
  if (PrototypeHasOwn(handle, key)) return JS_OrdinaryGet(handle->GetPrototype(), key, receiver, nullptr);
  CInstance* first = object->FirstInstance();
  if (!first) ThrowFormattedError(kNoInstanceOfObject, object->name());
  return first->GetScriptObject()->Get(key);
}

bool ObjectHandle_HasProperty(QXObjectBase* handle, KeyId key) {
  CObjectZT* object = RequireHandleObject(handle);
  if (PrototypeHasOwn(handle, key)) return true;
  CInstance* first = object->FirstInstance();
  // With no instance to ask, the test raises the same error as a read instead of answering false.
  if (!first) ThrowFormattedError(kNoInstanceOfObject, object->name());
  return first->GetScriptObject()->HasProperty(key);
}

bool ObjectHandle_Set(QXObjectBase* handle, ztval value, KeyId key, QXObjectBase*, PropertyLookupCache*) {
  CObjectZT* object = RequireHandleObject(handle);
  // Setters may create instances: walk by index up to the length the write started with.
  const std::vector<CInstance*>& list = object->inclusive_instances();
  const size_t end = list.size();
  bool any = false;
  // Both bounds matter: instances a setter adds lie past end and are not written, and if a setter
  // shrinks the list the index still stays inside it.
  for (size_t i = 0; i < end && i < list.size(); ++i) {
    CInstance* instance = list[i];
    if (!instance->IsLive()) continue;
    instance->GetScriptObject()->Set(key, value);
    any = true;
  }
  // Instances that are not live don't count, so a list holding only those raises this error too.
  if (!any) ThrowFormattedError("Unable to find any instance for object '{}'", object->name());
  return true;
}

// Only get, set and has reach through to instances. Delete, define and key listing work on the
// handle itself, so they don't touch instance variables.
constexpr ObjectMethodTable kObjectHandleMethods = {
    ObjectHandle_Get,
    ObjectHandle_Set,
    JS_OrdinaryGetOwnProperty,
    JS_OrdinaryDelete,
    JS_OrdinaryDefineOwnProperty,
    JS_OrdinarySetPrototypeOf,
    JS_OrdinaryGetPrototypeOf,
    JS_OrdinaryOwnPropertyKeys,
    ObjectHandle_HasProperty,
    JS_OrdinaryIsExtensible,
    JS_OrdinaryPreventExtensions,
};

}  // namespace

CObjectZT::~CObjectZT() {
  for (CInstance* instance : own_instances_) instance->object_ = nullptr;
  for (CInstance* instance : inclusive_instances_) instance->object_ = nullptr;
}

QXObjectBase* CObjectZT::MakeScriptWrapper() {
  QXObjectBase* handle = NewQXObjectBase(&kObjectHandleMethods);
  handle->SetPrototype(GetObjectWorld().object_resource_prototype);
  return handle;
}

CObjectZT* CObjectZT::GetParent() const { return ObjectTable::Find(parent_); }

// The index is compared before it is looked up, which is why -1 matches at the end of a chain:
// with 5 under 2 and 2 without a parent, p runs 2, then -1. The step limit ends the walk on a
// parent cycle.
bool CObjectZT::IsAncestor(int32_t index) const {
  const ObjectTable table;
  int32_t steps = table.size() + 1;
  for (int32_t p = parent_; steps-- > 0;) {
    if (p == index) return true;
    const CObjectZT* o = table.Find(p);
    if (!o) return false;
    p = o->parent_;
  }
  return false;
}

void CObjectZT::CollectEvents(int32_t type, int32_t subtype, std::vector<ObjectEventRecord>& out,
                              bool inclusive) const {
  // Matches are appended in list order and out is not cleared, so a caller can gather from several
  // objects into one vector.
  for (const ObjectEventRecord& r : inclusive ? inclusive_events_ : own_events_) {
    if ((type == -1 || r.type == type) && (subtype == -1 || r.subtype == subtype)) out.push_back(r);
  }
}

void CObjectZT::BuildInclusiveEventList() {
  // The own events, then the parent's inclusive list: the parent's list is built first (see
  // LinkObjectHierarchy), so no chain is walked. Each pair keeps its nearest record.
  inclusive_events_.clear();
  std::unordered_set<uint64_t> pairs;
  const auto add = [&](const ObjectEventRecord& r) {
    // Type goes in the high half, subtype in the low one. The cast to uint32_t keeps a negative
    // subtype from spreading into the type bits: (4, -1) packs to 0x00000004FFFFFFFF.
    const uint64_t pair = (uint64_t{static_cast<uint32_t>(r.type)} << 32) | static_cast<uint32_t>(r.subtype);
    // The first record of a pair wins, so own events must be added before the parent's. With (3,
    // 0) owned and (3, 0), (3, 1) inherited, the result is the own (3, 0) and the parent's (3, 1).
    if (pairs.insert(pair).second) inclusive_events_.push_back(r);
  };
  for (const ObjectEventRecord& r : own_events_) add(r);
  // An object that is its own parent is skipped, since add would otherwise grow the very list
  // being iterated.
  if (const CObjectZT* parent = GetParent(); parent != nullptr && parent != this) {
    for (const ObjectEventRecord& r : parent->inclusive_events_) add(r);
  }
}

void CObjectZT::BuildInputEventLists() {
  // The inclusive list holds each event pair of the chain once, nearest first.
  std::set<int32_t> keyboard, press, release;
  bool mouse = false;
  for (const ObjectEventRecord& r : inclusive_events_) {
    if (r.type == 5) keyboard.insert(r.subtype);
    if (r.type == 9) press.insert(r.subtype);
    if (r.type == 10) release.insert(r.subtype);
    if (r.type == 6) mouse = true;
  }
  // The sets hand over the keys in ascending order, and assign replaces old contents, so a second
  // build does not pile up entries.
  input_.keyboard.assign(keyboard.begin(), keyboard.end());
  input_.key_press.assign(press.begin(), press.end());
  input_.key_release.assign(release.begin(), release.end());
  input_.has_mouse_events = mouse;
}

// Walks the own lists, so the answer does not depend on the inclusive lists having been built.
// Without inherit the walk stops after the first object.
bool CObjectZT::HasEvent(int32_t type, int32_t subtype, bool inherit) const {
  bool found = false;
  ForEachInParentChain(const_cast<CObjectZT*>(this), [&](CObjectZT* o) {
    found = HasPair(o->own_events_, type, subtype);
    return found || !inherit;
  });
  return found;
}

void CObjectZT::SeparateInclusiveInstances() {
  if (!inclusive_is_own_) return;
  // The copy comes before the flag changes, because inclusive_instances() switches to this vector
  // as soon as the flag is false.
  inclusive_instances_ = own_instances_;
  inclusive_is_own_ = false;
}

void CObjectZT::AddInstance(CInstance* instance) {
  own_instances_.push_back(instance);
  ForEachInParentChain(this, [&](CObjectZT* o) {
    // An ancestor whose list is still shared gets its own before a descendant's instance joins it.
    if (o != this) o->SeparateInclusiveInstances();
    // While the list is shared, the push into the own list above already counts for both. An
    // ancestor's fresh copy cannot hold this instance yet, so this push adds it exactly once.
    if (!o->inclusive_is_own_) o->inclusive_instances_.push_back(instance);
    return false;
  });
}

// On an ancestor the own list does not hold the instance, so only the inclusive erase has an
// effect there.
void CObjectZT::RemoveInstance(CInstance* instance) {
  EraseFirst(own_instances_, instance);
  if (!inclusive_is_own_) EraseFirst(inclusive_instances_, instance);
}

void CObjectZT::RemoveInstances(InstanceListLeavers& own, InstanceListLeavers& inclusive) {
  own.EraseFrom(own_instances_, [](CInstance*) {});
  if (!inclusive_is_own_) inclusive.EraseFrom(inclusive_instances_, [](CInstance*) {});
}

void CObjectZT::ReserveInstances(size_t own, size_t inclusive) {
  own_instances_.reserve(own_instances_.size() + own);
  if (!inclusive_is_own_) inclusive_instances_.reserve(inclusive_instances_.size() + inclusive);
}

// An own instance is preferred even when a descendant's instance stands earlier in the inclusive
// list. Callers must handle null.
CInstance* CObjectZT::FirstInstance() {
  if (!own_instances_.empty()) return own_instances_.front();
  if (!inclusive_instances().empty()) return inclusive_instances().front();
  // Instances activated during this step are not back in the lists yet.
  TargetIterator it;
  it.Init(ObjectOrInstanceRef::FromObject(this), MakeObjectValue(GetScriptHandle()), kUndefinedValue, false);
  return it.Current();
}

CInstance* CObjectZT::CreateInstance() {
  CInstance* instance = NewCInstanceImpl();
  instance->SetObject(this);
  instance->SetPersistent(IsPersistent());
  instance->SetVisible(IsVisible());
  return instance;
}

void CObjectZT::UpdateComponents(int32_t) { const ProfilerScope scope("CObjectZT::UpdateComponents"); }

void CObjectZT::MarkTrackedRecursive() {
  if (collision_.flags & (0x08 | 0x20)) return;
  // The flag is set before descending, so an object reached again returns at once and the
  // recursion ends. It relies on the children sets that LinkObjectHierarchy fills.
  collision_.flags |= 0x20;
  for (int32_t child : children_) {
    if (CObjectZT* o = ObjectTable::Find(child)) o->MarkTrackedRecursive();
  }
}


ztval GetObjectAssetValue(int32_t index) {
  CObjectZT* object = ObjectTable::Find(index);
  return object ? MakeObjectValue(object->GetScriptHandle()) : MakeInt32Value(-1);
}

std::optional<std::string> LinkObjectHierarchy() {
  const ObjectTable table;
  // Refuse a cycle first: 0 unvisited, 1 on the walk being made, 2 known to end without one.
  std::vector<uint8_t> state(static_cast<size_t>(table.size()), 0);
  for (int32_t start = 0; start < table.size(); ++start) {
    std::vector<int32_t> walk;
    int32_t i = start;
    // Find comes first in the test because it rejects negative and out-of-range indexes before
    // they are used on state.
    while (table.Find(i) && state[static_cast<size_t>(i)] == 0) {
      state[static_cast<size_t>(i)] = 1;
      walk.push_back(i);
      i = table.Find(i)->parent_;
    }
    // Finished walks are marked 2, so a 1 can only come from this walk and means it has closed on
    // itself. With parents 0 to 1, 1 to 2 and 2 to 1, the walk is 0, 1, 2 and the message names 1
    // -> 2 -> 1, leaving out 0.
    if (table.Find(i) && state[static_cast<size_t>(i)] == 1) {
      std::string names;
      for (auto at = std::find(walk.begin(), walk.end(), i); at != walk.end(); ++at) {
        names += table.Find(*at)->name() + " -> ";
      }
      return "Object parent cycle: " + names + table.Find(i)->name() + "\n";
    }
    for (int32_t j : walk) state[static_cast<size_t>(j)] = 2;
  }
  for (int32_t i = 0; i < table.size(); ++i) {
    CObjectZT* object = table.Find(i);
    if (!object) continue;
    if (CObjectZT* parent = object->GetParent()) {
      parent->children_.insert(i);
      // Separating direct parents is enough, as every ancestor is the direct parent of some object
      // on the chain.
      parent->SeparateInclusiveInstances();
    }
  }
  // Inclusive lists parents first: each object's walk up stops at the first ancestor already built (state 3).
  std::vector<int32_t> walk;
  for (int32_t start = 0; start < table.size(); ++start) {
    walk.clear();
    for (int32_t i = start; table.Find(i) && state[static_cast<size_t>(i)] != 3; i = table.Find(i)->parent_) {
      walk.push_back(i);
    }
    // The walk lists children first, so it is replayed backwards: for 3 under 1 under 0 it holds
    // 3, 1, 0 and the lists are built for 0, 1, 3.
    for (auto at = walk.rbegin(); at != walk.rend(); ++at) {
      table.Find(*at)->BuildInclusiveEventList();
      state[static_cast<size_t>(*at)] = 3;
    }
  }
  return std::nullopt;
}

void BuildObjectInputEventLists() {
  for (int32_t i = 0; i < ObjectTable::size(); ++i) {
    if (CObjectZT* object = ObjectTable::Find(i)) object->BuildInputEventLists();
  }
}

void RunObjectPostLoadSteps() {
  if (const std::optional<std::string> error = LinkObjectHierarchy()) {
    // The text is passed as an argument, not as the format, so braces in an object name are
    // printed as they are.
    log::GetDefaultLogger()->Log(log::Level::Error, "{}", *error);
    std::exit(1);
  }
  // Must follow linking, because the input lists are drawn from the inclusive event lists built
  // there.
  BuildObjectInputEventLists();
  BuildEventDispatchLists();
}

}  // namespace zt
