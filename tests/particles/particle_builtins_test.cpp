// The particle builtins' script face: their order and lengths, handles by number and by object, the
// psys_asset conversion, every refusal text with its check order, the emitter timers, and emission counts
// against draws read from a copy of the shared generator.
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "particle_test_support.h"
#include "particles/particle_element.h"
#include "particles/particles.h"
#include "maths3d/matrix44.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

// One expected registration. The test matches name by position against the family tables and then
// uses the same name to find the function on the global object, so a row in the wrong place fails
// even if its length is right.
struct Row {
  const char* name;
  // Compared with the script function's length property, so it is the minimum argument count and
  // not the largest number of arguments the builtin takes.
  int32_t length;
};
// Names and minimum argument counts, in registration order.
constexpr Row kRows[] = {
    {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_create_layer", 6}, {"effect_create_depth", 6},
    {"effect_clear", 0}, {"part_system_exists", 1}, {"part_system_create", 0}, {"part_system_create_layer", 2},
    {"part_system_get_info", 1}, {"part_system_get_layer", 1}, {"part_system_layer", 2}, {"part_system_depth", 2},
    {"part_system_position", 3},
    {"part_system_clear", 1}, {"part_system_destroy", 1}, {"part_particles_clear", 1},
    {"part_particles_count", 1}, {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2},
    {"part_system_update", 1}, {"part_system_drawit", 1}, {"part_system_draw_order", 2}, {"part_system_angle", 2},
    {"part_system_color", 3}, {"part_system_colour", 3}, {"part_system_global_space", 2},
    {"part_particles_create", 5}, {"part_particles_create_colour", 6}, {"part_particles_create_color", 6},
    {"part_particles_burst", 4}, {"part_type_exists", 1}, {"part_type_create", 0}, {"part_type_destroy", 1},
    {"part_type_clear", 1}, {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5},
    {"part_type_scale", 3}, {"part_type_speed", 5}, {"part_type_direction", 5}, {"part_type_gravity", 3},
    {"part_type_orientation", 6}, {"part_type_colour_mix", 3}, {"part_type_colour_rgb", 7},
    {"part_type_colour_hsv", 7}, {"part_type_colour1", 2}, {"part_type_colour2", 3}, {"part_type_colour3", 4},
    {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
    {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_alpha1", 2}, {"part_type_alpha2", 3},
    {"part_type_alpha3", 4}, {"part_type_blend", 2}, {"part_type_life", 3}, {"part_type_step", 3},
    {"part_type_death", 3}, {"part_type_size_x", 5}, {"part_type_size_y", 5}, {"part_type_subimage", 2},
    {"part_emitter_exists", 2}, {"part_emitter_create", 1}, {"part_emitter_clear", 2}, {"part_emitter_region", 8},
    {"part_emitter_burst", 4}, {"part_emitter_stream", 4}, {"part_emitter_destroy", 2},
    {"part_emitter_destroy_all", 1}, {"part_emitter_delay", 5}, {"part_emitter_enable", 3},
    {"part_emitter_interval", 5}, {"part_emitter_relative", 3}, {"particle_add", 1}, {"particle_delete", 1},
    {"particle_exists", 1}, {"particle_get_info", 1}, {"layer_particle_xscale", 2}, {"layer_particle_yscale", 2},
    {"layer_particle_angle", 2}, {"layer_particle_blend", 2}, {"layer_particle_alpha", 2}, {"layer_particle_x", 2},
    {"layer_particle_y", 2}, {"layer_particle_get_id", 2}, {"layer_particle_get_instance", 1},
    {"layer_particle_get_system", 1}, {"layer_particle_get_xscale", 1}, {"layer_particle_get_yscale", 1},
    {"layer_particle_get_angle", 1}, {"layer_particle_get_blend", 1}, {"layer_particle_get_alpha", 1},
    {"layer_particle_get_x", 1}, {"layer_particle_get_y", 1},
};

// Flattens the six family tables into one list and compares it with kRows by position, then looks
// each function up by name. Inserting, removing or moving a builtin therefore means changing kRows
// at the same place.
TEST_F(ParticlesTest, RowsAreRegisteredInOrderWithTheirLengths) {
  std::vector<std::string> names;
  // This family is registered here by hand. The lookups in the loop below need the functions of
  // all six families on the global object, so the call has to come before them.
  RegisterBuiltinFamily(kLegacyEffectBuiltinsFamily);
  for (const BuiltinFamily* family :
       {&kLegacyEffectBuiltinsFamily, &kParticleSystemBuiltinsFamily, &kParticleTypeBuiltinsFamily,
        &kParticleEmitterBuiltinsFamily, &kParticleAssetBuiltinsFamily, &kLayerParticleBuiltinsFamily}) {
    // Names are gathered from the tables themselves, because a lookup on the global object could
    // not show the order of registration.
    for (const Builtin& row : family->builtins) names.emplace_back(row.name);
  }
  // Stops the test on a size mismatch, since the loop indexes kRows by positions taken from names
  // and would otherwise read past its end.
  ASSERT_EQ(names.size(), std::size(kRows));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], kRows[i].name);
    const ztval function = GetGlobalObject()->GetOwnValue(InternName(kRows[i].name));
    EXPECT_EQ(ValueAsObject(function)->Get(InternName("length")), I(kRows[i].length)) << kRows[i].name;
  }
  // Two arguments are given where the table asks for eight. The search covers the fixed middle of
  // the message, so the way the counts are worded is left open.
  EXPECT_NE(Throws("part_emitter_region", {I(0), I(0)}).find(" required in call to 'part_emitter_region'"),
            std::string::npos);
}

