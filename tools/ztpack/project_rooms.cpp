// Reading the project's rooms: views, layers with their elements, and placed instances.

#include <charconv>
#include <cmath>
#include <set>

#include "archive/component_records.h"
#include "objects/events.h"
#include "ztpack/project_fields.h"
#include "ztpack/project_loader.h"

namespace zt::project_loading {

// Builds the room records: each room's settings, physics and views, then its layers with the
// elements and instances on them. Objects must be loaded first, since instances look up their
// object's record, and the name maps for sprites, fonts, tilesets, sequences and particle systems
// must be filled. Ids the project leaves out cannot be chosen until all rooms are read, so layers
// and instances are noted in pending lists by room and position. AssignInstanceIds and
// AssignLayerIds work through those lists afterwards, which is why the order of rooms, layers and
// instances must not change in between.
RoomPhysics ProjectLoader::LoadRoomPhysics(JsonObject& e) {
  RoomPhysics p;
  p.world = e.Bool("physicsWorld", true);
  p.gravity_x = e.Float("physicsWorldGravityX", p.gravity_x);
  p.gravity_y = e.Float("physicsWorldGravityY", p.gravity_y);
  p.pixels_to_metres = e.Float("physicsWorldPixToMetres", p.pixels_to_metres);
  // The runtime refuses a world of any other scale.
  if (p.world && !(p.pixels_to_metres > 0.0f && std::isfinite(p.pixels_to_metres))) {
    // The negated comparison also catches NaN, and isfinite catches infinity. A room whose world
    // is switched off may hold any scale.
    e.Fail("physicsWorldPixToMetres", "expected a number above 0 for a room with a physics world");
  }
  e.RejectUnread();
  return p;
}

// Claims all room names before the first room is read, so an instance that takes the name of a
// later room is reported at the instance. The entries are kept because the second pass reads on
// from the same objects.
void ProjectLoader::LoadRooms(JsonArray& rooms) {
  std::vector<JsonObject> entries;
  for (size_t i = 0; i < rooms.size(); ++i) {
    entries.push_back(rooms.ObjectAt(i));
    constexpr FieldHint kHints[] = {
        {"speed", "rooms have no speed of their own; the game speed is options.framework.gameSpeed"},
        {"instances", "instances are placed in the room's instance layers (\"layers\")"}};
    entries.back().Expect(ProjectFields().rooms, {}, kHints);
    const std::string name = entries.back().String("name");
    globals_.Claim(name, "room " + Quoted(name), entries.back(), "name");
    rooms_[name] = static_cast<int32_t>(i);
  }
  // Rooms are appended in file order, so index i here equals the number in rooms_ and the room
  // index stored in the pending lists.
  for (size_t i = 0; i < entries.size(); ++i) out_.rooms.push_back(LoadRoom(entries[i], i));
}

RoomRecord ProjectLoader::LoadRoom(JsonObject& entry, size_t room_index) {
  RoomRecord r;
  r.name = entry.String("name");
  r.width = PositiveInt(entry, "width");
  r.height = PositiveInt(entry, "height");
  r.persistent = entry.Bool("persistent", false);
  r.creation_code = FunctionIndex(entry, "creationCode");
  r.enable_views = entry.Bool("enableViews", false);
  r.clear_display_buffer = entry.Bool("clearDisplayBuffer", true);
  r.clear_viewport_background = entry.Bool("clearViewportBackground", false);
  // Must be read before the layers: LoadInstance looks at room.physics to check circle bodies and
  // to warn about collision events.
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
      // The layer is appended only after LoadLayer returns, so inside that call r.layers.size() is
      // the new layer's own index.
      r.layers.push_back(LoadLayer(l, r, room_index));
      if (!names.insert(r.layers.back().name).second) {
        l.Fail("name", "the room already has a layer named " + Quoted(r.layers.back().name));
      }
    }
  }
  entry.RejectUnread();
  return r;
}

