// Sequences and animation curves: the sequence object model with its keyframe stores, the sequence and
// curve resources, and the script surface of curves.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

struct BuiltinFamily;
class CAnimCurve;
class CSequence;
struct Matrix44;

// An emitter of a running particle system, as a particle track reads it.
struct SequenceEmitterView {
  uint32_t flags = 0;  // 0x1: made from the system's asset; 0x4: enabled
  int32_t mode = 0;    // 0 stream, 1 burst
  float delay = 0;     // remaining start delay, in steps
  int32_t particle_type = -1;
  int32_t burst_count = 0;
};

// What particle tracks and particle keys ask of the particle systems, filled by the particle subsystem.
// Unset entries answer as a game without particle systems: no asset, no system, nothing drawn or run.
struct SequenceParticleServices {
  // The asset table: an asset's script handle (the int32 -1 for an index that names none) and the asset index
  // a value designates through its resource reference (-1 for none; never raises).
  ztval (*asset_value)(int32_t asset) = nullptr;
  int32_t (*asset_index_of_value)(ztval value) = nullptr;
  // A running system made from the asset (no asset for an index outside the table) at a depth of the current
  // room, its burst emitters without a pending delay fired at once: its id, or -1.
  int32_t (*instantiate)(int32_t asset) = nullptr;
  // Whether an id names a running system; the end of one, with its layer element.
  bool (*system_exists)(int32_t system) = nullptr;
  void (*destroy)(int32_t system) = nullptr;
  // The switches that let the room update and draw the system by itself.
  void (*set_automatic_update)(int32_t system, bool on) = nullptr;
  void (*set_automatic_draw)(int32_t system, bool on) = nullptr;
  void (*set_transform)(int32_t system, const Matrix44& transform) = nullptr;
  // One step of the system's emitters and particles; its drawing under a colour (24-bit BGR) and alpha.
  void (*update)(int32_t system) = nullptr;
  void (*draw)(int32_t system, uint32_t colour, float alpha) = nullptr;
  // The system's emitters in order; a new remaining delay drawn from an emitter's delay range (returned).
  int32_t (*emitter_count)(int32_t system) = nullptr;
  SequenceEmitterView (*emitter)(int32_t system, int32_t emitter) = nullptr;
  float (*reset_emitter_delay)(int32_t system, int32_t emitter) = nullptr;
  // Whether a particle type id names a live type; a burst of count particles of the type from the emitter.
  bool (*particle_type_exists)(int32_t type) = nullptr;
  void (*burst)(int32_t system, int32_t emitter, int32_t type, int32_t count) = nullptr;
};

SequenceParticleServices& GetSequenceParticleServices();

// The runtime's sequence state (change counter, running instances, tracks by id, evaluation path).
void MakeSequenceWorld();

// Registration step "RegisterSequenceBuiltins": the global builtins up to the layer sequence builtins (which
// rooms keep), those after them, then the script prototypes with their members, in that order.
extern const BuiltinFamily kSequenceBuiltinsFamily;
extern const BuiltinFamily kSequenceLateBuiltinsFamily;
extern const BuiltinFamily kSequencePrototypesFamily;
// Registration step "RegisterWadWriteSequenceBuiltins": wad_write_sequences, wad_write_animcurves and
// wad_write_timelines, and the sprite writer's embedded-sequence writer (sequence_writer.h writes the records).
extern const BuiltinFamily kWadWriteSequenceFamily;

// Registration step "RegisterSequenceChunks": the "SEQN", "ACRV" and "TMLN" readers, the hook that empties the
// sequence instances after the main loop, what sprites ask of sequences and the sequences' room system.
void RegisterSequenceChunks();

// Resources: the sequence (or timeline) and the curve a value designates, or null.
CSequence* ValueToSequence(ztval v);
CAnimCurve* ValueToAnimCurve(ztval v);
// Shutdown: every sequence and timeline, every curve.
void FreeAllSequences();
void FreeAllAnimCurves();

}  // namespace zt
