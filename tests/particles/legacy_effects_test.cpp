// The effect_ builtins: the below and above systems with their depths, the 35 preset types, each preset's
// type settings and particle counts in its sizes, the frame-rate factor with its rounding, effects on
// layers and at depths, effect_clear, and hostile kinds, sizes and depths. Expected values are worked out
// by hand from the preset table.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "particle_test_support.h"
#include "particles/particle_element.h"
#include "timing/game_timer.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Above, Below and Preset look their object up by the id held in the shared effects state each
// time they are called. They therefore follow a system or type that was destroyed and made again,
// while a pointer kept across such a step would not.
class LegacyEffectsTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    RegisterBuiltinFamily(kLegacyEffectBuiltinsFamily);
    InitTiming();
    // At 30 frames a second the frame-rate factor is 1, so the tests that leave this alone see
    // speeds and lives without scaling. The room size set below matters too, because rain is
    // spread by the room's width.
    SetFps(30);
    GetCurrentRoom()->width = 640;
    GetCurrentRoom()->height = 480;
  }
  static void SetFps(double fps) { GetGameTimer()->SetTargetFPS(fps); }
  // Kind, size and colour go in as integers and the point as reals, the way a script would pass
  // them. NaN and infinite coordinates can therefore be passed as well.
  static void Effect(const char* name, int32_t kind, double x, double y, int32_t size, int32_t col = 0x00FFFF) {
    Call(name, {I(kind), N(x), N(y), I(size), I(col)});
  }
  static const LegacyEffectsState& State() { return GetParticlesWorld().effects; }
  static RParticleSystem* Above() { return GetParticleSystemInstance(State().above_system); }
  static RParticleSystem* Below() { return GetParticleSystemInstance(State().below_system); }
  // The index is a preset slot, not a type id. The two agree at first, but a slot can later name
  // another id: once a script has taken id 13, slot 13 leads to type 35.
  static SParticleType* Preset(int32_t index) { return GetParticleTypeTable().Get(State().types[index].id); }
  // Copies the particles emitter by emitter in creation order, so the result stays valid when the
  // system is cleared or updated afterwards. It reads the system without a check, so the system
  // must exist.
  static std::vector<SParticle> Particles(RParticleSystem* system) {
    std::vector<SParticle> out;
    for (const SEmitter* e : system->emitters) out.insert(out.end(), e->particles.begin(), e->particles.end());
    return out;
  }
  static int32_t LayerDepthOf(const RParticleSystem* system) {
    ParticleElementView element;
    return FindParticleElement(system->element_id, &element) ? element.layer_depth : -1;
  }
};

TEST_F(LegacyEffectsTest, EachPresetSetsItsTypeAndMakesItsParticles) {
  struct Row {
    int32_t kind, size;
    int32_t count;       // particles made
    int32_t type;        // the preset type written (the explosion's fragments)
    int32_t shape, life_min, life_max;
  };
  // At 30 frames a second (factor 1) in a 640 x 480 room.
  const Row rows[] = {
      {0, 0, 21, 0, 10, 10, 15},  {0, 2, 21, 4, 10, 15, 20},   {1, 1, 1, 7, 6, 13, 15},   {2, 2, 1, 11, 6, 18, 20},
      {3, 0, 75, 13, 8, 15, 25},  {3, 1, 150, 13, 8, 20, 30},  {4, 2, 16, 17, 10, 50, 50}, {5, 0, 6, 18, 10, 25, 25},
      {6, 1, 1, 22, 4, 25, 25},   {7, 2, 1, 26, 9, 30, 30},    {8, 0, 1, 27, 8, 20, 20},   {9, 1, 1, 31, 10, 100, 100},
      {10, 2, 9, 33, 3, 96, 96},  {11, 1, 3, 34, 13, 240, 240}, {4, 5, 11, 16, 10, 30, 30}, {4, -1, 11, 16, 10, 30, 30},
      {9, kIntMin, 1, 31, 10, 100, 100}, {9, kIntMax, 1, 31, 10, 100, 100},
  };
  // Sizes outside 0 to 2 count as medium. Smoke at size 5 or -1 writes type 16 and makes 11
  // particles, between the 6 of small and the 16 of large, and a cloud at either integer limit
  // gives the same result as size 1.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.kind) + " size " + std::to_string(row.size));
    Effect("effect_create_above", row.kind, 100, 200, row.size);
    ASSERT_NE(Above(), nullptr);
    EXPECT_EQ(Above()->CountParticles(), row.count);
    // The type is checked before the next effect runs because a preset can be rewritten: small and
    // medium fireworks both use slot 13, with lives of 15 to 25 and then 20 to 30.
    const SParticleType* t = Preset(row.type);
    EXPECT_EQ(t->shape, row.shape);
    EXPECT_EQ(t->life_min, row.life_min);
    EXPECT_EQ(t->life_max, row.life_max);
    // Without the clear the next row's count would include this row's particles, since the above
    // system is kept from one effect to the next.
    Call("effect_clear");
  }
}