// Separates three outcomes for the asset argument: left out, it gives an empty system; a number or
// object that names no asset gives "asset not found"; the other kinds of value fail in the
// conversion with a different text.
TEST_F(ParticlesTest, PsysAssetArgumentsConvertByTheAssetRule) {
  const ztval empty = Call("part_system_create");
  EXPECT_EQ(System(empty)->emitters.size(), 0u);
  EXPECT_EQ(Throws("part_system_create", {I(-1)}), "asset not found");
  // The log count runs on through the test, so -1 has to be tried before 5: it must leave the
  // count at 0, and the 5 after it must raise it to exactly 1.
  EXPECT_EQ(log_lines_->Count("Deprecated: using a numeric id"), 0);
  EXPECT_EQ(Throws("part_system_create", {N(5)}), "asset not found");
  EXPECT_EQ(log_lines_->Count("Deprecated: using a numeric id"), 1);
  // -2 and -2.5 belong here although -1 does not: -1 gets as far as the asset lookup, while these
  // fail in the conversion. The list also holds a reference that carries the particle system tag
  // itself.
  for (const ztval bad : {kUndefinedValue, I(-2), N(-2.5), S("ps"), kNullValue, MakeBoolValue(true),
                          MakeObjectValue(nullptr), MakeResourceRefValue(GetParticleSystemAssetTag(), 0)}) {
    const std::string thrown = Throws("part_system_create", {bad});
    EXPECT_NE(thrown.find("psys_asset"), std::string::npos) << thrown;
    // The two fragments are looked for separately, which leaves the words between them free to
    // change.
    EXPECT_NE(thrown.find("value was not an asset ref"), std::string::npos) << thrown;
  }
  // An object that names no asset is index -1: "asset not found", or a burst that only logs.
  const ztval object = Call("part_type_create");
  // The object is a particle type's handle. It passes the conversion as an object and fails later,
  // at the lookup, unlike the null object in the list above.
  EXPECT_EQ(Throws("part_system_create", {object}), "asset not found");
  // The layer "Parts" has to exist for the asset to be reached. With the layer "none", the same
  // arguments return a null object and raise no error.
  EXPECT_EQ(Throws("part_system_create_layer", {S("Parts"), MakeBoolValue(true), object}), "asset not found");
  // A missing layer ends the call before the asset is looked at.
  EXPECT_EQ(Call("part_system_create_layer", {S("none"), MakeBoolValue(true), object}), MakeObjectValue(nullptr));
  // A valid system is passed so that the asset is the argument at fault. The call has to return
  // normally, and the log line is the sole sign of the refusal.
  Call("part_particles_burst", {empty, N(0), N(0), object});
  EXPECT_EQ(log_lines_->Count("part_particles_burst :: particle system asset does not exist!"), 1);
}

