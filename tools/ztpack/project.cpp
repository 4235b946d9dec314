// Reading a project file into records. Names (functions, objects, rooms) resolve to archive-local indexes in
// the order the file lists them; every check runs before anything is written.

#include "ztpack/project.h"

#include <filesystem>
#include <system_error>

#include "archive/wad_writer.h"
#include "core/core.h"
#include "platform/os_files.h"
#include "ztpack/project_fields.h"
#include "ztpack/project_loader.h"

namespace zt::project_loading {

// Runs the whole load in an order later steps depend on: names are collected before anything that
// refers to them, rooms are loaded before the project fields that pick among them, and the check
// for unread fields comes last. The result is moved out of the loader, so Load can be called only
// once per loader.
PackedProject ProjectLoader::Load() {
  JsonObject root(document_, document_.root(), "");
  // The kinds' sections, and those the loader looks names up in before the kinds read them.
  std::vector<std::string_view> kind_keys = {TextureGroupFields().key, AudioGroupFields().key, SoundFields().key,
                                             "sprites", "tilesets", "fonts", "particle_systems"};
  // `root` keeps these names as string_views, so each must refer to text that outlives it, such as
  // a literal or the key in a kind's table, never a temporary string.
  for (const ResourceKind* kind : kinds_) kind_keys.push_back(kind->table.key);
  constexpr FieldHint kHints[] = {{"speed", "the game speed is options.framework.gameSpeed"}};
  root.Expect(ProjectFields().top, std::move(kind_keys), kHints);
  out_.project.name = root.String("name");
  if (auto scripts = root.OptionalArray("scripts")) LoadScripts(*scripts);
  // These four passes only map names to positions. They come before the objects and rooms so that
  // a reference can be resolved although the section it points into is read much later, by
  // LoadAssets.
  CollectSpriteNames(root);
  CollectTilesetNames(root);
  CollectNames(root, "fonts", font_names_);
  CollectNames(root, "particle_systems", particle_system_names_);
  if (auto objects = root.OptionalArray("objects")) LoadObjects(*objects);
  // Has to follow LoadScripts and LoadObjects, because it copies the function and object maps as
  // they stand at this moment.
  CollectSequenceNames(root);
  JsonArray rooms = root.Array("rooms");
  // LoadProjectFields relies on this check: with at least one room the default room order is not
  // empty, so its front() and the lookup of the first room are valid.
  if (rooms.size() == 0) root.Fail("rooms", "a game needs at least one room");
  LoadRooms(rooms);
  AssignInstanceIds();
  AssignLayerIds();
  LoadProjectFields(root);
  LoadTags(root);
  if (auto options = root.OptionalObject("options")) {
    options->Expect(ProjectFields().options);
    LoadOptions(*options);
  }
  // Assets, audio and sequences all claim their global names through this one function, and
  // SpriteSequence uses the same globals_, so a name is checked against those of every section.
  // `where` and `key` tell which field to blame.
  const auto claim = [this](const std::string& name, std::string what, JsonObject& where, std::string_view key) {
    globals_.Claim(name, std::move(what), where, key);
  };
  out_.assets = LoadAssets(
      root, folder_, kinds_, claim,
      [this](JsonObject& where, std::string_view key) { return SpriteSequence(where, key); },
      [this](std::string_view section, std::string_view name) { return SectionIndex(section, name); });
  out_.audio = LoadAudio(root, folder_, claim);
  out_.sequences = LoadSequences(root, sequence_names_, claim);
  // A project that names a particle system gets the shape images even when uses_particles_ is not
  // set.
  if (uses_particles_ || !particle_system_names_.empty()) AddParticleShapeImages();
  out_.included_files = LoadIncludedFiles(root, folder_);
  // LoadOptions only stores the display name, because the fallback is the project's name. A
  // `displayName` that is missing or null gives the project's name.
  out_.options.framework.display_name = display_name_.value_or(out_.project.name);
  // Has to stay after the last read of `root`: any section read later would still count as unread
  // here and be refused.
  root.RejectUnread();
  return std::move(out_);
}

// Fills in the project record, where each value left out is derived from the rooms. With rooms
// "menu" and "play" and a room_order of ["play", "menu"], the order becomes 1, 0, the first room
// is 1, and the width and height are those of "play".
void ProjectLoader::LoadProjectFields(JsonObject& root) {
  ProjectRecord& p = out_.project;
  if (auto order = root.OptionalArray("room_order")) {
    for (size_t i = 0; i < order->size(); ++i) {
      const std::string name = order->StringAt(i);
      auto it = rooms_.find(name);
      if (it == rooms_.end()) order->Fail(i, "no room is named " + Quoted(name));
      if (std::find(p.room_order.begin(), p.room_order.end(), it->second) != p.room_order.end()) {
        order->Fail(i, Quoted(name) + " is already in the room order");
      }
      p.room_order.push_back(it->second);
    }
    // An empty list is an error, while a missing one means all rooms in file order. This also
    // keeps room_order.front() below valid.
    if (p.room_order.empty()) root.Fail("room_order", "the room order names no room");
  } else {
    for (size_t i = 0; i < out_.rooms.size(); ++i) p.room_order.push_back(static_cast<int32_t>(i));
  }
  p.first_room = root.Has("first_room") ? RoomIndex(root, "first_room") : p.room_order.front();
  const RoomRecord& first = out_.rooms[static_cast<size_t>(p.first_room)];
  p.width = root.Has("width") ? PositiveInt(root, "width") : first.width;
  p.height = root.Has("height") ? PositiveInt(root, "height") : first.height;
  // The fallback is the highest id itself, so only a value the project gives can fail the check.
  // If the rooms go up to 100120, then 100120 is accepted and 100119 is refused.
  p.last_instance_id = root.Int("last_instance_id", last_instance_id_);
  if (p.last_instance_id < last_instance_id_) {
    root.Fail("last_instance_id", "instance id " + std::to_string(last_instance_id_) +
                                      " is placed in a room; the runtime would give that id again");
  }
}

// The members are walked on the raw value because JsonObject has no way to list its keys, while
// the lists are read through `tags` so that errors carry the path. `value` is null when the field
// is absent, but then `tags` is empty as well and the method returns before using it.
void ProjectLoader::LoadTags(JsonObject& root) {
  const rapidjson::Value* value = root.Find("tags");
  std::optional<JsonObject> tags = root.OptionalObject("tags");
  if (!tags) return;
  for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member) {
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    AssetTagRecord record;
    // The first match wins, in the order function, object, room. Fail does not return, so `record`
    // always has its kind and index when the tags are read.
    if (auto f = functions_.find(name); f != functions_.end()) {
      record = {kAssetScript, f->second, {}};
    } else if (auto o = objects_.find(name); o != objects_.end()) {
      record = {kAssetObject, o->second, {}};
    } else if (auto r = rooms_.find(name); r != rooms_.end()) {
      record = {kAssetRoom, r->second, {}};
    } else {
      tags->Fail(name, "no function, object or room is named " + Quoted(name));
    }
    JsonArray list = tags->Array(name);
    for (size_t i = 0; i < list.size(); ++i) {
      std::string text = list.StringAt(i);
      if (text.empty()) list.Fail(i, "a tag is not empty");
      if (text.find('\0') != std::string::npos) list.Fail(i, "a tag holds no NUL byte");
      if (std::find(record.tags.begin(), record.tags.end(), text) != record.tags.end()) {
        list.Fail(i, Quoted(text) + " is already a tag of " + Quoted(name));
      }
      record.tags.push_back(std::move(text));
    }
    // A name with an empty list still adds a record, one without tags.
    out_.tags.push_back(std::move(record));
  }
  tags->RejectUnread();
}

