// The layer and room components other subsystems keep in room records: sequence, particle-system and text
// elements of a layer, and a room's physics settings. Their readers turn each record into a plain record
// with every per-archive index resolved to a global one (-1 for none) and hand it to the sink the room
// reader gives for the layer or the room being read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zt {

class WAD;
class WADFile;
class QXObjectBase;

// "ZT.Resources.sequence": an offset table of 44-byte records.
struct SequenceElementRecord {
  std::string_view name;  // points into the archive image, which is never freed
  int32_t sequence = -1;  // the SEQN record's sequence (written: the archive's own index)
  float x = 0, y = 0;     // stored as int32
  float x_scale = 1, y_scale = 1;
  uint32_t blend = 0xFFFFFF;  // colour word bits 0-23
  float alpha = 1;            // colour word bits 24-31 / 255
  float playback_speed = 0;
  int32_t speed_type = 0;
  float head_position = 0;
  float angle = 0;
};

// "ZT.Resources.particles": an offset table of 36-byte records.
struct ParticleElementRecord {
  std::string_view name;
  int32_t particle_system = -1;  // the PSYS record's system
  float x = 0, y = 0;
  float x_scale = 1, y_scale = 1;
  uint32_t blend = 0xFFFFFF;  // the whole colour word
  float alpha = 1;
  float angle = 0;
};

// "ZT.Resources.text": an offset table of 80-byte records.
struct TextElementRecord {
  std::string_view name;
  int32_t font = -1;  // the FONT record's font (written: the archive's own index)
  float x = 0, y = 0;  // stored as int32
  float x_scale = 1, y_scale = 1;
  float angle = 0;
  uint32_t blend = 0xFFFFFF;  // colour word bits 0-23
  float alpha = 1;            // colour word bits 24-31 / 255
  float origin_x = 0, origin_y = 0;
  int32_t origin_kind = 0;
  std::string text;  // copied: the element owns its text
  int32_t alignment = 0;
  float char_spacing = 0, line_spacing = 0, paragraph_spacing = 0;
  float frame_width = 0, frame_height = 0;
  bool wrap = false;
  int32_t wrap_mode = 0;
};

// The anchor names of a text element's origin as room data writes them, with their numbers: for 0 to 8 the
// column is the number modulo 3 and the row the number divided by 3; 9 is a custom origin.
struct TextOriginName {
  const char* name;
  int32_t origin;
};
inline constexpr TextOriginName kTextOriginNames[] = {
    {"TopLeft", 0},    {"TopCentre", 1},    {"TopRight", 2},    {"MiddleLeft", 3}, {"MiddleCentre", 4},
    {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCentre", 7}, {"BottomRight", 8}, {"Custom", 9},
};
// The number of an origin name (exact match), or -1.
int32_t TextOriginFromName(std::string_view name);

// "ZT.Systems.physics" of a room: 32 bytes.
struct RoomPhysicsRecord {
  bool world = false;  // the room runs a physics world
  float gravity_x = 0, gravity_y = 0;  // metres per second squared, as stored
  float pixels_to_metres = 0;
};

// The owners of what the readers read: the layer element kinds' readers over the layer being read add
// elements (the layer manager gives them their ids, without run-time initialisation); the room reader over
// the room keeps its physics settings and takes a new world, destroying the one it had. What a sink does not
// override is dropped.
class LayerRecordSink {
 public:
  virtual ~LayerRecordSink() = default;
  virtual void AddSequenceElement(const SequenceElementRecord&) {}
  virtual void AddParticleElement(const ParticleElementRecord&) {}
  virtual void AddTextElement(const TextElementRecord&) {}
};

class RoomRecordSink {
 public:
  virtual ~RoomRecordSink() = default;
  virtual void SetRoomPhysics(const RoomPhysicsRecord&) {}
  // Called only when the record's world flag is set: update speed 1, gravity as stored.
  virtual void MakeRoomPhysicsWorld(float pixels_to_metres, float gravity_x, float gravity_y);
};

// The component readers, registered in the layer and room component registries. Records with offsets or
// counts outside their chunk end the load before any of the list is read.
bool ReadSequenceComponent(WADFile& wad, int32_t position, LayerRecordSink& layer);
bool ReadParticlesComponent(WADFile& wad, int32_t position, LayerRecordSink& layer);
bool ReadTextComponent(WADFile& wad, int32_t position, LayerRecordSink& layer);
bool ReadRoomPhysicsComponent(WADFile& wad, int32_t position, RoomRecordSink& room);

// The "ZT.Resources.text" payload: an offset table of the records, each 80 bytes as the reader reads them.
// The records' font fields hold the archive-local font index; blend and alpha go into one colour word
// (alpha x 255, at most 255, in bits 24-31). Returns the payload's size in bytes.
int32_t TextComponentSize(size_t count);
void WriteTextComponent(WAD& writer, std::span<const TextElementRecord> records);

// The "ZT.Resources.sequence" payload: an offset table of the records, each 44 bytes as the reader reads
// them. The records' sequence fields hold the archive-local SEQN index; blend and alpha go into one colour
// word as for texts. Returns the payload's size in bytes.
int32_t SequenceComponentSize(size_t count);
void WriteSequenceComponent(WAD& writer, std::span<const SequenceElementRecord> records);

// The "ZT.Resources.particles" payload: an offset table of the 36-byte records (the colour word whole).
int32_t ParticlesComponentSize(size_t count);
void WriteParticlesComponent(WAD& writer, std::span<const ParticleElementRecord> records);

// The layer components' writers, registered beside their readers: from the layer description's array
// "sequences", "particleSystems" or "texts" of element descriptions, each with the properties named in the
// readers' layouts ("name", "index", "x", ...). A property that is not an array raises TypeError "type error".
bool WriteSequenceLayerComponent(QXObjectBase* layer, WAD& writer);
bool WriteParticlesLayerComponent(QXObjectBase* layer, WAD& writer);
bool WriteTextLayerComponent(QXObjectBase* layer, WAD& writer);

// The component writers of the object and room records, from the description's properties in the layouts
// their readers read: "ZT.Systems.spritemanager" ("spriteIndex", "maskIndex"), the object's
// "ZT.Systems.physics" (the "physics..." settings and the "x" and "y" of each "physicsShapePoints" element)
// and the room's "ZT.Systems.physics" ("physicsWorld", the gravity and the pixels-to-metres scale).
bool WriteSpriteManagerComponent(QXObjectBase* description, WAD& writer);
bool WriteObjectPhysicsComponent(QXObjectBase* description, WAD& writer);
bool WriteRoomPhysicsComponent(QXObjectBase* description, WAD& writer);

// A stored float truncated toward zero, saturating at the int32 range; NaN gives 0.
int32_t TruncateToInt32(float value);

}  // namespace zt
