// The type and system tables (longest-freed id first, handles by number and by object), the type settings
// the setters and the reset leave, emitter reuse, and the placement of systems on layers and depths.
#include <cmath>
#include <vector>

#include "particle_test_support.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

// Types are looked up first, so a bare number live in both tables would read as a type. Pass the
// handles that the create calls return, and only while what they name is live, since a handle that
// matches neither table has no id to read.
int32_t Id(ztval handle) { return TypeFromHandle(handle) != nullptr ? TypeFromHandle(handle)->id : SystemFromHandle(handle)->id; }

TEST_F(ParticlesTest, FreedIdsComeBackLongestFreedFirst) {
  std::vector<ztval> types;
  for (int i = 0; i < 3; ++i) types.push_back(Call("part_type_create"));
  EXPECT_EQ((std::vector<int32_t>{Id(types[0]), Id(types[1]), Id(types[2])}), (std::vector<int32_t>{0, 1, 2}));
  Call("part_type_destroy", {types[1]});
  // Freed by number this time, the other by its object. The freeing order is 1 then 0, so neither
  // lowest-id-first nor last-freed-first reuse could produce the ids expected below.
  Call("part_type_destroy", {I(0)});
  EXPECT_EQ(Type(I(1)), nullptr);
  EXPECT_EQ(Type(types[0]), nullptr);
  EXPECT_EQ(Id(Call("part_type_create")), 1);
  EXPECT_EQ(Id(Call("part_type_create")), 0);
  // Both freed ids are taken again by now, so the table grows and hands out 3.
  EXPECT_EQ(Id(Call("part_type_create")), 3);
  // The old object stays invalid while the old number names the new type.
  EXPECT_FALSE(True(Call("part_type_exists", {types[1]})));
  EXPECT_TRUE(True(Call("part_type_exists", {N(1)})));
  EXPECT_FALSE(True(Call("part_type_exists", {I(-1)})));
  // Ids 0 to 3 are all live here, which makes -1 and 4 the nearest numbers outside the table at
  // either end.
  EXPECT_FALSE(True(Call("part_type_exists", {I(4)})));

  std::vector<ztval> systems;
  for (int i = 0; i < 3; ++i) systems.push_back(Call("part_system_create"));
  EXPECT_EQ((std::vector<int32_t>{Id(systems[0]), Id(systems[1]), Id(systems[2])}), (std::vector<int32_t>{0, 1, 2}));
  Call("part_system_destroy", {systems[0]});
  Call("part_system_destroy", {I(2)});
  // Freed as 0 then 2, so 0 returns first; reuse of the last freed id would give 2 here.
  EXPECT_EQ(Id(Call("part_system_create")), 0);
  EXPECT_EQ(Id(Call("part_system_create")), 2);
  EXPECT_FALSE(True(Call("part_system_exists", {systems[0]})));
  EXPECT_TRUE(True(Call("part_system_exists", {I(0)})));
  // Id 2 is live again, yet the object of the destroyed system is still refused: an object handle
  // does not pass to the next owner of its number.
  EXPECT_EQ(Throws("part_particles_count", {systems[2]}), "part_particles_count: argument psys must be a particle system");
}