// Mixes numeric ids and handle objects for systems, types and emitters, and expects both to reach
// the same things. The numeric calls rely on the first system and the first type made in the test
// having id 0.
TEST_F(ParticlesTest, NumbersAndObjectsAreInterchangeableHandles) {
  const ztval s = Call("part_system_create");
  const ztval t = Call("part_type_create");
  // Both handles are the number 0 here, while the next call passes objects. The count of 3 is 2
  // particles from this call plus 1 from the next, which shows that both reached one system.
  Call("part_particles_create", {N(0), N(3), N(4), I(0), I(2)});
  Call("part_particles_create_colour", {s, N(3), N(4), t, I(0xABCDEF), I(1)});
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {I(0)})), 3);
  // Two creation calls with no emitter named share one emitter and do not add one each.
  EXPECT_EQ(System(s)->emitters.size(), 1u);
  // The coloured particle was made last, so it is at the back. The reference points into the
  // emitter's vector and is read before later calls can change that vector.
  const SParticle& coloured = System(s)->emitters[0]->particles.back();
  // The colour given in the call is stored unchanged, with color_mode 0.
  EXPECT_EQ(coloured.colour, 0xABCDEF);
  EXPECT_EQ(coloured.color_mode, 0);
  EXPECT_EQ(coloured.x, 3);
  // This emitter gets index 1, because index 0 is the one the creation calls above made. That is
  // why the next check asks for number 1.
  const ztval e = Call("part_emitter_create", {s});
  EXPECT_TRUE(True(Call("part_emitter_exists", {s, I(1)})));
  EXPECT_TRUE(True(Call("part_emitter_exists", {I(0), e})));
  // A null object and a handle of the wrong kind answer false here. A bad system in the first
  // argument is an error instead, as the table of refusals in the next test shows.
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, MakeObjectValue(nullptr)})));
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, t})));
  const ztval other = Call("part_system_create");
  // An emitter that exists, but in another system. The existence check answers false for it, and
  // the stream call refuses it with a text of its own instead of the usual "must be a particle
  // emitter".
  const ztval foreign = Call("part_emitter_create", {other});
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, foreign})));
  EXPECT_EQ(Throws("part_emitter_stream", {s, foreign, t, I(1)}),
            "part_emitter_stream: emitter must belong to given particle system");
  EXPECT_FALSE(True(Call("part_system_exists", {MakeObjectValue(nullptr)})));
  EXPECT_FALSE(True(Call("part_system_exists", {N(-1)})));
  EXPECT_NE(Throws("part_system_exists", {S("nope")}), "(returned)");
  // part_particles_clear leaves the system without emitters.
  Call("part_particles_clear", {s});
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 0);
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, I(0)})));
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, e})));
}

