// SCPT records.
#include "archive/script_resource.h"

#include <span>
#include <string>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/type_tags.h"
#include "script/registry.h"
#include "script/script.h"

namespace zt {

CScriptZT::~CScriptZT() { RemoveGCRoot(function_); }

// A script whose record was absent has no function; it still gets a wrapper of its own.
QXObjectBase* CScriptZT::MakeScriptWrapper() {
  return function_ != nullptr ? function_ : ZTResource::MakeScriptWrapper();
}

QXObjectBase* CScriptZT::WrapperOfReference(uint64_t payload) {
  // The payload comes from a script value: its tag may be anything.
  const uint16_t tag = ResourcePayloadTag(payload);
  if (tag >= kMaxTypeTags || !TypeTagMatches(tag, GetTypeTag())) return nullptr;
  ZTResource* script = Table().Get(ResourcePayloadIndex(payload));
  return script ? script->GetScriptWrapper() : nullptr;
}

bool CScriptZT::LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource) {
  auto* script = static_cast<CScriptZT*>(resource);
  const WadString name = wad.ReadStringRef(offset);
  const int32_t code = wad.ReadOffset(int64_t{offset} + 4);
  const std::string script_name(name.text);
  if (code != 0) {
    const int32_t length = wad.Read<int32_t>(code);
    if (length != 0) {
      // The length bounds the module: an archive is outside input and may be cut short.
      const std::span<const uint8_t> bytes = wad.image().bytes();
      if (length < 0 || static_cast<uint64_t>(code) + 4 + static_cast<uint64_t>(length) > bytes.size()) {
        wad.Check(WadError::OutOfBounds, code);
      }
      LoadModuleBuffer(bytes.subspan(static_cast<size_t>(code) + 4, static_cast<size_t>(length)),
                                       script_name);
    }
  }
  CScriptRef* f = ValueAsFunction(GetGlobalObject()->Get(InternName(script_name)));
  if (!f) ThrowFormattedError("Failed to load script {} from wad", script_name);
  AddGCRoot(f);
  RemoveGCRoot(script->function_);
  script->function_ = f;
  wad.RegisterResource(name.text, script);
  // The global is the function itself, so the function carries the resource reference from now on: the
  // script's name then converts to the script resource like any other resource's name.
  script->GetScriptWrapper();
  return true;
}

}  // namespace zt
