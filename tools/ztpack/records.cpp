// Chunk writers for the game records. Records are contiguous and hold absolute offsets to their own parts,
// so each writer computes the positions of a record's parts from the sizes before writing them.
#include "ztpack/records.h"

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/core.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/boxes.h"
#include "layer_effects/layer_effects.h"
#include "script/vm.h"

namespace zt {

namespace {

using namespace records;

// Turns the project, options, script, object and room records into chunks of the archive. Each
// chunk function begins its chunk, reserves an offset table and fills a record's slot just before
// writing that record. Offsets inside a record point forward, so a writer derives them from its
// start position and the sizes of the parts, then writes the parts in that same order. Optional
// parts go into component lists, whose payloads come from callbacks run after their sizes have
// been used. Many of those callbacks pass a description object to one of the archive's own
// component writers.
int32_t Pos(const WAD& wad) { return static_cast<int32_t>(wad.position()); }
int32_t Count(size_t n) { return static_cast<int32_t>(n); }

// While the writer is healthy every part must end where its size said; a mismatch would make the
// readers' running positions drift.
void CheckEnd(const WAD& wad, int64_t expected_end) { ZT_ASSERT(!wad.ok() || wad.position() == expected_end); }

// One component of a component list: its ID string and a payload of known size.
struct Component {
  std::string_view id;
  // Must equal the bytes write_payload produces, without the 4-byte ID reference. The offsets of
  // later components are computed from it before any payload is written.
  int32_t payload_size;
  std::function<void(WAD&)> write_payload;
};

// For payloads of 44 and 4 bytes this gives 8 + 8 for the head, then 48 and 8 for the components:
// 72 in all. An empty list takes 8.
int32_t ComponentListSize(std::span<const Component> components) {
  int32_t size = 8 + 4 * Count(components.size());  // size field, count, offsets
  for (const Component& c : components) size += 4 + c.payload_size;
  return size;
}

// [int32 size of what follows][int32 count][count offsets][each component: ID reference, payload].
void WriteComponentList(WAD& wad, std::span<const Component> components) {
  const int64_t end = wad.position() + ComponentListSize(components);
  // The size field doesn't count itself, hence the 4 taken off.
  wad.WriteInt32(ComponentListSize(components) - 4);
  wad.WriteInt32(Count(components.size()));
  // The position is now that of the first offset slot, so the components begin after the n slots.
  // For a list at 100 with payloads of 44 and 4, the slots are at 108 and 112, the components at
  // 116 and 164, and the end at 172.
  int32_t at = Pos(wad) + 4 * Count(components.size());
  for (const Component& c : components) {
    wad.WriteInt32(at);
    at += 4 + c.payload_size;
  }
  for (const Component& c : components) {
    wad.WriteStringRef(c.id);
    c.write_payload(wad);
  }
  CheckEnd(wad, end);
}

void WriteEmptyComponentList(WAD& wad) { WriteComponentList(wad, {}); }

void WriteBool(WAD& wad, bool value) { wad.WriteInt32(value ? 1 : 0); }
// The cast keeps the bit pattern, so 0xFFFFFFFF is written as -1, which is the same four bytes.
void WriteUint32(WAD& wad, uint32_t value) { wad.WriteInt32(static_cast<int32_t>(value)); }

// Writes the offset table of a chunk and calls write(i) for each record, filling its slot first. A writer
// that has failed returns no slots and writes nothing more, so there is nothing left to do.
template <class Records, class WriteOne>
void WriteRecords(WAD& wad, const Records& list, WriteOne write) {
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(list.size()));
  if (slots.size() != list.size()) return;
  for (size_t i = 0; i < list.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    write(list[i]);
  }
}

// PRJT.

void WriteProject(WAD& wad, const ProjectRecord& p) {
  const int32_t start = Pos(wad);
  // The fields before the room order take 56 bytes, so with three rooms the first list lies at
  // start + 68 and the second at start + 72. Each list is a lone zero count, which is why the
  // second offset is just 4 further on.
  const int32_t lists_at = start + kProjectRoomOrderAt + 4 * Count(p.room_order.size());
  wad.WriteStringRef(p.name);
  wad.WriteInt32(p.first_room);
  wad.WriteInt32(p.width);
  wad.WriteInt32(p.height);
  for (int i = 0; i < 6; ++i) wad.WriteInt32(0);  // 16 .. 39: not used by the runtime
  // Two string lists that the runtime keeps but does not use: written empty, after the room order.
  wad.WriteInt32(lists_at);
  wad.WriteInt32(lists_at + 4);
  wad.WriteInt32(p.last_instance_id);
  wad.WriteInt32(Count(p.room_order.size()));
  for (int32_t room : p.room_order) wad.WriteInt32(room);
  // The check comes before the two zero counts because lists_at is where the first of them must
  // land.
  CheckEnd(wad, lists_at);
  wad.WriteInt32(0);
  wad.WriteInt32(0);
}

// OPTN. The options components go through the writers the archive registered for them, from description
// objects that hold the record's values under the property names the writers read.

// A description object, rooted while it is filled and written.
class Description {
 public:
  Description() : object_(NewPlainObject()) { AddGCRoot(object_); }
  ~Description() { RemoveGCRoot(object_); }
  // Not copyable, because two owners of one object would both remove its root. Collections of
  // descriptions are deques for this reason: emplace_back there neither copies nor moves the
  // elements already held.
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  // A bool argument is promoted and lands here as 0 or 1; SetBool is the way to store a real Bool
  // value. An unsigned argument would be ambiguous between this overload and the double one, so
  // callers cast it first.
  void Set(const char* key, int32_t value) { object_->SetOwnValue(InternName(key), MakeInt32Value(value)); }
  void Set(const char* key, double value) { object_->SetOwnValue(InternName(key), MakeRealValue(value)); }
  void Set(const char* key, std::string_view text) {
    // The length goes along with the pointer, since a string_view need not end in a null
    // character.
    object_->SetOwnValue(InternName(key), MakeStringValue(QXString::FromStringView(text.data(), text.size())));
  }
  // An array of the descriptions' objects, which their owners keep rooted.
  void Set(const char* key, const std::deque<Description>& elements) {
    std::vector<ztval> values;
    for (const Description& e : elements) values.push_back(MakeObjectValue(e.object()));
    object_->SetOwnValue(InternName(key), NewZTLArrayFromVector(values)->ToValue());
  }
  void SetBool(const char* key, bool value) { object_->SetOwnValue(InternName(key), MakeBoolValue(value)); }
  // The pointer is borrowed: the description roots the object only for its own lifetime, so it
  // must outlive the writer that reads from it.
  QXObjectBase* object() const { return object_; }