// Effects below and above write the same set of preset slots, so checking the types through the
// below builtin covers both. The expected fractions are float literals because the fields hold
// floats, and the comparison is exact.
TEST_F(LegacyEffectsTest, SettingsOfThePresetTypes) {
  Effect("effect_create_below", 2, 0, 0, 0);  // ellipse small
  EXPECT_EQ(Preset(9)->xscale, 1);
  EXPECT_EQ(Preset(9)->yscale, 0.5f);
  EXPECT_EQ(Preset(9)->size_xincr, 0.2f);
  EXPECT_EQ(Preset(9)->alpha3, 0);
  Effect("effect_create_below", 6, 0, 0, 0);  // star small: the minimum above the maximum
  EXPECT_EQ(Preset(21)->size_xmin, 0.4f);
  EXPECT_EQ(Preset(21)->size_xmax, 0.3f);
  EXPECT_EQ(Preset(21)->size_xincr, -0.02f);
  EXPECT_EQ(Preset(21)->ang_max, 360);
  Effect("effect_create_below", 9, 0, 0, 2);  // cloud large
  EXPECT_EQ(Preset(32)->alpha1, 0);
  EXPECT_EQ(Preset(32)->alpha2, 0.3f);
  EXPECT_EQ(Preset(32)->size_xmin, 8);
  Effect("effect_create_below", 5, 0, 0, 1);  // rising smoke medium
  EXPECT_EQ(Preset(19)->speed_min, 5);
  EXPECT_EQ(Preset(19)->speed_max, 6);
  EXPECT_EQ(Preset(19)->dir_min, 90);
  EXPECT_EQ(Preset(16)->speed_max, 0);  // plain smoke's type is another one
  Effect("effect_create_below", 11, 0, 0, 0);  // snow
  EXPECT_EQ(Preset(34)->dir_min, 240);
  EXPECT_EQ(Preset(34)->dir_max, 300);
  EXPECT_EQ(Preset(34)->dir_wiggle, 20);
  EXPECT_EQ(Preset(34)->alpha1, 0.6f);
}

// The factor is 30/60 = 0.5. Speeds and gravity are multiplied by it and lives are divided by it:
// a life of 30 to 40 steps becomes 60 to 80, and a top speed of 8 becomes 4. The effect then lasts
// as long and reaches as far as at 30 frames.
TEST_F(LegacyEffectsTest, FireworkAtSixtyFramesScalesItsSpeedsGravityAndLives) {
  SetFps(60);
  Effect("effect_create_above", 3, 320, 240, 2, 0x0000FF);
  ASSERT_EQ(Above()->CountParticles(), 250);
  const SParticleType* t = Preset(13);
  EXPECT_EQ(t->speed_min, 0.25f);
  EXPECT_EQ(t->speed_max, 4);
  EXPECT_EQ(t->grav_amount, 0.17f * 0.5f);
  EXPECT_EQ(t->grav_dir, 270);
  EXPECT_EQ(t->life_min, 60);
  EXPECT_EQ(t->life_max, 80);
  // No update has run yet, so these are the values the particles were born with, and x is still
  // the point of the effect.
  for (const SParticle& p : Particles(Above())) {
    EXPECT_GE(p.Speed(), 0.25f);
    EXPECT_LE(p.Speed(), 4);
    EXPECT_GE(p.lifetime, 60);
    EXPECT_LE(p.lifetime, 80);
    EXPECT_EQ(p.colour, 0x0000FF);
    EXPECT_EQ(p.x, 320);
  }
}

