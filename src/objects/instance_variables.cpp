// The built-in variables of instances on "[[ZTObjectInstance]]": id, position, previous and start
// positions, image scales and angle, visible, persistent, in_sequence, layer, depth, object_index and
// on_ui_layer.
#include <vector>

#include "core/script_errors.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

CInstance* ReceiverInstance(ztval self) {
  CInstance* instance = ValueAsCInstance(self);
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  return instance;
}

namespace {

CInstance* I(This self) { return ReceiverInstance(self.value); }
float F(double v) { return static_cast<float>(v); }

ztval get_id(This self) { return I(self)->GetScriptValue(); }
double get_x(This self) { return I(self)->x(); }
void set_x(This self, double v) { I(self)->SetX(F(v)); }
double get_y(This self) { return I(self)->y(); }
void set_y(This self, double v) { I(self)->SetY(F(v)); }
double get_xprevious(This self) { return I(self)->xprevious; }
void set_xprevious(This self, double v) { I(self)->xprevious = F(v); }
double get_yprevious(This self) { return I(self)->yprevious; }
void set_yprevious(This self, double v) { I(self)->yprevious = F(v); }
double get_xstart(This self) { return I(self)->xstart; }
void set_xstart(This self, double v) { I(self)->xstart = F(v); }
double get_ystart(This self) { return I(self)->ystart; }
void set_ystart(This self, double v) { I(self)->ystart = F(v); }
double get_image_xscale(This self) { return I(self)->image_xscale(); }
void set_image_xscale(This self, double v) { I(self)->SetImageXScale(F(v)); }
double get_image_yscale(This self) { return I(self)->image_yscale(); }
void set_image_yscale(This self, double v) { I(self)->SetImageYScale(F(v)); }
double get_image_angle(This self) { return I(self)->image_angle(); }
void set_image_angle(This self, double v) { I(self)->SetImageAngle(F(v)); }
bool get_visible(This self) { return I(self)->IsVisible(); }
void set_visible(This self, bool v) { I(self)->SetVisible(v); }
bool get_persistent(This self) { return I(self)->IsPersistent(); }
void set_persistent(This self, bool v) { I(self)->SetPersistent(v); }
bool get_in_sequence(This self) { return (I(self)->flags() & kInstanceInSequence) != 0; }

// -1 off every layer, and for a layer id the current room lacks.
int32_t get_layer(This self) {
  const CInstance* instance = I(self);
  if ((instance->flags() & kInstanceOnLayer) == 0) return -1;
  const InstanceRoom* room = GetCurrentInstanceRoom();
  const bool present = room != nullptr && room->LayerCollisionSpace(instance->layer_id).has_value();
  return present ? instance->layer_id : -1;
}

// Without a current room nothing happens, and self is not looked at.
void set_layer(This self, int32_t v) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  room->MoveInstanceToLayer(I(self), v);
}

double get_depth(This self) { return I(self)->depth; }

// The layers follow at the next list update, once per change: two changes in a step are two entries.
void set_depth(This self, double v) {
  CInstance* instance = I(self);
  const float depth = F(v);
  if (depth == instance->depth) return;
  instance->depth = depth;
  DepthChangedList().push_back(instance);
}

ztval get_object_index(This self) { return GetObjectAssetValue(I(self)->GetObjectIndex()); }
bool get_on_ui_layer(This self) { return I(self)->IsOnUILayer(); }

template <auto Getter, auto Setter, FixedString Name>
constexpr Builtin Variable() {
  return BindAccessor<Getter, Setter, Name>().On(InstancePrototype);
}

constexpr Builtin kInstanceVariables[] = {
    Variable<get_id, nullptr, "id">(),
    Variable<get_x, set_x, "x">(),
    Variable<get_y, set_y, "y">(),
    Variable<get_xprevious, set_xprevious, "xprevious">(),
    Variable<get_yprevious, set_yprevious, "yprevious">(),
    Variable<get_xstart, set_xstart, "xstart">(),
    Variable<get_ystart, set_ystart, "ystart">(),
    Variable<get_image_xscale, set_image_xscale, "image_xscale">(),
    Variable<get_image_yscale, set_image_yscale, "image_yscale">(),
    Variable<get_image_angle, set_image_angle, "image_angle">(),
    Variable<get_visible, set_visible, "visible">(),
    Variable<get_persistent, set_persistent, "persistent">(),
    Variable<get_in_sequence, nullptr, "in_sequence">(),
    Variable<get_layer, set_layer, "layer">(),
    Variable<get_depth, set_depth, "depth">(),
    Variable<get_object_index, nullptr, "object_index">(),
    Variable<get_on_ui_layer, nullptr, "on_ui_layer">(),
};

}  // namespace

extern const BuiltinFamily kInstanceVariablesFamily = {"Instance variables", FunctionLanguage::Script, nullptr,
                                                       kInstanceVariables};

}  // namespace zt
