// The script resource: an archive's SCPT record names a script and carries the compiled module that
// defines it. Loading the record installs the module and keeps the script's function object.
#pragma once

#include <cstdint>

#include "archive/resource.h"

namespace zt {

class CScriptRef;
class WADFile;

class CScriptZT : public ZTResourceImpl<CScriptZT> {
 public:
  static constexpr const char* kTypeName = "ZTScript";
  static constexpr int32_t kAssetType = kAssetScript;

  CScriptZT() = default;
  ~CScriptZT() override;

  // The script's wrapper is its function object (a plain object for a script that was never loaded).
  QXObjectBase* MakeScriptWrapper() override;

  // The record loader of "SCPT": reads the record at offset, [int32 name reference][int32 code block
  // offset or 0], where a code block is [int32 byte length][ZTIR module]. Installs the module, then finds
  // the global function named like the script ("Failed to load script {} from wad" when there is none),
  // registers the resource and makes the function its wrapper. A damaged record raises an error naming
  // the damage.
  static bool LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource);

  // The script wrapper a resource-reference payload names: a payload whose tag is or derives from the
  // script tag and whose index holds a script of the table; null otherwise.
  static QXObjectBase* WrapperOfReference(uint64_t payload);

  // The script's function object, rooted while held; null until loaded.
  CScriptRef* function() const { return function_; }

 private:
  CScriptRef* function_ = nullptr;
};

}  // namespace zt
