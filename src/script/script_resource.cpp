// SCPT records.
#include "script/script_resource.h"

#include <span>
#include <string>

#include "archive/archive.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "script/module_loader.h"
#include "script/registry.h"

namespace zt {
namespace {

// Turns a reader's error code into a raised error naming the part being read, so LoadRecord can
// use each output without testing it again.
void Check(WadError error, const char* what) {
  if (error != WadError::None) {
    RaiseError(std::string("SCPT record: ") + what + ": " + std::string(WadErrorText(error)));
  }
}

}  // namespace

// Gives up the root LoadRecord took, which would otherwise keep the function alive after this
// resource is gone.
CScriptZT::~CScriptZT() { RemoveGCRoot(function_); }

bool CScriptZT::LoadRecord(const WadImage& image, int32_t offset) {
  WadString name;
  Check(image.ReadStringRef(offset, &name), "script name");
  int32_t code = 0;
  Check(image.ReadOffset(int64_t{offset} + 4, &code), "code block");
  name_ = std::string(name.text);
  // With a zero offset or length nothing is installed, and the lookup below must find a global
  // that already exists.
  if (code != 0) {
    int32_t length = 0;
    Check(image.Read(code, &length), "code block length");
    if (length != 0) {
      // The length bounds the module: an archive is outside input and may be cut short.
      const std::span<const uint8_t> bytes = image.bytes();
      // Widened to 64 bits before adding, so the sum cannot wrap: offset 100 and length 50 need
      // 154 bytes, counting the length word.
      if (length < 0 || static_cast<uint64_t>(code) + 4 + static_cast<uint64_t>(length) > bytes.size()) {
        Check(WadError::OutOfBounds, "code block");
      }
      IRModuleLoader::Get().LoadBuffer(bytes.subspan(static_cast<size_t>(code) + 4, static_cast<size_t>(length)),
                                       name_);
    }
  }
  CScriptRef* f = ValueAsFunction(GetGlobalObject()->Get(InternName(name_)));
  if (!f) ThrowFormattedError("Failed to load script {} from wad", name_);
  AddGCRoot(f);
  // The old root goes only once the lookup has succeeded, so a failed load leaves function_ as it
  // was.
  RemoveGCRoot(function_);
  function_ = f;
  return true;
}

}  // namespace zt
