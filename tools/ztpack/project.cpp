// Reading a project file into records. Names (functions, objects, rooms) resolve to archive-local indexes in
// the order the file lists them; every check runs before anything is written.
#include "ztpack/project.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "archive/asset_tags.h"
#include "archive/resource.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "platform/files.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "particles/particles.h"
#include "ztpack/event_names.h"
#include "ztpack/particle_shapes.h"
#include "ztpack/project_fields.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// Instance ids start here: the runtime takes a smaller number used as an instance for an object index.
constexpr int32_t kFirstInstanceId = 100000;

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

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

  PackedProject Load() {
    JsonObject root(document_, document_.root(), "");
    // The kinds' sections, and those the loader looks names up in before the kinds read them.
    std::vector<std::string_view> kind_keys = {TextureGroupFields().key, AudioGroupFields().key, SoundFields().key,
                                               "sprites", "tilesets", "fonts", "particle_systems"};
    for (const ResourceKind* kind : kinds_) kind_keys.push_back(kind->table.key);
    root.Expect(ProjectFields().top, std::move(kind_keys));
    out_.project.name = root.String("name");
    if (auto scripts = root.OptionalArray("scripts")) LoadScripts(*scripts);
    CollectSpriteNames(root);
    CollectTilesetNames(root);
    CollectNames(root, "fonts", font_names_);
    CollectNames(root, "particle_systems", particle_system_names_);
    if (auto objects = root.OptionalArray("objects")) LoadObjects(*objects);
    CollectSequenceNames(root);
    JsonArray rooms = root.Array("rooms");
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
    const auto claim = [this](const std::string& name, std::string what, JsonObject& where, std::string_view key) {
      globals_.Claim(name, std::move(what), where, key);
    };
    out_.assets = LoadAssets(
        root, folder_, kinds_, claim,
        [this](JsonObject& where, std::string_view key) { return SpriteSequence(where, key); },
        [this](std::string_view section, std::string_view name) { return SectionIndex(section, name); });
    out_.audio = LoadAudio(root, folder_, claim);
    out_.sequences = LoadSequences(root, sequence_names_, claim);
    if (uses_particles_ || !particle_system_names_.empty()) AddParticleShapeImages();
    out_.included_files = LoadIncludedFiles(root, folder_);
    out_.options.framework.display_name = display_name_.value_or(out_.project.name);
    root.RejectUnread({{"speed", "the game speed is options.framework.gameSpeed"}});
    return std::move(out_);
  }

 private:
  // Scripts: every function of every module becomes a script resource, in module order. The first record of
  // a module carries its code; the others name functions that module installs.
  void LoadScripts(JsonArray& scripts) {
    for (size_t m = 0; m < scripts.size(); ++m) {
      JsonObject entry = scripts.ObjectAt(m);
      entry.Expect(ProjectFields().scripts);
      ZtirModule module;
      std::vector<uint8_t> bytes;
      if (entry.Has("source") == entry.Has("module")) {
        entry.Fail("needs exactly one of \"source\" (ZTIR text) and \"module\" (a .ztir file)");
      }
      if (entry.Has("source")) {
        const std::string file = entry.String("source");
        ZtirResult<ZtirModule> assembled = AssembleZtir(ReadProjectFile(entry, "source", file));
        if (!assembled) entry.Fail("source", file + ": " + assembled.error().Text());
        module = std::move(assembled).value();
        if (auto refusal = ZtirModuleRefusal(module)) {
          entry.Fail("source", file + ": the runtime would refuse this module: " + *refusal);
        }
        bytes = WriteZtirModule(module);
      } else {
        const std::string file = entry.String("module");
        const std::string data = ReadProjectFile(entry, "module", file);
        bytes.assign(data.begin(), data.end());
        ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
        if (!read) entry.Fail("module", file + ": the runtime would refuse this module: " + read.error().Text());
        module = std::move(read).value();
        if (auto refusal = ZtirModuleRefusal(module)) {
          entry.Fail("module", file + ": the runtime would refuse this module: " + *refusal);
        }
      }
      entry.RejectUnread();
      if (module.functions.empty()) entry.Fail("the module defines no function, so nothing would install it");

      const std::string where = scripts.ElementPath(m);
      for (size_t f = 0; f < module.functions.size(); ++f) {
        const std::string& name = module.functions[f].name;
        if (auto taken = globals_.Claim(name, "function " + Quoted(name) + " of " + where)) {
          entry.Fail("the module's function " + Quoted(name) + " has the name of " + *taken);
        }
        functions_[name] = static_cast<int32_t>(out_.scripts.size());
        out_.scripts.push_back({name, f == 0 ? std::move(bytes) : std::vector<uint8_t>{}});
        out_.sources.push_back(SourceOf(module.functions[f]));
        uses_particles_ = uses_particles_ || MakesParticleTypes(module.functions[f]);
      }
    }
  }

  // Whether the function calls a builtin that makes particle types: then the game needs the shape images.
  static bool MakesParticleTypes(const ZtirFunction& function) {
    constexpr std::string_view kMakers[] = {"part_type_create",    "particle_add",        "effect_create_below",
                                            "effect_create_above", "effect_create_layer", "effect_create_depth"};
    for (const ZtirConstant& c : function.constants) {
      if (c.kind() != ZtirConstantKind::Name && c.kind() != ZtirConstantKind::GlobalLink) continue;
      if (std::find(std::begin(kMakers), std::end(kMakers), c.text) != std::end(kMakers)) return true;
    }
    return false;
  }

  // The shape images ztpack draws, for every shape the project brings no embedded image for.
  void AddParticleShapeImages() {
    const std::span<const std::string_view> names = ParticleShapeImageNames();
    std::vector<EmbeddedImageAsset>& images = out_.assets.embedded_images;
    const size_t brought = images.size();
    for (size_t shape = 0; shape < names.size(); ++shape) {
      const bool has_own = std::any_of(images.begin(), images.begin() + static_cast<std::ptrdiff_t>(brought),
                                       [&](const EmbeddedImageAsset& own) { return own.name.find(names[shape]) != std::string::npos; });
      if (!has_own) images.push_back({std::string(names[shape]), nullptr, DrawParticleShape(static_cast<int32_t>(shape))});
    }
  }

  // The debugger sets breakpoints by the function's own file and the lines of its instructions.
  static FunctionSource SourceOf(const ZtirFunction& function) {
    FunctionSource source{function.location.file, function.location.line};
    for (const ZtirBlock& block : function.blocks) {
      for (const ZtirInstruction& instruction : block.instructions) {
        source.last_line = std::max(source.last_line, instruction.location.line);
      }
    }
    return source;
  }

  // Objects: names first, so that parents and collision partners may come later in the list.
  void LoadObjects(JsonArray& objects) {
    std::vector<JsonObject> entries;
    for (size_t i = 0; i < objects.size(); ++i) {
      entries.push_back(objects.ObjectAt(i));
      entries.back().Expect(ProjectFields().objects);
      const std::string name = entries.back().String("name");
      globals_.Claim(name, "object " + Quoted(name), entries.back(), "name");
      objects_[name] = static_cast<int32_t>(i);
    }
    for (JsonObject& entry : entries) out_.objects.push_back(LoadObject(entry));
    for (size_t i = 0; i < out_.objects.size(); ++i) {
      // The runtime follows parent chains without a guard: a loop would never end.
      int32_t at = out_.objects[i].parent;
      for (size_t steps = 0; at >= 0; ++steps, at = out_.objects[at].parent) {
        if (at == static_cast<int32_t>(i) || steps > out_.objects.size()) {
          entries[i].Fail("parent", "the parent chain leads back to " + Quoted(out_.objects[i].name));
        }
      }
    }
  }

  ObjectRecord LoadObject(JsonObject& entry) {
    ObjectRecord o;
    o.name = entry.String("name");
    o.parent = OptionalObjectIndex(entry, "parent");
    if (o.parent == objects_[o.name]) entry.Fail("parent", "an object cannot be its own parent");
    o.sprite = ResourceIndex(entry, "sprite");
    o.mask = ResourceIndex(entry, "mask");
    o.solid = entry.Bool("solid", false);
    o.persistent = entry.Bool("persistent", false);
    o.visible = entry.Bool("visible", true);
    if (auto physics = entry.OptionalObject("physics")) {
      physics->Expect(ProjectFields().object_physics);
      o.physics = LoadObjectPhysics(*physics);
    }
    if (auto events = entry.OptionalArray("events")) {
      for (size_t i = 0; i < events->size(); ++i) {
        JsonObject e = events->ObjectAt(i);
        e.Expect(ProjectFields().events);
        ObjectEvent event = LoadEvent(e);
        for (const ObjectEvent& earlier : o.events) {
          if (earlier.type == event.type && earlier.subtype == event.subtype) {
            e.Fail("the object already has a handler for this event (" + std::to_string(event.type) + ", " +
                   std::to_string(event.subtype) + ")");
          }
        }
        o.events.push_back(event);
      }
    }
    entry.RejectUnread();
    return o;
  }

  // The object's physics settings, named as the archive writer names them.
  static ObjectPhysics LoadObjectPhysics(JsonObject& e) {
    ObjectPhysics p;
    p.enabled = e.Bool("physicsObject", true);
    p.sensor = e.Bool("physicsSensor", false);
    p.shape = e.Int("physicsShape", 0);
    if (p.shape < 0 || p.shape > 2) e.Fail("physicsShape", "0 (circle), 1 (box) or 2 (polygon)");
    p.density = e.Float("physicsDensity", p.density);
    p.restitution = e.Float("physicsRestitution", p.restitution);
    p.group = e.Int("physicsGroup", 0);
    p.linear_damping = e.Float("physicsLinearDamping", p.linear_damping);
    p.angular_damping = e.Float("physicsAngularDamping", p.angular_damping);
    p.friction = e.Float("physicsFriction", p.friction);
    p.start_awake = e.Bool("physicsStartAwake", true);
    p.kinematic = e.Bool("physicsKinematic", false);
    if (auto points = e.OptionalArray("physicsShapePoints")) {
      for (size_t i = 0; i < points->size(); ++i) {
        JsonObject point = points->ObjectAt(i);
        point.Expect(ProjectFields().shape_points);
        p.points.emplace_back(point.Float("x", 0), point.Float("y", 0));
        point.RejectUnread();
      }
    }
    if (p.enabled) CheckPhysicsShape(p, e);
    e.RejectUnread();
    return p;
  }

  // The shapes the runtime refuses (or silently gives no body) when it makes an instance's body.
  static void CheckPhysicsShape(const ObjectPhysics& p, JsonObject& e) {
    constexpr std::string_view kPoints = "physicsShapePoints";
    const size_t n = p.points.size();
    if (n == 0) e.Fail(kPoints, "a body needs its shape's points; without them the instances get no body");
    if (p.shape == 0) {
      if (n < 2) e.Fail(kPoints, "a circle's points are its centre and a point whose x is its radius");
      if (!(p.points[1].first > 0)) e.Fail(kPoints, "a circle's radius, the second point's x, is above 0");
      return;
    }
    const std::string what = p.shape == 1 ? "a box" : "a polygon";
    if (n < 3) e.Fail(kPoints, what + " needs at least 3 points, " + std::to_string(n) + " given");
    if (n > 8) e.Fail(kPoints, what + " has at most 8 points, " + std::to_string(n) + " given");
    // Box2D takes the points' convex hull, which must enclose an area.
    bool encloses = false;
    for (size_t i = 1; i < n && !encloses; ++i) {
      for (size_t j = i + 1; j < n && !encloses; ++j) {
        const double ax = p.points[i].first - p.points[0].first, ay = p.points[i].second - p.points[0].second;
        const double bx = p.points[j].first - p.points[0].first, by = p.points[j].second - p.points[0].second;
        encloses = ax * by - ay * bx != 0;
      }
    }
    if (!encloses) e.Fail(kPoints, "the points enclose no area: they lie on one line");
  }

  static RoomPhysics LoadRoomPhysics(JsonObject& e) {
    RoomPhysics p;
    p.world = e.Bool("physicsWorld", true);
    p.gravity_x = e.Float("physicsWorldGravityX", p.gravity_x);
    p.gravity_y = e.Float("physicsWorldGravityY", p.gravity_y);
    p.pixels_to_metres = e.Float("physicsWorldPixToMetres", p.pixels_to_metres);
    // The runtime refuses a world of any other scale.
    if (p.world && !(p.pixels_to_metres > 0.0f && std::isfinite(p.pixels_to_metres))) {
      e.Fail("physicsWorldPixToMetres", "expected a number above 0 for a room with a physics world");
    }
    e.RejectUnread();
    return p;
  }

  ObjectEvent LoadEvent(JsonObject& e) {
    const std::string name = e.String("event");
    const EventName* found = FindEventName(name);
    if (found == nullptr) e.Fail("event", "unknown event name " + Quoted(name));
    ObjectEvent event{found->type, found->subtype, -1};
    if (found->type == kEventCollision) {
      if (e.Has("subtype")) e.Fail("subtype", "a collision event names its other object with \"other\"");
      event.subtype = ObjectIndex(e, "other");
    } else if (found->subtype != kEventTypeOnly) {
      if (e.Has("subtype")) e.Fail("subtype", Quoted(name) + " already names the subtype");
    } else {
      event.subtype = Subtype(e, found->type);
    }
    event.script = FunctionIndex(e, "function");
    e.RejectUnread();
    return event;
  }

  // A subtype number, or the name of a subtype of the same event type; 0 when absent.
  int32_t Subtype(JsonObject& e, int32_t type) {
    const rapidjson::Value* v = e.Find("subtype");
    if (v == nullptr || v->IsNull()) {
      if (type == kEventAlarm) e.Fail("subtype", "missing field (the alarm number, 0 to 11)");
      return 0;
    }
    int32_t subtype = 0;
    if (v->IsString()) {
      const EventName* sub = FindEventName({v->GetString(), v->GetStringLength()});
      if (sub == nullptr || sub->subtype == kEventTypeOnly || sub->type != type) {
        e.Fail("subtype", "unknown subtype name " + Quoted(v->GetString()) + " for this event type");
      }
      subtype = sub->subtype;
    } else {
      subtype = e.Int("subtype", 0);
      if (subtype < 0) e.Fail("subtype", "a subtype is 0 or more");
      if (type == kEventAlarm && subtype >= kAlarmCount) e.Fail("subtype", "alarm numbers are 0 to 11");
    }
    return subtype;
  }

  void LoadRooms(JsonArray& rooms) {
    std::vector<JsonObject> entries;
    for (size_t i = 0; i < rooms.size(); ++i) {
      entries.push_back(rooms.ObjectAt(i));
      entries.back().Expect(ProjectFields().rooms);
      const std::string name = entries.back().String("name");
      globals_.Claim(name, "room " + Quoted(name), entries.back(), "name");
      rooms_[name] = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < entries.size(); ++i) out_.rooms.push_back(LoadRoom(entries[i], i));
  }

  RoomRecord LoadRoom(JsonObject& entry, size_t room_index) {
    RoomRecord r;
    r.name = entry.String("name");
    r.width = PositiveInt(entry, "width");
    r.height = PositiveInt(entry, "height");
    r.persistent = entry.Bool("persistent", false);
    r.creation_code = FunctionIndex(entry, "creationCode");
    r.enable_views = entry.Bool("enableViews", false);
    r.clear_display_buffer = entry.Bool("clearDisplayBuffer", true);
    r.clear_viewport_background = entry.Bool("clearViewportBackground", false);
    if (auto physics = entry.OptionalObject("physics")) {
      physics->Expect(ProjectFields().room_physics);
      r.physics = LoadRoomPhysics(*physics);
    }
    if (auto views = entry.OptionalArray("views")) {
      if (views->size() > static_cast<size_t>(records::kMaxRoomViews)) {
        entry.Fail("views", "a room has at most 8 views");
      }
      for (size_t i = 0; i < views->size(); ++i) {
        JsonObject v = views->ObjectAt(i);
        v.Expect(ProjectFields().views);
        r.views.push_back(LoadView(v));
      }
    }
    if (auto layers = entry.OptionalArray("layers")) {
      std::set<std::string> names;
      for (size_t i = 0; i < layers->size(); ++i) {
        JsonObject l = layers->ObjectAt(i);
        l.Expect(ProjectFields().layers);
        r.layers.push_back(LoadLayer(l, r, room_index));
        if (!names.insert(r.layers.back().name).second) {
          l.Fail("name", "the room already has a layer named " + Quoted(r.layers.back().name));
        }
      }
    }
    entry.RejectUnread({{"speed", "rooms have no speed of their own; the game speed is options.framework.gameSpeed"},
                        {"instances", "instances are placed in the room's instance layers (\"layers\")"}});
    return r;
  }

  RoomViewRecord LoadView(JsonObject& v) {
    RoomViewRecord view;
    view.visible = v.Bool("visible", false);
    view.view_x = v.Int("xview", 0);
    view.view_y = v.Int("yview", 0);
    view.view_w = v.Int("wview", 0);
    view.view_h = v.Int("hview", 0);
    view.port_x = v.Int("xport", 0);
    view.port_y = v.Int("yport", 0);
    view.port_w = v.Int("wport", 0);
    view.port_h = v.Int("hport", 0);
    view.hborder = v.Int("hborder", 0);
    view.vborder = v.Int("vborder", 0);
    view.hspeed = v.Int("hspeed", 0);
    view.vspeed = v.Int("vspeed", 0);
    view.follow_object = OptionalObjectIndex(v, "object");
    v.RejectUnread();
    return view;
  }

  RoomLayer LoadLayer(JsonObject& l, RoomRecord& room, size_t room_index) {
    RoomLayer layer;
    layer.name = l.String("name");
    if (l.Has("id")) {
      layer.id = l.Int("id");
      if (layer.id < 0) l.Fail("id", "layer ids are 0 or more");
      for (const RoomLayer& other : room.layers) {
        if (other.id == layer.id) l.Fail("id", "layer id " + std::to_string(layer.id) + " is already used by " +
                                                   Quoted(other.name) + " in this room");
      }
      max_layer_id_ = std::max(max_layer_id_, layer.id);
    } else {
      layer.id = -1;
      unnumbered_layers_.push_back({room_index, room.layers.size()});
    }
    layer.depth = l.Int("depth", 0);
    layer.x = l.Float("x", 0.0f);
    layer.y = l.Float("y", 0.0f);
    layer.hspeed = l.Float("hspeed", 0.0f);
    layer.vspeed = l.Float("vspeed", 0.0f);
    layer.visible = l.Bool("visible", true);
    const std::string type = l.String("type");
    if (type == "instances") {
      layer.type = LayerType::Instances;
      if (auto instances = l.OptionalArray("instances")) {
        for (size_t i = 0; i < instances->size(); ++i) {
          JsonObject inst = instances->ObjectAt(i);
          inst.Expect(ProjectFields().instances);
          layer_members_.push_back({room_index, room.layers.size(), room.instances.size()});
          room.instances.push_back(LoadInstance(inst, room, room_index, room.instances.size()));
        }
      }
    } else if (type == "background") {
      layer.type = LayerType::Background;
      LayerBackground& b = layer.background;
      b.visible = l.Bool("background_visible", true);
      b.foreground = l.Bool("foreground", false);
      b.sprite = ResourceIndex(l, "sprite");
      b.htiled = l.Bool("htiled", false);
      b.vtiled = l.Bool("vtiled", false);
      b.stretch = l.Bool("stretch", false);
      b.colour = l.Colour("colour", 0xFFFFFFFF);
      b.image_index = l.Float("image_index", 0.0f);
      b.image_speed = l.Float("image_speed", 1.0f);
      b.speed_type = l.Int("speed_type", 0);
    } else if (type == "assets") {
      layer.type = LayerType::Assets;
      if (auto sprites = l.OptionalArray("sprites")) {
        for (size_t i = 0; i < sprites->size(); ++i) {
          JsonObject entry = sprites->ObjectAt(i);
          entry.Expect(ProjectFields().layer_sprites);
          LayerSprite s;
          s.name = entry.Has("name") ? entry.String("name") : layer.name + "_sprite_" + std::to_string(i);
          s.sprite = ResourceIndex(entry, "sprite");
          s.x = entry.Int("x", 0);
          s.y = entry.Int("y", 0);
          s.xscale = entry.Float("xscale", 1.0f);
          s.yscale = entry.Float("yscale", 1.0f);
          s.colour = entry.Colour("colour", 0xFFFFFFFF);
          s.image_speed = entry.Float("image_speed", 1.0f);
          s.speed_type = entry.Int("speed_type", 0);
          s.image_index = entry.Float("image_index", 0.0f);
          s.angle = entry.Float("angle", 0.0f);
          entry.RejectUnread();
          layer.sprites.push_back(std::move(s));
        }
      }
      if (auto texts = l.OptionalArray("texts")) {
        for (size_t i = 0; i < texts->size(); ++i) {
          JsonObject entry = texts->ObjectAt(i);
          entry.Expect(ProjectFields().layer_texts);
          layer.texts.push_back(LoadLayerText(entry, layer.name + "_text_" + std::to_string(i)));
        }
      }
      if (auto sequences = l.OptionalArray("sequences")) {
        for (size_t i = 0; i < sequences->size(); ++i) {
          JsonObject entry = sequences->ObjectAt(i);
          entry.Expect(ProjectFields().layer_sequences);
          layer.sequences.push_back(LoadLayerSequence(entry, layer.name + "_sequence_" + std::to_string(i)));
        }
      }
      if (auto systems = l.OptionalArray("particle_systems")) {
        for (size_t i = 0; i < systems->size(); ++i) {
          JsonObject entry = systems->ObjectAt(i);
          entry.Expect(ProjectFields().layer_particle_systems);
          layer.particle_systems.push_back(
              LoadLayerParticleSystem(entry, layer.name + "_particle_system_" + std::to_string(i)));
        }
      }
      if (auto tiles = l.OptionalArray("tiles")) {
        for (size_t i = 0; i < tiles->size(); ++i) {
          JsonObject entry = tiles->ObjectAt(i);
          entry.Expect(ProjectFields().layer_tiles);
          LayerTile t;
          t.sprite = ResourceIndex(entry, "sprite");
          t.x = entry.Int("x", 0);
          t.y = entry.Int("y", 0);
          t.xo = entry.Int("xo", 0);
          t.yo = entry.Int("yo", 0);
          t.width = entry.Int("width", 0);
          t.height = entry.Int("height", 0);
          t.xscale = entry.Float("xscale", 1.0f);
          t.yscale = entry.Float("yscale", 1.0f);
          t.colour = entry.Colour("colour", 0xFFFFFFFF);
          entry.RejectUnread();
          layer.tiles.push_back(t);
        }
      }
    } else if (type == "tilemap") {
      layer.type = LayerType::Tilemap;
      LayerTilemap& t = layer.tilemap;
      t.tileset = TilesetIndex(l, "tileset");
      t.width = l.Int("width", 0);
      t.height = l.Int("height", 0);
      if (t.width < 0 || t.height < 0) l.Fail("width", "a tilemap's width and height are 0 or more");
      t.cells.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), 0);
      // Cells come row by row, either as one flat list ("tiles") or as a list of rows ("cells").
      std::optional<JsonArray> flat = l.OptionalArray("tiles");
      std::optional<JsonArray> rows = l.OptionalArray("cells");
      if (flat && rows) l.Fail("cells", "give the cells either as \"tiles\" or as \"cells\", not both");
      if (flat) {
        if (flat->size() > t.cells.size()) l.Fail("tiles", "more tiles than width x height cells");
        for (size_t i = 0; i < flat->size(); ++i) t.cells[i] = flat->WordAt(i);
      }
      if (rows) {
        if (rows->size() > static_cast<size_t>(t.height)) l.Fail("cells", "more rows than the tilemap's height");
        for (size_t r = 0; r < rows->size(); ++r) {
          const JsonArray row = rows->ArrayAt(r);
          if (row.size() > static_cast<size_t>(t.width)) rows->Fail(r, "more cells than the tilemap's width");
          for (size_t c = 0; c < row.size(); ++c) t.cells[r * static_cast<size_t>(t.width) + c] = row.WordAt(c);
        }
      }
    } else {
      l.Fail("type", "unknown layer type " + Quoted(type) +
                         " (ztpack writes \"instances\", \"background\", \"assets\" and \"tilemap\")");
    }
    if (auto effect = l.OptionalObject("effect")) {
      effect->Expect(ProjectFields().effect);
      layer.effect = LoadLayerEffect(*effect);
    }
    l.RejectUnread();
    return layer;
  }

  // {type, enabled, props: [{type: "float" | "colour" | "sampler", name, value}]}; values are texts as the
  // component holds them (numbers are written as their shortest text).
  static LayerEffect LoadLayerEffect(JsonObject& e) {
    LayerEffect effect;
    effect.type = e.String("type");
    if (effect.type.empty()) e.Fail("type", "an effect type may not be empty");
    effect.enabled = e.Bool("enabled", true);
    if (auto props = e.OptionalArray("props")) {
      for (size_t i = 0; i < props->size(); ++i) {
        JsonObject p = props->ObjectAt(i);
        p.Expect(ProjectFields().effect_props);
        LayerEffectProperty& prop = effect.props.emplace_back();
        const std::string type = p.String("type");
        if (type == "float") {
          prop.type = 0;
        } else if (type == "colour") {
          prop.type = 1;
        } else if (type == "sampler") {
          prop.type = 2;
        } else {
          p.Fail("type", "unknown property type " + Quoted(type) + " (\"float\", \"colour\" or \"sampler\")");
        }
        prop.name = p.String("name");
        const rapidjson::Value* value = p.Find("value");
        if (value == nullptr) p.Fail("value", "missing field");
        if (value->IsString()) {
          prop.value = std::string(value->GetString(), value->GetStringLength());
        } else if (value->IsNumber() && prop.type == 0) {
          char text[32];
          const auto end = std::to_chars(text, text + sizeof text, value->GetDouble()).ptr;
          prop.value.assign(text, end);
        } else {
          p.Fail("value", prop.type == 0 ? "expected a number or a text" : "expected a text");
        }
        p.RejectUnread();
      }
    }
    e.RejectUnread();
    return effect;
  }

  RoomInstance LoadInstance(JsonObject& inst, const RoomRecord& room, size_t room_index, size_t instance_index) {
    RoomInstance i;
    if (inst.Has("id")) {
      i.id = inst.Int("id");
      if (i.id < kFirstInstanceId) {
        inst.Fail("id", "instance ids are " + std::to_string(kFirstInstanceId) +
                            " or more: the runtime takes a smaller number for an object index");
      }
      if (i.id == INT32_MAX) inst.Fail("id", "the id leaves no room for instances made while the game runs");
      auto [it, inserted] = instance_ids_.emplace(i.id, inst.FieldPath("id"));
      if (!inserted) inst.Fail("id", "instance id " + std::to_string(i.id) + " is already used by " + it->second);
    } else {
      i.id = -1;
    }
    if (auto name = inst.OptionalString("name")) {
      i.name = *name;
      globals_.Claim(i.name, "instance " + Quoted(i.name), inst, "name");
    } else {
      unnamed_instances_.push_back({room_index, instance_index, inst.path()});
    }
    if (i.id < 0) unnumbered_instances_.push_back({room_index, instance_index, inst.path()});
    i.object = ObjectIndex(inst, "object");
    i.x = inst.Int("x");
    i.y = inst.Int("y");
    i.creation_code = FunctionIndex(inst, "creation_code");
    i.pre_creation_code = FunctionIndex(inst, "pre_creation_code");
    i.xscale = inst.Float("xscale", 1.0f);
    i.yscale = inst.Float("yscale", 1.0f);
    i.image_speed = inst.Float("image_speed", 1.0f);
    i.image_index = inst.Int("image_index", 0);
    i.colour = inst.Colour("colour", 0xFFFFFFFF);
    i.angle = inst.Float("angle", 0.0f);
    // The runtime refuses to give a circle body to an instance scaled unevenly in a room with a world.
    const ObjectRecord& object = out_.objects[static_cast<size_t>(i.object)];
    if (room.physics && room.physics->world && object.physics && object.physics->enabled &&
        object.physics->shape == 0 && object.sprite >= 0 && !(std::fabs(i.xscale - i.yscale) < 0.0001f)) {
      inst.Fail("yscale", "an instance of " + Quoted(object.name) +
                              ", whose physics shape is a circle, needs equal xscale and yscale");
    }
    inst.RejectUnread();
    return i;
  }

  // Instances without an id get the next ids after the largest one given, in file order; instances without
  // a name get "inst_" and their id.
  void AssignInstanceIds() {
    int32_t next = std::max(kFirstInstanceId, instance_ids_.empty() ? 0 : instance_ids_.rbegin()->first + 1);
    for (const PendingInstance& p : unnumbered_instances_) {
      if (next == INT32_MAX) {
        throw ProjectError(document_.file() + ": " + p.path + ": no instance id is left for this instance");
      }
      out_.rooms[p.room].instances[p.instance].id = next++;
    }
    last_instance_id_ = next - 1;
    for (const PendingInstance& p : unnamed_instances_) {
      RoomInstance& i = out_.rooms[p.room].instances[p.instance];
      i.name = "inst_" + std::to_string(i.id);
      if (auto taken = globals_.Claim(i.name, "instance " + Quoted(i.name))) {
        throw ProjectError(document_.file() + ": " + p.path + ": the instance's default name " + Quoted(i.name) +
                           " is already the name of " + *taken + "; give the instance a \"name\"");
      }
    }
    for (const LayerMember& m : layer_members_) {
      RoomRecord& room = out_.rooms[m.room];
      room.layers[m.layer].instance_ids.push_back(room.instances[m.instance].id);
    }
  }

  void AssignLayerIds() {
    int32_t next = max_layer_id_ + 1;
    for (const auto& [room, layer] : unnumbered_layers_) out_.rooms[room].layers[layer].id = next++;
  }

  void LoadProjectFields(JsonObject& root) {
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
      if (p.room_order.empty()) root.Fail("room_order", "the room order names no room");
    } else {
      for (size_t i = 0; i < out_.rooms.size(); ++i) p.room_order.push_back(static_cast<int32_t>(i));
    }
    p.first_room = root.Has("first_room") ? RoomIndex(root, "first_room") : p.room_order.front();
    const RoomRecord& first = out_.rooms[static_cast<size_t>(p.first_room)];
    p.width = root.Has("width") ? PositiveInt(root, "width") : first.width;
    p.height = root.Has("height") ? PositiveInt(root, "height") : first.height;
    p.last_instance_id = root.Int("last_instance_id", last_instance_id_);
    if (p.last_instance_id < last_instance_id_) {
      root.Fail("last_instance_id", "instance id " + std::to_string(last_instance_id_) +
                                        " is placed in a room; the runtime would give that id again");
    }
  }

  // Tags: a map from the name of a function, object or room to its tag texts, each given once.
  void LoadTags(JsonObject& root) {
    const rapidjson::Value* value = root.Find("tags");
    std::optional<JsonObject> tags = root.OptionalObject("tags");
    if (!tags) return;
    for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member) {
      const std::string name(member->name.GetString(), member->name.GetStringLength());
      AssetTagRecord record;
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
      out_.tags.push_back(std::move(record));
    }
    tags->RejectUnread();
  }

  void LoadOptions(JsonObject& o) {
    OptionsRecord& options = out_.options;
    uint8_t flags = 0;
    if (auto switches = o.OptionalArray("switches")) {
      if (switches->size() != 5) o.Fail("switches", "expected an array of 5 booleans");
      for (size_t i = 0; i < 5; ++i) {
        if (!switches->at(i).IsBool()) switches->Fail(i, "expected true or false");
        if (switches->at(i).GetBool()) flags |= static_cast<uint8_t>(1u << i);
      }
    } else {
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
      options.collision = (fast ? 1 : 0) | (compatibility ? 2 : 0);
      collision->RejectUnread();
    }
    o.RejectUnread();
  }

  // References by name.

  // The archive-local index of a named entry of a project section, for the kinds' reference fields.
  std::optional<int32_t> SectionIndex(std::string_view section, std::string_view name) const {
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

  int32_t Lookup(const std::map<std::string, int32_t>& names, std::string_view kind, JsonObject& where,
                 std::string_view key) {
    const std::string name = where.String(key);
    auto it = names.find(name);
    if (it == names.end()) where.Fail(key, "no " + std::string(kind) + " is named " + Quoted(name));
    return it->second;
  }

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
  void CollectSpriteNames(JsonObject& root) {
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

  // The names of a kind's entries by archive index.
  static void CollectNames(JsonObject& root, const char* kind, std::map<std::string, int32_t, std::less<>>& names) {
    const rapidjson::Value* list = root.Find(kind);
    if (list == nullptr || !list->IsArray()) return;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
      const rapidjson::Value& entry = (*list)[i];
      if (!entry.IsObject()) continue;
      const auto name = entry.FindMember("name");
      if (name != entry.MemberEnd() && name->value.IsString()) names.emplace(name->value.GetString(), static_cast<int32_t>(i));
    }
  }

  // A text of an assets layer. The font is a font name of the project or an archive index (-1 none); the
  // origin a number or an anchor name ("TopLeft" ... "BottomRight", "Custom").
  LayerText LoadLayerText(JsonObject& entry, std::string fallback_name) {
    LayerText t;
    t.name = entry.Has("name") ? entry.String("name") : std::move(fallback_name);
    t.text = entry.String("text");
    TextElementRecord& r = t.record;
    if (const rapidjson::Value* font = entry.Find("font"); font != nullptr && font->IsString()) {
      const auto found = font_names_.find(font->GetString());
      if (found == font_names_.end()) entry.Fail("font", "no font of the project is named " + Quoted(font->GetString()));
      r.font = found->second;
    } else {
      r.font = entry.Int("font", -1);
      if (r.font < -1) entry.Fail("font", "expected a font name or index, or -1 for none");
    }
    r.x = static_cast<float>(entry.Int("x", 0));
    r.y = static_cast<float>(entry.Int("y", 0));
    r.x_scale = entry.Float("xscale", 1.0f);
    r.y_scale = entry.Float("yscale", 1.0f);
    r.angle = entry.Float("angle", 0.0f);
    const uint32_t colour = entry.Colour("colour", 0xFFFFFFFF);
    r.blend = colour & 0xFFFFFF;
    r.alpha = static_cast<float>(colour >> 24) / 255.0f;
    r.origin_x = entry.Float("xorigin", 0.0f);
    r.origin_y = entry.Float("yorigin", 0.0f);
    if (const rapidjson::Value* origin = entry.Find("origin"); origin != nullptr && origin->IsString()) {
      r.origin_kind = TextOriginFromName(origin->GetString());
      if (r.origin_kind < 0) entry.Fail("origin", "no origin is named " + Quoted(origin->GetString()));
    } else {
      r.origin_kind = entry.Int("origin", 0);
    }
    const int32_t halign = entry.Int("halign", 0), valign = entry.Int("valign", 0);
    if (halign < 0 || halign > 255 || valign < 0 || valign > 255) entry.Fail("halign", "alignments are 0 to 255");
    r.alignment = halign | (valign << 8);
    r.char_spacing = entry.Float("char_spacing", 0.0f);
    r.line_spacing = entry.Float("line_spacing", 0.0f);
    r.paragraph_spacing = entry.Float("paragraph_spacing", 0.0f);
    r.frame_width = entry.Float("frame_width", -1.0f);
    r.frame_height = entry.Float("frame_height", -1.0f);
    r.wrap = entry.Bool("wrap", false);
    r.wrap_mode = entry.Int("wrap_mode", 0);
    entry.RejectUnread();
    return t;
  }

  // A sequence placed on an assets layer: a sequence of the project by name or an archive-local index.
  LayerSequence LoadLayerSequence(JsonObject& entry, std::string fallback_name) {
    LayerSequence e;
    e.name = entry.Has("name") ? entry.String("name") : std::move(fallback_name);
    SequenceElementRecord& r = e.record;
    if (!entry.Has("sequence")) entry.Fail("sequence", "missing field");
    if (const rapidjson::Value* v = entry.Find("sequence"); v != nullptr && v->IsString()) {
      const auto found = sequence_names_.sequences.find(v->GetString());
      if (found == sequence_names_.sequences.end()) {
        entry.Fail("sequence", "no sequence of the project is named " + Quoted(v->GetString()));
      }
      r.sequence = found->second;
    } else {
      r.sequence = entry.Int("sequence", -1);
      if (r.sequence < 0) entry.Fail("sequence", "expected a sequence name or index");
    }
    r.x = static_cast<float>(entry.Int("x", 0));
    r.y = static_cast<float>(entry.Int("y", 0));
    r.x_scale = entry.Float("xscale", 1.0f);
    r.y_scale = entry.Float("yscale", 1.0f);
    const uint32_t colour = entry.Colour("colour", 0xFFFFFFFF);
    r.blend = colour & 0xFFFFFF;
    r.alpha = static_cast<float>(colour >> 24) / 255.0f;
    r.playback_speed = entry.Float("image_speed", 1.0f);
    r.speed_type = entry.Int("speed_type", 0);
    r.head_position = entry.Float("head_position", 0.0f);
    r.angle = entry.Float("angle", 0.0f);
    entry.RejectUnread();
    return e;
  }

  // A particle system placed on an assets layer: a particle system of the project by name or an archive-local
  // index. The colour word is the element's blend colour whole; alpha is separate.
  LayerParticleSystem LoadLayerParticleSystem(JsonObject& entry, std::string fallback_name) {
    LayerParticleSystem e;
    e.name = entry.Has("name") ? entry.String("name") : std::move(fallback_name);
    ParticleElementRecord& r = e.record;
    if (!entry.Has("system")) entry.Fail("system", "missing field");
    if (const rapidjson::Value* v = entry.Find("system"); v != nullptr && v->IsString()) {
      const auto found = particle_system_names_.find(v->GetString());
      if (found == particle_system_names_.end()) {
        entry.Fail("system", "no particle system of the project is named " + Quoted(v->GetString()));
      }
      r.particle_system = found->second;
    } else {
      r.particle_system = entry.Int("system", -1);
      if (r.particle_system < 0) entry.Fail("system", "expected a particle system name or index");
    }
    r.x = entry.Float("x", 0.0f);
    r.y = entry.Float("y", 0.0f);
    r.x_scale = entry.Float("xscale", 1.0f);
    r.y_scale = entry.Float("yscale", 1.0f);
    r.blend = entry.Colour("blend", 0xFFFFFF);
    r.alpha = entry.Float("alpha", 1.0f);
    r.angle = entry.Float("angle", 0.0f);
    entry.RejectUnread();
    return e;
  }

  // The names sequences use: sounds, curves and sequences are collected here, the rest were read already.
  void CollectSequenceNames(JsonObject& root) {
    SequenceNames& n = sequence_names_;
    n.sprites = sprite_names_;
    n.fonts = font_names_;
    n.objects.insert(objects_.begin(), objects_.end());
    n.functions.insert(functions_.begin(), functions_.end());
    CollectNames(root, "sounds", n.sounds);
    CollectSectionNames(root, "sequences", n.sequences);
    CollectSectionNames(root, "animcurves", n.curves);
  }

  // A sprite's "sequence": its description with an optional own name (then a global like other sequences').
  std::shared_ptr<const RecordWriter> SpriteSequence(JsonObject& where, std::string_view key) {
    JsonObject data = where.Object(key);
    data.Expect(ProjectFields().sequence_data);
    std::optional<std::string> name = data.OptionalString("name");
    if (name) globals_.Claim(*name, "sequence " + Quoted(*name) + " of a sprite", data, "name");
    auto sequence = std::make_shared<SequenceDescription>(ReadSequenceDescription(data, sequence_names_));
    sequence->name = std::move(name);
    return std::make_shared<const RecordWriter>([sequence](WAD& wad) { WriteEmbeddedSequence(wad, *sequence); });
  }

  void CollectTilesetNames(JsonObject& root) {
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

  // A tileset: the name of one of the project's tilesets, or an archive-local index; -1 for none.
  int32_t TilesetIndex(JsonObject& where, std::string_view key) {
    if (const rapidjson::Value* value = where.Find(key); value != nullptr && value->IsString()) {
      const auto found = tileset_names_.find(value->GetString());
      if (found == tileset_names_.end()) where.Fail(key, "no tileset of the project is named " + Quoted(value->GetString()));
      return found->second;
    }
    const int32_t index = where.Int(key, -1);
    if (index < -1) where.Fail(key, "expected a resource index, or -1 for none");
    return index;
  }

  // A sprite: the name of one of the project's sprites, or an archive-local index; -1 for none.
  int32_t ResourceIndex(JsonObject& where, std::string_view key) {
    if (const rapidjson::Value* value = where.Find(key); value != nullptr && value->IsString()) {
      const auto found = sprite_names_.find(value->GetString());
      if (found == sprite_names_.end()) where.Fail(key, "no sprite of the project is named " + Quoted(value->GetString()));
      return found->second;
    }
    const int32_t index = where.Int(key, -1);
    if (index < -1) where.Fail(key, "expected a resource index, or -1 for none");
    return index;
  }

  int32_t PositiveInt(JsonObject& where, std::string_view key) {
    const int32_t value = where.Int(key);
    if (value <= 0) where.Fail(key, "expected a size of 1 or more");
    return value;
  }

  // A file named by the project, relative to the project's folder and inside it.
  std::string ReadProjectFile(JsonObject& where, std::string_view key, const std::string& name) {
    if (std::string reason = CheckProjectFileName(name); !reason.empty()) where.Fail(key, reason);
    const fs::path full = folder_ / fs::path(name).lexically_normal();
    const platform::WholeFile file = platform::ReadWholeFile(full);
    if (file.failure != platform::ReadFailure::None) {
      where.Fail(key, Quoted(name) + ": cannot read " + full.string() + ": " + file.reason);
    }
    return std::string(reinterpret_cast<const char*>(file.data.get()), file.size);
  }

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
};

}  // namespace

PackedProject LoadProject(const std::string& path, std::span<const ResourceKind* const> kinds) {
  return ProjectLoader(path, kinds).Load();
}

void WriteArchive(const PackedProject& packed, const std::string& path, const TextureBuild& build) {
  std::string error;
  try {
    // The output's folder is made when it does not exist yet.
    if (const fs::path folder = fs::path(path).parent_path(); !folder.empty()) {
      std::error_code made;
      fs::create_directories(folder, made);
      if (made) throw ProjectError("cannot create the folder " + Quoted(folder.string()) + ": " + made.message());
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
    if (!wad.Finish()) error = wad.error();
  } catch (const ProjectError& e) {
    error = e.what();
  }
  if (!error.empty()) throw ProjectError(path + ": " + error);
}

}  // namespace zt
