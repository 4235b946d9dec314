// The archive-writing builtins whose chunk writers exist (texture pages, resource tags, extensions, options), the
// resource-reference prototypes and the bounding-box enums, and the registration steps that define them.
//
// Every builtin takes the script's wad object: an object whose own "Ref" holds a pointer to the WAD being
// written. Whoever hands the script that object creates the writer and finishes it; no builtin does.
#include <span>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/archive_world.h"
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
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"

namespace zt {
namespace {

// Callers use the result without a null test, since a value that is no object raises a script
// error.
QXObjectBase* ObjectOrRaise(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

ztval FieldOf(QXObjectBase* object, const char* name) { return object->Get(InternName(name)); }

// The numbers are those WritePage switches on when it picks the encoder. The match is exact, so
// "QOI" in capitals gives 0.
int32_t CompressFormat(std::string_view text) {
  if (text == "qoi") return 1;
  if (text == "bz2") return 2;
  return 0;  // "png" and anything unknown
}

// Expects an object with a name and a data object that holds the settings. All settings are read
// before AddGroup, so a bad one raises before the group exists. A bad resource raises later and
// leaves the group with the resources before it.
void AddTextureGroup(TexturePageManager& manager, ztval element) {
  QXObjectBase* description = ObjectOrRaise(element);
  const std::string name(RequireString(FieldOf(description, "name"))->view());
  QXObjectBase* data = ObjectOrRaise(FieldOf(description, "data"));
  const int32_t format = CompressFormat(RequireString(FieldOf(data, "compressFormat"))->view());
  const std::string directory(RequireString(FieldOf(data, "directory"))->view());
  TextureGroup* group = manager.AddGroup(name, directory, ValueToInt32(FieldOf(data, "loadType")), format,
                                         ValueToInt32(FieldOf(data, "mipsToGenerate")));
  QXArray* resources = ValueAsArray(FieldOf(data, "resources"));
  // A resources field that is no array is accepted and gives a group without resources.
  if (resources == nullptr) return;
  for (uint64_t i = 0; i < resources->length(); ++i) {
    // A missing element is not skipped: it goes on to RequireString as undefined.
    const ztval resource = resources->TryGetElement(i).value_or(kUndefinedValue);
    manager.AddResource(group, "embed", RequireString(resource)->view());
  }
}

}  // namespace

// Marks the writer as usable by scripts for the lifetime of this object. Loans are counted per
// address, so they may nest: two loans of one writer make 2, and it stays usable until both have
// ended.
WadWriterLoan::WadWriterLoan(WAD& writer) : writer_(writer) { ++GetArchiveWorld().lent_writers[&writer_]; }

WadWriterLoan::~WadWriterLoan() {
  auto& lent = GetArchiveWorld().lent_writers;
  // The lookup uses find because operator[] would add an entry for a writer that is not listed.
  // The last loan removes the entry, and from then on a script still holding the wad object is
  // refused.
  if (const auto found = lent.find(&writer_); found != lent.end() && --found->second <= 0) lent.erase(found);
}

// The pointer comes from a script object, so it is compared with the lent addresses before
// anything is read through it; a writer whose loan has ended is refused in the same way as a
// missing Ref. Only an own Ref counts, not an inherited one. The builtin's name opens the error
// text, as in "wad_write_textures - invalid wad object".
WAD& RequireLentWadWriter(QXObjectBase* wad, const char* builtin) {
  const ztval ref = wad->GetOwnValue(InternName("Ref"));
  const auto& lent = GetArchiveWorld().lent_writers;
  WAD* writer = Is(ref, ValueKind::Pointer) ? static_cast<WAD*>(GetValuePointer(ref)) : nullptr;
  if (writer == nullptr || !lent.contains(writer)) RaiseErrorFormat("%s - invalid wad object", builtin);
  return *writer;
}

namespace {

// ---- Bodies

void wad_write_resource_tags(QXObjectBase* wad, QXArray* resourceList) {
  WriteResourceTags(RequireLentWadWriter(wad, "wad_write_resource_tags"), resourceList->ToValue());
}

// Works on the manager that wad_initialise_texture_groups attached, so that builtin has to run
// first.
void wad_compile_texture_pages(QXObjectBase* wad, std::string_view cacheDir, std::string_view assetsDir) {
  WAD& writer = RequireLentWadWriter(wad, "wad_compile_texture_pages");
  RequireTexturePageManager(writer).Compile(std::string(cacheDir), std::string(assetsDir));
}

// A new manager replaces the one an earlier call attached, and everything added to it.
void wad_initialise_texture_groups(QXObjectBase* wad, QXArray* textureGroups) {
  // The wad object is checked before the old manager is removed, so a refused call changes
  // nothing. If a group description raises later, the new manager stays attached with the groups
  // added up to then.
  WAD& writer = RequireLentWadWriter(wad, "wad_initialise_texture_groups");
  writer.RemoveTexturePageManager();
  TexturePageManager& manager = writer.AttachTexturePageManager();
  for (uint64_t i = 0; i < textureGroups->length(); ++i) {
    // A missing element becomes undefined, which ends in an error from ObjectOrRaise instead of a
    // skipped group.
    AddTextureGroup(manager, textureGroups->TryGetElement(i).value_or(kUndefinedValue));
  }
}

// The script passes no page list here; the chunk writer has just the WAD to get its pages from.
void wad_write_texture_pages(QXObjectBase* wad) {
  WriteTPAGChunk(RequireLentWadWriter(wad, "wad_write_texture_pages"));
}

void wad_write_textures(QXObjectBase* wad) { WriteTXTRChunk(RequireLentWadWriter(wad, "wad_write_textures")); }

// The groups come from the manager; the list is only required to be an array.
void wad_write_texture_groups(QXObjectBase* wad, QXArray*) {
  WriteTGINChunk(RequireLentWadWriter(wad, "wad_write_texture_groups"));
}

void wad_write_embedded_images(QXObjectBase* wad, QXArray* embeddedImages) {
  WriteEMBIChunk(RequireLentWadWriter(wad, "wad_write_embedded_images"), embeddedImages);
}

void wad_write_extensions(QXObjectBase* wad, QXArray* extensionList) {
  WriteExtensionsChunk(RequireLentWadWriter(wad, "wad_write_extensions"), extensionList->ToValue());
}

void wad_write_options(QXObjectBase* wad, QXArray* optionsList) {
  WriteOptionsChunk(RequireLentWadWriter(wad, "wad_write_options"), optionsList);
}

// ---- Tables, one per registration step

constexpr Builtin kTagWriterBuiltins[] = {
    Bind<wad_write_resource_tags, "wad_write_resource_tags", "wad", "resourceList">(),
};

// Each row gives the function, its script name and then one name per parameter, in the order of
// the C++ signature. A builtin that has no row in a table cannot be reached from scripts, even if
// its body exists.
constexpr Builtin kTextureWriterBuiltins[] = {
    Bind<wad_compile_texture_pages, "wad_compile_texture_pages", "wad", "cacheDir", "assetsDir">(),
    Bind<wad_initialise_texture_groups, "wad_initialise_texture_groups", "wad", "textureGroups">(),
    Bind<wad_write_texture_pages, "wad_write_texture_pages", "wad">(),
    Bind<wad_write_textures, "wad_write_textures", "wad">(),
    Bind<wad_write_texture_groups, "wad_write_texture_groups", "wad", "textureGroups">(),
    Bind<wad_write_embedded_images, "wad_write_embedded_images", "wad", "embeddedImages">(),
};

constexpr Builtin kExtensionWriterBuiltins[] = {
    Bind<wad_write_extensions, "wad_write_extensions", "wad", "extensionList">(),
};

constexpr Builtin kOptionsWriterBuiltins[] = {
    Bind<wad_write_options, "wad_write_options", "wad", "optionsList">(),
};

// The values are written out, so members can be reordered here without changing the numbers
// scripts see.
constexpr EnumMember kZTBBoxMode[] = {
    {"bboxmode_automatic", 0}, {"bboxmode_fullimage", 1}, {"bboxmode_manual", 2}};
constexpr EnumMember kZTBBoxKind[] = {{"bboxkind_precise", 0}, {"bboxkind_rectangular", 1},
    {"bboxkind_ellipse", 2}, {"bboxkind_diamond", 3}, {"bboxkind_spine", 4}};
// MakeSpriteResourceClass walks this list, so an enum added above is defined only once it has a
// row here.
constexpr EnumGroup kBBoxGroups[] = {
    {"ZTBBoxMode", kZTBBoxMode, true},
    {"ZTBBoxKind", kZTBBoxKind, true},
};

// A resource kind's prototype and the toString row on it.
template <FixedString ClassName, FixedString RefName>
struct ResourceClass {
  // The names are template arguments, which gives every kind its own plain function without
  // captured state; that is what lets its address go into a BuiltinFamily. Their text has static
  // storage, so pointers to it stay valid.
  static void MakePrototype() { DefineResourcePrototype(ClassName.text, RefName.text); }
  // The row finds its target through the global of the same name, so the prototype has to be
  // defined under ClassName before the row is applied.
  static constexpr Builtin kRows[] = {Bind<ResourceRefToString, "toString">().On(GlobalNamed<ClassName>)};
  static constexpr BuiltinFamily kFamily{ClassName.text, FunctionLanguage::Script, MakePrototype, kRows};
};

using SpriteResource = ResourceClass<"[[SpriteResource]]", "sprite">;
// Sprites need the two bounding-box enums besides their prototype, which is why their family is
// spelled out below with this function instead of using kFamily.
void MakeSpriteResourceClass() {
  for (const EnumGroup& group : kBBoxGroups) DefineEnumGroup(group);
  SpriteResource::MakePrototype();
}

}  // namespace

// ---- Families of the registration steps. The writers of sprites, shaders, backgrounds, paths and
// particle systems join their steps with the subsystems that own those chunks.

extern const BuiltinFamily kWadWriteTagFamily = {"Tag writer", FunctionLanguage::Script, nullptr,
                                                 kTagWriterBuiltins};
// These families define no prototype, hence the nullptr. The extern is needed because a const at
// namespace scope would otherwise be visible in this translation unit only.
extern const BuiltinFamily kWadTextureFamily = {"Texture writers", FunctionLanguage::Script, nullptr,
                                                kTextureWriterBuiltins};
extern const BuiltinFamily kWadWriteExtensionFamily = {"Extension writer", FunctionLanguage::Script, nullptr,
                                                       kExtensionWriterBuiltins};
extern const BuiltinFamily kWadWriteOptionsFamily = {"Options writer", FunctionLanguage::Script, nullptr,
                                                     kOptionsWriterBuiltins};

// Takes the toString row from SpriteResource but its own setup function, so that the enums are
// defined in the same step.
extern const BuiltinFamily kSpriteResourceFamily = {"[[SpriteResource]]", FunctionLanguage::Script,
                                                    MakeSpriteResourceClass, SpriteResource::kRows};
extern const BuiltinFamily kShaderResourceFamily = ResourceClass<"[[ShaderResource]]", "shader">::kFamily;
// The two names need not match: the class speaks of a background, while its references use
// "tileset".
extern const BuiltinFamily kBackgroundResourceFamily = ResourceClass<"[[BackgroundResource]]", "tileset">::kFamily;
extern const BuiltinFamily kPathResourceFamily = ResourceClass<"[[PathResource]]", "path">::kFamily;
extern const BuiltinFamily kParticleSystemResourceFamily =
    ResourceClass<"[[ParticleSystemResource]]", "particle_system_resource">::kFamily;

}  // namespace zt
