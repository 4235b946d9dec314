// Sequences and animation curves: the sequence object model with its keyframe stores, the sequence and
// curve resources, and the script surface of curves.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

struct BuiltinFamily;
class CAnimCurve;
class CInstance;
class CSequence;

// The runtime's sequence state (change counter, running instances, tracks by id, evaluation path).
void MakeSequenceWorld();

// Registration step "RegisterSequenceBuiltins": the global builtins up to the 28 layer sequence builtins,
// those, the builtins after them, then the script prototypes with their members, in that order.
extern const BuiltinFamily kSequenceBuiltinsFamily;
extern const BuiltinFamily kLayerSequenceFamily;
extern const BuiltinFamily kSequenceLateBuiltinsFamily;
extern const BuiltinFamily kSequencePrototypesFamily;
// Registration step "RegisterWadWriteSequenceBuiltins": wad_write_sequences, wad_write_animcurves and
// wad_write_timelines, and the sprite writer's embedded-sequence writer (sequence_writer.h writes the records).
extern const BuiltinFamily kWadWriteSequenceFamily;

// Registration step "RegisterSequenceChunks": the "SEQN", "ACRV" and "TMLN" readers, the hook that empties the
// sequence instances after the main loop, what sprites ask of sequences, the sequences' room system and the
// sequence element kind ("ZT.Resources.sequence").
void RegisterSequenceChunks();

// Resources: the sequence (or timeline) and the curve a value designates, or null.
CSequence* ValueToSequence(ztval v);
CAnimCurve* ValueToAnimCurve(ztval v);
// What UI layers ask of sequences: the size a sequence's description gives it (false for an index that names
// no sequence), and an instance's timeline position (its timeline record is made when it has none).
bool GetSequenceSize(int32_t index, float* width, float* height);
void SetInstanceTimelinePosition(CInstance* instance, float position);

// Shutdown: every sequence and timeline, every curve.
void FreeAllSequences();
void FreeAllAnimCurves();

}  // namespace zt
