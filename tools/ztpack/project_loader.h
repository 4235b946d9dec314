// The project loader, shared by the files that read its sections: project.cpp reads the top level, the
// options and the references by name; project_scripts.cpp, project_objects.cpp and project_rooms.cpp read
// the sections they are named after. Only ztpack's own sources include it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ztpack/project.h"

namespace zt {

struct ZtirFunction;

namespace project_loading {

namespace fs = std::filesystem;

// Instance ids start here: the runtime takes a smaller number used as an instance for an object index.
constexpr int32_t kFirstInstanceId = 100000;

inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The names the game's globals are made from: functions, objects, rooms and placed instances share one
// namespace, and a second claim of a name would leave one of them without its global.
class GlobalNames {
 public:
  // Records what the name stands for; when it is taken already, returns what took it.
  std::optional<std::string> Claim(const std::string& name, std::string what) {
    auto [it, inserted] = claims_.emplace(name, std::move(what));
    if (inserted) return std::nullopt;
    return it->second;
  }

  void Claim(const std::string& name, std::string what, JsonObject& where, std::string_view key) {
    if (auto taken = Claim(name, std::move(what))) where.Fail(key, Quoted(name) + " is already the name of " + *taken);
  }

 private:
  std::map<std::string, std::string> claims_;
};

class ProjectLoader {
 public:
  ProjectLoader(const std::string& path, std::span<const ResourceKind* const> kinds)
      : document_(path), folder_(fs::path(path).parent_path()), kinds_(kinds) {}

  PackedProject Load();

 private:
  // Scripts: every function of every module becomes a script resource, in module order. The first record of
  // a module carries its code; the others name functions that module installs.
  void LoadScripts(JsonArray& scripts);

  // Whether the function calls a builtin that makes particle types: then the game needs the shape images.
  static bool MakesParticleTypes(const ZtirFunction& function);

  // The shape images ztpack draws, for every shape the project brings no embedded image for.
  void AddParticleShapeImages();

  // The debugger sets breakpoints by the function's own file and the lines of its instructions.
  static FunctionSource SourceOf(const ZtirFunction& function);

  // Objects: names first, so that parents and collision partners may come later in the list.
  void LoadObjects(JsonArray& objects);

  ObjectRecord LoadObject(JsonObject& entry);

  // The object's physics settings, named as the archive writer names them.
  static ObjectPhysics LoadObjectPhysics(JsonObject& e);

  // The shapes the runtime refuses (or silently gives no body) when it makes an instance's body.
  static void CheckPhysicsShape(const ObjectPhysics& p, JsonObject& e);

  static RoomPhysics LoadRoomPhysics(JsonObject& e);

  ObjectEvent LoadEvent(JsonObject& e);

  // A subtype number, or the name of a subtype of the same event type; 0 when absent.
  int32_t Subtype(JsonObject& e, int32_t type);

  void LoadRooms(JsonArray& rooms);

  RoomRecord LoadRoom(JsonObject& entry, size_t room_index);

  RoomViewRecord LoadView(JsonObject& v);

  RoomLayer LoadLayer(JsonObject& l, RoomRecord& room, size_t room_index);

  // {type, enabled, props: [{type: "float" | "colour" | "sampler", name, value}]}; values are texts as the
  // component holds them (numbers are written as their shortest text).
  static LayerEffect LoadLayerEffect(JsonObject& e);

  RoomInstance LoadInstance(JsonObject& inst, const RoomRecord& room, size_t room_index, size_t instance_index);

  // Whether the object or one of its parents has a collision event.
  bool HasCollisionEvents(int32_t object) const;

  // Instances without an id get the next ids after the largest one given, in file order; instances without
  // a name get "inst_" and their id.
  void AssignInstanceIds();

  void AssignLayerIds();

  void LoadProjectFields(JsonObject& root);

  // Tags: a map from the name of a function, object or room to its tag texts, each given once.
  void LoadTags(JsonObject& root);

  void LoadOptions(JsonObject& o);

  // References by name.

  // The archive-local index of a named entry of a project section, for the kinds' reference fields.
  std::optional<int32_t> SectionIndex(std::string_view section, std::string_view name) const;

  int32_t Lookup(const std::map<std::string, int32_t>& names, std::string_view kind, JsonObject& where,
                 std::string_view key);