TEST_F(ParticlesTest, SettersStoreAndTheResetKeepsFrameAdditiveAndTheLastColours) {
  const ztval t = Call("part_type_create");
  SParticleType* type = Type(t);
  Call("part_type_alpha2", {t, N(0.2), N(0.6)});
  // The middle alpha is the mean of the two given: (0.2 + 0.6) / 2 = 0.4, and in the falling case
  // below (1 + 0) / 2 = 0.5.
  EXPECT_EQ((std::vector<float>{type->alpha1, type->alpha2, type->alpha3}), (std::vector<float>{0.2f, 0.4f, 0.6f}));
  Call("part_type_alpha2", {t, N(1), N(0)});
  EXPECT_EQ((std::vector<float>{type->alpha1, type->alpha2, type->alpha3}), (std::vector<float>{1, 0.5f, 0}));
  Call("part_type_colour_rgb", {t, I(1), I(2), I(3), I(400), I(500), I(-6)});
  Call("part_type_colour1", {t, I(0x123456)});
  // The single-colour setter writes the mode and color1 only, so color2 to color6 still hold the
  // range values. Those are stored unclamped, as 400, 500 and -6 show.
  EXPECT_EQ((std::vector<int32_t>{type->color_mode, type->color1, type->color2, type->color3, type->color4,
                                  type->color5, type->color6}),
            (std::vector<int32_t>{0, 0x123456, 2, 3, 400, 500, -6}));
  // Lifetimes drop their fraction towards zero (10.9 gives 10, -3.7 gives -3), NaN becomes 0, and
  // values beyond int32 stop at its limits.
  for (const auto& [min, max, want_min, want_max] :
       std::vector<std::tuple<double, double, int32_t, int32_t>>{{10.9, 20.5, 10, 20}, {-3.7, 2, -3, 2},
                                                                 {NAN, 1e30, 0, INT32_MAX}, {-INFINITY, 7, INT32_MIN, 7}}) {
    Call("part_type_life", {t, N(min), N(max)});
    EXPECT_EQ(type->life_min, want_min) << min;
    EXPECT_EQ(type->life_max, want_max) << max;
  }
  Call("part_type_sprite", {t, I(-1), MakeBoolValue(false), MakeBoolValue(true), MakeBoolValue(true)});
  Call("part_type_shape", {t, I(4)});
  EXPECT_EQ(type->sprite, -1);
  EXPECT_EQ(type->shape, 4);
  Call("part_type_size", {t, N(2), N(3), N(0.5), N(0.25)});
  Call("part_type_size_x", {t, N(7), N(8), N(9), N(10)});
  // The general size call fills both axes, then the x call replaces only the x fields: size_xmin
  // goes from 2 to 7 while y keeps 2, 3 and 0.25.
  EXPECT_EQ((std::vector<float>{type->size_xmin, type->size_ymin, type->size_ymax, type->size_ywiggle}),
            (std::vector<float>{7, 2, 3, 0.25f}));
  Call("part_type_blend", {t, MakeBoolValue(true)});
  Call("part_type_subimage", {t, I(3)});
  Call("part_type_gravity", {t, N(2), N(90)});
  Call("part_type_clear", {t});
  // The reset leaves the blend mode and the subimage as set above, but puts gravity back to amount
  // 0 and direction 270, undoing the 2 and 90. Code that reuses a cleared type therefore inherits
  // its additive flag and frame.
  EXPECT_TRUE(type->additive);
  EXPECT_EQ(type->frame, 3);
  EXPECT_EQ(type->grav_dir, 270);
  EXPECT_EQ(type->grav_amount, 0);
  EXPECT_EQ(type->life_min, 100);
  EXPECT_EQ(type->animate, true);
  // Only the mode and the first colour are seen to go back to their defaults; color4 to color6
  // keep 400, 500 and -6 from the range call.
  EXPECT_EQ((std::vector<int32_t>{type->color_mode, type->color1, type->color4, type->color5, type->color6}),
            (std::vector<int32_t>{0, 0xFFFFFF, 400, 500, -6}));
  EXPECT_EQ(type->size_xmin, 1);
}

TEST_F(ParticlesTest, EmittersAreReusedInPlaceWithTheirParticles) {
  const ztval s = Call("part_system_create");
  const ztval t = Call("part_type_create");
  std::vector<ztval> emitters;
  for (int i = 0; i < 3; ++i) emitters.push_back(Call("part_emitter_create", {s}));
  // A region other than zero, so that the xmax of 0 checked after reuse proves a reset.
  Call("part_emitter_region", {s, emitters[1], N(0), N(10), N(0), N(10), I(0), I(0)});
  Call("part_emitter_burst", {s, emitters[1], t, I(4)});
  // These two particles name no emitter and end up in emitter 0, whose size is checked further
  // down; with the burst of 4 they make the total of 6.
  Call("part_particles_create", {s, N(1), N(1), t, I(2)});
  Call("part_emitter_destroy", {s, I(1)});
  Call("part_emitter_enable", {s, I(2), MakeBoolValue(false)});
  // Destroyed and disabled emitters' particles count.
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 6);
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, I(1)})));
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, emitters[1]})));
  const ztval again = Call("part_emitter_create", {s});
  // The new emitter takes the destroyed slot instead of index 3, and its handle equals the old
  // one, so a kept handle becomes valid again. Emitter 2 is merely disabled and is not taken.
  EXPECT_EQ(again, emitters[1]);
  SEmitter* emitter = System(s)->GetEmitter(1);
  // Reuse resets the region and flags but not the particle list: the 4 particles of the burst
  // carry over to the new emitter.
  EXPECT_EQ(emitter->particles.size(), 4u);
  EXPECT_EQ(emitter->xmax, 0);
  EXPECT_EQ(emitter->flags, kEmitterAlive | kEmitterEnabled);
  // Clear leaves only the enabled flag: the emitter counts as destroyed, keeps its index and particles.
  Call("part_emitter_clear", {s, I(0)});
  EXPECT_FALSE(True(Call("part_emitter_exists", {s, I(0)})));
  EXPECT_EQ(Throws("part_emitter_region", {s, I(0), N(0), N(1), N(0), N(1), I(0), I(0)}),
            "part_emitter_region: argument pemit must be a particle emitter");
  EXPECT_EQ(Call("part_emitter_create", {s}), emitters[0]);
  EXPECT_EQ(System(s)->GetEmitter(0)->particles.size(), 2u);
  // After destroy_all the list starts again with a new emitter.
  Call("part_emitter_destroy_all", {s});
  // The two kinds of handle fail differently once the list is empty: the kept object is refused
  // for not belonging to this system, while index 0 finds no emitter at all.
  EXPECT_EQ(Throws("part_emitter_enable", {s, emitters[0], MakeBoolValue(true)}),
            "part_emitter_enable: emitter must belong to given particle system");
  EXPECT_EQ(Throws("part_emitter_enable", {s, I(0), MakeBoolValue(true)}),
            "part_emitter_enable: argument pemit must be a particle emitter");
  const ztval fresh = Call("part_emitter_create", {s});
  EXPECT_NE(fresh, emitters[0]);
  EXPECT_EQ(System(s)->GetEmitter(0)->id, 0);
  EXPECT_EQ(ValueToInt32(Call("part_particles_count", {s})), 0);
}

