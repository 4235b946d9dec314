// ztpack's model of a game project: a project file read and checked whole, with every name resolved to
// the archive-local index it stands for, ready to be written.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "archive/asset_tags.h"
#include "archive/resource.h"
#include "archive/wad_writer.h"
#include "ztpack/debug_info_file.h"
#include "ztpack/included_files.h"
#include "ztpack/json_fields.h"
#include "ztpack/project_assets.h"
#include "ztpack/sequence_kinds.h"
#include "ztpack/sound_kinds.h"
#include "ztpack/records.h"

namespace zt {

struct PackedProject {
  ProjectRecord project;
  OptionsRecord options;
  std::vector<ScriptRecord> scripts;
  std::vector<FunctionSource> sources;  // one per script record: where the function's code comes from
  std::vector<ObjectRecord> objects;
  std::vector<RoomRecord> rooms;
  std::vector<AssetTagRecord> tags;  // written as the TAGS chunk when not empty
  PackedAssets assets;               // texture groups and the resources of every kind
  PackedAudio audio;                 // sounds and audio groups
  PackedSequences sequences;         // animation curves, sequences and timelines
  std::vector<IncludedFile> included_files;  // copied into the bundle folder
  // What packs but will not do what the project most likely means, each "file: path: reason".
  std::vector<std::string> warnings;
};

// Reads the project file and the script modules and asset files it names (paths relative to the file's
// folder), with the given resource kinds. The first problem throws a ProjectError naming the file, the field
// and the reason.
PackedProject LoadProject(const std::string& path, std::span<const ResourceKind* const> kinds);

// Writes the archive: PRJT, OPTN, SCPT, OBJT and ROOM chunks; when the project has texture groups or kind
// resources, each kind's chunk and the TPAG, TXTR and TGIN chunks; the sound chunks; the ACRV, SEQN and TMLN
// chunks of the sections that have entries; the TAGS chunk when any asset is tagged; then the string table.
// The included files go into the bundle folder (see WriteIncludedFiles). The archive replaces the file only
// when complete (written beside it and renamed); a failure throws a ProjectError and leaves the file as it was.
void WriteArchive(const PackedProject& packed, const std::string& path, const TextureBuild& build);

}  // namespace zt
