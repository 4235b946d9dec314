// The built-in position variables of instances: x, y, xstart, ystart, xprevious, yprevious, and id,
// object_index, depth, visible and persistent, as accessors of "[[ZTObjectInstance]]".
#include <algorithm>
#include <vector>

#include "core/name_table.h"
#include "objects/object_builtins.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "objects/targets.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

CInstance* SelfInstance(Self self) { return ValueToCInstance(MakeObjectValue(self.object)); }

double get_x(Self self) { return SelfInstance(self)->x(); }
void set_x(Self self, double v) { SelfInstance(self)->SetX(static_cast<float>(v)); }
double get_y(Self self) { return SelfInstance(self)->y(); }
void set_y(Self self, double v) { SelfInstance(self)->SetY(static_cast<float>(v)); }
double get_xstart(Self self) { return SelfInstance(self)->xstart; }
void set_xstart(Self self, double v) { SelfInstance(self)->xstart = static_cast<float>(v); }
double get_ystart(Self self) { return SelfInstance(self)->ystart; }
void set_ystart(Self self, double v) { SelfInstance(self)->ystart = static_cast<float>(v); }
double get_xprevious(Self self) { return SelfInstance(self)->xprevious; }
void set_xprevious(Self self, double v) { SelfInstance(self)->xprevious = static_cast<float>(v); }
double get_yprevious(Self self) { return SelfInstance(self)->yprevious; }
void set_yprevious(Self self, double v) { SelfInstance(self)->yprevious = static_cast<float>(v); }
double get_id(Self self) { return SelfInstance(self)->id; }
double get_object_index(Self self) { return SelfInstance(self)->GetObjectIndex(); }
double get_depth(Self self) { return SelfInstance(self)->depth; }
void set_depth(Self self, double v) {
  CInstance* instance = SelfInstance(self);
  instance->depth = static_cast<float>(v);
  std::vector<CInstance*>& changed = DepthChangedList();
  if (std::find(changed.begin(), changed.end(), instance) == changed.end()) changed.push_back(instance);
}
bool get_visible(Self self) { return SelfInstance(self)->IsVisible(); }
void set_visible(Self self, bool v) { SelfInstance(self)->SetVisible(v); }
bool get_persistent(Self self) { return SelfInstance(self)->IsPersistent(); }
void set_persistent(Self self, bool v) { SelfInstance(self)->SetPersistent(v); }

// Both bindings of a variable carry its own name in error texts; the setter's value is "value".
template <auto Getter, auto Setter, FixedString Name>
constexpr Builtin Variable() {
  return BindAccessor<Getter, Setter, Name, OwnNames<"value">>().On(InstancePrototype);
}

constexpr Builtin kInstanceVariables[] = {
    Variable<get_x, set_x, "x">(),
    Variable<get_y, set_y, "y">(),
    Variable<get_xstart, set_xstart, "xstart">(),
    Variable<get_ystart, set_ystart, "ystart">(),
    Variable<get_xprevious, set_xprevious, "xprevious">(),
    Variable<get_yprevious, set_yprevious, "yprevious">(),
    Variable<get_id, nullptr, "id">(),
    Variable<get_object_index, nullptr, "object_index">(),
    Variable<get_depth, set_depth, "depth">(),
    Variable<get_visible, set_visible, "visible">(),
    Variable<get_persistent, set_persistent, "persistent">(),
};

}  // namespace

extern const BuiltinFamily kInstanceVariablesFamily = {"Instance variables", FunctionLanguage::Script, nullptr,
                                                       kInstanceVariables};

}  // namespace zt
