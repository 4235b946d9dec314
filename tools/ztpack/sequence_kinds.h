// The project's animation curves, sequences and timelines: read from the "animcurves", "sequences" and
// "timelines" sections into the descriptions the runtime's record writers take, with every name resolved to
// its archive-local index, and written as the ACRV, SEQN and TMLN chunks. A sprite's "sequence" and the
// sequences an assets layer places are read here too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sequences/sequence_writer.h"
#include "ztpack/json_fields.h"

namespace zt {

class WAD;

// The archive-local indexes of the names a sequence may use, each by the section that names them.
struct SequenceNames {
  std::map<std::string, int32_t, std::less<>> sprites, objects, functions, fonts, sounds, sequences, curves;
};

struct PackedSequences {
  std::vector<CurveDescription> curves;
  std::vector<SequenceDescription> sequences;
  std::vector<TimelineDescription> timelines;
};

// The names of the entries of a section ("animcurves", "sequences"), by index, before the sections are read.
void CollectSectionNames(JsonObject& root, std::string_view section, std::map<std::string, int32_t, std::less<>>& names);

using SequenceNameClaim = std::function<void(const std::string& name, std::string what, JsonObject& where,
                                             std::string_view key)>;

// Reads the three sections (absent: none); fails through the JSON object that holds a bad field.
PackedSequences LoadSequences(JsonObject& root, const SequenceNames& names, const SequenceNameClaim& claim);
// One sequence description, as a "sequences" entry's "data" or a sprite's "sequence" holds it.
SequenceDescription ReadSequenceDescription(JsonObject& data, const SequenceNames& names);
// The chunks of the sections that have entries.
void WriteSequences(WAD& wad, const PackedSequences& packed);

}  // namespace zt