 private:
  QXObjectBase* object_;
};

void FillFramework(Description& d, const FrameworkRecord& f) {
  d.Set("interpolatePixels", f.interpolate_pixels);
  d.Set("useNewAudio", f.use_new_audio);
  d.Set("showCursor", f.show_cursor);
  d.Set("screenKey", f.screen_key);
  d.Set("fullScreen", f.full_screen);
  d.Set("borderless", f.borderless);
  d.Set("sizeable", f.sizeable);
  d.Set("stayOnTop", f.stay_on_top);
  d.Set("drawColour", f.draw_colour);
  d.Set("scale", f.scale);
  d.Set("windowColour", f.window_colour);
  d.Set("displayName", std::string_view(f.display_name));
  d.Set("versionMajor", f.version_major);
  d.Set("versionMinor", f.version_minor);
  d.Set("versionBuild", f.version_build);
  d.Set("versionRevision", f.version_revision);
  d.Set("sleepMargin", f.sleep_margin);
  d.Set("gameSpeed", f.game_speed);
}

// The writer registered for the options component `id` writes its payload. The program registers the
// archive's writers before it writes (RegisterArchiveBuiltins): a missing one is a fault of the caller.
void WriteOptionsComponent(WAD& wad, std::string_view id, const Description& description) {
  const ComponentWriter writer = OptionsComponents().FindWriter(id);
  ZT_ASSERT(writer != nullptr);
  // The call stands outside the assertion so that the payload is still written in a build where
  // assertions expand to nothing.
  [[maybe_unused]] const bool written = writer(description.object(), wad);
  ZT_ASSERT(written);
}

void WriteOptions(WAD& wad, const OptionsRecord& o) {
  wad.WriteInt32(kOptionsVersion);
  const uint8_t flags = o.flags;
  wad.WriteBytes(&flags, 1);
  // Flags and padding make 20 bytes, so with the version before them the component list starts 24
  // bytes into the record.
  const uint8_t unused[19] = {};
  wad.WriteBytes(unused, sizeof unused);
  // Declared ahead of the component list because its callbacks hold references to both and run
  // only inside WriteComponentList.
  Description framework, core;
  FillFramework(framework, o.framework);
  core.Set("config", std::string_view(o.config));
  std::vector<Component> components = {
      {"ZT.Framework", 44, [&](WAD& w) { WriteOptionsComponent(w, "ZT.Framework", framework); }},
      {"ZT.Core", 4, [&](WAD& w) { WriteOptionsComponent(w, "ZT.Core", core); }},
  };
  // Without a collision value the component is left out altogether instead of being written as
  // zero. With it the list grows from 72 to 84 bytes: an offset, an ID reference and the value.
  if (o.collision) components.push_back({"ZT.Systems.collision", 4, [&](WAD& w) { w.WriteInt32(*o.collision); }});
  WriteComponentList(wad, components);
}

// SCPT.

void WriteScript(WAD& wad, const ScriptRecord& s) {
  const int32_t start = Pos(wad);
  wad.WriteStringRef(s.name);
  // An empty module ends the record after 8 bytes: the name and a zero offset, with no length
  // field. LoadScripts produces this for each function of a module after the first.
  if (s.module.empty()) {
    wad.WriteInt32(0);
    return;
  }
  // The offset leads to the length field, not to the code. For a record at 100 it holds 108, where
  // the length is, and the bytes follow at 112.
  wad.WriteInt32(start + 8);
  wad.WriteInt32(Count(s.module.size()));
  wad.WriteBytes(s.module.data(), s.module.size());
}

// OBJT.

void WriteObject(WAD& wad, const ObjectRecord& o) {
  const int32_t start = Pos(wad);
  const int32_t n = Count(o.events.size());
  wad.WriteStringRef(o.name);
  wad.WriteInt32(o.parent);
  WriteBool(wad, o.persistent);
  WriteBool(wad, o.visible);
  wad.WriteInt32(n);
  // The header is five 4-byte fields, 20 bytes. With two events the two offsets end at start + 28,
  // so the events lie at start + 28 and start + 40, and the components begin at start + 52.
  const int32_t events_at = start + kObjectHeaderSize + 4 * n;
  for (int32_t i = 0; i < n; ++i) wad.WriteInt32(events_at + kObjectEventSize * i);
  for (const ObjectEvent& e : o.events) {
    // The subtype comes before the type in the file.
    wad.WriteInt32(e.subtype);
    wad.WriteInt32(e.type);
    wad.WriteInt32(e.script);
  }
  // The reader finds the component block from the event count alone.
  CheckEnd(wad, start + kObjectHeaderSize + (4 + kObjectEventSize) * n);
  std::vector<Component> components = {
      {"ZT.Systems.collision", 4, [&](WAD& w) { WriteBool(w, o.solid); }},
      {"ZT.Systems.spritemanager", 8,
       [&](WAD& w) {
         w.WriteInt32(o.sprite);
         w.WriteInt32(o.mask);
       }},
  };
  // The physics settings go through the archive's own writer, from the description it takes.
  Description physics;
  // Both descriptions live at function level because the physics callback runs later, in
  // WriteComponentList. The points must stay rooted until their array has been stored in the
  // physics object.
  std::deque<Description> points;
  if (o.physics) {
    const ObjectPhysics& p = *o.physics;
    physics.Set("physicsObject", p.enabled);
    physics.Set("physicsSensor", p.sensor);
    physics.Set("physicsShape", p.shape);
    // Brace initialisation compiles only when the conversion to double can't lose anything, so a
    // field changed to a type that would be narrowed is caught at build time.
    physics.Set("physicsDensity", double{p.density});
    physics.Set("physicsRestitution", double{p.restitution});
    physics.Set("physicsGroup", p.group);
    physics.Set("physicsLinearDamping", double{p.linear_damping});
    physics.Set("physicsAngularDamping", double{p.angular_damping});
    physics.Set("physicsFriction", double{p.friction});
    physics.Set("physicsStartAwake", p.start_awake);
    physics.Set("physicsKinematic", p.kinematic);
    for (const auto& [x, y] : p.points) {
      points.emplace_back();
      points.back().Set("x", double{x});
      points.back().Set("y", double{y});
    }
    physics.Set("physicsShapePoints", points);
    // The fixed settings take 48 bytes and each shape point 8, so a four-point shape gives 80. The
    // size is needed before the writer runs, so it has to follow that writer's layout.
    components.push_back({"ZT.Systems.physics", 48 + 8 * Count(p.points.size()), [&](WAD& w) {
                            [[maybe_unused]] const bool written = WriteObjectPhysicsComponent(physics.object(), w);
                            ZT_ASSERT(written);
                          }});
  }
  WriteComponentList(wad, components);
}

// ROOM.

constexpr int32_t kLayerSpriteSize = 44;
// Twelve 4-byte fields, as WriteLayerTiles writes them; a sprite has eleven, hence 44. Both the
// record offsets and the layer sizes are multiplied up from these, so a new field must change them
// too.
constexpr int32_t kLayerTileSize = 48;

// Mirrors the switch in WriteLayer case by case, and the two must change together: the offsets of
// the following layers are summed from these sizes before a layer is written.
int32_t LayerPayloadSize(const RoomLayer& layer) {
  switch (layer.type) {
    case LayerType::Background: return kBackgroundPayloadSize;
    case LayerType::Instances: return 4 + 4 * Count(layer.instance_ids.size());
    // Tile list flag, sprite list flag, a word not read, then the sprite list and the tile list, each a count,
    // offsets and records.
    case LayerType::Assets:
      // An empty list takes no room at all, not even for a count. Two sprites and no tiles give 12
      // + 4 + 2 * 48 = 112.
      return 12 +
             (layer.sprites.empty() ? 0 : 4 + (kLayerSpriteSize + 4) * Count(layer.sprites.size())) +
             (layer.tiles.empty() ? 0 : 4 + (kLayerTileSize + 4) * Count(layer.tiles.size()));
    case LayerType::Tilemap: return 12 + 4 * Count(layer.tilemap.cells.size());
  }
  // A type outside the switch has no payload here, which agrees with WriteLayer writing none for
  // it.
  return 0;
}

// A layer's element lists as the layer components' writers take them: the layer description's arrays of
// element descriptions.
void FillTexts(Description& layer_description, std::deque<Description>& elements, const RoomLayer& layer) {
  // The caller owns the element descriptions and must keep them until the component is written.
  // The references taken from emplace_back stay valid as the deque grows.
  for (const LayerText& t : layer.texts) {
    const TextElementRecord& r = t.record;
    Description& d = elements.emplace_back();
    d.Set("name", std::string_view(t.name));
    d.Set("index", r.font);
    d.Set("x", static_cast<double>(r.x));
    d.Set("y", static_cast<double>(r.y));
    d.Set("xScale", static_cast<double>(r.x_scale));
    d.Set("yScale", static_cast<double>(r.y_scale));
    d.Set("rotation", static_cast<double>(r.angle));
    // The packed colour is stored as a signed integer with the same bits, as the Set overloads
    // take no unsigned value.
    d.Set("blend", static_cast<int32_t>(r.blend));
    d.Set("alpha", static_cast<double>(r.alpha));
    d.Set("xOrigin", static_cast<double>(r.origin_x));
    d.Set("yOrigin", static_cast<double>(r.origin_y));
    d.Set("origin", r.origin_kind);
    d.Set("text", std::string_view(t.text));
    d.Set("alignment", r.alignment);
    d.Set("charSpacing", static_cast<double>(r.char_spacing));
    d.Set("lineSpacing", static_cast<double>(r.line_spacing));
    d.Set("paragraphSpacing", static_cast<double>(r.paragraph_spacing));
    d.Set("frameW", static_cast<double>(r.frame_width));
    d.Set("frameH", static_cast<double>(r.frame_height));
    d.Set("wrap", r.wrap ? 1 : 0);
    d.Set("wrapMode", r.wrap_mode);
  }
  layer_description.Set("texts", elements);
}

void FillSequences(Description& layer_description, std::deque<Description>& elements, const RoomLayer& layer) {
  for (const LayerSequence& e : layer.sequences) {
    const SequenceElementRecord& r = e.record;
    Description& d = elements.emplace_back();
    d.Set("name", std::string_view(e.name));
    d.Set("index", r.sequence);
    d.Set("x", static_cast<double>(r.x));
    d.Set("y", static_cast<double>(r.y));
    d.Set("xScale", static_cast<double>(r.x_scale));
    d.Set("yScale", static_cast<double>(r.y_scale));
    d.Set("blend", static_cast<int32_t>(r.blend));
    d.Set("alpha", static_cast<double>(r.alpha));
    // The property names belong to the component's writer and differ from the record's:
    // playback_speed goes under animationFPS.
    d.Set("animationFPS", static_cast<double>(r.playback_speed));
    d.Set("animationSpeedType", r.speed_type);
    d.Set("headPosition", static_cast<double>(r.head_position));
    d.Set("rotation", static_cast<double>(r.angle));
  }
  layer_description.Set("sequences", elements);
}

void FillParticleSystems(Description& layer_description, std::deque<Description>& elements, const RoomLayer& layer) {
  for (const LayerParticleSystem& e : layer.particle_systems) {
    const ParticleElementRecord& r = e.record;
    Description& d = elements.emplace_back();
    d.Set("name", std::string_view(e.name));
    d.Set("index", r.particle_system);
    d.Set("x", static_cast<double>(r.x));
    d.Set("y", static_cast<double>(r.y));
    // The particle component has its own spellings: scaleX and scaleY where texts and sequences
    // use xScale and yScale, and colour where they use blend.
    d.Set("scaleX", static_cast<double>(r.x_scale));
    d.Set("scaleY", static_cast<double>(r.y_scale));
    d.Set("colour", static_cast<int32_t>(r.blend));
    d.Set("alpha", static_cast<double>(r.alpha));
    d.Set("rotation", static_cast<double>(r.angle));
  }
  layer_description.Set("particleSystems", elements);
}

// An assets layer's texts go in its "ZT.Resources.text" component, its sequences in its
// "ZT.Resources.sequence" component and its particle systems in its "ZT.Resources.particles" component, each
// written by the component's own writer from a description; other layers have no components.
std::vector<Component> LayerComponentsOf(const RoomLayer& layer) {
  // Runs several times per layer, for the sizes and again for the writing. Building the list stays
  // cheap because the descriptions are created inside the callbacks. Those hold a reference to the
  // layer, so the list must not outlive it.
  std::vector<Component> components;
  if (!layer.texts.empty()) {
    components.push_back({"ZT.Resources.text", TextComponentSize(layer.texts.size()), [&layer](WAD& w) {
                            Description description;
                            std::deque<Description> elements;
                            FillTexts(description, elements, layer);
                            [[maybe_unused]] const bool written = WriteTextLayerComponent(description.object(), w);
                            ZT_ASSERT(written);
                          }});
  }
  if (!layer.sequences.empty()) {
    components.push_back({"ZT.Resources.sequence", SequenceComponentSize(layer.sequences.size()), [&layer](WAD& w) {
                            Description description;
                            std::deque<Description> elements;
                            FillSequences(description, elements, layer);
                            [[maybe_unused]] const bool written = WriteSequenceLayerComponent(description.object(), w);
                            ZT_ASSERT(written);
                          }});
  }
  if (!layer.particle_systems.empty()) {
    components.push_back({"ZT.Resources.particles", ParticlesComponentSize(layer.particle_systems.size()),
                          [&layer](WAD& w) {
                            Description description;
                            std::deque<Description> elements;
                            FillParticleSystems(description, elements, layer);
                            [[maybe_unused]] const bool written = WriteParticlesLayerComponent(description.object(), w);
                            ZT_ASSERT(written);
                          }});
  }
  // Added whatever the layer's type is, and last, so it follows the text, sequence and particle
  // components.
  if (layer.effect) {
    // Capturing this reference by reference binds to the layer's own effect, so the callback
    // remains valid after this block ends.
    const LayerEffect& effect = *layer.effect;
    components.push_back({"ZT.Resources.effect", LayerEffectComponentSize(Count(effect.props.size())),
                          [&effect](WAD& w) {
                            Description description;
                            std::deque<Description> props;
                            description.SetBool("effectEnabled", effect.enabled);
                            description.Set("effectType", std::string_view(effect.type));
                            for (const LayerEffectProperty& p : effect.props) {
                              Description& d = props.emplace_back();
                              d.Set("type", p.type);
                              d.Set("name", std::string_view(p.name));
                              d.Set("value", std::string_view(p.value));
                            }
                            description.Set("props", props);
                            [[maybe_unused]] const bool written = WriteLayerEffectComponent(description.object(), w);
                            ZT_ASSERT(written);
                          }});
  }
  return components;
}

// An instances layer with three instances and no components takes 40 for the header, 16 for the
// payload and 8 for the empty list: 64 bytes.
int32_t LayerSize(const RoomLayer& layer) {
  return kLayerHeaderSize + LayerPayloadSize(layer) + ComponentListSize(LayerComponentsOf(layer));
}

void WriteView(WAD& wad, const RoomViewRecord& v) {
  WriteBool(wad, v.visible);
  // With the visible flag this makes fourteen 4-byte fields, 56 bytes, which must equal
  // kRoomViewSize. The order of the braces is the order in the file.
  for (int32_t value : {v.view_x, v.view_y, v.view_w, v.view_h, v.port_x, v.port_y, v.port_w, v.port_h,
                        v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow_object}) {
    wad.WriteInt32(value);
  }
}

// Thirteen 4-byte fields, 52 bytes. This must match kRoomInstanceSize, from which WriteRoom places
// the instance offsets.
void WriteInstance(WAD& wad, const RoomInstance& i) {
  wad.WriteStringRef(i.name);
  wad.WriteInt32(i.x);
  wad.WriteInt32(i.y);
  wad.WriteInt32(i.object);
  wad.WriteInt32(i.id);
  wad.WriteInt32(i.creation_code);
  wad.WriteFloat(i.xscale);
  wad.WriteFloat(i.yscale);
  wad.WriteFloat(i.image_speed);
  wad.WriteInt32(i.image_index);
  WriteUint32(wad, i.colour);
  wad.WriteFloat(i.angle);
  wad.WriteInt32(i.pre_creation_code);
}

// A list of an assets layer: the count, each record's offset, then the records.
void WriteLayerSprites(WAD& wad, const std::vector<LayerSprite>& sprites) {
  const int32_t n = Count(sprites.size());
  wad.WriteInt32(n);
  // Taken after the count is written, so the records start n slots further on. For two sprites in
  // a list at 200, the slots are at 204 and 208, the records at 212 and 256, and the list ends at
  // 300.
  const int32_t first = Pos(wad) + 4 * n;
  for (int32_t i = 0; i < n; ++i) wad.WriteInt32(first + i * kLayerSpriteSize);
  for (const LayerSprite& s : sprites) {
    wad.WriteStringRef(s.name);
    wad.WriteInt32(s.sprite);
    wad.WriteInt32(s.x);
    wad.WriteInt32(s.y);
    wad.WriteFloat(s.xscale);
    wad.WriteFloat(s.yscale);
    WriteUint32(wad, s.colour);
    wad.WriteFloat(s.image_speed);
    wad.WriteInt32(s.speed_type);
    wad.WriteFloat(s.image_index);
    wad.WriteFloat(s.angle);
  }
}

void WriteLayerTiles(WAD& wad, const std::vector<LayerTile>& tiles) {
  const int32_t n = Count(tiles.size());
  wad.WriteInt32(n);
  const int32_t first = Pos(wad) + 4 * n;
  for (int32_t i = 0; i < n; ++i) wad.WriteInt32(first + i * kLayerTileSize);
  for (const LayerTile& t : tiles) {
    for (int32_t value : {t.x, t.y, t.sprite, t.xo, t.yo, t.width, t.height}) wad.WriteInt32(value);
    wad.WriteInt32(0);  // not read
    wad.WriteInt32(0);  // not read
    wad.WriteFloat(t.xscale);
    wad.WriteFloat(t.yscale);
    WriteUint32(wad, t.colour);
  }
}

void WriteLayer(WAD& wad, const RoomLayer& layer) {
  // Worked out before anything is written, so the check at the end compares the bytes produced
  // with the size WriteRoom used for the offsets.
  const int64_t end = wad.position() + LayerSize(layer);
  wad.WriteStringRef(layer.name);
  wad.WriteInt32(layer.id);
  wad.WriteInt32(static_cast<int32_t>(layer.type));
  wad.WriteInt32(0);  // not read
  wad.WriteInt32(layer.depth);
  wad.WriteFloat(layer.x);
  wad.WriteFloat(layer.y);
  wad.WriteFloat(layer.hspeed);
  wad.WriteFloat(layer.vspeed);
  WriteBool(wad, layer.visible);
  switch (layer.type) {
    case LayerType::Background: {
      // Ten 4-byte fields, which must add up to kBackgroundPayloadSize.
      const LayerBackground& b = layer.background;
      WriteBool(wad, b.visible);
      WriteBool(wad, b.foreground);
      wad.WriteInt32(b.sprite);
      WriteBool(wad, b.htiled);
      WriteBool(wad, b.vtiled);
      WriteBool(wad, b.stretch);
      WriteUint32(wad, b.colour);
      wad.WriteFloat(b.image_index);
      wad.WriteFloat(b.image_speed);
      wad.WriteInt32(b.speed_type);
      break;
    }
    case LayerType::Instances:
      wad.WriteInt32(Count(layer.instance_ids.size()));
      for (int32_t id : layer.instance_ids) wad.WriteInt32(id);
      break;
    case LayerType::Assets: {
      const int32_t n = Count(layer.sprites.size());
      const int32_t nt = Count(layer.tiles.size());
      // The tile flag comes first although the sprite list is written first. The flags are what
      // tells a reader whether each list is there, since an empty one leaves no trace.
      wad.WriteInt32(nt > 0 ? 1 : 0);
      wad.WriteInt32(n > 0 ? 1 : 0);
      wad.WriteInt32(0);
      if (n > 0) WriteLayerSprites(wad, layer.sprites);
      if (nt > 0) WriteLayerTiles(wad, layer.tiles);
      break;
    }
    case LayerType::Tilemap:
      wad.WriteInt32(layer.tilemap.tileset);
      wad.WriteInt32(layer.tilemap.width);
      wad.WriteInt32(layer.tilemap.height);
      // No cell count is stored, just the width and height, so the cells must number width times
      // height for the component list to be found after them.
      for (uint32_t cell : layer.tilemap.cells) WriteUint32(wad, cell);
      break;
  }
  WriteComponentList(wad, LayerComponentsOf(layer));
  CheckEnd(wad, end);
}

// Header, view offsets and views, instance count, offsets and instances, layer count, offsets and layers,
// then the room's component list: the reader walks it with a running position as well as the offsets.
void WriteRoom(WAD& wad, const RoomRecord& r) {
  const int32_t start = Pos(wad);
  const int32_t nv = Count(r.views.size());
  const int32_t ni = Count(r.instances.size());
  const int32_t nl = Count(r.layers.size());
  wad.WriteStringRef(r.name);
  wad.WriteInt32(r.creation_code);
  wad.WriteInt32(r.width);
  wad.WriteInt32(r.height);
  WriteBool(wad, r.persistent);
  WriteBool(wad, r.enable_views);
  WriteBool(wad, r.clear_display_buffer);
  WriteBool(wad, r.clear_viewport_background);
  wad.WriteInt32(nv);
  // The header is nine 4-byte fields, 36 bytes. With four views the offsets end at start + 52,
  // where the first view begins, and the views end at start + 276.
  const int32_t views_at = start + kRoomHeaderSize + 4 * nv;
  for (int32_t i = 0; i < nv; ++i) wad.WriteInt32(views_at + kRoomViewSize * i);
  for (const RoomViewRecord& v : r.views) WriteView(wad, v);

  CheckEnd(wad, start + kRoomHeaderSize + (4 + kRoomViewSize) * nv);
  wad.WriteInt32(ni);
  const int32_t instances_at = Pos(wad) + 4 * ni;
  for (int32_t i = 0; i < ni; ++i) wad.WriteInt32(instances_at + kRoomInstanceSize * i);
  for (const RoomInstance& i : r.instances) WriteInstance(wad, i);

  wad.WriteInt32(nl);
  // Layers differ in length, so their offsets are a running sum instead of a multiple. If the
  // first layer is at 500 and takes 64 bytes, the second is at 564.
  int32_t layer_at = Pos(wad) + 4 * nl;
  for (const RoomLayer& layer : r.layers) {
    wad.WriteInt32(layer_at);
    layer_at += LayerSize(layer);
  }
  for (const RoomLayer& layer : r.layers) WriteLayer(wad, layer);
  // A room without physics still ends in a component list, the 8-byte empty one.
  if (!r.physics) {
    WriteEmptyComponentList(wad);
    return;
  }
  Description physics;
  physics.Set("physicsWorld", r.physics->world);
  physics.Set("physicsWorldGravityX", double{r.physics->gravity_x});
  physics.Set("physicsWorldGravityY", double{r.physics->gravity_y});
  physics.Set("physicsWorldPixToMetres", double{r.physics->pixels_to_metres});
  const Component components[] = {{"ZT.Systems.physics", 32, [&](WAD& w) {
                                     [[maybe_unused]] const bool written =
                                         WriteRoomPhysicsComponent(physics.object(), w);
                                     ZT_ASSERT(written);
                                   }}};
  WriteComponentList(wad, components);
}

}  // namespace