// All fields may be left out. Numbers then become 0, the view is invisible, and follow_object is
// -1.
RoomViewRecord ProjectLoader::LoadView(JsonObject& v) {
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

// Reads the fields common to all layers, then those of the one kind that "type" selects. The room
// is passed unfinished: its earlier layers serve the id check, and the instances read here are
// added to it directly.
RoomLayer ProjectLoader::LoadLayer(JsonObject& l, RoomRecord& room, size_t room_index) {
  RoomLayer layer;
  layer.name = l.String("name");
  if (l.Has("id")) {
    layer.id = l.Int("id");
    if (layer.id < 0) l.Fail("id", "layer ids are 0 or more");
    // Explicit ids need to differ only within their room. Earlier layers still waiting for an id
    // hold -1, which cannot match because negative ids were refused above.
    for (const RoomLayer& other : room.layers) {
      if (other.id == layer.id) l.Fail("id", "layer id " + std::to_string(layer.id) + " is already used by " +
                                                 Quoted(other.name) + " in this room");
    }
    // The maximum runs over all rooms, so ids assigned later collide with no explicit id in any of
    // them.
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
        // Instances live in the room, and the layer lists only their ids. As an id may still be
        // missing here, the pair is noted by position and AssignInstanceIds fills the list. It
        // must be noted before the push, while the size is still the new instance's index.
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
    // The default is white with full alpha in the top byte.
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
        // The number is the entry's position among all sprites of the layer, named ones included:
        // the second entry of layer "Props" becomes "Props_sprite_1". Texts, sequences and
        // particle systems get their fallback names the same way.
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
    // All cells start at 0, so a short list or short rows leave the remainder at 0. Both sides are
    // widened before the multiplication, because the product of two large int32_t values would
    // overflow.
    t.cells.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), 0);
    // Cells come row by row, either as one flat list ("tiles") or as a list of rows ("cells").
    std::optional<JsonArray> flat = l.OptionalArray("tiles");
    std::optional<JsonArray> rows = l.OptionalArray("cells");
    // Presence alone decides, so giving both is refused even if one of them is empty.
    if (flat && rows) l.Fail("cells", "give the cells either as \"tiles\" or as \"cells\", not both");
    if (flat) {
      // Fewer tiles than cells are accepted, but more would be written past the end of the vector.
      if (flat->size() > t.cells.size()) l.Fail("tiles", "more tiles than width x height cells");
      for (size_t i = 0; i < flat->size(); ++i) t.cells[i] = flat->WordAt(i);
    }
    if (rows) {
      if (rows->size() > static_cast<size_t>(t.height)) l.Fail("cells", "more rows than the tilemap's height");
      for (size_t r = 0; r < rows->size(); ++r) {
        const JsonArray row = rows->ArrayAt(r);
        // A longer row would run on into the cells of the next one.
        if (row.size() > static_cast<size_t>(t.width)) rows->Fail(r, "more cells than the tilemap's width");
        // In a tilemap 4 cells wide, row 2, column 1 is cell 2*4 + 1 = 9.
        for (size_t c = 0; c < row.size(); ++c) t.cells[r * static_cast<size_t>(t.width) + c] = row.WordAt(c);
      }
    }
  } else {
    l.Fail("type", "unknown layer type " + Quoted(type) +
                       " (ztpack writes \"instances\", \"background\", \"assets\" and \"tilemap\")");
  }
  // Read outside the type branches, so a layer of any kind can carry an effect.
  if (auto effect = l.OptionalObject("effect")) {
    effect->Expect(ProjectFields().effect);
    layer.effect = LoadLayerEffect(*effect);
  }
  // Must come after all reads. A field that belongs to another kind of layer, such as "tileset" on
  // a background, was not read above and is refused here.
  l.RejectUnread();
  return layer;
}