TEST_F(LegacyEffectsTest, LivesRoundHalfwayToEven) {
  SetFps(45);  // factor 30/45: 15 and 25 steps become 22.5 and 37.5
  Effect("effect_create_above", 3, 0, 0, 0);
  // The two limits together pin the rounding rule. 22.5 must go down to 22, where rounding halves
  // up would give 23, and 37.5 must go up to 38, where truncation would give 37.
  EXPECT_EQ(Preset(13)->life_min, 22);
  EXPECT_EQ(Preset(13)->life_max, 38);
  SetFps(20);  // at 30 or below the factor is 1
  Effect("effect_create_above", 3, 0, 0, 0);
  // The effect rewrote preset 13 in place, so the new frame rate shows in the type without a clear
  // in between. A factor of 30/20 would have given a life of 10 instead of 15.
  EXPECT_EQ(Preset(13)->life_min, 15);
  EXPECT_EQ(Preset(13)->speed_max, 3);
}

TEST_F(LegacyEffectsTest, ExplosionFlashIsBlackAndSmokeAndRainLandWhereTheySay) {
  Effect("effect_create_above", 0, 50, 60, 1, 0x00FF00);
  std::vector<SParticle> made = Particles(Above());
  ASSERT_EQ(made.size(), 21u);
  // This relies on the order of creation: the 20 fragments come first in the given colour, and the
  // flash is the last particle.
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(made[i].colour, 0x00FF00);
  EXPECT_EQ(made[20].colour, 0);
  EXPECT_EQ(made[20].type, State().types[3].id);  // medium flash
  Call("effect_clear");

  Effect("effect_create_above", 4, 100, 200, 0);
  made = Particles(Above());
  ASSERT_EQ(made.size(), 6u);
  // Each smoke particle is offset from the point by -5 to 4 on both axes, which gives 95 to 104
  // around x = 100 and 195 to 204 around y = 200.
  for (const SParticle& p : made) {
    EXPECT_TRUE(p.x >= 95 && p.x <= 104) << p.x;
    EXPECT_TRUE(p.y >= 195 && p.y <= 204) << p.y;
  }
  Call("effect_clear");

  Effect("effect_create_above", 10, 5000, 5000, 1);  // the point is ignored
  made = Particles(Above());
  ASSERT_EQ(made.size(), 5u);
  // Rain starts in a band 10 to 30 pixels above the room. The band is wider than the room: 768 is
  // 1.2 times the width of 640 set by the fixture.
  for (const SParticle& p : made) {
    EXPECT_TRUE(p.x >= 0 && p.x < 768) << p.x;
    EXPECT_TRUE(p.y >= -30 && p.y < -10) << p.y;
  }
}

TEST_F(LegacyEffectsTest, UnknownKindMakesSystemsAndTypesOnly) {
  Effect("effect_create_below", 12, 0, 0, 1);
  ASSERT_NE(Below(), nullptr);
  // Both systems are made by the first effect, whichever side it was asked for.
  ASSERT_NE(Above(), nullptr);
  EXPECT_EQ(Below()->CountParticles() + Above()->CountParticles(), 0);
  for (int32_t i = 0; i < kLegacyEffectTypeCount; ++i) EXPECT_EQ(State().types[i].id, i);
  // The 35 presets took ids 0 to 34, so a script's first type gets 35. Had the later calls made
  // the presets again, the second type below could not be 36.
  EXPECT_EQ(Type(Call("part_type_create"))->id, 35);
  for (int32_t kind : {-1, kIntMin, kIntMax}) Effect("effect_create_below", kind, 0, 0, kIntMin);
  EXPECT_EQ(Below()->CountParticles(), 0);
  EXPECT_EQ(Type(Call("part_type_create"))->id, 36);  // no second set of presets
}