// Runs a table of failing calls and compares each message whole, so the exact wording is part of
// what is checked. After the table come the conversion order and the handles that no longer name a
// type.
TEST_F(ParticlesTest, RefusalsNameTheBuiltinInTheirOwnWords) {
  const ztval s = Call("part_system_create");
  const ztval t = Call("part_type_create");
  const ztval e = Call("part_emitter_create", {s});
  // The number 77 names none of the few systems, types and emitters made here, so it can stand for
  // a bad handle of each kind.
  const ztval bad = I(77);
  const ztval yes = MakeBoolValue(true);
  // Each row holds the builtin, its arguments and the full text. Rows with several bad arguments
  // fix the check order: part_emitter_burst with three bad handles names psys, with a good system
  // it names pemit, and with a good emitter too it names ptype. The name in the text can differ
  // from the one called: part_system_colour reports part_system_color.
  const std::vector<std::tuple<const char*, std::vector<ztval>, const char*>> cases = {
      {"part_system_get_layer", {bad}, "part_system_get_layer: argument psys must be a particle system"},
      {"part_system_layer", {bad, S("Parts")}, "part_system_layer: argument bust be a particle system"},
      {"part_system_depth", {bad, N(1)}, "part_system_depth: argument psys ust be a particle system"},
      {"part_system_position", {bad, N(1), N(1)}, "part_system_position: argument psys must be a particle system"},
      {"part_system_clear", {bad}, "part_system_clear: argument pys must be a particle system"},
      {"part_system_destroy", {bad}, "part_system_destroy: argument psys must be a particle system"},
      {"part_particles_clear", {bad}, "part_particles_clear: argument psys must be a particle system"},
      {"part_system_automatic_update", {bad, yes},
       "part_system_automatic_update: argument psys must be a particle system"},
      {"part_system_automatic_draw", {bad, yes}, "part_system_automatic_draw: argument psys must be a particle system"},
      {"part_system_update", {bad}, "part_system_update: argument psys must be a particle system"},
      {"part_system_drawit", {bad}, "part_system_drawit: argument psys must be a particle system"},
      {"part_system_draw_order", {bad, yes}, "part_system_draw_order: argument psys must be a particle system"},
      {"part_system_angle", {bad, N(1)}, "part_system_angle: argument psys must be a particle system"},
      {"part_system_colour", {bad, I(1), N(1)}, "part_system_color: argument psys must be a particle system"},
      {"part_system_global_space", {bad, yes}, "part_system_global_space: argument psys must be a particle system"},
      {"part_particles_create", {bad, N(0), N(0), t, I(1)},
       "part_particles_create: argument psys must be a particle system"},
      {"part_particles_create", {s, N(0), N(0), bad, I(1)}, "part_particles_create: argument ptype must be a particle type"},
      {"part_particles_create_colour", {bad, N(0), N(0), t, I(1), I(1)},
       "part_particles_create_color: argument psys must be a particle system"},
      {"part_particles_create_color", {s, N(0), N(0), bad, I(1), I(1)},
       "part_particles_create: argument ptype must be a particle type"},
      {"part_particles_burst", {bad, N(0), N(0), I(-1)}, "part_particles_burst: argument psys must be a particle system"},
      {"part_type_colour1", {bad, I(1)}, "part_type_color1: argument ptype must be a particle type"},
      {"part_type_colour_hsv", {bad, I(1), I(1), I(1), I(1), I(1), I(1)},
       "part_type_color_hsv: argument ptype must be a particle type"},
      {"part_type_subimage", {bad, I(1)}, "part_type_subimg: argument ptype must be a particle type"},
      {"part_type_life", {bad, N(1), N(2)}, "part_type_life: argument ptype must be a particle type"},
      {"part_type_step", {bad, I(1), bad}, "part_type_step: argument ptype must be a particle type"},
      {"part_type_step", {t, I(1), bad}, "part_type_step: argument spawn_type must be a particle type"},
      {"part_type_death", {t, I(1), I(-2)}, "part_type_death: argument spawn_type must be a particle type"},
      {"part_emitter_create", {bad}, "part_emitter_create: argument psys must be a particle system"},
      {"part_emitter_exists", {bad, e}, "part_emitter_exists: argument psys must be a particle system"},
      {"part_emitter_burst", {bad, bad, bad, I(1)}, "part_emitter_burst: argument psys must be a particle system"},
      {"part_emitter_burst", {s, bad, bad, I(1)}, "part_emitter_burst: argument pemit must be a particle emitter"},
      {"part_emitter_burst", {s, e, bad, I(1)}, "part_emitter_burst: argument ptype must be a particle type"},
      {"part_emitter_delay", {s, MakeObjectValue(nullptr), N(1), N(1), I(1)},
       "part_emitter_delay: argument pemit must be a particle emitter"},
      {"part_emitter_interval", {s, t, N(1), N(1), I(1)},
       "part_emitter_interval: argument pemit must be a particle emitter"},
      {"part_emitter_destroy_all", {bad}, "part_emitter_destroy_all: argument psys must be a particle system"},
  };
  // The builtin's name is added to the failure output, since the expected text may carry another
  // name.
  for (const auto& [name, args, text] : cases) EXPECT_EQ(Throws(name, args), text) << name;
  // Converted arguments fail before any handle is looked at, naming the argument.
  const std::string conversion = Throws("part_system_position", {bad, S("x"), N(1)});
  EXPECT_NE(conversion.find("'x' was invalid in call to 'part_system_position'"), std::string::npos) << conversion;
  // A type may name itself; a destroyed type's object and a freed id are refused.
  Call("part_type_death", {t, I(1), t});
  // The second type made in this test, so it takes id 1 next to t's 0. Once it is destroyed, its
  // object and the number 1 both have to be refused.
  const ztval gone = Call("part_type_create");
  Call("part_type_destroy", {gone});
  EXPECT_EQ(Throws("part_type_step", {t, I(1), gone}), "part_type_step: argument spawn_type must be a particle type");
  EXPECT_EQ(Throws("part_type_step", {t, I(1), I(1)}), "part_type_step: argument spawn_type must be a particle type");
}