// Overlays the project's options on the values already in out_.options: each framework getter gets
// the present value as its fallback, so a field left out changes nothing.
void ProjectLoader::LoadOptions(JsonObject& o) {
  OptionsRecord& options = out_.options;
  uint8_t flags = 0;
  if (auto switches = o.OptionalArray("switches")) {
    if (switches->size() != 5) o.Fail("switches", "expected an array of 5 booleans");
    for (size_t i = 0; i < 5; ++i) {
      if (!switches->at(i).IsBool()) switches->Fail(i, "expected true or false");
      // Element i sets bit i: [true, false, false, true, false] gives 1 + 8 = 9.
      if (switches->at(i).GetBool()) flags |= static_cast<uint8_t>(1u << i);
    }
  } else {
    // Keeps the five switch bits of the default and drops the rest, so bit 0x20 comes from
    // `lift_sandbox` alone, whether or not the switches are given.
    flags = options.flags & 0x1F;
  }
  if (o.Bool("lift_sandbox", false)) flags |= 0x20;
  options.flags = flags;
  if (auto f = o.OptionalObject("framework")) {
    f->Expect(ProjectFields().framework);
    FrameworkRecord& fw = options.framework;
    fw.interpolate_pixels = f->Bool("interpolatePixels", fw.interpolate_pixels);
    fw.use_new_audio = f->Bool("useNewAudio", fw.use_new_audio);
    fw.show_cursor = f->Bool("showCursor", fw.show_cursor);
    fw.screen_key = f->Bool("screenKey", fw.screen_key);
    fw.full_screen = f->Bool("fullScreen", fw.full_screen);
    fw.borderless = f->Bool("borderless", fw.borderless);
    fw.sizeable = f->Bool("sizeable", fw.sizeable);
    fw.stay_on_top = f->Bool("stayOnTop", fw.stay_on_top);
    // The record holds colours as signed words, while Colour works on unsigned ones. The casts
    // keep the bits: 0xFFFFFFFF is stored as -1 and turns back into 0xFFFFFFFF when it serves as
    // the fallback.
    fw.draw_colour = static_cast<int32_t>(f->Colour("drawColour", static_cast<uint32_t>(fw.draw_colour)));
    fw.scale = f->Int("scale", fw.scale);
    fw.window_colour = static_cast<int32_t>(f->Colour("windowColour", static_cast<uint32_t>(fw.window_colour)));
    display_name_ = f->OptionalString("displayName");
    fw.version_major = f->Int("versionMajor", fw.version_major);
    fw.version_minor = f->Int("versionMinor", fw.version_minor);
    fw.version_build = f->Int("versionBuild", fw.version_build);
    fw.version_revision = f->Int("versionRevision", fw.version_revision);
    fw.sleep_margin = f->Int("sleepMargin", fw.sleep_margin);
    if (fw.sleep_margin < 0) f->Fail("sleepMargin", "the sleep margin is 0 or more milliseconds");
    fw.game_speed = f->Int("gameSpeed", fw.game_speed);
    if (fw.game_speed <= 0) f->Fail("gameSpeed", "the game speed is 1 or more frames per second");
    f->RejectUnread();
  }
  if (auto core = o.OptionalObject("core")) {
    core->Expect(ProjectFields().core);
    options.config = core->OptionalString("config").value_or(options.config);
    core->RejectUnread();
  }
  if (auto collision = o.OptionalObject("collision")) {
    collision->Expect(ProjectFields().collision);
    const bool fast = collision->Int("useFastCollision", 0) != 0;
    const bool compatibility = collision->Int("collisionCompatibility", 0) != 0;
    // Bit 0 is fast collision and bit 1 compatibility, so both together give 3. Once the section
    // is present both bits are rewritten, a missing field counting as 0; without the section the
    // default stays.
    options.collision = (fast ? 1 : 0) | (compatibility ? 2 : 0);
    collision->RejectUnread();
  }
  o.RejectUnread();
}

