// The debug-information file the IDE writes beside the program: the compiled scripts with the code
// addresses each covers, and the objects with the scripts behind their events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash_map.h"

namespace zt {

// One record of the script chunk; shared by the lists and the name map.
struct ScriptInfo {
  uint32_t base_address = 0;
  uint32_t size = 0;         // code addresses; address a is line a - base + 1
  uint32_t index = 0;        // position in the script chunk
  std::string display_name;  // what the IDE shows
  std::string script_name;   // the name the interpreter knows the script by
  std::string extension;     // of the script name read as a path, without dots
  std::string source_name;   // the source chunk's name at the same position, or empty
  uint32_t object_index = 0; // first object whose event uses the script
  bool event_code = false;
};

struct EventEntry {
  int32_t type = 0;
  int32_t subtype = 0;
  uint32_t script_index = 0;
  std::shared_ptr<ScriptInfo> script;
};

struct ObjectInfo {
  std::string name;
  std::vector<EventEntry> events;
};

struct DebugInfo {
  std::vector<std::shared_ptr<ScriptInfo>> scripts;        // file order
  std::vector<std::shared_ptr<ScriptInfo>> plain_scripts;  // used by no object event, file order
  std::vector<ObjectInfo> objects;
  // Interned script name to its record; of two records with one name the later one.
  CHashMap<uint32_t, std::shared_ptr<ScriptInfo>> names;

  // The first script in file order whose range holds the address (the end summed in 32 bits), or null.
  const ScriptInfo* FindByAddress(uint64_t address) const;
  // The record of the interned script name, or null.
  const ScriptInfo* FindByName(uint32_t name_key) const;
};

// The information, or the text of why there is none: "Couldn't open qxdebug file: '<path>'" when it is
// missing or unreadable, "Malformed qxdebug file: '<path>'" when a size, offset, count or script index
// points outside the file or its records.
struct DebugInfoResult {
  std::unique_ptr<DebugInfo> info;
  std::string error;
};
DebugInfoResult ReadDebugInfo(std::string_view path);
// The same over bytes already in memory; `path` only names the file in the error text.
DebugInfoResult ParseDebugInfo(const uint8_t* bytes, size_t size, std::string_view path);

// A script name read as a Windows path: '/' and '\' separate, a leading "X:" is the root's, and a ':' in
// the last component starts a stream suffix that the file name leaves out.
struct WindowsPathName {
  std::string file_name;
  std::string stem;
  std::string extension;  // from the last '.', with rules for leading dots; "." for a name ending in one
};
WindowsPathName SplitWindowsPath(std::string_view path);

}  // namespace zt
