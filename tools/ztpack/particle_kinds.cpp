// The particle_systems kind: each resource becomes a record of the "PSYS" chunk through the chunk writer
// that wad_write_particles uses. An emitter's fields are the record's words; those left out take the values
// of a new particle type and of an emitter made by a script.
#include "ztpack/particle_kinds.h"

#include <cstring>
#include <string>
#include <vector>

#include "particles/particle_assets.h"
#include "particles/particles.h"

namespace zt {
namespace {

// The writer below looks these fields up by the keys of kEmitterRecordKeys, so a field's name and
// type have to agree with its entry there: a key marked is_float is read with Number, any other
// with Int. The order of this table does not decide where a value lands in the record. `name` is
// the exception, being read by itself as a string.
constexpr FieldSpec kEmitterFields[] = {
    {"name", FieldType::String, "", "the emitter's name"},
    {"enabled", FieldType::Integer, "1", "0: the emitter starts disabled"},
    {"mode", FieldType::Integer, "-1",
     "0 streams every step; 1 bursts once, when its delay ends (at once without one); -1 (an emitter made by a "
     "script) streams and also bursts once at the start"},
    {"emitCount", FieldType::Number, "0", "particles per emission; a fraction is a chance of one more, a negative "
                                          "count a one-in-that-many chance of one"},
    {"emitRelative", FieldType::Integer, "0", "1: the count is per 100 × 100 pixels of the region"},
    {"delayMin", FieldType::Number, "0", "the delay before the first emission is drawn from min to max"},
    {"delayMax", FieldType::Number, "0", "see `delayMin`"},
    {"delayUnit", FieldType::Integer, "1", "0 seconds, 1 steps"},
    {"intervalMin", FieldType::Number, "0", "the time between emissions is drawn from min to max"},
    {"intervalMax", FieldType::Number, "0", "see `intervalMin`"},
    {"intervalUnit", FieldType::Integer, "1", "0 seconds, 1 steps"},
    {"distribution", FieldType::Integer, "0", "0 linear, 1 gaussian, 2 inverse gaussian"},
    {"shape", FieldType::Integer, "0", "the region's shape: 0 rectangle, 1 ellipse, 2 diamond, 3 line"},
    {"regionX", FieldType::Number, "0", "the region's centre, x"},
    {"regionY", FieldType::Number, "0", "the region's centre, y"},
    {"regionW", FieldType::Number, "0", "the region's width"},
    {"regionH", FieldType::Number, "0", "the region's height"},
    {"rotation", FieldType::Number, "0", "written, not used"},
    {"spriteId", FieldType::Reference, "-1", "the particles' sprite, -1 for a shape", {}, nullptr, "sprites"},
    IntegerFrom("texture", "0", "the particles' shape, 0 to 13, when there is no sprite", 0, kParticleShapeCount - 1),
    {"headPosition", FieldType::Number, "0", "the sprite frame particles start at"},
    {"spriteAnimate", FieldType::Integer, "1", "1: the sprite animates"},
    {"spriteStretch", FieldType::Integer, "0", "1: the animation is stretched over the particle's life"},
    {"spriteRandom", FieldType::Integer, "0", "1: each particle starts at a random frame"},
    {"startColour", FieldType::Colour, "0xFFFFFFFF", "0xAABBGGRR at birth (the top byte is the alpha)"},
    {"midColour", FieldType::Colour, "0xFFFFFFFF", "0xAABBGGRR halfway through the particle's life"},
    {"endColour", FieldType::Colour, "0xFFFFFFFF", "0xAABBGGRR at the end of the particle's life"},
    {"additiveBlend", FieldType::Integer, "0", "1: particles are drawn additively"},
    {"lifetimeMin", FieldType::Number, "100", "a particle's life in steps is drawn from min to max"},
    {"lifetimeMax", FieldType::Number, "100", "see `lifetimeMin`"},
    {"scaleX", FieldType::Number, "1", "the particles' x scale"},
    {"scaleY", FieldType::Number, "1", "the particles' y scale"},
    {"sizeMinX", FieldType::Number, "1", "a particle's x size is drawn from min to max"},
    {"sizeMaxX", FieldType::Number, "1", "see `sizeMinX`"},
    {"sizeMinY", FieldType::Number, "1", "a particle's y size is drawn from min to max"},
    {"sizeMaxY", FieldType::Number, "1", "see `sizeMinY`"},
    {"sizeIncreaseX", FieldType::Number, "0", "added to the x size every step"},
    {"sizeIncreaseY", FieldType::Number, "0", "added to the y size every step"},
    {"sizeWiggleX", FieldType::Number, "0", "the x size's wiggle"},
    {"sizeWiggleY", FieldType::Number, "0", "the y size's wiggle"},
    {"speedMin", FieldType::Number, "0", "a particle's speed is drawn from min to max"},
    {"speedMax", FieldType::Number, "0", "see `speedMin`"},
    {"speedIncrease", FieldType::Number, "0", "added to the speed every step"},
    {"speedWiggle", FieldType::Number, "0", "the speed's wiggle"},
    {"gravityForce", FieldType::Number, "0", "the gravity added to the motion every step"},
    {"gravityDirection", FieldType::Number, "270", "the gravity's direction in degrees (270: down)"},
    {"directionMin", FieldType::Number, "0", "a particle's direction in degrees is drawn from min to max"},
    {"directionMax", FieldType::Number, "0", "see `directionMin`"},
    {"directionIncrease", FieldType::Number, "0", "added to the direction every step"},
    {"directionWiggle", FieldType::Number, "0", "the direction's wiggle"},
    {"orientationMin", FieldType::Number, "0", "a particle's angle in degrees is drawn from min to max"},
    {"orientationMax", FieldType::Number, "0", "see `orientationMin`"},
    {"orientationIncrease", FieldType::Number, "0", "added to the angle every step"},
    {"orientationWiggle", FieldType::Number, "0", "the angle's wiggle"},
    {"orientationRelative", FieldType::Integer, "0", "1: the angle follows the direction of motion"},
    {"spawnOnDeath", FieldType::Integer, "-1", "the type spawned when a particle dies: the particle type of an "
                                               "emitter, by its run-time type id; -1 none"},
    {"spawnOnDeathCount", FieldType::Integer, "0", "how many are spawned on death"},
    {"spawnOnUpdate", FieldType::Integer, "-1", "the type spawned every step, as `spawnOnDeath`; -1 none"},
    {"spawnOnUpdateCount", FieldType::Integer, "0", "how many are spawned every step"},
};
// Catches a field added to or dropped from the table without the record changing as well. `name`
// is part of the count. Only the number is compared, so a renamed field or one with the wrong type
// still compiles and has to be checked against kEmitterRecordKeys by hand.
static_assert(std::size(kEmitterFields) == kEmitterRecordWords);

// Stands before kParticleSystemFields because the `emitters` field there points at it. That
// pointer makes every element of an emitters list a set of fields described by this table, which
// WriteParticleSystemKind then receives as one FieldValues per emitter.
constexpr FieldTable kEmitterTable = {
    "particle_systems[].emitters",
    "An emitter of a particle system, with the particle type it emits; each field is a word of the emitter's "
    "record.",
    kEmitterFields};

// Only `name` has no default here. The keys are repeated as plain strings in
// WriteParticleSystemKind, so a field renamed in one place has to be renamed in the other.
constexpr FieldSpec kParticleSystemFields[] = {
    {"name", FieldType::Name, std::nullopt, "the particle system's resource name"},
    {"originX", FieldType::Integer, "0", "the origin that running systems made from it take, x"},
    {"originY", FieldType::Integer, "0", "the origin, y"},
    {"drawOrder", FieldType::Integer, "0", "0 draws the oldest particles first, any other value the newest"},
    {"globalSpaceParticles", FieldType::Bool, "false", "particles keep their room position when the system moves"},
    {"emitters", FieldType::ObjectList, "", "the emitters in order (a running system's emitter 0 is the last)",
     {}, &kEmitterTable},
};

// Gathers all systems first and hands them to the chunk writer in one call. They keep the order of
// `resources`, and the emitters keep the order of their list. This matters because ProjectLoader
// numbers particle system names by their position in the section, so sorting or skipping entries
// here would make those numbers point at other systems.
void WriteParticleSystemKind(WAD& wad, std::span<const KindResource> resources) {
  std::vector<ParticleSystemDescription> systems;
  for (const KindResource& resource : resources) {
    // The reference is good only until the next emplace_back on `systems`, which may move the
    // elements. The body grows just system.emitters, so it stays valid for the whole iteration;
    // the same holds for `emitter` within the inner loop.
    ParticleSystemDescription& system = systems.emplace_back();
    system.name = resource.name;
    system.originX = resource.fields.Int("originX");
    system.originY = resource.fields.Int("originY");
    system.drawOrder = resource.fields.Int("drawOrder");
    system.globalSpaceParticles = resource.fields.Bool("globalSpaceParticles") ? 1 : 0;
    for (const FieldValues& values : resource.fields.ObjectsOf("emitters")) {
      EmitterDescription& emitter = system.emitters.emplace_back();
      emitter.name = values.String("name");
      // `w` is both the position in kEmitterRecordKeys and the slot in `words`, so the order of
      // that key list is the layout of the record. The third key fills words[2], wherever its
      // field stands in kEmitterFields.
      for (size_t w = 0; w < std::size(kEmitterRecordKeys); ++w) {
        const EmitterRecordKey& key = kEmitterRecordKeys[w];
        // Both kinds of word share one array of numbers. The cast to double loses nothing, since a
        // double holds every 32-bit integer exactly: the default `spriteId` of -1 becomes -1.0,
        // and 16777217, which a float would round to 16777216, keeps its value.
        emitter.words[w] = key.is_float ? values.Number(key.key) : static_cast<double>(values.Int(key.key));
      }
    }
  }
  WriteParticleSystemChunk(wad, systems);
}

}  // namespace

// A const object at namespace scope is private to its source file unless it is declared extern,
// and other files need this one. The key `particle_systems` is also written out in
// ProjectLoader::Load, which collects the names of that section before the kinds are read; the two
// have to stay the same.
extern const ResourceKind kParticleSystemKind = {
    {"particle_systems",
     "Particle systems: designed systems of emitters that rooms place on assets layers and scripts start with "
     "part_system_create; each name becomes a global.",
     kParticleSystemFields},
    nullptr, WriteParticleSystemKind};

}  // namespace zt