  int32_t ObjectIndex(JsonObject& where, std::string_view key) { return Lookup(objects_, "object", where, key); }
  int32_t RoomIndex(JsonObject& where, std::string_view key) { return Lookup(rooms_, "room", where, key); }

  int32_t OptionalObjectIndex(JsonObject& where, std::string_view key) {
    return where.Has(key) ? ObjectIndex(where, key) : -1;
  }

  // A script function by name; -1 when the field is absent.
  int32_t FunctionIndex(JsonObject& where, std::string_view key) {
    return where.Has(key) ? Lookup(functions_, "function of the project's scripts", where, key) : -1;
  }

  // The sprites kind's names by archive index, so objects and layers can name their sprites before the
  // kinds are read; the kind itself checks each entry.
  void CollectSpriteNames(JsonObject& root);

  // The names of a kind's entries by archive index.
  static void CollectNames(JsonObject& root, const char* kind, std::map<std::string, int32_t, std::less<>>& names);

  // A text of an assets layer. The font is a font name of the project or an archive index (-1 none); the
  // origin a number or an anchor name ("TopLeft" ... "BottomRight", "Custom").
  LayerText LoadLayerText(JsonObject& entry, std::string fallback_name);

  // A sequence placed on an assets layer: a sequence of the project by name or an archive-local index.
  LayerSequence LoadLayerSequence(JsonObject& entry, std::string fallback_name);

  // A particle system placed on an assets layer: a particle system of the project by name or an archive-local
  // index. The colour word is the element's blend colour whole; alpha is separate.
  LayerParticleSystem LoadLayerParticleSystem(JsonObject& entry, std::string fallback_name);

  // The names sequences use: sounds, curves and sequences are collected here, the rest were read already.
  void CollectSequenceNames(JsonObject& root);

  // A sprite's "sequence": its description with an optional own name (then a global like other sequences').
  std::shared_ptr<const RecordWriter> SpriteSequence(JsonObject& where, std::string_view key);

  void CollectTilesetNames(JsonObject& root);

  // A tileset: the name of one of the project's tilesets, or an archive-local index; -1 for none.
  int32_t TilesetIndex(JsonObject& where, std::string_view key);

  // A sprite: the name of one of the project's sprites, or an archive-local index; -1 for none.
  int32_t ResourceIndex(JsonObject& where, std::string_view key);

  int32_t PositiveInt(JsonObject& where, std::string_view key) {
    const int32_t value = where.Int(key);
    if (value <= 0) where.Fail(key, "expected a size of 1 or more");
    return value;
  }

  // A file named by the project, relative to the project's folder and inside it.
  std::string ReadProjectFile(JsonObject& where, std::string_view key, const std::string& name);

  struct PendingInstance {
    size_t room;
    size_t instance;
    std::string path;
  };
  struct LayerMember {
    size_t room;
    size_t layer;
    size_t instance;
  };

  JsonDocument document_;
  fs::path folder_;
  std::span<const ResourceKind* const> kinds_;
  std::map<std::string, int32_t, std::less<>> sprite_names_;
  std::map<std::string, int32_t, std::less<>> font_names_;
  std::map<std::string, int32_t, std::less<>> tileset_names_;
  std::map<std::string, int32_t, std::less<>> particle_system_names_;
  SequenceNames sequence_names_;
  PackedProject out_;
  GlobalNames globals_;
  std::map<std::string, int32_t> functions_;
  std::map<std::string, int32_t> objects_;
  std::map<std::string, int32_t> rooms_;
  std::map<int32_t, std::string> instance_ids_;  // explicit ids and where they were given
  std::vector<PendingInstance> unnumbered_instances_;
  std::vector<PendingInstance> unnamed_instances_;
  std::vector<LayerMember> layer_members_;
  std::vector<std::pair<size_t, size_t>> unnumbered_layers_;
  int32_t last_instance_id_ = 0;
  int32_t max_layer_id_ = 0;
  std::optional<std::string> display_name_;
  bool uses_particles_ = false;  // a script makes particle types
  std::set<std::pair<int32_t, size_t>> warned_;  // (object, room) pairs warned about collision events
};

}  // namespace project_loading
}  // namespace zt