// Checks the bounds an emitter timer stores and the value it draws between them. Each draw is
// predicted from a copy of the shared generator, so the comparison is exact and not merely a range
// check.
TEST_F(ParticlesTest, DelaysAndIntervalsDrawFromTheirRange) {
  const ztval s = Call("part_system_create");
  const ztval e = Call("part_emitter_create", {s});
  SEmitter* emitter = System(s)->GetEmitter(0);
  Call("part_emitter_delay", {s, e, N(0.1), N(0.1), I(1)});
  // This is 0.1 rounded to a float and widened again to a double. The bound passes through single
  // precision, so a comparison with the double 0.1 would fail.
  EXPECT_EQ(emitter->delay_min, 0.10000000149011612);
  // With equal bounds the drawn time is the bound itself, and it is set as soon as the call is
  // made, before any update.
  EXPECT_EQ(emitter->delay_remaining, 0.10000000149011612);
  // Columns are the two bounds, the unit passed, the lowest and highest result allowed, and
  // whether whole numbers are drawn. In unit 1 the upper bound is left out, so 10 and 20 give 10
  // to 19, and giving the bounds in reverse order makes no difference.
  for (const auto& [lo, hi, unit, want_lo, want_hi, whole] :
       std::vector<std::tuple<double, double, int, double, double, bool>>{
           {10, 20, 1, 10, 19, true}, {20, 10, 1, 10, 19, true}, {1.5, 2, 0, 1.5, 2, false}, {5, 5, 1, 5, 5, true}}) {
    for (int k = 0; k < 40; ++k) {
      // The copy is taken before the call, so its first draw is the one the builtin is about to
      // use. Drawing from the shared generator itself would move it on and spoil the prediction.
      RandomState copy = GetSharedRandom();
      Call("part_emitter_interval", {s, e, N(lo), N(hi), I(unit)});
      // The 10 and the 0.5 are the widths of the ranges in the rows above, so a row with another
      // width needs this line changed. For bounds 20 and 10, a draw of 37 gives 10 + 37 % 10 = 17.
      // Equal bounds return the bound whatever is drawn.
      const double expected = lo == hi ? lo : std::min(lo, hi) + (whole ? copy.Next() % 10 : copy.NextUnit() * 0.5);
      EXPECT_EQ(emitter->interval_remaining, expected);
      EXPECT_GE(emitter->interval_remaining, want_lo);
      EXPECT_LE(emitter->interval_remaining, want_hi);
    }
  }
  // Hostile bounds draw nothing undefined.
  for (const double v : std::initializer_list<double>{NAN, INFINITY, -INFINITY, 1e30}) Call("part_emitter_delay", {s, e, N(0), N(v), I(1)});
}