// An unknown name gives nullopt and leaves the error to the caller, who knows the field. An
// unknown section is a programming error: a field table that refers to a new section needs a
// branch here and its names collected before LoadAssets runs.
std::optional<int32_t> ProjectLoader::SectionIndex(std::string_view section, std::string_view name) const {
  const auto find = [name](const auto& names) -> std::optional<int32_t> {
    const auto it = names.find(std::string(name));
    return it != names.end() ? std::optional<int32_t>(it->second) : std::nullopt;
  };
  if (section == "sprites") return find(sprite_names_);
  if (section == "objects") return find(objects_);
  if (section == "fonts") return find(font_names_);
  if (section == "tilesets") return find(tileset_names_);
  if (section == "sequences") return find(sequence_names_.sequences);
  if (section == "functions") return find(functions_);
  ZT_ASSERT(false && "a reference to a section the project loader does not index");
  return std::nullopt;
}

int32_t ProjectLoader::Lookup(const std::map<std::string, int32_t>& names, std::string_view kind,
                              JsonObject& where, std::string_view key) {
  const std::string name = where.String(key);
  auto it = names.find(name);
  if (it == names.end()) where.Fail(key, "no " + std::string(kind) + " is named " + Quoted(name));
  return it->second;
}

// Malformed entries are passed over without an error, but they still count towards the position:
// in [{"name": "a"}, 5, {"name": "b"}] "b" gets index 2. Of two entries with the same name,
// emplace keeps the first.
void ProjectLoader::CollectSpriteNames(JsonObject& root) {
  const rapidjson::Value* sprites = root.Find("sprites");
  if (sprites == nullptr || !sprites->IsArray()) return;
  for (rapidjson::SizeType i = 0; i < sprites->Size(); ++i) {
    const rapidjson::Value& entry = (*sprites)[i];
    if (!entry.IsObject()) continue;
    const auto name = entry.FindMember("name");
    if (name != entry.MemberEnd() && name->value.IsString()) {
      sprite_names_.emplace(name->value.GetString(), static_cast<int32_t>(i));
    }
  }
}