TEST_F(ParticlesTest, SystemsLiveOnLayersAndMoveAtTheActiveListUpdate) {
  // The lower-case name finds the fixture's "Parts" layer, so layer names match without regard to
  // case. The system takes its depth of 100 from that layer.
  const ztval s = Call("part_system_create_layer", {S("parts"), MakeBoolValue(false)});
  RParticleSystem* system = System(s);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->depth, 100);
  EXPECT_EQ(system->flags & kSystemNotPersistent, kSystemNotPersistent);
  EXPECT_EQ(ValueToInt32(Call("part_system_get_layer", {s})), 5);
  // An unknown layer name or id is no error: the call returns a null object handle.
  EXPECT_EQ(Call("part_system_create_layer", {S("missing"), MakeBoolValue(true)}), MakeObjectValue(nullptr));
  EXPECT_EQ(Call("part_system_create_layer", {I(99), MakeBoolValue(true), N(-1)}), MakeObjectValue(nullptr));
  // The depth is stored at once; the element moves, once, at the next active-list update.
  Call("part_system_depth", {s, N(-40.7)});
  Call("part_system_depth", {s, N(-40.7)});
  // Two depth calls queue the system's id once, and until the queue is worked off the system still
  // reports layer 5.
  EXPECT_EQ(GetParticlesWorld().rehome, std::vector<int32_t>{system->id});
  EXPECT_EQ(ValueToInt32(Call("part_system_get_layer", {s})), 5);
  UpdateActiveLists();
  const int32_t runtime_layer = ValueToInt32(Call("part_system_get_layer", {s}));
  EXPECT_NE(runtime_layer, 5);
  EXPECT_NE(runtime_layer, -1);
  // The stored depth drops its fraction, -40.7 to -40, and the layer the system moved to has that
  // depth.
  EXPECT_EQ(CLayerManager::GetLayerFromID(GetCurrentRoom(), runtime_layer)->depth, -40);
  EXPECT_TRUE(GetParticlesWorld().rehome.empty());
  // To a named layer, then clear: the system goes to a layer of depth 0 unless it is on one.
  Call("part_system_layer", {s, S("Parts")});
  // Unlike a depth change, naming a layer moves the system at once, with no active-list update
  // between.
  EXPECT_EQ(ValueToInt32(Call("part_system_get_layer", {s})), 5);
  EXPECT_EQ(CLayerManager::GetLayerFromID(GetCurrentRoom(), runtime_layer), nullptr);  // emptied run-time layer
  Call("part_emitter_create", {s});
  Call("part_system_clear", {s});
  const int32_t zero_layer = ValueToInt32(Call("part_system_get_layer", {s}));
  EXPECT_EQ(CLayerManager::GetLayerFromID(GetCurrentRoom(), zero_layer)->depth, 0);
  EXPECT_TRUE(system->emitters.empty());
  EXPECT_EQ(system->flags, kSystemClearedFlags);
  // The system is already on a layer of depth 0, so a second clear must not move it.
  Call("part_system_clear", {s});
  EXPECT_EQ(ValueToInt32(Call("part_system_get_layer", {s})), zero_layer);
  // A pending re-home of a destroyed system is skipped.
  Call("part_system_depth", {s, N(7)});
  Call("part_system_destroy", {s});
  UpdateActiveLists();
  // Had the queued id still been acted on, a layer of depth 7 would have been made for it.
  EXPECT_EQ(CLayerManager::GetLayerAtDepth(GetCurrentRoom(), 7, false), nullptr);
}

}  // namespace
}  // namespace zt