// Resolves each property's type before its value, because the type decides whether a JSON number
// is accepted: only "float" takes one, while a text is taken for all three types and stored
// unchecked.
LayerEffect ProjectLoader::LoadLayerEffect(JsonObject& e) {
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
        // Copied with its length, so a zero character inside the text does not cut it short.
        prop.value = std::string(value->GetString(), value->GetStringLength());
      } else if (value->IsNumber() && prop.type == 0) {
        char text[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double: 0.50 becomes "0.5" and 2.0 becomes "2". That is at most 24 characters, so 32 are
        // enough. It adds no terminating zero, hence the assignment up to the end pointer.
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

// Reads one placed instance and checks it against its object and room. A missing id or name is
// only noted here, since both depend on the ids of all rooms.
RoomInstance ProjectLoader::LoadInstance(JsonObject& inst, const RoomRecord& room, size_t room_index, size_t instance_index) {
  RoomInstance i;
  if (inst.Has("id")) {
    i.id = inst.Int("id");
    if (i.id < kFirstInstanceId) {
      inst.Fail("id", "instance ids are " + std::to_string(kFirstInstanceId) +
                          " or more: the runtime takes a smaller number for an object index");
    }
    // AssignInstanceIds continues at the largest id plus 1, which would overflow from this value.
    if (i.id == INT32_MAX) inst.Fail("id", "the id leaves no room for instances made while the game runs");
    // The map covers all rooms, so an id may occur once in the whole project. The stored path lets
    // the message for a second use point to the first.
    auto [it, inserted] = instance_ids_.emplace(i.id, inst.FieldPath("id"));
    if (!inserted) inst.Fail("id", "instance id " + std::to_string(i.id) + " is already used by " + it->second);
  } else {
    i.id = -1;
  }
  if (auto name = inst.OptionalString("name")) {
    i.name = *name;
    globals_.Claim(i.name, "instance " + Quoted(i.name), inst, "name");
  } else {
    // Instances with an explicit id but no name wait here too; their name is made in the same
    // later step.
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
  // The negated comparison refuses NaN as well. Scales 1 and 1.00005 pass as equal, while 1 and
  // 1.5 fail, and so do 1 and -1, because the sign counts. Objects without a sprite are exempt.
  if (room.physics && room.physics->world && object.physics && object.physics->enabled &&
      object.physics->shape == 0 && object.sprite >= 0 && !(std::fabs(i.xscale - i.yscale) < 0.0001f)) {
    inst.Fail("yscale", "an instance of " + Quoted(object.name) +
                            ", whose physics shape is a circle, needs equal xscale and yscale");
  }
  // The emplace stands last, so a pair is recorded only when the other conditions hold, and many
  // instances of one object in a room give a single warning. It stays a warning because the
  // project can still be packed.
  if (room.physics && room.physics->world && !(object.physics && object.physics->enabled) &&
      HasCollisionEvents(i.object) && warned_.emplace(i.object, room_index).second) {
    out_.warnings.push_back(document_.file() + ": " + inst.FieldPath("object") + ": " + Quoted(object.name) +
                            " has collision events but no physics settings, and room " + Quoted(room.name) +
                            " has a physics world: there only physics bodies collide, so these events never run");
  }
  inst.RejectUnread();
  return i;
}

// Walks from the object up to a parent of -1 and stops at the first collision event. It reads the
// finished records, so it may run only after all objects are loaded.
bool ProjectLoader::HasCollisionEvents(int32_t object) const {
  // The parent chain is free of loops: the objects' loading refused them.
  for (int32_t o = object; o >= 0; o = out_.objects[static_cast<size_t>(o)].parent) {
    for (const ObjectEvent& event : out_.objects[static_cast<size_t>(o)].events) {
      if (event.type == kEventCollision) return true;
    }
  }
  return false;
}

// Runs once after all rooms are read, in a fixed order: ids first, then the default names made
// from them, then the layers' id lists.
void ProjectLoader::AssignInstanceIds() {
  // The map is sorted, so its last key is the largest explicit id. With 100005 as the largest the
  // next is 100006; without any it is 100000.
  int32_t next = std::max(kFirstInstanceId, instance_ids_.empty() ? 0 : instance_ids_.rbegin()->first + 1);
  for (const PendingInstance& p : unnumbered_instances_) {
    if (next == INT32_MAX) {
      throw ProjectError(document_.file() + ": " + p.path + ": no instance id is left for this instance");
    }
    out_.rooms[p.room].instances[p.instance].id = next++;
  }
  // The highest id in use, explicit or assigned. Three instances without ids in a project with no
  // explicit ones give 100002; a project without instances gives 99999.
  last_instance_id_ = next - 1;
  for (const PendingInstance& p : unnamed_instances_) {
    RoomInstance& i = out_.rooms[p.room].instances[p.instance];
    i.name = "inst_" + std::to_string(i.id);
    // An explicit name elsewhere may already read like a default one, for instance "inst_100003".
    // Explicit names were all claimed during reading, so the clash shows up here.
    if (auto taken = globals_.Claim(i.name, "instance " + Quoted(i.name))) {
      throw ProjectError(document_.file() + ": " + p.path + ": the instance's default name " + Quoted(i.name) +
                         " is already the name of " + *taken + "; give the instance a \"name\"");
    }
  }
  // Members were noted in file order, so each layer lists its instances in the order the project
  // gives them.
  for (const LayerMember& m : layer_members_) {
    RoomRecord& room = out_.rooms[m.room];
    room.layers[m.layer].instance_ids.push_back(room.instances[m.instance].id);
  }
}

// Numbers the remaining layers of all rooms in one run, in file order. If the largest explicit id
// is 7, they get 8, 9 and so on; without explicit ids they start at 1.
void ProjectLoader::AssignLayerIds() {
  int32_t next = max_layer_id_ + 1;
  for (const auto& [room, layer] : unnumbered_layers_) out_.rooms[room].layers[layer].id = next++;
}

// Fills a text element's record, turning font and origin names into numbers and packing colour and
// alignment into the form the record holds.
LayerText ProjectLoader::LoadLayerText(JsonObject& entry, std::string fallback_name) {
  LayerText t;
  t.name = entry.Has("name") ? entry.String("name") : std::move(fallback_name);
  t.text = entry.String("text");
  TextElementRecord& r = t.record;
  // A text is looked up among the project's fonts; anything else is read as an index, and an
  // absent field gives -1.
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
  // The low 24 bits are the blend colour, the top byte the alpha scaled to 0 to 1: 0x80102030
  // gives blend 0x102030 and alpha 128/255, about 0.5.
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
  // Each alignment gets one byte of the packed value, so a larger number would spill into its
  // neighbour. halign 1 and valign 2 give 1 + 2*256 = 513.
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

// Works like LoadLayerText, but the sequence is required: there is no value for none, so an absent
// field and a negative index both fail.
LayerSequence ProjectLoader::LoadLayerSequence(JsonObject& entry, std::string fallback_name) {
  LayerSequence e;
  e.name = entry.Has("name") ? entry.String("name") : std::move(fallback_name);
  SequenceElementRecord& r = e.record;
  if (!entry.Has("sequence")) entry.Fail("sequence", "missing field");
  if (const rapidjson::Value* v = entry.Find("sequence"); v != nullptr && v->IsString()) {
    // sequence_names_ must be filled before the rooms are read, or no name would be found here.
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
  // The project calls this field "image_speed", as for sprites, while the record keeps it as the
  // playback speed.
  r.playback_speed = entry.Float("image_speed", 1.0f);
  r.speed_type = entry.Int("speed_type", 0);
  r.head_position = entry.Float("head_position", 0.0f);
  r.angle = entry.Float("angle", 0.0f);
  entry.RejectUnread();
  return e;
}

// Reads a required system by name or index, as LoadLayerSequence does for sequences.
LayerParticleSystem ProjectLoader::LoadLayerParticleSystem(JsonObject& entry, std::string fallback_name) {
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
  // Positions are read as floats here, so fractions survive, whereas texts and sequences take
  // whole numbers.
  r.x = entry.Float("x", 0.0f);
  r.y = entry.Float("y", 0.0f);
  r.x_scale = entry.Float("xscale", 1.0f);
  r.y_scale = entry.Float("yscale", 1.0f);
  // Nothing is split off this word: alpha has a field of its own, and a top byte given here would
  // not change it.
  r.blend = entry.Colour("blend", 0xFFFFFF);
  r.alpha = entry.Float("alpha", 1.0f);
  r.angle = entry.Float("angle", 0.0f);
  entry.RejectUnread();
  return e;
}

}  // namespace zt::project_loading