void ProjectLoader::CollectNames(JsonObject& root, const char* kind, std::map<std::string, int32_t, std::less<>>& names) {
  const rapidjson::Value* list = root.Find(kind);
  if (list == nullptr || !list->IsArray()) return;
  for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
    const rapidjson::Value& entry = (*list)[i];
    if (!entry.IsObject()) continue;
    const auto name = entry.FindMember("name");
    if (name != entry.MemberEnd() && name->value.IsString()) names.emplace(name->value.GetString(), static_cast<int32_t>(i));
  }
}

// Takes copies, so names added to the loader's maps afterwards are not seen by the sequences.
void ProjectLoader::CollectSequenceNames(JsonObject& root) {
  SequenceNames& n = sequence_names_;
  n.sprites = sprite_names_;
  n.fonts = font_names_;
  n.objects.insert(objects_.begin(), objects_.end());
  n.functions.insert(functions_.begin(), functions_.end());
  CollectNames(root, "sounds", n.sounds);
  CollectSectionNames(root, "sequences", n.sequences);
  CollectSectionNames(root, "animcurves", n.curves);
}

// Reads the sequence now, while errors can still name the field, and returns a function that
// writes it later. The description is held by a shared_ptr inside that function, since it has to
// outlive this call. The name is claimed before it is moved into the description.
std::shared_ptr<const RecordWriter> ProjectLoader::SpriteSequence(JsonObject& where, std::string_view key) {
  JsonObject data = where.Object(key);
  data.Expect(ProjectFields().sequence_data);
  std::optional<std::string> name = data.OptionalString("name");
  if (name) globals_.Claim(*name, "sequence " + Quoted(*name) + " of a sprite", data, "name");
  auto sequence = std::make_shared<SequenceDescription>(ReadSequenceDescription(data, sequence_names_));
  sequence->name = std::move(name);
  return std::make_shared<const RecordWriter>([sequence](WAD& wad) { WriteEmbeddedSequence(wad, *sequence); });
}

void ProjectLoader::CollectTilesetNames(JsonObject& root) {
  const rapidjson::Value* tilesets = root.Find("tilesets");
  if (tilesets == nullptr || !tilesets->IsArray()) return;
  for (rapidjson::SizeType i = 0; i < tilesets->Size(); ++i) {
    const rapidjson::Value& entry = (*tilesets)[i];
    if (!entry.IsObject()) continue;
    const auto name = entry.FindMember("name");
    if (name != entry.MemberEnd() && name->value.IsString()) {
      tileset_names_.emplace(name->value.GetString(), static_cast<int32_t>(i));
    }
  }
}

