// The game data archive: what other subsystems and tools may use of it. Archive images, resources, the
// reader registries, the loader, script resources and the writer stand in the public headers beside this
// one; the registration steps are declared here. The rest of archive/ (options records, extension
// records, texture pages and chunks, the rectangle packer) is private to it.
//
//   wad_image.h        the container of an archive image: chunk IDs, the chunk walk, checked reads
//   resource.h         the handle table of each family, asset types (ZTResource itself: script/resources.h)
//   registries.h       registries of resource chunk types, chunk handlers and components: a subsystem
//                      registers all of its archive readers with one call over one table
//   wad_loader.h       the loader (WADLoader::LoadAll) and the WADFile every reader gets
//   script_resource.h  script resources (CScriptZT) and their functions
//   wad_writer.h       writing archives
//   asset_tags.h       asset tags: the tag store, the "TAGS" chunk reader and writers
//   component_records.h  the layer and room component records and the sinks the room reader gives them to
//   shader_resource.h  shader resources (CShaderZT), the "SHDR" reader and writer
//   error_texts.h      the message texts raised at more than one site, in archive and above it
#pragma once


namespace zt {

struct BuiltinFamily;
class QXObjectBase;
class WAD;

// Makes the subsystem's state (loaded archives, registries, handle tables, options, tags) in the installed
// runtime; the program makes every world at start-up, anything else gets it on first use.
void MakeArchiveWorld();

// Registers the archive subsystem's own readers: the "SCPT" script resources, the "OPTN" options with
// their core components, the "TAGS" asset tags, the "EXTN" extension records, and the layer and room
// components of room records; and hands static_get the way from a script's resource reference to its
// wrapper.
void RegisterArchiveBuiltins();
// The asset and handle builtins (asset_get_ids, asset_get_index, asset_get_type, handle_parse) and the tag
// builtins (tag_get_asset_ids ... asset_clear_tags): runs of the VM-facing family's order.
extern const BuiltinFamily kAssetFamily;
extern const BuiltinFamily kAssetTagFamily;

// A writer lent to scripts: while the loan lasts (loans nest), a wad object whose own "Ref" holds a pointer
// to it is accepted by the wad_* builtins. Whoever hands scripts a wad object holds the loan.
class WadWriterLoan {
 public:
  explicit WadWriterLoan(WAD& writer);
  ~WadWriterLoan();
  WadWriterLoan(const WadWriterLoan&) = delete;
  WadWriterLoan& operator=(const WadWriterLoan&) = delete;

 private:
  WAD& writer_;
};
// The writer a wad object's own "Ref" points at; any other "Ref" (no pointer, a null, invalid or stale
// one) is the script error "<builtin> - invalid wad object", so script data never reaches a stray pointer.
WAD& RequireLentWadWriter(QXObjectBase* wad, const char* builtin);

// The archive-writing families. Each wad_* builtin takes the script's wad object, whose own "Ref" points
// at the WAD being written.
// wad_write_resource_tags.
extern const BuiltinFamily kWadWriteTagFamily;
// wad_compile_texture_pages, wad_initialise_texture_groups, wad_write_texture_pages, wad_write_textures,
// wad_write_texture_groups, wad_write_embedded_images; their step then registers the texture chunks.
extern const BuiltinFamily kWadTextureFamily;
void RegisterTextureChunks();
// wad_write_extensions.
extern const BuiltinFamily kWadWriteExtensionFamily;
// wad_write_options: the "OPTN" chunk through the registered options component writers.
extern const BuiltinFamily kWadWriteOptionsFamily;
// wad_write_shaders; its step then registers the "SHDR" chunk.
extern const BuiltinFamily kShaderWriterFamily;
// The resource-reference prototypes ([[SpriteResource]] ...) with their toString; the sprite family also
// defines the ZTBBoxMode and ZTBBoxKind enums.
extern const BuiltinFamily kSpriteResourceFamily;
extern const BuiltinFamily kShaderResourceFamily;
extern const BuiltinFamily kBackgroundResourceFamily;
extern const BuiltinFamily kPathResourceFamily;
extern const BuiltinFamily kParticleSystemResourceFamily;

// Gives drawing the shader table: the archive's shader resources and their programs by index.
void InstallShaderTable();

}  // namespace zt