// Emission counts by the draws they consume: a copy of the shared generator says what the next draw is.
TEST_F(ParticlesTest, EmissionCountsFollowTheirDraws) {
  const ztval s = Call("part_system_create");
  const ztval t = Call("part_type_create");
  RParticleSystem* system = System(s);
  Call("part_emitter_create", {s});
  // This pointer is used up to the first part_particles_clear below, which leaves the system
  // without emitters. The later parts fetch their emitters again by index.
  SEmitter* first = system->GetEmitter(0);
  SParticleType* type = Type(t);
  // Thirty rounds let the draws fall on both sides of each condition.
  for (int k = 0; k < 30; ++k) {
    // Emitted particles add up in the vector, so it is emptied before each call to make its size
    // that call's count.
    first->particles.clear();
    RandomState copy = GetSharedRandom();
    EmitInRegion(system, first, 0, 0, 10, 10, 0, 0, type, 2.5f);
    // A fractional number emits its whole part plus one more by chance: for 2.5, a draw of 0.3
    // gives 3 and a draw of 0.8 gives 2. The prediction is the copy's first draw, so the count has
    // to be settled before any particle draws its own values.
    EXPECT_EQ(first->particles.size(), copy.NextUnit() <= 0.5 ? 3u : 2u);
    first->particles.clear();
    // The emission above moved the shared generator on, so the old copy is stale and a new one is
    // needed.
    copy = GetSharedRandom();
    EmitInRegion(system, first, 0, 0, 10, 10, 0, 0, type, -3.0f);
    // A negative number is a chance of one in that many. For -3, a draw of 9 leaves no remainder
    // and emits one particle, while a draw of 10 emits none.
    EXPECT_EQ(first->particles.size(), copy.Next() % 3 == 0 ? 1u : 0u);
  }
  first->particles.clear();
  // The relative flag and the region are both set before the burst, because together they decide
  // the count: a burst of 10 over this 100 by 100 region gives 3 particles, not 10.
  Call("part_emitter_relative", {s, I(0), MakeBoolValue(true)});
  Call("part_emitter_region", {s, I(0), N(0), N(100), N(0), N(100), I(0), I(0)});
  Call("part_emitter_burst", {s, I(0), t, I(10)});
  EXPECT_EQ(first->particles.size(), 3u);
  Call("part_emitter_enable", {s, I(0), MakeBoolValue(false)});
  // A burst from a disabled emitter adds nothing and raises no error, so the size stays at 3.
  Call("part_emitter_burst", {s, I(0), t, I(10)});
  EXPECT_EQ(first->particles.size(), 3u);

  // A type that lives one update spawns its death particles in the next update's life pass.
  Call("part_particles_clear", {s});
  const ztval spark = Call("part_type_create");
  Call("part_type_life", {t, N(1), N(1)});
  Call("part_type_death", {t, I(2), spark});
  Call("part_particles_create", {s, N(5), N(6), t, I(1)});
  Call("part_system_update", {s});
  // The one parent has died and its two sparks are there: 1 - 1 + 2 = 2.
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 2);
  Call("part_particles_clear", {s});
  // A number of -1 follows the rule shown for -3 above: one chance in one. Any draw modulo 1 is 0,
  // so exactly one spark replaces the parent.
  Call("part_type_death", {t, I(-1), spark});
  Call("part_particles_create", {s, N(5), N(6), t, I(1)});
  Call("part_system_update", {s});
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 1);

  // A script-made stream emitter emits every update; with a delay of 2 frames from the second on.
  Call("part_particles_clear", {s});
  // A life of 100 updates keeps particles from dying during the four updates below, so the sizes
  // there grow by emission alone. It also keeps the death particles set above out of the counts.
  Call("part_type_life", {t, N(100), N(100)});
  // The system was just cleared, so the three emitters made from here on take the indices 0, 1 and
  // 2 that the checks use.
  const ztval every = Call("part_emitter_create", {s});
  Call("part_emitter_stream", {s, every, t, I(1)});
  const ztval later = Call("part_emitter_create", {s});
  Call("part_emitter_stream", {s, later, t, I(1)});
  Call("part_emitter_delay", {s, later, N(2), N(2), I(1)});
  const ztval burst = Call("part_emitter_create", {s});
  Call("part_emitter_stream", {s, burst, t, I(1)});
  Call("part_emitter_delay", {s, burst, N(2), N(2), I(1)});
  // Mode 1 is set straight on the emitter and turns it from a stream into a burst that fires once,
  // when its delay runs out.
  System(s)->GetEmitter(2)->mode = 1;
  std::vector<std::vector<size_t>> sizes;
  for (int u = 0; u < 4; ++u) {
    Call("part_system_update", {s});
    sizes.push_back({system->GetEmitter(0)->particles.size(), system->GetEmitter(1)->particles.size(),
                     system->GetEmitter(2)->particles.size()});
  }
  // Each inner list is one update, with the three emitters side by side. The first emitter adds
  // one particle every update; the second starts at update 2 and trails it by one; the burst goes
  // from 0 to 1 at update 2 and stays there.
  EXPECT_EQ(sizes, (std::vector<std::vector<size_t>>{{1, 0, 0}, {2, 1, 1}, {3, 2, 1}, {4, 3, 1}}));
}

}  // namespace
}  // namespace zt