// A script that destroys a preset type is given its id again for a type of its own: the next effect leaves
// that type as the script set it and makes its particles of a new preset type.
TEST_F(LegacyEffectsTest, AScriptsTypeUnderADestroyedPresetsIdIsLeftAlone) {
  Effect("effect_create_above", 3, 0, 0, 0);  // firework small: preset 13
  Call("effect_clear");
  Call("part_type_destroy", {I(13)});
  SParticleType* own = Type(Call("part_type_create"));
  // The rest of the test depends on the freed id being handed out again, so this is asserted
  // before the type is changed.
  ASSERT_EQ(own->id, 13);
  Call("part_type_life", {I(13), I(7), I(7)});
  Call("part_type_shape", {I(13), I(1)});
  Effect("effect_create_above", 3, 0, 0, 0);
  EXPECT_EQ(own->life_min, 7);
  EXPECT_EQ(own->life_max, 7);
  EXPECT_EQ(own->shape, 1);
  const std::vector<SParticle> made = Particles(Above());
  ASSERT_EQ(made.size(), 75u);
  EXPECT_EQ(made[0].type, 35) << "a new preset type, after every id in use";
  // Slot 13 now leads to type 35, so these lines read the new preset while own still points at the
  // script's type 13.
  EXPECT_EQ(Preset(13)->shape, 8);
  EXPECT_EQ(Preset(13)->life_max, 25);
}

TEST_F(LegacyEffectsTest, BelowAndAboveMoveToTheirDepthsAtTheNextActiveListUpdate) {
  Effect("effect_create_below", 1, 0, 0, 1);
  // A new system starts at depth 0. Its move is only queued, and the update of the active lists
  // carries it out.
  EXPECT_EQ(LayerDepthOf(Below()), 0);
  EXPECT_EQ(LayerDepthOf(Above()), 0);
  UpdateActiveLists();
  EXPECT_EQ(LayerDepthOf(Below()), 50);
  EXPECT_EQ(LayerDepthOf(Above()), -15000);
  // Destroyed, they are made again by the next effect.
  const int32_t below = State().below_system;
  Call("part_system_destroy", {I(below)});
  Effect("effect_create_below", 1, 0, 0, 1);
  ASSERT_NE(Below(), nullptr);
  // One particle, not two: the new system holds what the second effect made, and the first one's
  // particle went with the destroyed system.
  EXPECT_EQ(Below()->CountParticles(), 1);
}

TEST_F(LegacyEffectsTest, LayerEffectsKeepTheirOwnSystemThroughEffectClear) {
  Effect("effect_create_above", 1, 0, 0, 1);
  // The first call finds the layer by name in a different letter case and the second by its id 5.
  // Both must reach one system, which the count of 2 below shows.
  Call("effect_create_layer", {S("pARTS"), I(1), N(0), N(0), I(1), I(0xFFFFFF)});
  Call("effect_create_layer", {I(5), I(7), N(0), N(0), I(1), I(0xFFFFFF)});
  CLayer* parts = CLayerManager::GetLayerFromName(GetCurrentRoom(), "Parts");
  RParticleSystem* layer_system = GetParticleSystemInstance(parts->effect_system_id);
  ASSERT_NE(layer_system, nullptr);
  EXPECT_EQ(layer_system->GetLayer(), 5);
  EXPECT_EQ(layer_system->CountParticles(), 2);
  Call("effect_clear");
  EXPECT_EQ(Above()->CountParticles(), 0);
  EXPECT_EQ(layer_system->CountParticles(), 2);
  EXPECT_EQ(Throws("effect_create_layer", {S("Nowhere"), I(1), N(0), N(0), I(1), I(0)}),
            "effect_create_layer: layer does not exist");
  // One argument is missing here. Only the builtin's name is looked for, so the rest of the
  // message may change.
  EXPECT_NE(Throws("effect_create_layer", {I(5), I(1), N(0), N(0), I(1)}).find("effect_create_layer"),
            std::string::npos);
}

