// Hostile arguments: every particle builtin with NaN, the infinities, 1e30 and every value kind in each
// argument raises only its own refusals and conversion errors, with no sanitizer report; and an update that
// spawns a million step particles finishes.
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "particle_test_support.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

// Each builtin with arguments that succeed: s a system, e its emitter, t a type, L a layer name, -1 no asset.
constexpr const char* kBaselines[] = {
    "part_system_exists s", "part_system_create", "part_system_create_layer L 1", "part_system_get_layer s",
    "part_system_layer s L", "part_system_depth s 5", "part_system_position s 1 2", "part_system_clear s",
    "part_system_destroy s", "part_particles_clear s", "part_particles_count s", "part_system_automatic_update s 1",
    "part_system_automatic_draw s 1", "part_system_update s", "part_system_drawit s", "part_system_draw_order s 1",
    "part_system_angle s 30", "part_system_color s 255 0.5", "part_system_colour s 255 0.5",
    "part_system_global_space s 1", "part_particles_create s 1 2 t 3", "part_particles_create_colour s 1 2 t 255 3",
    "part_particles_create_color s 1 2 t 255 3", "part_particles_burst s 1 2 -1", "part_type_exists t",
    "part_type_create", "part_type_destroy t", "part_type_clear t", "part_type_shape t 3",
    "part_type_sprite t -1 1 0 0", "part_type_size t 1 2 0 0", "part_type_scale t 1 1", "part_type_speed t 1 2 0 0",
    "part_type_direction t 0 360 0 0", "part_type_gravity t 0.1 270", "part_type_orientation t 0 90 1 0 0",
    "part_type_colour_mix t 255 65280", "part_type_colour_rgb t 0 255 0 255 0 255",
    "part_type_colour_hsv t 0 255 0 255 0 255", "part_type_colour1 t 255", "part_type_colour2 t 255 65280",
    "part_type_colour3 t 255 65280 16711680", "part_type_color_mix t 255 65280",
    "part_type_color_rgb t 0 255 0 255 0 255", "part_type_color_hsv t 0 255 0 255 0 255", "part_type_color1 t 255",
    "part_type_color2 t 255 65280", "part_type_color3 t 255 65280 16711680", "part_type_alpha1 t 1",
    "part_type_alpha2 t 1 0", "part_type_alpha3 t 1 0.5 0", "part_type_blend t 1", "part_type_life t 10 20",
    "part_type_step t 1 -1", "part_type_death t 1 -1", "part_type_size_x t 1 2 0 0", "part_type_size_y t 1 2 0 0",
    "part_type_subimage t 2", "part_emitter_exists s e", "part_emitter_create s", "part_emitter_clear s e",
    "part_emitter_region s e 0 10 0 10 1 1", "part_emitter_burst s e t 3", "part_emitter_stream s e t 3",
    "part_emitter_destroy s e", "part_emitter_destroy_all s", "part_emitter_delay s e 1 5 1",
    "part_emitter_enable s e 1", "part_emitter_interval s e 1 5 0", "part_emitter_relative s e 1",
};

// Count arguments that spawn at once: +Inf converts to 2^31 - 1 particles, which no limit in the builtins
// refuses, so it is left out there.
bool SpawnsNow(const std::string& name, size_t position) {
  return (name.starts_with("part_particles_create") && position == (name == "part_particles_create" ? 4u : 5u)) ||
         (name == "part_emitter_burst" && position == 3);
}

class ParticleHostileTest : public ParticlesTest {
 protected:
  void MakeHandles() {
    s_ = Call("part_system_create");
    t_ = Call("part_type_create");
    e_ = Call("part_emitter_create", {s_});
  }
  // The builtin's name and its baseline arguments.
  std::vector<ztval> Baseline(const char* line, std::string* name) {
    std::istringstream words(line);
    words >> *name;
    std::vector<ztval> args;
    std::string word;
    while (words >> word) {
      if (word == "s") args.push_back(s_);
      else if (word == "t") args.push_back(t_);
      else if (word == "e") args.push_back(e_);
      else if (word == "L") args.push_back(S("Parts"));
      else args.push_back(N(std::stod(word)));
    }
    return args;
  }
  ztval s_, t_, e_;
};

TEST_F(ParticleHostileTest, EveryArgumentTakesEveryKindOfValue) {
  QXObjectBase* plain = NewPlainObject();
  const std::vector<ztval> hostile = {N(NAN), N(INFINITY), N(-INFINITY), N(1e30), N(-1e30), I(INT32_MIN),
                                      S("x"), S("12"), kUndefinedValue, kNullValue, MakeBoolValue(true),
                                      MakeObjectValue(nullptr), MakeObjectValue(plain), MakeInt64Value(int64_t{1} << 40),
                                      MakeResourceRefValue(GetParticleSystemAssetTag(), 3)};
  const char* const allowed[] = {"must be a particle", "must belong to given particle system", "asset not found",
                                 "value was not an asset ref", "was invalid in call to", "bust be a particle system",
                                 "ust be a particle system", "pys must be a particle system",
                                 // Handles and layers given as numbers raise the int32 conversion's own errors.
                                 "I32 argument is", "unable to convert string"};
  std::set<std::string> texts;
  int calls = 0;
  for (const char* baseline : kBaselines) {
    std::string name;
    MakeHandles();
    const std::vector<ztval> args = Baseline(baseline, &name);
    EXPECT_EQ(Throws(name.c_str(), args), "(returned)") << baseline;
    for (size_t position = 0; position < args.size(); ++position) {
      for (size_t k = 0; k < hostile.size(); ++k) {
        if (k == 1 && SpawnsNow(name, position)) continue;
        MakeHandles();
        std::vector<ztval> changed = Baseline(baseline, &name);
        changed[position] = hostile[k];
        const std::string thrown = Throws(name.c_str(), changed);
        ++calls;
        if (thrown == "(returned)") continue;
        bool known = false;
        for (const char* text : allowed) known = known || thrown.find(text) != std::string::npos;
        EXPECT_TRUE(known) << name << " argument " << position << " value " << k << ": " << thrown;
        texts.insert(thrown);
      }
      Call("part_system_update", {s_});
    }
  }
  EXPECT_GT(calls, 2000);
  EXPECT_FALSE(texts.empty());
}

TEST_F(ParticleHostileTest, AMillionStepSpawnsInOneUpdateFinish) {
  const ztval s = Call("part_system_create");
  const ztval a = Call("part_type_create");
  const ztval b = Call("part_type_create");
  Call("part_type_life", {b, N(2), N(2)});
  Call("part_type_step", {a, I(1000), b});
  Call("part_particles_create", {s, N(0), N(0), a, I(1000)});
  Call("part_system_update", {s});
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 1000 + 1000000);
  // Spawned particles wait for the update after the one that made them: there the first million turn one
  // update old (of their two) while the next million are born.
  Call("part_system_update", {s});
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 1000 + 2000000);
}

}  // namespace
}  // namespace zt
