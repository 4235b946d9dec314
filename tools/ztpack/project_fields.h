// The fields of the project file that ztpack reads itself (the resource kinds declare theirs in their own
// tables): one table per kind of object in the file, for the field reference that `ztpack --help` prints and
// for the reader, which reads no field its object's table does not declare.
#pragma once

#include <ostream>

#include "ztpack/resource_kinds.h"

namespace zt {

struct ProjectFieldTables {
  const FieldTable& top;
  const FieldTable& scripts;
  const FieldTable& included_files;
  const FieldTable& objects;
  const FieldTable& events;
  const FieldTable& object_physics;
  const FieldTable& shape_points;
  const FieldTable& rooms;
  const FieldTable& room_physics;
  const FieldTable& views;
  const FieldTable& layers;
  const FieldTable& instances;
  const FieldTable& layer_sprites;
  const FieldTable& layer_tiles;
  const FieldTable& layer_texts;
  const FieldTable& layer_sequences;
  const FieldTable& layer_particle_systems;
  const FieldTable& effect;
  const FieldTable& effect_props;
  const FieldTable& options;
  const FieldTable& framework;
  const FieldTable& core;
  const FieldTable& collision;
  const FieldTable& curve_entries;
  const FieldTable& curve_data;
  const FieldTable& curve_channels;
  const FieldTable& curve_points;
  const FieldTable& sequence_entries;
  const FieldTable& sequence_data;
  const FieldTable& keyframe_lists;
  const FieldTable& keyframes;
  const FieldTable& key_channels;
  const FieldTable& tracks;
  const FieldTable& track_tags;
  const FieldTable& event_functions;
  const FieldTable& timelines;
  const FieldTable& moments;
};

const ProjectFieldTables& ProjectFields();

// The tables from the top level down, each after the one that names it, as Markdown.
void PrintProjectFields(std::ostream& out);

}  // namespace zt
