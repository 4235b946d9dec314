// Variables by name: the global variables, the variables of instances, the members of structs (by name or
// by a precomputed hash), their enumeration, and the deep copy of a value.
#include <string>
#include <unordered_map>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "script/registry.h"
#include "script/script_world.h"
#include "script/value_helpers.h"
#include "script/vm.h"
#include "script/vm_builtins.h"

namespace zt {
namespace {

// What an instance-variable builtin works on: the instances a target denotes (their own slots only), or a
// struct through its internal methods.
struct VariableTarget {
  std::vector<QXObjectBase*> instances;
  QXObjectBase* object = nullptr;  // set for a struct target
  QXObjectBase* First() const { return instances.empty() ? nullptr : instances.front(); }
};

VariableTarget ResolveVariableTarget(const char* builtin, ztval self, ztval target) {
  if (target == kUndefinedValue) RaiseErrorFormat("%s - invalid argument type 'undefined'", builtin);
  VariableTarget resolved;
  const InstanceTargetSource instance_targets = GetScriptWorld().instance_targets;
  if (instance_targets && instance_targets(target, self, resolved.instances)) return resolved;
  resolved.instances.clear();
  resolved.object = ValueAsObject(target);
  if (!resolved.object) RaiseErrorFormat("%s - invalid argument type", builtin);
  return resolved;
}

// A symbol word answers its own key, so a hash and its name address the same member; other values go
// through the property-key conversion.
KeyId HashToKey(ztval hash) { return Is(hash, ValueKind::Symbol) ? GetSymbolId(hash) : ValueToPropertyKey(hash); }

// One call's record of copies made: source object to the word of its copy, and how many containers are being
// copied inside one another (a struct that refers to itself is copied anew on every level).
struct VariableCloneContext {
  std::unordered_map<const void*, ztval> copies;
  size_t nesting = 0;
};

// Counts one level of copying while it lasts; past kMaxValueNesting levels the copy ends with the RangeError
// of a runaway recursion, before the native stack runs out.
class CloneLevel {
 public:
  explicit CloneLevel(VariableCloneContext& context) : context_(context) {
    CheckNativeStack();
    if (context_.nesting >= kMaxValueNesting) RaiseStackOverflow();
    ++context_.nesting;
  }
  ~CloneLevel() { --context_.nesting; }
  CloneLevel(const CloneLevel&) = delete;
  CloneLevel& operator=(const CloneLevel&) = delete;

