// The "PSYS" chunk writer and wad_write_particles, whose registration step also registers the chunk's
// reader.
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "particles/particle_assets.h"
#include "particles/particles.h"
#include "script/binding.h"

namespace zt {

// Turns an array of script objects that describe particle systems into the binary "PSYS" chunk.
// The work has two stages: wad_write_particles first converts the whole array into
// ParticleSystemDescription values, and WriteParticleSystemChunk then writes them. A value that
// fails its conversion therefore raises before the chunk is begun. Both stages walk this table, so
// a row's position is both the word's index in memory and its place in the written record, and
// is_float picks the conversion and the stored form. Reordering rows or flipping a flag changes
// the format. The emitter's name is handled apart from the table, and the 58 rows must match the
// declared bound, since a missing row would leave a null key.
extern const EmitterRecordKey kEmitterRecordKeys[kEmitterRecordWords - 1] = {
    {"enabled", false},           {"mode", false},
    {"emitCount", true},          {"emitRelative", false},
    {"delayMin", true},           {"delayMax", true},
    {"delayUnit", false},         {"intervalMin", true},
    {"intervalMax", true},        {"intervalUnit", false},
    {"distribution", false},      {"shape", false},
    {"regionX", true},            {"regionY", true},
    {"regionW", true},            {"regionH", true},
    {"rotation", true},           {"spriteId", false},
    {"texture", false},           {"headPosition", true},
    {"spriteAnimate", false},     {"spriteStretch", false},
    {"spriteRandom", false},      {"startColour", false},
    {"midColour", false},         {"endColour", false},
    {"additiveBlend", false},     {"lifetimeMin", true},
    {"lifetimeMax", true},        {"scaleX", true},
    {"scaleY", true},             {"sizeMinX", true},
    {"sizeMaxX", true},           {"sizeMinY", true},
    {"sizeMaxY", true},           {"sizeIncreaseX", true},
    {"sizeIncreaseY", true},      {"sizeWiggleX", true},
    {"sizeWiggleY", true},        {"speedMin", true},
    {"speedMax", true},           {"speedIncrease", true},
    {"speedWiggle", true},        {"gravityForce", true},
    {"gravityDirection", true},   {"directionMin", true},
    {"directionMax", true},       {"directionIncrease", true},
    {"directionWiggle", true},    {"orientationMin", true},
    {"orientationMax", true},     {"orientationIncrease", true},
    {"orientationWiggle", true},  {"orientationRelative", false},
    {"spawnOnDeath", false},      {"spawnOnDeathCount", false},
    {"spawnOnUpdate", false},     {"spawnOnUpdateCount", false},
};

void WriteParticleSystemChunk(WAD& writer, std::span<const ParticleSystemDescription> systems) {
  writer.BeginChunk("PSYS");
  // One slot is reserved per system ahead of the records, because a record's length varies with
  // its emitters and its position is not known yet.
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(systems.size()));
  if (slots.size() != systems.size()) return;  // the writer has stopped
  for (size_t i = 0; i < systems.size(); ++i) {
    const ParticleSystemDescription& system = systems[i];
    // Must come before the record's first field, so that the slot refers to the start of the
    // record.
    writer.FillOffsetSlot(slots[i]);
    writer.WriteStringRef(system.name);
    writer.WriteInt32(system.originX);
    writer.WriteInt32(system.originY);
    writer.WriteInt32(system.drawOrder);
    writer.WriteInt32(system.globalSpaceParticles);
    // The count goes ahead of the emitters, which follow inline with no offsets of their own; a
    // system without emitters ends here with a 0.
    writer.WriteInt32(static_cast<int32_t>(system.emitters.size()));
    for (const EmitterDescription& emitter : system.emitters) {
      writer.WriteStringRef(emitter.name);
      for (size_t w = 0; w < std::size(kEmitterRecordKeys); ++w) {
        // Pads a short word list with zeros, so that each emitter takes the same number of words
        // whatever the caller supplied.
        const double value = w < emitter.words.size() ? emitter.words[w] : 0.0;
        if (kEmitterRecordKeys[w].is_float) {
          writer.WriteFloat(static_cast<float>(value));
        } else {
          // The cast drops any fraction (2.7 is written as 2) and is undefined outside the int32
          // range. Words that come from EmitterOf are already whole and in range; another caller
          // has to ensure that itself.
          writer.WriteInt32(static_cast<int32_t>(value));
        }
      }
    }
  }
}

namespace {

ztval FieldOf(QXObjectBase* object, const char* name) { return object->Get(InternName(name)); }

// Callers dereference the result without a check, so they rely on the raise not returning here.
QXObjectBase* ObjectOrRaise(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

EmitterDescription EmitterOf(QXObjectBase* object) {
  EmitterDescription out;
  // Copies the text, so the description does not depend on the script string staying alive until
  // the chunk is written.
  out.name = std::string(RequireString(FieldOf(object, "name"))->view());
  for (size_t w = 0; w < std::size(kEmitterRecordKeys); ++w) {
    const ztval value = FieldOf(object, kEmitterRecordKeys[w].key);
    // Both branches end as double, which holds every int32 and every float exactly, so the cast
    // back when writing restores the same value.
    out.words[w] = kEmitterRecordKeys[w].is_float ? static_cast<double>(ValueToFloat(value)) : ValueToInt32(value);
  }
  return out;
}

// Each element {name, data: {originX, originY, drawOrder, globalSpaceParticles, emitters}}; a missing key
// reads as undefined and fails its conversion.
void wad_write_particles(QXObjectBase* wad, QXArray* particles) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_particles");
  std::vector<ParticleSystemDescription> described;
  for (uint64_t i = 0; i < particles->length(); ++i) {
    // A hole in the array is taken as undefined and goes through the same object check as any
    // other element.
    QXObjectBase* element = ObjectOrRaise(particles->TryGetElement(i).value_or(kUndefinedValue));
    // The reference stays valid for the whole pass because nothing else is appended to the vector
    // until the next element.
    ParticleSystemDescription& system = described.emplace_back();
    system.name = std::string(RequireString(FieldOf(element, "name"))->view());
    QXObjectBase* data = ObjectOrRaise(FieldOf(element, "data"));
    system.originX = ValueToInt32(FieldOf(data, "originX"));
    system.originY = ValueToInt32(FieldOf(data, "originY"));
    system.drawOrder = ValueToInt32(FieldOf(data, "drawOrder"));
    system.globalSpaceParticles = ValueToInt32(FieldOf(data, "globalSpaceParticles"));
    QXArray* emitters = ValueAsArray(FieldOf(data, "emitters"));
    // The emitters key must hold an array, even for a system that has none; an empty array is
    // accepted and gives a count of 0.
    if (emitters == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    for (uint64_t k = 0; k < emitters->length(); ++k) {
      system.emitters.push_back(EmitterOf(ObjectOrRaise(emitters->TryGetElement(k).value_or(kUndefinedValue))));
    }
  }
  // Reached only once every element has converted. An empty input array still writes a chunk, with
  // an offset table of no entries.
  WriteParticleSystemChunk(writer, described);
}

constexpr Builtin kParticleSystemWriterBuiltins[] = {
    Bind<wad_write_particles, "wad_write_particles", "wad", "particles">(),
};

}  // namespace

extern const BuiltinFamily kParticleSystemWriterFamily = {"Particle system writer", FunctionLanguage::Script, nullptr,
                                                          kParticleSystemWriterBuiltins, RegisterParticleSystemChunk};

}  // namespace zt
