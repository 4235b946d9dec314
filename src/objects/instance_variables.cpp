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

struct InstanceVariable {
  const char* name;
  Builtin getter;
  NativeRoutine setter;  // null: read-only
};

const InstanceVariable kInstanceVariables[] = {
    {"x", Bind<get_x, "x">(), Bind<set_x, "x", "value">().entry},
    {"y", Bind<get_y, "y">(), Bind<set_y, "y", "value">().entry},
    {"xstart", Bind<get_xstart, "xstart">(), Bind<set_xstart, "xstart", "value">().entry},
    {"ystart", Bind<get_ystart, "ystart">(), Bind<set_ystart, "ystart", "value">().entry},
    {"xprevious", Bind<get_xprevious, "xprevious">(), Bind<set_xprevious, "xprevious", "value">().entry},
    {"yprevious", Bind<get_yprevious, "yprevious">(), Bind<set_yprevious, "yprevious", "value">().entry},
    {"id", Bind<get_id, "id">(), nullptr},
    {"object_index", Bind<get_object_index, "object_index">(), nullptr},
    {"depth", Bind<get_depth, "depth">(), Bind<set_depth, "depth", "value">().entry},
    {"visible", Bind<get_visible, "visible">(), Bind<set_visible, "visible", "value">().entry},
    {"persistent", Bind<get_persistent, "persistent">(), Bind<set_persistent, "persistent", "value">().entry},
};

}  // namespace

void DefineInstanceVariables(QXObjectBase* prototype) {
  for (const InstanceVariable& v : kInstanceVariables) {
    DefineBuiltinAccessor(prototype, InternName(v.name), v.getter.entry, v.setter, v.name, 0);
  }
}

}  // namespace zt
