// ztpack's model of a game project: a project file read and checked whole, with every name resolved to
// the archive-local index it stands for, ready to be written.
#pragma once

#include <string>
#include <vector>

#include "archive/asset_tags.h"
#include "archive/resource.h"
#include "archive/wad_writer.h"
#include "ztpack/json_fields.h"
#include "ztpack/records.h"

namespace zt {

struct PackedProject {
  ProjectRecord project;
  OptionsRecord options;
  std::vector<ScriptRecord> scripts;
  std::vector<ObjectRecord> objects;
  std::vector<RoomRecord> rooms;
  std::vector<AssetTagRecord> tags;  // written as the TAGS chunk when not empty
};

// Reads the project file and the script modules it names (paths relative to the file's folder). The first
// problem throws a ProjectError naming the file, the field and the reason.
PackedProject LoadProject(const std::string& path);

// Writes the archive: PRJT, OPTN, SCPT, OBJT, ROOM and (when any asset is tagged) TAGS chunks, then the
// string table. The file appears only
// when complete (written beside it and renamed); a write failure throws a ProjectError and leaves none.
void WriteArchive(const PackedProject& packed, const std::string& path);

}  // namespace zt
