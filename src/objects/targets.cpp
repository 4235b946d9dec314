// Target references, their conversions from values, and the iteration over the instances they denote.
#include "objects/targets.h"

#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "objects/objects.h"
#include "script/registry.h"

namespace zt {

// Turns script values into references made of a kind and a number, resolves those to objects or
// instances, and walks the instances they denote. A reference holds an id or index, not a pointer,
// and is looked up again at each use, so it can outlive what it names. For a walk, Init picks a
// phase, then Current and Next alternate until Current gives null. The iterator keeps cursors into
// the room's and object's own lists, not copies, so its bounds checks are what let those lists
// change between steps.
std::optional<int32_t> AsSpecialInstanceId(int32_t id) {
  if ((id >= -7 && id <= -1) || id == -14 || id == -15) return id;
  return std::nullopt;
}

// A null object still gives a reference of kind kObject, with index -1.
ObjectOrInstanceRef ObjectOrInstanceRef::FromObject(const CObjectZT* object) {
  return {kObject, object ? object->index() : -1};
}

ObjectOrInstanceRef ObjectOrInstanceRef::FromInstance(const CInstance* instance) {
  return {kInstance, instance ? instance->id : -1};
}

// An instance reference leads to its object only while the instance is live. Special ids have no
// object and give null.
CObjectZT* ObjectOrInstanceRef::GetObject() const {
  if (kind == kObject) return ObjectTable::Find(value);
  if (kind == kInstance) {
    CInstance* instance = CInstance::Find(value);
    if (instance && instance->IsLive()) return instance->object();
  }
  return nullptr;
}

// For an object, takes the first live entry of its inclusive list, passing over dead ones. Special
// ids give null, since self and other cannot be known here.
CInstance* ObjectOrInstanceRef::FirstLiveInstance() const {
  if (kind == kObject) {
    CObjectZT* object = ObjectTable::Find(value);
    if (!object) return nullptr;
    for (CInstance* instance : object->inclusive_instances()) {
      if (instance->IsLive()) return instance;
    }
    return nullptr;
  }
  if (kind == kInstance) {
    CInstance* instance = CInstance::Find(value);
    if (instance && instance->IsLive()) return instance;
  }
  return nullptr;
}

ztval ObjectOrInstanceRef::ToValue() const {
  switch (kind) {
    case kInstance: {
      CInstance* instance = CInstance::Find(value);
      // An id that no longer finds an instance becomes the number -1. Liveness is not asked, so an
      // instance that is still found but not live keeps its value.
      return instance ? instance->GetScriptValue() : MakeRealValue(-1);
    }
    case kObject: return GetObjectAssetValue(value);
    default: return MakeRealValue(value);
  }
}

// The order of the attempts decides: instance, undefined, object, then number. With lenient set, a
// value that fits none gives a default reference and false where it would otherwise raise an
// error.
CoercedRef CoerceToObjectOrInstanceRef(ztval v, bool lenient) {
  if (CInstance* instance = ValueAsCInstance(v)) return {{ObjectOrInstanceRef::kInstance, instance->id}, true};
  if (v == kUndefinedValue) return {{ObjectOrInstanceRef::kSpecial, kNooneId}, true};
  if (CObjectZT* object = ValueToObjectResource(v)) return {{ObjectOrInstanceRef::kObject, object->index()}, true};
  if (const std::optional<int32_t> number = ConvertToInt32(v, true)) {
    // Only the special ids pass as numbers: -3 is accepted, while -8 or 100000 reaching this point
    // is refused.
    if (AsSpecialInstanceId(*number)) return {{ObjectOrInstanceRef::kSpecial, *number}, true};
    if (!lenient) RaiseError("Cannot coerce numbers into Objects or Instances in ZTRT");
    return {{}, false};
  }
  if (!lenient) ThrowFormattedError("Could not coerce type {} into ZTObject or instance", ValueKindName(v));
  return {{}, false};
}

ObjectOrInstanceRef ValueToObjectOrInstanceRef(ztval v) { return CoerceToObjectOrInstanceRef(v, false).ref; }

CInstance* ValueToCInstance(ztval v) {
  // A value that already is an instance is returned without a liveness check. All others need a
  // live instance, so undefined and special ids end in the error below.
  if (CInstance* instance = ValueAsCInstance(v)) return instance;
  CInstance* instance = ValueToObjectOrInstanceRef(v).FirstLiveInstance();
  if (!instance) RaiseErrorFormat("could not coerce to instance");
  return instance;
}

// ---- TargetIterator

void TargetIterator::Init(const ObjectOrInstanceRef& target, ztval self, ztval other, bool include_deactivated) {
  *this = TargetIterator{};
  target_ = target;
  include_deactivated_ = include_deactivated;
  phase_ = Phase::Single;
  const int32_t value = target.value;
  // The sign only matters for references that are not objects; a negative number there is read as
  // a special id, not looked up as an instance.
  if (target.kind != ObjectOrInstanceRef::kObject && value < 0) {
    switch (value) {
      case kGlobalId: single_value_ = MakeObjectValue(GetGlobalObject()); break;
      case kAllId:
        if (const InstanceRoom* room = GetCurrentInstanceRoom()) {
          phase_ = Phase::All;
          // The end is fixed at the start, so instances added during the walk are not visited:
          // with 5 active and 2 created meanwhile, it stops after 5.
          all_end_ = room->ActiveInstances().size();
        }
        break;
      case kOtherId: single_value_ = other; break;
      case kSelfId: single_value_ = self; break;
      default: break;
    }
    return;
  }
  if (target.kind != ObjectOrInstanceRef::kObject) {
    if (CInstance* instance = CInstance::Find(value)) single_value_ = instance->GetScriptValue();
    return;
  }
  object_ = target.GetObject();
  if (!object_) return;
  object_end_ = object_->inclusive_instances().size();
  // An object without listed instances may still have some in the later phases, so the walk starts
  // there and does not finish at once.
  phase_ = object_end_ > 0 ? Phase::ObjectList : Phase::ActivatedThisStep;
}

void TargetIterator::EnterDeactivatedList() {
  phase_ = Phase::DeactivatedList;
  const InstanceRoom* room = GetCurrentInstanceRoom();
  // The walk ends here unless deactivated instances were asked for and there is a room to read
  // them from.
  if (!include_deactivated_ || !room) {
    phase_ = Phase::Finished;
    return;
  }
  deactivated_cursor_ = 0;
  deactivated_end_ = room->DeactivatedInstances().size();
}

// May move the phase and cursors forward to find a match, but leaves them on it, so calling again
// without Next gives the same instance while the lists stay unchanged. The recursion is bounded
// because phases only go forward.
CInstance* TargetIterator::Current() {
  switch (phase_) {
    case Phase::All: {
      const InstanceRoom* room = GetCurrentInstanceRoom();
      if (!room) return nullptr;
      const std::vector<CInstance*>& list = room->ActiveInstances();
      // Checks both the fixed end and the present size, as the list may have shrunk since Init.
      return all_cursor_ < all_end_ && all_cursor_ < list.size() ? list[all_cursor_] : nullptr;
    }
    case Phase::Single: return ValueAsCInstance(single_value_);
    case Phase::ObjectList: {
      const std::vector<CInstance*>& list = object_->inclusive_instances();
      if (object_cursor_ < object_end_ && object_cursor_ < list.size()) return list[object_cursor_];
      // The list shrank below the cursor: go on with the next phase.
      phase_ = Phase::ActivatedThisStep;
      position_ = 0;
      return Current();
    }
    case Phase::ActivatedThisStep: {
      const std::vector<CInstance*>& set = GetObjectWorld().activation_change_set;
      // Unlike the other lists, this one is read to its present size, so entries added during the
      // walk are visited too.
      for (; static_cast<size_t>(position_) < set.size(); ++position_) {
        CInstance* instance = set[static_cast<size_t>(position_)];
        if (instance->IsInstanceOfObject(object_) && (instance->flags() & kInstanceInDeactivatedList)) return instance;
      }
      EnterDeactivatedList();
      return Current();
    }
    case Phase::DeactivatedList: {
      const InstanceRoom* room = GetCurrentInstanceRoom();
      if (!room) return nullptr;
      const std::vector<CInstance*>& list = room->DeactivatedInstances();
      // Skips instances of other objects, as the room's list holds deactivated instances of every
      // kind.
      for (; deactivated_cursor_ < deactivated_end_ && deactivated_cursor_ < list.size(); ++deactivated_cursor_) {
        if (list[deactivated_cursor_]->IsInstanceOfObject(object_)) return list[deactivated_cursor_];
      }
      phase_ = Phase::Finished;
      return nullptr;
    }
    case Phase::Finished: return nullptr;
  }
  return nullptr;
}

void TargetIterator::Next() {
  switch (phase_) {
    case Phase::All: ++all_cursor_; break;
    // Clearing the value is what makes a single target come up only once.
    case Phase::Single: single_value_ = kUndefinedValue; break;
    case Phase::ObjectList:
      // With an end of 3, leaving index 2 makes the cursor 3 and moves on to the next phase.
      if (++object_cursor_ >= object_end_) {
        phase_ = Phase::ActivatedThisStep;
        position_ = 0;
      }
      break;
    case Phase::ActivatedThisStep:
      // Current usually stops on a match inside the set, so this steps past it; at the end, the
      // walk moves to the deactivated list.
      if (static_cast<size_t>(position_) < GetObjectWorld().activation_change_set.size()) {
        ++position_;
      } else {
        EnterDeactivatedList();
      }
      break;
    case Phase::DeactivatedList: ++deactivated_cursor_; break;
    case Phase::Finished: break;
  }
}

}  // namespace zt