namespace zt::testing_support {
namespace {

// A sequence's particle track drives the systems it makes by id: the room's update and drawing switched off,
// its transform, steps of its own, the bursts of its emitters fired again, and destruction.
TEST_F(ParticlesTest, SequenceTrackCallsDriveARealSystem) {
  const ztval handle = Call("part_system_create");
  const ztval type = Call("part_type_create");
  // Speed 2 at direction 0, with no change or wiggle, moves a particle by exactly 2 in x per step,
  // which the step check below relies on.
  Call("part_type_speed", {type, N(2), N(2), N(0), N(0)});
  Call("part_type_direction", {type, N(0), N(0), N(0), N(0)});
  Call("part_type_life", {type, N(100), N(100)});
  const ztval emitter = Call("part_emitter_create", {handle});
  RParticleSystem* system = System(handle);
  ASSERT_NE(system, nullptr);
  // The native calls below take this id, not the pointer or the script handle.
  const int32_t id = system->id;
  EXPECT_TRUE(ParticleSystemExists(id));
  EXPECT_FALSE(ParticleSystemExists(id + 1000));

  SetParticleSystemAutomatic(id, false, false);
  // The pair of arguments controls the update flag and the draw flag separately. Turning both off,
  // then update alone on, shows that neither one drags the other with it.
  EXPECT_EQ(system->flags & (kSystemAutoUpdate | kSystemAutoDraw), 0u);
  SetParticleSystemAutomatic(id, true, false);
  EXPECT_EQ(system->flags & (kSystemAutoUpdate | kSystemAutoDraw), kSystemAutoUpdate);
  // Both are off again from here, which the element check further down needs: with automatic
  // update on, the element's step would move the particles too.
  SetParticleSystemAutomatic(id, false, false);
  const Matrix44 moved = TranslationMatrix(4, 5);
  SetParticleSystemTransform(id, moved);
  EXPECT_EQ(system->transform.m, moved.m);

  // What an asset's burst template leaves in its emitter: a burst of 3 due at once fires again.
  SEmitter* e = system->emitters[0];
  e->mode = 1;
  e->number = 3;
  // The emitter holds its type by id, so the id is stored here and not the pointer.
  e->parttype = Type(type)->id;
  RefireParticleSystemBursts(id);
  // Stops the test when nothing was emitted, because the first particle is read next.
  ASSERT_EQ(system->CountParticles(), 3);
  // The place of birth is not fixed by the test, so movement is measured from this reading.
  const float x0 = e->particles[0].x;
  auto element = NewCLayerParticleElement();
  element->system = id;
  element->Update(60);  // the room's step leaves a system with automatic update off alone
  EXPECT_EQ(e->particles[0].x, x0);
  StepParticleSystem(id);  // the track's own step moves it
  EXPECT_FLOAT_EQ(e->particles[0].x, x0 + 2);

  // A delayed, a disabled, a stream and a typeless emitter do not fire; each gets its delay drawn again.
  Call("part_emitter_delay", {handle, emitter, N(5), N(5), I(kUnitFrames)});
  // Puts the timer at 0, as if the delay had run out. The refire has to go by the delay range and
  // not by this value: it draws 5 again, the one value between 5 and 5, and emits nothing.
  e->delay_remaining = 0;
  RefireParticleSystemBursts(id);
  EXPECT_EQ(system->CountParticles(), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(e->delay_remaining), 5);
  // The delay goes back to 0 so that in the loop below each change is by itself the reason for not
  // firing.
  Call("part_emitter_delay", {handle, emitter, N(0), N(0), I(kUnitFrames)});
  // One change per pass: the emitter is disabled, turned into a stream, or given a type id one
  // past the only type made here, which names none.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { e->flags &= ~kEmitterEnabled; }, [&] { e->mode = 0; }, [&] { e->parttype = Type(type)->id + 1; }}) {
    // The fields are copied and put back after each pass, so each case starts from an emitter that
    // would fire.
    const auto saved = std::make_tuple(e->flags, e->mode, e->parttype);
    change();
    RefireParticleSystemBursts(id);
    EXPECT_EQ(system->CountParticles(), 3);
    std::tie(e->flags, e->mode, e->parttype) = saved;
  }

  // The pointers system and e must not be used after this call. The checks that follow go by id,
  // through both the native and the script function.
  DestroyParticleSystem(id);
  EXPECT_FALSE(ParticleSystemExists(id));
  EXPECT_FALSE(True(Call("part_system_exists", {I(id)})));
  DestroyParticleSystem(id);  // gone already: nothing
}

}  // namespace
}  // namespace zt::testing_support
