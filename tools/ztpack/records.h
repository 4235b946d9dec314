// The game records ztpack writes into an archive (PRJT, OPTN, SCPT, OBJT, ROOM), as plain values with every
// reference already resolved to an archive-local index, and the chunk writers that lay them out.
//
// The layout constants below are the record formats the runtime's readers expect; keeping them beside the
// writers lets a reader take them from one place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/component_records.h"

namespace zt {

class WAD;

// Record layouts (byte sizes and positions relative to a record's start).
namespace records {
constexpr int32_t kOptionsVersion = 2;
constexpr int32_t kOptionsComponentListAt = 24;   // version, flag byte, 19 unused bytes
constexpr int32_t kObjectHeaderSize = 20;         // name, parent, persistent, visible, event count
constexpr int32_t kObjectEventSize = 12;          // subtype, type, script
constexpr int32_t kRoomHeaderSize = 36;           // name .. view count
constexpr int32_t kRoomViewSize = 56;
constexpr int32_t kRoomInstanceSize = 52;
constexpr int32_t kLayerHeaderSize = 40;
constexpr int32_t kBackgroundPayloadSize = 40;
constexpr int32_t kProjectRoomOrderAt = 56;       // after the count at 52
constexpr int32_t kMaxRoomViews = 8;
}  // namespace records

// SCPT: one script resource. A record with a module carries its code block; a record without one names a
// function that an earlier record's module installed.
struct ScriptRecord {
  std::string name;
  std::vector<uint8_t> module;  // a ZTIR buffer, empty for none
};

// OBJT.
struct ObjectEvent {
  int32_t type = 0;
  int32_t subtype = 0;  // for a collision event, the other object's OBJT index
  int32_t script = -1;  // SCPT index
};

// An object's "ZT.Systems.physics" component: the body its instances get (shape 0 circle, whose first point
// is the centre and whose second point's x is the radius; 1 box and 2 polygon, the outline clockwise).
struct ObjectPhysics {
  bool enabled = false, sensor = false, start_awake = true, kinematic = false;
  int32_t shape = 0;
  int32_t group = 0;
  float density = 0.5f, restitution = 0.1f, linear_damping = 0.1f, angular_damping = 0.1f, friction = 0.2f;
  std::vector<std::pair<float, float>> points;
};

struct ObjectRecord {
  std::string name;
  int32_t parent = -1;  // OBJT index
  bool persistent = false;
  bool visible = true;
  std::vector<ObjectEvent> events;
  // Components: "ZT.Systems.collision" and "ZT.Systems.spritemanager".
  bool solid = false;
  int32_t sprite = -1;  // SPRT index
  int32_t mask = -1;    // SPRT index
  std::optional<ObjectPhysics> physics;  // "ZT.Systems.physics" when given
};

// ROOM.
struct RoomViewRecord {
  bool visible = false;
  int32_t view_x = 0, view_y = 0, view_w = 0, view_h = 0;
  int32_t port_x = 0, port_y = 0, port_w = 0, port_h = 0;
  int32_t hborder = 0, vborder = 0;
  int32_t hspeed = 0, vspeed = 0;
  int32_t follow_object = -1;  // OBJT index
};

struct RoomInstance {
  std::string name;  // always written: the runtime publishes it as a global holding the id
  int32_t x = 0, y = 0;
  int32_t object = -1;  // OBJT index
  int32_t id = 0;
  int32_t creation_code = -1;  // SCPT index
  float xscale = 1.0f, yscale = 1.0f;
  float image_speed = 1.0f;
  int32_t image_index = 0;
  uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha in the top byte
  float angle = 0.0f;
  int32_t pre_creation_code = -1;  // SCPT index
};

enum class LayerType : int32_t { Background = 1, Instances = 2, Assets = 3, Tilemap = 4 };

struct LayerBackground {
  bool visible = true;
  bool foreground = false;
  int32_t sprite = -1;  // SPRT index
  bool htiled = false, vtiled = false, stretch = false;
  uint32_t colour = 0xFFFFFFFF;
  float image_index = 0.0f;
  float image_speed = 1.0f;
  int32_t speed_type = 0;
};

// A sprite placed on an assets layer.
struct LayerSprite {
  std::string name;
  int32_t sprite = -1;  // SPRT index
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float image_speed = 1.0f;
  int32_t speed_type = 0;
  float image_index = 0.0f;
  float angle = 0.0f;
};

// A single tile of the older kind on an assets layer: a part of a sprite's image drawn at a position.
struct LayerTile {
  int32_t sprite = -1;  // SPRT index
  int32_t x = 0, y = 0;
  int32_t xo = 0, yo = 0;  // the part's corner within the sprite's image
  int32_t width = 0, height = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

// A text placed on an assets layer. The record's name view is set when the layer is written.
struct LayerText {
  std::string name;
  std::string text;
  TextElementRecord record;  // font: FONT index
};

// A sequence placed on an assets layer. The record's name view is set when the layer is written.
struct LayerSequence {
  std::string name;
  SequenceElementRecord record;  // sequence: SEQN index
};

// A particle system placed on an assets layer. The record's name view is set when the layer is written.
struct LayerParticleSystem {
  std::string name;
  ParticleElementRecord record;  // particle_system: PSYS index
};

struct LayerTilemap {
  int32_t tileset = -1;  // BGND index
  int32_t width = 0, height = 0;
  std::vector<uint32_t> cells;  // width x height tile words, row by row
};

// A layer's "ZT.Resources.effect" component: the effect type, whether it starts enabled, and the parameter
// values as texts (property type 0 float, 1 colour "#AABBGGRR" read as red from the low byte, 2 sampler:
// a sprite's name).
struct LayerEffectProperty {
  int32_t type = 0;
  std::string name, value;
};
struct LayerEffect {
  std::string type;
  bool enabled = true;
  std::vector<LayerEffectProperty> props;
};

struct RoomLayer {
  std::string name;
  int32_t id = 0;
  LayerType type = LayerType::Instances;
  int32_t depth = 0;
  float x = 0.0f, y = 0.0f;
  float hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true;
  LayerBackground background;         // Background layers
  std::vector<int32_t> instance_ids;  // Instances layers
  std::vector<LayerSprite> sprites;   // Assets layers
  std::vector<LayerTile> tiles;       // Assets layers
  std::vector<LayerText> texts;       // Assets layers
  std::vector<LayerSequence> sequences;  // Assets layers
  std::vector<LayerParticleSystem> particle_systems;  // Assets layers
  LayerTilemap tilemap;               // Tilemap layers
  std::optional<LayerEffect> effect;  // any layer
};

// A room's "ZT.Systems.physics" component.
struct RoomPhysics {
  bool world = false;
  float gravity_x = 0, gravity_y = 10;
  float pixels_to_metres = 0.1f;
};

struct RoomRecord {
  std::string name;
  int32_t creation_code = -1;  // SCPT index
  int32_t width = 640, height = 480;
  bool persistent = false;
  bool enable_views = false;
  bool clear_display_buffer = true;
  bool clear_viewport_background = false;
  std::vector<RoomViewRecord> views;  // at most kMaxRoomViews
  std::vector<RoomInstance> instances;
  std::vector<RoomLayer> layers;
  std::optional<RoomPhysics> physics;  // "ZT.Systems.physics" when given
};

// PRJT.
struct ProjectRecord {
  std::string name;
  int32_t first_room = -1;  // ROOM index
  int32_t width = 0, height = 0;
  int32_t last_instance_id = 0;
  std::vector<int32_t> room_order;  // ROOM indexes
};

// OPTN: the options record with its "ZT.Framework" and "ZT.Core" components.
struct FrameworkRecord {
  bool interpolate_pixels = false, use_new_audio = false, show_cursor = true, screen_key = false;
  bool full_screen = false, borderless = false, sizeable = false, stay_on_top = false;
  int32_t draw_colour = 0xFFFFFF;
  int32_t scale = 1;
  int32_t window_colour = 0;
  std::string display_name;
  int32_t version_major = 1, version_minor = 0, version_build = 0, version_revision = 0;
  int32_t sleep_margin = 0;
  int32_t game_speed = 60;
};

struct OptionsRecord {
  uint8_t flags = 0x02;  // bits 0-4 the option switches (start values: only switch 1 on), bit 5 no sandbox
  FrameworkRecord framework;
  std::string config = "Default";
  // The "ZT.Systems.collision" component: bit 0 useFastCollision, bit 1 collisionCompatibility; written
  // only when the project gives it.
  std::optional<int32_t> collision;
};

// Chunk writers: each begins its chunk and writes an offset table with one record per element.
void WriteProjectChunk(WAD& wad, const ProjectRecord& project);
// The options components are written by the archive's registered component writers: the caller runs a
// VM and has registered them (RegisterArchiveBuiltins).
void WriteOptionsChunk(WAD& wad, const OptionsRecord& options);
void WriteScriptChunk(WAD& wad, std::span<const ScriptRecord> scripts);
void WriteObjectChunk(WAD& wad, std::span<const ObjectRecord> objects);
void WriteRoomChunk(WAD& wad, std::span<const RoomRecord> rooms);

}  // namespace zt
