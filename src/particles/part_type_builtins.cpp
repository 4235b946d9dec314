// The part_type_ builtins: making, resetting and destroying particle types and setting each group of their
// settings. The colour and color spellings of a builtin share one body, which names the color spelling.
#include <cstdint>
#include <string>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "particles/particle_handles.h"
#include "script/binding.h"
#include "sprites/sprite_arg.h"

namespace zt {

namespace {

// Scripts shape particle types through these builtins: Type resolves the handle, or raises under
// the builtin's name, and the setting then goes to one setter on the type. Creating, destroying
// and clearing use free functions instead of setters. Numbers mostly pass through F on the way,
// since scripts supply doubles and the setters are given floats. Step and death also resolve a
// second type through SpawnType, which has looser rules than Type because it admits -1. Both
// helpers rely on RaiseError not returning.
template <FixedString Builtin>
SParticleType* Type(ztval ptype) {
  SParticleType* type = TypeFromHandle(ptype);
  if (type == nullptr) RaiseError(std::string(Builtin.text) + ": argument ptype must be a particle type");
  return type;
}

// A spawn type: an object of a registered type gives its id; a number must be -1 or a registered id.
template <FixedString Builtin>
int32_t SpawnType(ztval spawn_type) {
  // Objects and numbers follow different rules: -1 is accepted as a number, but an object whose
  // type has the id -1 is refused.
  if (Is(spawn_type, ValueKind::Object)) {
    const SParticleType* type = TaggedCast<SParticleType>(ValueAsObject(spawn_type));
    // Without the id test, an object of a type that is no longer registered would hand on -1, and
    // the call would pass silently as if the script had written -1 itself.
    if (type != nullptr && type->id != -1) return type->id;
  } else {
    const int32_t id = ValueToInt32(spawn_type);
    // The test for -1 comes first, so that value needs no table entry. A number such as 7 passes
    // only while the table holds a type under 7.
    if (id == -1 || GetParticleTypeTable().Get(id) != nullptr) return id;
  }
  // Both branches fall through to here on failure. No return follows, so this too needs RaiseError
  // to leave the function.
  RaiseError(std::string(Builtin.text) + ": argument spawn_type must be a particle type");
}

// Keeps the narrowing explicit and the setter calls short. A float holds about seven significant
// digits, so 16777217 arrives as 16777216.
float F(double v) { return static_cast<float>(v); }

}  // namespace

// A handle that finds no type gives false, not an error.
bool part_type_exists(ztval ptype) { return TypeFromHandle(ptype) != nullptr; }
// The script gets the type's object; TypeFromHandle is what turns it back into a type in later
// calls.
ztval part_type_create() { return MakeObjectValue(NewParticleType()->GetScriptObject()); }
void part_type_destroy(ztval ptype) { DestroyParticleType(Type<"part_type_destroy">(ptype)); }
void part_type_clear(ztval ptype) { ClearParticleType(Type<"part_type_clear">(ptype)); }
// The shape number is not checked here, so what an unknown number does is up to SetShape.
void part_type_shape(ztval ptype, int32_t shape) { Type<"part_type_shape">(ptype)->SetShape(shape); }

void part_type_sprite(ztval ptype, SpriteArg sprite, bool animate, bool stretch, bool random) {
  // The sprite has already been reduced to an index by its argument type. The three flags are all
  // bool, so swapping two of them would still compile; keep the order animate, stretch, random.
  Type<"part_type_sprite">(ptype)->SetSprite(sprite.index, animate, stretch, random);
}

void part_type_subimage(ztval ptype, int32_t subimg) { Type<"part_type_subimg">(ptype)->SetFrame(subimg); }

// Minimum, maximum, increment, wiggle is the order shared by size, speed, direction and
// orientation. All four are doubles, so the compiler will not catch a mix-up.
void part_type_size(ztval ptype, double min, double max, double incr, double wiggle) {
  Type<"part_type_size">(ptype)->SetSize(F(min), F(max), F(incr), F(wiggle));
}
// This and part_type_size_y each use the setter of a single axis, so a script can give the two
// axes different ranges.
void part_type_size_x(ztval ptype, double min, double max, double incr, double wiggle) {
  Type<"part_type_size_x">(ptype)->SetSizeX(F(min), F(max), F(incr), F(wiggle));
}
void part_type_size_y(ztval ptype, double min, double max, double incr, double wiggle) {
  Type<"part_type_size_y">(ptype)->SetSizeY(F(min), F(max), F(incr), F(wiggle));
}
void part_type_scale(ztval ptype, double xscale, double yscale) {
  Type<"part_type_scale">(ptype)->SetScale(F(xscale), F(yscale));
}
void part_type_speed(ztval ptype, double min, double max, double incr, double wiggle) {
  Type<"part_type_speed">(ptype)->SetSpeed(F(min), F(max), F(incr), F(wiggle));
}
void part_type_direction(ztval ptype, double min, double max, double incr, double wiggle) {
  Type<"part_type_direction">(ptype)->SetDirection(F(min), F(max), F(incr), F(wiggle));
}
void part_type_gravity(ztval ptype, double amount, double direction) {
  Type<"part_type_gravity">(ptype)->SetGravity(F(amount), F(direction));
}
// Adds a flag after the usual four numbers; it goes to the setter unchanged.
void part_type_orientation(ztval ptype, double min, double max, double incr, double wiggle, bool relative) {
  Type<"part_type_orientation">(ptype)->SetOrientation(F(min), F(max), F(incr), F(wiggle), relative);
}

// The digit in these names counts the colours given, and each count has its own setter. Colour
// arguments are unwrapped to their raw value first.
void part_type_color1(ztval ptype, Colour col1) { Type<"part_type_color1">(ptype)->SetColour1(col1.value); }
void part_type_color2(ztval ptype, Colour col1, Colour col2) {
  Type<"part_type_color2">(ptype)->SetColour2(col1.value, col2.value);
}
void part_type_color3(ztval ptype, Colour col1, Colour col2, Colour col3) {
  Type<"part_type_color3">(ptype)->SetColour3(col1.value, col2.value, col3.value);
}
// Takes two colours just as part_type_color2 does but calls a different setter, so the two are not
// interchangeable.
void part_type_color_mix(ztval ptype, Colour col1, Colour col2) {
  Type<"part_type_color_mix">(ptype)->SetColourMix(col1.value, col2.value);
}
// The ranges come as a minimum and maximum per channel, in the order red, green, blue. They are
// passed on as given, with no range or order check here.
void part_type_color_rgb(ztval ptype, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                         int32_t bmax) {
  Type<"part_type_color_rgb">(ptype)->SetColourRGB(rmin, rmax, gmin, gmax, bmin, bmax);
}
// Same layout as the RGB form, with the three pairs being hue, saturation and value.
void part_type_color_hsv(ztval ptype, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                         int32_t vmax) {
  Type<"part_type_color_hsv">(ptype)->SetColourHSV(hmin, hmax, smin, smax, vmin, vmax);
}

// As with the colours, the digit is the number of alpha values, and each form has its own setter.
void part_type_alpha1(ztval ptype, double alpha1) { Type<"part_type_alpha1">(ptype)->SetAlpha1(F(alpha1)); }
void part_type_alpha2(ztval ptype, double alpha1, double alpha2) {
  Type<"part_type_alpha2">(ptype)->SetAlpha2(F(alpha1), F(alpha2));
}
void part_type_alpha3(ztval ptype, double alpha1, double alpha2, double alpha3) {
  Type<"part_type_alpha3">(ptype)->SetAlpha3(F(alpha1), F(alpha2), F(alpha3));
}
void part_type_blend(ztval ptype, bool additive) { Type<"part_type_blend">(ptype)->SetBlend(additive); }

void part_type_life(ztval ptype, double min, double max) {
  // Life goes to its setter as whole numbers, so this is the one place where double settings use
  // TruncToInt32 instead of F.
  Type<"part_type_life">(ptype)->SetLife(TruncToInt32(min), TruncToInt32(max));
}

void part_type_step(ztval ptype, int32_t spawn_count, ztval spawn_type) {
  // Resolving ptype in its own statement means a bad ptype is reported before a bad spawn_type.
  // The spawn type is then passed on as an id, which may be -1.
  SParticleType* type = Type<"part_type_step">(ptype);
  type->SetStep(spawn_count, SpawnType<"part_type_step">(spawn_type));
}

void part_type_death(ztval ptype, int32_t spawn_count, ztval spawn_type) {
  SParticleType* type = Type<"part_type_death">(ptype);
  // Same checks as part_type_step; only the setter differs.
  type->SetDeath(spawn_count, SpawnType<"part_type_death">(spawn_type));
}

namespace {

// The argument names here are independent of the C++ parameter names: min is shown as size_min,
// for instance. Entries that differ only in colour or color share a function, so a new setting of
// that kind needs one body and two entries.
constexpr Builtin kParticleTypeBuiltins[] = {
    Bind<part_type_exists, "part_type_exists", "ptype">(),
    Bind<part_type_create, "part_type_create">(),
    Bind<part_type_destroy, "part_type_destroy", "ptype">(),
    Bind<part_type_clear, "part_type_clear", "ptype">(),
    Bind<part_type_shape, "part_type_shape", "ptype", "shape">(),
    Bind<part_type_sprite, "part_type_sprite", "ptype", "sprite", "animate", "stretch", "random">(),
    Bind<part_type_size, "part_type_size", "ptype", "size_min", "size_max", "size_incr", "size_wiggle">(),
    Bind<part_type_scale, "part_type_scale", "ptype", "xscale", "yscale">(),
    Bind<part_type_speed, "part_type_speed", "ptype", "speed_min", "speed_max", "speed_incr", "speed_wiggle">(),
    Bind<part_type_direction, "part_type_direction", "ptype", "dir_min", "dir_max", "dir_incr", "dir_wiggle">(),
    Bind<part_type_gravity, "part_type_gravity", "ptype", "grav_amount", "grav_dir">(),
    Bind<part_type_orientation, "part_type_orientation", "ptype", "ang_min", "ang_max", "ang_incr", "ang_wiggle",
         "ang_relative">(),
    Bind<part_type_color_mix, "part_type_colour_mix", "ptype", "colour1", "colour2">(),
    Bind<part_type_color_rgb, "part_type_colour_rgb", "ptype", "rmin", "rmax", "gmin", "gmax", "bmin", "bmax">(),
    Bind<part_type_color_hsv, "part_type_colour_hsv", "ptype", "hmin", "hmax", "smin", "smax", "vmin", "vmax">(),
    Bind<part_type_color1, "part_type_colour1", "ptype", "colour1">(),
    Bind<part_type_color2, "part_type_colour2", "ptype", "colour1", "colour2">(),
    Bind<part_type_color3, "part_type_colour3", "ptype", "colour1", "colour2", "colour3">(),
    Bind<part_type_color_mix, "part_type_color_mix", "ptype", "color1", "color2">(),
    Bind<part_type_color_rgb, "part_type_color_rgb", "ptype", "rmin", "rmax", "gmin", "gmax", "bmin", "bmax">(),
    Bind<part_type_color_hsv, "part_type_color_hsv", "ptype", "hmin", "hmax", "smin", "smax", "vmin", "vmax">(),
    Bind<part_type_color1, "part_type_color1", "ptype", "color1">(),
    Bind<part_type_color2, "part_type_color2", "ptype", "color1", "color2">(),
    Bind<part_type_color3, "part_type_color3", "ptype", "color1", "color2", "color3">(),
    Bind<part_type_alpha1, "part_type_alpha1", "ptype", "alpha1">(),
    Bind<part_type_alpha2, "part_type_alpha2", "ptype", "alpha1", "alpha2">(),
    Bind<part_type_alpha3, "part_type_alpha3", "ptype", "alpha1", "alpha2", "alpha3">(),
    Bind<part_type_blend, "part_type_blend", "ptype", "additive">(),
    Bind<part_type_life, "part_type_life", "ptype", "life_min", "life_max">(),
    Bind<part_type_step, "part_type_step", "ptype", "spawn_count", "spawn_type">(),
    Bind<part_type_death, "part_type_death", "ptype", "spawn_count", "spawn_type">(),
    Bind<part_type_size_x, "part_type_size_x", "ptype", "size_min", "size_max", "size_incr", "size_rand">(),
    Bind<part_type_size_y, "part_type_size_y", "ptype", "size_min", "size_max", "size_incr", "size_rand">(),
    Bind<part_type_subimage, "part_type_subimage", "ptype", "subimg">(),
};

}  // namespace

// The extern gives this const external linkage, so code in another source file can refer to the
// family by name.
extern const BuiltinFamily kParticleTypeBuiltinsFamily = {"particle types", FunctionLanguage::Script, nullptr,
                                                          kParticleTypeBuiltins};

}  // namespace zt