TEST_F(LegacyEffectsTest, DepthEffectsShareOneRunTimeLayerPerDepth) {
  for (int32_t depth : {300, kIntMin, kIntMax}) {
    SCOPED_TRACE(depth);
    // The first call makes the layer at this depth and the second must find it again. If the
    // integer limits were altered on the way, the lookup below would miss the layer or the two
    // particles would be split.
    Call("effect_create_depth", {I(depth), I(6), N(1), N(2), I(0), I(0xFFFFFF)});
    Call("effect_create_depth", {I(depth), I(6), N(1), N(2), I(0), I(0xFFFFFF)});
    CLayer* layer = CLayerManager::GetLayerAtDepth(GetCurrentRoom(), depth, true);
    ASSERT_NE(layer, nullptr);
    RParticleSystem* system = GetParticleSystemInstance(layer->effect_system_id);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->CountParticles(), 2);
  }
  // The named layer at depth 100 was not made at run time: a new one is.
  Call("effect_create_depth", {I(100), I(6), N(1), N(2), I(0), I(0xFFFFFF)});
  EXPECT_EQ(CLayerManager::GetLayerFromName(GetCurrentRoom(), "Parts")->effect_system_id, -1);
  // With the last argument true the lookup passes over "Parts", although that layer is at depth
  // 100 too, and answers the layer the effect made.
  EXPECT_NE(CLayerManager::GetLayerAtDepth(GetCurrentRoom(), 100, true)->effect_system_id, -1);
}

TEST_F(LegacyEffectsTest, HostileCoordinatesStayDefined) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Kinds 0 to 11 are the known ones, each run at its large and small size so that the branches
  // which place particles around the point meet NaN, both infinities and 1e300.
  for (int32_t kind = 0; kind < 12; ++kind) {
    Effect("effect_create_above", kind, nan, inf, 2);
    Effect("effect_create_above", kind, -inf, 1e300, 0);
  }
  EXPECT_GT(Above()->CountParticles(), 0);
  // The positions are converted when the particles are made and used again when they move, so one
  // update is run as well.
  Above()->Update();
}

// Before the first room there is no layer target room: no system can be placed, so nothing is made; a layer
// cannot be found; no run-time layer is made at a depth.
class EffectsBeforeAnyRoomTest : public testing_support::RoomsTest {
 protected:
  // The particle state is set up on top of the rooms but no room is entered, which is what the
  // test needs. TearDown goes the other way and ends the particles while the room state is still
  // there.
  void SetUp() override {
    RoomsTest::SetUp();
    SetUpParticles();
    for (const BuiltinFamily* family : {&kLegacyEffectBuiltinsFamily, &kParticleSystemBuiltinsFamily,
                                        &kParticleTypeBuiltinsFamily, &kParticleEmitterBuiltinsFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }
  void TearDown() override {
    ShutdownParticles();
    RoomsTest::TearDown();
  }
};

TEST_F(EffectsBeforeAnyRoomTest, EffectsMakeNothingAndFindNoLayer) {
  // States the precondition: with a target room present the checks below would no longer show what
  // happens without one.
  ASSERT_EQ(GetLayerTargetRoom(), nullptr);
  for (int32_t kind : {3, 10, 11}) {
    testing::CallBuiltinOrFail("effect_create_above", {MakeInt32Value(kind), MakeRealValue(0), MakeRealValue(0),
                                                       MakeInt32Value(2), MakeInt32Value(0xFFFFFF)});
  }
  testing::CallBuiltinOrFail("effect_create_depth", {MakeInt32Value(kIntMin), MakeInt32Value(3), MakeRealValue(0),
                                                     MakeRealValue(0), MakeInt32Value(2), MakeInt32Value(0)});
  testing::CallBuiltinOrFail("effect_clear", {});
  // The snapshot can hold null entries for freed slots, so the test is that each entry is null,
  // not that the table is empty.
  for (RParticleSystem* system : GetParticleSystemTable().Snapshot()) EXPECT_EQ(system, nullptr);
  EXPECT_EQ(GetParticlesWorld().effects.above_system, -1);
  EXPECT_EQ(testing::ThrownBy("effect_create_layer", {MakeInt32Value(0), MakeInt32Value(3), MakeRealValue(0),
                                                      MakeRealValue(0), MakeInt32Value(2), MakeInt32Value(0)}),
            "effect_create_layer: layer does not exist");
}

}  // namespace
}  // namespace zt