void WriteProjectChunk(WAD& wad, const ProjectRecord& project) {
  wad.BeginChunk("PRJT");
  // The single record is wrapped in a span of length one, so the chunk gets the same offset table
  // as the chunks with many records.
  WriteRecords(wad, std::span(&project, 1), [&](const ProjectRecord& p) { WriteProject(wad, p); });
}

void WriteOptionsChunk(WAD& wad, const OptionsRecord& options) {
  wad.BeginChunk("OPTN");
  WriteRecords(wad, std::span(&options, 1), [&](const OptionsRecord& o) { WriteOptions(wad, o); });
}

void WriteScriptChunk(WAD& wad, std::span<const ScriptRecord> scripts) {
  wad.BeginChunk("SCPT");
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(scripts.size()));
  // The loop is spelled out here because the padding must come before the slot is filled, which
  // WriteRecords leaves no place for.
  if (slots.size() != scripts.size()) return;
  for (size_t i = 0; i < scripts.size(); ++i) {
    // A module's buffer starts on an 8-byte boundary (record: name, code offset, length; then the buffer),
    // so that a reader may take the FlatBuffers buffer in place.
    if (!scripts[i].module.empty()) {
      // The buffer lies 12 bytes into the record. At position 101, seven zeros move the record to
      // 108 and the buffer to 120. The loop also watches ok(), as a failed writer might not
      // advance and the loop would not end.
      const uint8_t zero = 0;
      while ((wad.position() + 12) % 8 != 0 && wad.ok()) wad.WriteBytes(&zero, 1);
    }
    // Filled after the padding, so the offset leads to the record itself and not to the zeros
    // before it.
    wad.FillOffsetSlot(slots[i]);
    WriteScript(wad, scripts[i]);
  }
}

void WriteObjectChunk(WAD& wad, std::span<const ObjectRecord> objects) {
  wad.BeginChunk("OBJT");
  WriteRecords(wad, objects, [&](const ObjectRecord& o) { WriteObject(wad, o); });
}

void WriteRoomChunk(WAD& wad, std::span<const RoomRecord> rooms) {
  wad.BeginChunk("ROOM");
  // With no rooms the offset table has no slots and the callback doesn't run.
  WriteRecords(wad, rooms, [&](const RoomRecord& r) { WriteRoom(wad, r); });
}

}  // namespace zt
