// The built-in variables of instances on "[[ZTObjectInstance]]": id, position, previous and start
// positions, image scales and angle, visible, persistent, in_sequence, layer, depth, object_index and
// on_ui_layer.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/script_errors.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"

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

// The real-valued variables: one body on the instance each, reached through the bound halves below or
// directly by property instructions (DirectGet, DirectSet).
double x_of(const CInstance* i) { return i->x(); }
void set_x_of(CInstance* i, double v) { i->SetX(F(v)); }
double y_of(const CInstance* i) { return i->y(); }
void set_y_of(CInstance* i, double v) { i->SetY(F(v)); }
double xprevious_of(const CInstance* i) { return i->xprevious(); }
void set_xprevious_of(CInstance* i, double v) { i->SetXPrevious(F(v)); }
double yprevious_of(const CInstance* i) { return i->yprevious(); }
void set_yprevious_of(CInstance* i, double v) { i->SetYPrevious(F(v)); }
double xstart_of(const CInstance* i) { return i->xstart(); }
void set_xstart_of(CInstance* i, double v) { i->set_xstart(F(v)); }
double ystart_of(const CInstance* i) { return i->ystart(); }
void set_ystart_of(CInstance* i, double v) { i->set_ystart(F(v)); }
double image_xscale_of(const CInstance* i) { return i->image_xscale(); }
void set_image_xscale_of(CInstance* i, double v) { i->SetImageXScale(F(v)); }
double image_yscale_of(const CInstance* i) { return i->image_yscale(); }
void set_image_yscale_of(CInstance* i, double v) { i->SetImageYScale(F(v)); }
double image_angle_of(const CInstance* i) { return i->image_angle(); }
void set_image_angle_of(CInstance* i, double v) { i->SetImageAngle(F(v)); }

template <double (*Body)(const CInstance*)>
double Get(This self) {
  return Body(I(self));
}
template <void (*Body)(CInstance*, double)>
void Set(This self, double v) {
  Body(I(self), v);
}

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
    Variable<Get<x_of>, Set<set_x_of>, "x">(),
    Variable<Get<y_of>, Set<set_y_of>, "y">(),
    Variable<Get<xprevious_of>, Set<set_xprevious_of>, "xprevious">(),
    Variable<Get<yprevious_of>, Set<set_yprevious_of>, "yprevious">(),
    Variable<Get<xstart_of>, Set<set_xstart_of>, "xstart">(),
    Variable<Get<ystart_of>, Set<set_ystart_of>, "ystart">(),
    Variable<Get<image_xscale_of>, Set<set_image_xscale_of>, "image_xscale">(),
    Variable<Get<image_yscale_of>, Set<set_image_yscale_of>, "image_yscale">(),
    Variable<Get<image_angle_of>, Set<set_image_angle_of>, "image_angle">(),
    Variable<get_visible, set_visible, "visible">(),
    Variable<get_persistent, set_persistent, "persistent">(),
    Variable<get_in_sequence, nullptr, "in_sequence">(),
    Variable<get_layer, set_layer, "layer">(),
    Variable<get_depth, set_depth, "depth">(),
    Variable<get_object_index, nullptr, "object_index">(),
    Variable<get_on_ui_layer, nullptr, "on_ui_layer">(),
};

// The real-valued variables read and written by property instructions without the bound call: the body
// itself runs once the object is known to be an instance and the value a real or an int32 (what the
// binding converts without raising); anything else takes the bound halves.
template <double (*Getter)(const CInstance*)>
ztval DirectGet(QXObjectBase* object) {
  const CInstance* instance = OwnInstanceOf(object);
  if (instance == nullptr) instance = ValueAsCInstance(MakeObjectValue(object));
  if (instance == nullptr) return kUnsetValue;
  return MakeRealValue(Getter(instance));
}

template <void (*Setter)(CInstance*, double)>
bool DirectSet(QXObjectBase* object, ztval value) {
  double v;
  if (IsInlineDouble(value)) {
    v = AsInlineDouble(value);
  } else if (Is(value, ValueKind::Int32)) {
    v = AsInt32(value);
  } else {
    return false;
  }
  CInstance* instance = OwnInstanceOf(object);
  if (instance == nullptr) instance = ValueAsCInstance(MakeObjectValue(object));
  if (instance == nullptr) return false;
  Setter(instance, v);
  return true;
}

// The field a getter reads, for an instance's own script object: its internal pointer is the instance's,
// at the same distance from the field in every instance. Other receivers take the direct form.
template <const float* (CInstance::*Address)() const>
const float* FieldOf(QXObjectBase* object) {
  if (object->GetMethods() != &kInstanceObjectMethods) return nullptr;
  const CInstance* instance = OwnInstanceOf(object);
  return instance != nullptr ? (instance->*Address)() : nullptr;
}

template <size_t Row, double (*Getter)(const CInstance*), void (*Setter)(CInstance*, double)>
constexpr DirectAccessor Direct(const float* (*field)(QXObjectBase*) = nullptr) {
  return {kInstanceVariables[Row].entry, kInstanceVariables[Row].setter, DirectGet<Getter>, DirectSet<Setter>, field};
}

constexpr DirectAccessor kDirectInstanceVariables[] = {
    Direct<1, x_of, set_x_of>(FieldOf<&CInstance::x_address>),
    Direct<2, y_of, set_y_of>(FieldOf<&CInstance::y_address>),
    Direct<3, xprevious_of, set_xprevious_of>(),
    Direct<4, yprevious_of, set_yprevious_of>(),
    Direct<5, xstart_of, set_xstart_of>(),
    Direct<6, ystart_of, set_ystart_of>(),
    Direct<7, image_xscale_of, set_image_xscale_of>(),
    Direct<8, image_yscale_of, set_image_yscale_of>(),
    Direct<9, image_angle_of, set_image_angle_of>(),
};

constexpr bool DirectRowsNamed(std::initializer_list<std::string_view> names) {
  size_t row = 1;
  for (std::string_view name : names) {
    if (name != kInstanceVariables[row++].name) return false;
  }
  return true;
}
static_assert(DirectRowsNamed({"x", "y", "xprevious", "yprevious", "xstart", "ystart", "image_xscale",
                               "image_yscale", "image_angle"}),
              "the direct accessors name the rows of their halves");

void AllowDirectInstanceVariables() { AllowDirectAccessors(kDirectInstanceVariables); }

}  // namespace

extern const BuiltinFamily kInstanceVariablesFamily = {"Instance variables", FunctionLanguage::Script, nullptr,
                                                       kInstanceVariables, AllowDirectInstanceVariables};

}  // namespace zt
