// The texture-group builtins: querying groups, loading and unloading them, the loading mode, and groups
// made at run time from image files with the sprites a description cuts from them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "files/files.h"
#include "gfx/render_batch.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sandbox/file_sandbox.h"
#include "stdlib/json.h"

namespace zt {

namespace {

// Scripts name texture groups by string; the functions here look the name up with
// TextureGroup_FindByName and leave loading, unloading and status to the shared
// TextureLoadManager. An unknown name gives an empty array, false or -1 instead of an error.
// Groups can also be built at run time: texturegroup_add creates the record, one texture slot per
// file and then the sprites, and undoes all of it if a step fails. Such groups carry the mode
// Files, the only one texturegroup_delete accepts. Sprites and fonts are reached through the hooks
// of GetDrawServices.
log::Logger& Log() { return *log::GetDefaultLogger(); }

const DrawServices& Hooks() { return GetDrawServices(); }

ztval texturegroup_get_textures(std::string_view name) {
  std::vector<ztval> ids;
  // An unknown name logs nothing and gives the same empty array as a group without textures;
  // texturegroup_exists tells the two apart.
  if (const TextureGroupInfo* group = TextureGroup_FindByName(name)) {
    for (const int32_t id : group->texture_ids) ids.push_back(MakeInt32Value(id));
  }
  return NewZTLArrayFromVector(ids)->ToValue();
}

bool texturegroup_load(std::string_view name, std::optional<bool> prefetch) {
  int32_t index = -1;
  if (TextureGroup_FindByName(name, &index) == nullptr) {
    Log().Log(log::Level::Verbose, "texturegroup_load(): Texture group \"{}\" not found\n", name);
    return false;
  }
  TextureLoadManager& manager = TextureLoadManager::Instance();
  // An omitted prefetch counts as true. Whether the load is asynchronous follows the manager's
  // current setting, not an argument.
  return manager.LoadGroup(index, prefetch.value_or(true), manager.async_loading);
}

bool texturegroup_unload(std::string_view name) {
  int32_t index = -1;
  if (TextureGroup_FindByName(name, &index) == nullptr) {
    Log().Log(log::Level::Verbose, "texturegroup_unload(): Texture group \"{}\" not found\n", name);
    return false;
  }
  return TextureLoadManager::Instance().UnloadGroup(index);
}

int32_t texturegroup_get_status(std::string_view name) {
  int32_t index = -1;
  if (TextureGroup_FindByName(name, &index) == nullptr) {
    Log().Log(log::Level::Verbose, "texturegroup_get_status(): Texture group \"{}\" not found\n", name);
    return -1;
  }
  const int32_t status = TextureLoadManager::Instance().GetGroupStatus(index);
  // -1 has two causes, an unknown name and a status that cannot be determined. Only the log
  // message tells them apart.
  if (status == -1) {
    Log().Log(log::Level::Verbose, "texturegroup_get_status(): status of texture group \"{}\" cannot be determined\n",
              name);
  }
  return status;
}

void texturegroup_set_mode(bool explicit_mode, std::optional<bool> debug_enabled, std::optional<ztval> sprite_val) {
  // Converted first, as the binding does: a value that names no sprite reference raises here.
  std::optional<int32_t> sprite;
  if (sprite_val) sprite = GetDrawServices().sprite_index(*sprite_val);
  TextureLoadManager& manager = TextureLoadManager::Instance();
  // The script's flag is the opposite of the stored one: explicit mode switches implicit loading
  // off.
  manager.implicit_loading = !explicit_mode;
  if (debug_enabled) manager.debug_mode = *debug_enabled;
  // Without a sprite argument the current placeholder stays; only a sprite that yields no texture
  // resets it to -1.
  if (!sprite) return;
  const auto texture_of = Hooks().sprite_texture;
  // A hook that is not set is treated like a sprite without a texture, so it also ends in the
  // reset below.
  const std::optional<int32_t> texture = texture_of != nullptr ? texture_of(*sprite) : std::nullopt;
  if (texture) {
    manager.placeholder_texture_id = *texture;
    return;
  }
  Log().Log(log::Level::Verbose, "texturegroup_set_mode: Specified sprite {} does not exist, switching back to default\n",
            *sprite);
  manager.placeholder_texture_id = -1;
}

// The file names of texturegroup_add's second argument.
std::vector<std::string> FileNames(ztval files) {
  std::vector<std::string> names;
  // An array may be empty, which leads to a group without textures; a single string gives a list
  // of one.
  if (QXArray* array = ValueAsArray(files)) {
    for (uint64_t i = 0; i < array->length(); ++i) {
      const QXString* text = ValueAsString(array->GetElement(i));
      // RaiseError must not return, because the text is used on the next line without another
      // test.
      if (text == nullptr) RaiseError("texturegroup_add :: Filename array must only contain strings");
      names.emplace_back(text->view());
    }
    return names;
  }
  const QXString* text = ValueAsString(files);
  if (text == nullptr) RaiseError("texturegroup_add :: Filename must be a string");
  names.emplace_back(text->view());
  return names;
}

// Takes a group made by texturegroup_add out again: its sprites, its texture ids and its record.
void UndoGroup(int32_t index, const std::vector<int32_t>& sprites) {
  // Sprites go before the textures they were cut from, and the record goes last, because its
  // texture_ids are still read in between.
  if (const auto remove = Hooks().delete_sprite) {
    for (const int32_t sprite : sprites) remove(sprite);
  }
  if (TextureGroupInfo* group = TextureGroup_Get(index)) {
    for (const int32_t id : group->texture_ids) {
      // Ids of -1 and ids no longer in the table are passed over, so a partly built group can be
      // undone.
      if (id != -1 && Texture_Find(id) != nullptr) TextureTable_Erase(id);
    }
  }
  TextureGroup_Delete(index);
  if (const auto changed = Hooks().texture_groups_changed) changed();
}

void texturegroup_add(std::string_view name, ztval files, ztval description) {
  // Tested before anything is allocated, so a taken name leaves the existing group untouched.
  if (TextureGroup_FindByName(name) != nullptr) {
    RaiseErrorFormat("texturegroup_add :: Texture group with name '%.*s' already exists\n",
                     static_cast<int>(name.size()), name.data());
  }
  // Also done before TextureGroup_Alloc: a bad file argument raises while there is nothing to take
  // out again.
  const std::vector<std::string> file_names = FileNames(files);
  int32_t index = -1;
  TextureGroupInfo* group = TextureGroup_Alloc(&index);
  group->name = std::string(name);
  group->mode = static_cast<int32_t>(TextureGroupMode::Files);
  // Must be declared before undo, which keeps a pointer to it. Locals are destroyed in reverse
  // order, so the list is still alive when ~Undo reads it.
  std::vector<int32_t> built;
  // A failure part-way takes the half-made group out again, with what it made so far.
  struct Undo {
    int32_t index;
    const std::vector<int32_t>* built;
    bool armed = true;
    ~Undo() {
      if (armed) UndoGroup(index, *built);
    }
  } undo{index, &built};
  for (const std::string& file : file_names) {
    std::string path;
    // The save area is searched first, so a saved file hides a bundled one of the same name.
    if (LoadSave::SaveFileExists(file)) {
      path = LoadSave::MakeSavePath(file);
    } else if (LoadSave::BundleFileExists(file)) {
      path = LoadSave::MakeBundlePath(file);
    }
    // If the third file is missing, the slots already made for the first two are removed by undo.
    if (path.empty()) RaiseErrorFormat("texturegroup_add :: Unable to find texture '%s'\n", file.c_str());
    group->file_paths.push_back(path);
    const int32_t id = NewRuntimeTextureId();
    // The slot has to exist before Texture_Find, whose result is used without a test.
    TextureFactory::CreateEmptySlot(id);
    TextureSlot* slot = Texture_Find(id);
    slot->group_index = index;
    // Read before the id is appended, so the size is this texture's own position: 0 for the first
    // file, 1 for the second.
    slot->index_in_group = static_cast<int32_t>(group->texture_ids.size());
    slot->file_number = -2;
    group->texture_ids.push_back(id);
  }
  ztval value = description;
  // A string is parsed as JSON; any other value is taken as the description itself and must be an
  // object.
  if (const QXString* text = ValueAsString(description)) {
    value = F_JsonParse(GetGlobalObject(), const_cast<QXString*>(text), std::nullopt, false);
  }
  QXObjectBase* object = RequireObject(value);
  // Rooted while the sprites are built: the parsed description is held by nothing else.
  AddGCRoot(object);
  // Removes the root on every way out, including a failure in the sprite hook. It is declared
  // after undo and so runs before the group is taken out.
  struct Unroot {
    QXObjectBase* object;
    ~Unroot() { RemoveGCRoot(object); }
  } unroot{object};
  // The hook gets the address of built, so sprites it has recorded there can still be deleted if
  // it fails part-way.
  if (const auto add = Hooks().add_group_sprites) add(*group, object, &built);
  // Disarmed only once the sprites are done. From here on the group stays, even if the hook below
  // fails.
  undo.armed = false;
  if (const auto changed = Hooks().texture_groups_changed) changed();
}

bool texturegroup_delete(std::string_view name) {
  int32_t index = -1;
  TextureGroupInfo* group = TextureGroup_FindByName(name, &index);
  // Groups of other modes are refused here, before any request is cancelled or texture freed.
  if (group == nullptr || group->mode != static_cast<int32_t>(TextureGroupMode::Files)) return false;
  TextureLoadManager& manager = TextureLoadManager::Instance();
  manager.CancelGroupRequests(index, true);
  // Vertices waiting in the batch may still use these textures, so they are submitted before the
  // textures are freed.
  FlushBatch(false);
  for (const int32_t id : group->texture_ids) {
    if (Texture_Find(id) != nullptr) Texture_Free(id);
  }
  TextureGroup_UpdateStatus(index);
  bool deleted = false;
  {
    // The manager's lock covers the removal of the assets and the record together. The block ends
    // before texture_groups_changed is called, so that hook runs without this lock.
    std::scoped_lock lock(manager.mutex());
    const auto remove = Hooks().delete_group_assets;
    const auto remove_fonts = Hooks().delete_group_fonts;
    for (const TextureAssetList& list : group->asset_lists) {
      if (remove) remove(list);
      if (remove_fonts) remove_fonts(list);
    }
    // Deleted after the loop, which still walks the asset lists held by the record.
    deleted = TextureGroup_Delete(index);
  }
  // Called even when TextureGroup_Delete reports false, since textures and assets have been
  // removed by then.
  if (const auto changed = Hooks().texture_groups_changed) changed();
  return deleted;
}

bool texturegroup_exists(std::string_view name) { return TextureGroup_FindByName(name) != nullptr; }

ztval texturegroup_get_names() {
  std::vector<ztval> names;
  for (int32_t i = 0; i < TextureGroup_Count(); ++i) {
    // An index below the count may have no group. Such gaps are skipped, so the array can be
    // shorter than the count and its positions are not group indices.
    if (const TextureGroupInfo* group = TextureGroup_Get(i)) {
      names.push_back(MakeStringValue(QXString::FromStringView(group->name.data(), group->name.size())));
    }
  }
  return NewZTLArrayFromVector(names)->ToValue();
}

constexpr Builtin kTextureGroupTexturesRows[] = {
    Bind<texturegroup_get_textures, "texturegroup_get_textures", "tgName">(),
};

constexpr Builtin kTextureGroupRows[] = {
    Bind<texturegroup_load, "texturegroup_load", "tgName", "prefetch">(),
    Bind<texturegroup_unload, "texturegroup_unload", "tgName">(),
    Bind<texturegroup_get_status, "texturegroup_get_status", "tgName">(),
    Bind<texturegroup_set_mode, "texturegroup_set_mode", "explicitMode", "debugEnabled", "spriteVal">(),
    Bind<texturegroup_add, "texturegroup_add", "tgName", "files", "description">(),
    Bind<texturegroup_delete, "texturegroup_delete", "tgName">(),
    Bind<texturegroup_exists, "texturegroup_exists", "tgName">(),
    Bind<texturegroup_get_names, "texturegroup_get_names">(),
};

}  // namespace

// A family of its own, so texturegroup_get_textures can be registered separately from the other
// group builtins.
extern const BuiltinFamily kTextureGroupTexturesFamily = {"TextureGroupTextures", FunctionLanguage::Script, nullptr,
                                                          kTextureGroupTexturesRows};
extern const BuiltinFamily kTextureGroupFamily = {"TextureGroups", FunctionLanguage::Script, nullptr,
                                                  kTextureGroupRows};

}  // namespace zt