// Accepts a name or a number. A missing or null field gives -1, none; -1 may also be written out,
// while -2 is refused.
int32_t ProjectLoader::TilesetIndex(JsonObject& where, std::string_view key) {
  if (const rapidjson::Value* value = where.Find(key); value != nullptr && value->IsString()) {
    const auto found = tileset_names_.find(value->GetString());
    if (found == tileset_names_.end()) where.Fail(key, "no tileset of the project is named " + Quoted(value->GetString()));
    return found->second;
  }
  const int32_t index = where.Int(key, -1);
  if (index < -1) where.Fail(key, "expected a resource index, or -1 for none");
  return index;
}

int32_t ProjectLoader::ResourceIndex(JsonObject& where, std::string_view key) {
  if (const rapidjson::Value* value = where.Find(key); value != nullptr && value->IsString()) {
    const auto found = sprite_names_.find(value->GetString());
    if (found == sprite_names_.end()) where.Fail(key, "no sprite of the project is named " + Quoted(value->GetString()));
    return found->second;
  }
  const int32_t index = where.Int(key, -1);
  if (index < -1) where.Fail(key, "expected a resource index, or -1 for none");
  return index;
}

std::string ProjectLoader::ReadProjectFile(JsonObject& where, std::string_view key, const std::string& name) {
  if (std::string reason = CheckProjectFileName(name); !reason.empty()) where.Fail(key, reason);
  // lexically_normal works on the text alone, turning "art/./a.png" into "art/a.png" without
  // touching the disk.
  const fs::path full = folder_ / fs::path(name).lexically_normal();
  const platform::WholeFile file = platform::ReadWholeFile(full);
  if (file.failure != platform::ReadFailure::None) {
    where.Fail(key, Quoted(name) + ": cannot read " + full.string() + ": " + file.reason);
  }
  return std::string(reinterpret_cast<const char*>(file.data.get()), file.size);
}

}  // namespace zt::project_loading

namespace zt {

namespace fs = std::filesystem;

PackedProject LoadProject(const std::string& path, std::span<const ResourceKind* const> kinds) {
  return project_loading::ProjectLoader(path, kinds).Load();
}

// Collects a failure in `error` and throws only after the try block, when `wad` has been
// destroyed, so that every ProjectError leaves with the archive's path in front. Exceptions of
// other types pass through unchanged.
void WriteArchive(const PackedProject& packed, const std::string& path, const TextureBuild& build) {
  std::string error;
  try {
    // The output's folder is made when it does not exist yet.
    if (const fs::path folder = fs::path(path).parent_path(); !folder.empty()) {
      // The error_code form reports failure without throwing, so the message can name the folder.
      // A folder that already exists is not an error.
      std::error_code made;
      fs::create_directories(folder, made);
      if (made) throw ProjectError("cannot create the folder " + project_loading::Quoted(folder.string()) + ": " + made.message());
    }
    // The writer replaces the file only once the archive is whole: a failure leaves any archive there as it was.
    WAD wad(path, false);
    WriteProjectChunk(wad, packed.project);
    WriteOptionsChunk(wad, packed.options);
    WriteScriptChunk(wad, packed.scripts);
    WriteObjectChunk(wad, packed.objects);
    WriteRoomChunk(wad, packed.rooms);
    WriteAssets(wad, packed.assets, build);
    WriteAudio(wad, packed.audio, path);
    WriteIncludedFiles(packed.included_files, path);
    WriteSequences(wad, packed.sequences);
    if (!packed.tags.empty()) WriteTagsChunk(wad, packed.tags);
    // Finish comes after the last chunk and reports failure by its result, so its message is
    // fetched here to take the same way out as the exceptions.
    if (!wad.Finish()) error = wad.error();
  } catch (const ProjectError& e) {
    error = e.what();
  }
  if (!error.empty()) throw ProjectError(path + ": " + error);
}

}  // namespace zt

