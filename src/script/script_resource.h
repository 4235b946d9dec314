// The script resource: an archive's SCPT record names a script and carries the compiled module that
// defines it. Loading the record installs the module and keeps the script's function object.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

class CScriptRef;
class WadImage;

class CScriptZT {
 public:
  CScriptZT() = default;
  ~CScriptZT();
  CScriptZT(const CScriptZT&) = delete;
  CScriptZT& operator=(const CScriptZT&) = delete;

  // Reads the record at offset: [int32 name reference][int32 code block offset or 0]; a code block is
  // [int32 byte length][ZTIR module]. Installs the module, then finds the global function named like the
  // script ("Failed to load script {} from wad" when there is none). A damaged record raises an error
  // naming the damage.
  bool LoadRecord(const WadImage& image, int32_t offset);

  const std::string& name() const { return name_; }
  // The script's function object, rooted while held; null until loaded.
  CScriptRef* function() const { return function_; }
  int32_t index = -1;  // position in the script list, set by the archive's factory

 private:
  std::string name_;
  CScriptRef* function_ = nullptr;
};

}  // namespace zt
