// The debug-information file (".qxdebug") of a packed project, which the runtime's debugger link reads from
// the program's folder: one script record per source file that the project's functions name with their
// `.location`, covering the lines of those functions, and the objects with the records behind their events.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ztpack/records.h"

namespace zt {

// Where a script function's code comes from: the file its `.location` names (empty when it names none) and
// the largest source line of its instructions.
struct FunctionSource {
  std::string file;
  uint32_t last_line = 0;
};

// A record of the script chunk: the interpreter knows the functions of `file` by that name; code address
// base + line - 1 is the file's line.
struct DebugScript {
  std::string file;
  uint32_t base_address = 0;
  uint32_t size = 0;  // lines 1 to size
};

struct DebugEvent {
  int32_t type = 0, subtype = 0;
  uint32_t script = 0;  // a position in the script records
};

struct DebugObject {
  std::string name;
  std::vector<DebugEvent> events;
};

struct DebugInformation {
  std::vector<DebugScript> scripts;
  std::vector<DebugObject> objects;
};

// The records of the project's functions (`sources` holds one entry per script resource, in SCPT order):
// source files in the order the functions first name them, each record right after the one before it in
// the code addresses. Events whose function names no source file are left out.
DebugInformation DescribeDebugInformation(std::span<const FunctionSource> sources,
                                          std::span<const ObjectRecord> objects);

// The file's bytes: an 8-byte header, then the chunks "SCPX" (the script records) and "OBJX" (the objects),
// each holding its records and names; offsets count from the file's first byte.
std::vector<uint8_t> FormatDebugInformation(const DebugInformation& info);

// Writes the file at `path` (beside it first, then renamed over it); the reason on failure, else empty.
std::string WriteDebugInformationFile(const DebugInformation& info, const std::string& path);

}  // namespace zt
