// Sequences and animation curves: the sequence object model with its keyframe stores, the sequence and
// curve resources, and the script surface of curves.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

struct BuiltinFamily;
class CAnimCurve;
class CSequence;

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
