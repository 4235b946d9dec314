// The game data archive: the container of an archive image, resources and their handle tables, the
// registries of chunk and component readers, the loader that turns archives into resources, the writer,
// and the packer of texture pages.
#pragma once

#include <span>

// Reading the container of an archive image (chunk IDs, the chunk walk, checked reads).
#include "archive/wad_image.h"

// Resources: ZTResource, the handle table of each family, asset types, value words to resources.
#include "archive/resource.h"

// Registries of resource chunk types, chunk handlers and components. A subsystem registers all of its
// archive readers with one call over one table, during builtin registration:
//
//   class CObjectZT : public ZTResourceImpl<CObjectZT> {  // tag "ZTObject", its table, resolver, cleanup
//     static constexpr const char* kTypeName = "ZTObject";
//     static constexpr int32_t kAssetType = kAssetObject;
//   };
//   constexpr ArchiveRegistration kObjectArchive[] = {
//       ResourceChunk<CObjectZT>("OBJT", CObjectZT::LoadFromWAD),  // factory: CObjectZT::Create
//       ChunkReader("PRJT", ReadProjectChunk),
//       ObjectComponent("ZT.Systems.collision", ReadCollision, WriteCollision),
//   };
//   void RegisterObjectArchive() { RegisterArchiveReaders(kObjectArchive); }
//
// Record loaders read through the WADFile they get (WADFile::Read, ReadStringRef, ReadOffsetTable: damage
// raises an error naming it), call WADFile::RegisterResource with the record's name first, and find other
// resources of their archive with WADFile::GetResource(tag, per-archive index).
#include "archive/registries.h"

// The loader: WADLoader::LoadAll and the WADFile every reader gets.
#include "archive/wad_loader.h"

// The options record of "OPTN" and the core's options components.
#include "archive/options_record.h"

// Layer elements and room physics read from room records, and the sinks their owners fill.
#include "archive/component_records.h"

// The "EXTN" chunk of extension records, read into the shell's extension list and written from script data.
#include "archive/extension_chunk.h"

// Writing archives.
#include "archive/wad_writer.h"

// Asset tags: the tag store (TagManager), the "TAGS" chunk reader and the TAGS writers.
#include "archive/asset_tags.h"

// Packing rectangles into texture pages.
#include "archive/rect_packer.h"

// The message texts raised or logged at more than one site.
#include "archive/error_texts.h"

// Texture pages of an archive being written: groups, entries, the compile and its cache.
#include "archive/texture_pages.h"

// The texture chunks (TPAG, TXTR, TGIN, EMBI): writers, readers and the embedded-image table.
#include "archive/texture_chunks.h"

namespace zt {

struct Builtin;

// Registers the archive subsystem's own readers: the "SCPT" script resources, the "OPTN" options with
// their core components, the "TAGS" asset tags, the "EXTN" extension records, and the layer and room
// components of room records; and hands static_get the way from a script's resource reference to its
// wrapper.
void RegisterArchiveBuiltins();
// Defines the asset, tag and handle builtins (asset_get_ids, handle_parse, tag_get_assets, asset_add_tags,
// ...) on the global object.
void RegisterAssetBuiltins();
// The same rows, for the VM-facing family that registers them in its own order.
std::span<const Builtin> AssetBuiltins();

// The archive-writing steps of the registration order. Each wad_* builtin takes the script's wad object,
// whose own "Ref" points at the WAD being written.
// wad_write_resource_tags.
void RegisterWadWriteTagBuiltins();
// wad_compile_texture_pages, wad_initialise_texture_groups, wad_write_texture_pages, wad_write_textures,
// wad_write_texture_groups, wad_write_embedded_images, and the texture chunks (RegisterTextureChunks).
void RegisterWadTextureBuiltins();
// wad_write_extensions.
void RegisterWadWriteExtensionBuiltins();
// The same eight builtins without the steps' archive readers, for hosts and tests that bring up their own VM.
void DefineWadWriterBuiltins();
// The resource-reference prototypes ([[SpriteResource]] ...) with their toString; the sprite step also
// defines the ZTBBoxMode and ZTBBoxKind enums.
void RegisterSpriteResourceClass();
void RegisterShaderResourceClass();
void RegisterFontResourceClass();
void RegisterBackgroundResourceClass();
void RegisterPathResourceClass();
void RegisterParticleSystemResourceClass();

}  // namespace zt
