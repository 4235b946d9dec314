// The archive subsystem's own registrations.
#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/script_resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "script/script.h"

namespace zt {
namespace {

// The options and extension chunks have this one owner. The room components are read here into plain records for
// the subsystem that owns them (RoomRecordSink).
constexpr ArchiveRegistration kArchiveReaders[] = {
    ResourceChunk<CScriptZT>("SCPT", CScriptZT::LoadFromWAD),
    ChunkReader("OPTN", ReadOptionsChunk),
    ChunkReader("TAGS", ReadTagsChunk),
    ChunkReader("EXTN", ReadExtensionsChunk),
    OptionsComponent("ZT.Framework", ReadFrameworkComponent, WriteFrameworkComponent),
    OptionsComponent("ZT.Core", ReadCoreComponent, WriteCoreComponent),
    OptionsComponent("ZT.Resources.embeddedImages", ReadEmbeddedImagesComponent),
    RoomComponent("ZT.Systems.physics", ReadRoomPhysicsComponent, WriteRoomPhysicsComponent),
};

}  // namespace

void RegisterArchiveBuiltins() {
  RegisterArchiveReaders(kArchiveReaders);
  SetScriptWrapperSource(CScriptZT::WrapperOfReference);
}

}  // namespace zt