 private:
  VariableCloneContext& context_;
};

ztval CloneValue(ztval v, int32_t depth, QXObjectBase* parent, QXObjectBase* parent_copy,
                 VariableCloneContext& context) {
  if (Is(v, ValueKind::String)) return v;
  if (CScriptRef* f = ValueAsFunction(v)) {
    // Methods of a copied struct are rebound to the copy, at any depth.
    if (parent && ValueAsObject(f->bound_self()) == parent) {
      return MakeObjectValue(f->CloneWithSelf(MakeObjectValue(parent_copy)));
    }
    if (depth < 1) return v;
    if (const auto found = context.copies.find(f); found != context.copies.end()) return found->second;
    const ztval copy = MakeObjectValue(f->Clone());
    context.copies.emplace(f, copy);
    return copy;
  }
  if (QXArray* array = ValueAsArray(v)) {
    if (depth < 1) return v;
    if (const auto found = context.copies.find(array); found != context.copies.end()) return found->second;
    const CloneLevel level(context);
    const uint64_t length = array->length();
    ZTLArray* copy = NewZTLArray(static_cast<int64_t>(length));
    const ztval word = copy->ToValue();
    for (uint64_t i = 0; i < length; ++i) {
      const ztval element = array->TryGetElement(i).value_or(kUndefinedValue);
      copy->SetElement(i, CloneValue(element, depth - 1, nullptr, nullptr, context));
    }
    context.copies.emplace(array, word);
    return word;
  }
  if (QXObjectBase* object = ValueAsObject(v)) {
    if (depth < 1) return v;
    if (const auto found = context.copies.find(object); found != context.copies.end()) return found->second;
    const CloneLevel level(context);
    QXObjectBase* copy = NewPlainObject();
    const std::vector<KeyId> keys(object->GetShapeKeys().begin(), object->GetShapeKeys().end());
    for (const KeyId key : keys) {
      copy->Set(key, CloneValue(object->Get(key), depth - 1, object, copy, context));
    }
    const ztval word = MakeObjectValue(copy);
    context.copies.emplace(object, word);
    return word;
  }
  return v;
}

ZTLArray* NamesOf(QXObjectBase* object) { return object ? GetStructKeyNames(object) : NewZTLArray(0); }

}  // namespace

void SetInstanceTargetSource(InstanceTargetSource source) { GetScriptWorld().instance_targets = source; }

bool variable_global_exists(std::string_view varname) {
  return !GetGlobalVarsObject()->GetOwnProperty(InternName(varname)).absent;
}

ztval variable_global_get(std::string_view varname) { return GetGlobalVarsObject()->Get(InternName(varname)); }

void variable_global_set(std::string_view varname, ztval value) {
  GetGlobalVarsObject()->Set(InternName(varname), value);
}

bool variable_instance_exists(This self, ztval target, std::string_view name) {
  const VariableTarget t = ResolveVariableTarget("variable_instance_exists", self.value, target);
  if (t.object) return t.object->HasProperty(InternName(name));
  QXObjectBase* first = t.First();
  return first && first->HasOwnKey(InternName(name));
}

ztval variable_instance_get(This self, ztval target, std::string_view name) {
  const VariableTarget t = ResolveVariableTarget("variable_instance_get", self.value, target);
  const KeyId key = InternName(name);
  if (t.object) return t.object->Get(key);
  for (QXObjectBase* instance : t.instances) {
    const ztval v = instance->GetOwnValue(key);
    if (v != kUnsetValue) return v;
  }
  return kUndefinedValue;
}

void variable_instance_set(This self, ztval target, std::string_view name, ztval value) {
  const VariableTarget t = ResolveVariableTarget("variable_instance_set", self.value, target);
  const KeyId key = InternName(name);
  if (t.object) {
    t.object->Set(key, value);
  } else if (QXObjectBase* first = t.First()) {
    first->SetOwnValue(key, value);
  }
}

ztval variable_instance_get_names(This self, ztval target) {
  const VariableTarget t = ResolveVariableTarget("variable_instance_get_names", self.value, target);
  return NamesOf(t.object ? t.object : t.First())->ToValue();
}

double variable_instance_names_count(This self, ztval target) {
  const VariableTarget t = ResolveVariableTarget("variable_instance_names_count", self.value, target);
  return static_cast<double>(NamesOf(t.object ? t.object : t.First())->length());
}

bool variable_struct_exists(QXObjectBase* obj, std::string_view name) { return obj->HasProperty(InternName(name)); }

ztval variable_struct_get(QXObjectBase* obj, std::string_view name) { return obj->Get(InternName(name)); }

void variable_struct_set(QXObjectBase* obj, std::string_view name, ztval value) {
  obj->Set(InternName(name), value);
}

ztval variable_struct_get_names(QXObjectBase* obj) { return GetStructKeyNames(obj)->ToValue(); }

double variable_struct_names_count(QXObjectBase* obj) {
  return static_cast<double>(GetStructKeyNames(obj)->length());
}

ztval variable_struct_remove(QXObjectBase* str, std::string_view name) { return str->Delete(InternName(name)); }

ztval struct_get_from_hash(QXObjectBase* obj, ztval hash) { return obj->Get(HashToKey(hash)); }

void struct_set_from_hash(QXObjectBase* obj, ztval hash, ztval value) { obj->Set(HashToKey(hash), value); }

bool struct_exists_from_hash(QXObjectBase* obj, ztval hash) { return obj->HasProperty(HashToKey(hash)); }

void struct_remove_from_hash(QXObjectBase* obj, ztval hash) { obj->Delete(HashToKey(hash)); }

ztval variable_get_hash(std::string_view varname) {
  const std::string description(varname);
  return MakeNewSymbolValue(InternName(varname), description.c_str());
}

void struct_foreach(Self self, QXObjectBase* obj, CScriptRef* callback) {
  PropertyEnumerator walk(obj, false, PropertyEnumerator::Filter::Strings, nullptr);
  while (const auto key = walk.Next()) {
    const ztval args[2] = {GetNameStringValue(*key), obj->Get(*key)};
    JS_CallObject(self.object, callback, 2, args);
  }
}

ztval variable_clone(ztval value, std::optional<int32_t> max_depth) {
  VariableCloneContext context;
  const int32_t depth = max_depth ? std::max(*max_depth, 0) : 12;
  return CloneValue(value, depth, nullptr, nullptr, context);
}

}  // namespace zt
