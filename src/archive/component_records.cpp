// Readers of the layer element lists and the room physics component.
#include "archive/component_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"

namespace zt {
namespace {

// Converts sequence, particle-system and text elements of a layer, and a room's physics settings,
// between their stored records and plain structs, and writes the sprite manager and object physics
// payloads. On reading, an element list goes through ForEachElementRecord, which validates the
// whole table before a lambda decodes each record and passes it to the sink. On writing, script
// descriptions are first gathered by ElementRecords into the same structs, then laid out by the
// matching Write...Component. Reader and writer of a kind share one record size and must agree on
// field order and width, because nothing in the data names the fields.
constexpr int64_t kSequenceRecordSize = 44;
constexpr int64_t kParticleRecordSize = 36;
constexpr int64_t kTextRecordSize = 80;
constexpr int64_t kRoomPhysicsSize = 32;

// Blend colour in bits 0-23, alpha in bits 24-31.
void SplitColourWord(uint32_t word, uint32_t* blend, float* alpha) {
  *blend = word & 0xFFFFFF;
  *alpha = static_cast<float>(word >> 24) / 255.0f;
}

// Calls read(record) for every non-zero entry of the offset table at position, once the table and every
// record it names are known to lie inside the chunk.
template <class Read>
void ForEachElementRecord(WADFile& wad, int32_t position, int64_t record_size, const char* what, Read read) {
  // The count must be known before the table's extent can be tested. The extent is worked out in
  // 64 bits, so a huge count cannot wrap round to a small size.
  const int32_t count = wad.Read<int32_t>(position);
  if (count < 0) wad.Check(WadError::NegativeCount, position);
  wad.CheckInChunk(position, 4 + 4 * int64_t{count}, std::string(what) + " table");
  const WadOffsetTable table = wad.ReadOffsetTable(position);
  // A first pass tests the place of every record before the second reads one, so a bad offset late
  // in the table is found before the sink has received an element.
  for (int32_t i = 0; i < table.count(); ++i) {
    if (table[i] != 0) wad.CheckInChunk(table[i], record_size, std::string(what) + " record");
  }
  for (int32_t i = 0; i < table.count(); ++i) {
    if (table[i] != 0) read(int64_t{table[i]});
  }
}

// Values beyond 2^24 in magnitude are rounded to the nearest float: 16777217 becomes 16777216.
float IntAsFloat(const WADFile& wad, int64_t pos) { return static_cast<float>(wad.Read<int32_t>(pos)); }

// Blend in bits 0-23, alpha x 255 (clamped, NaN as 0) in bits 24-31.
int32_t JoinColourWord(uint32_t blend, float alpha) {
  // NaN is taken out first because std::clamp would pass it through, and converting NaN to an
  // integer is undefined. The product is truncated, not rounded: alpha 0.5 gives 127.5, stored as
  // 127, which SplitColourWord reads back as about 0.498.
  const float scaled = std::isnan(alpha) ? 0.0f : std::clamp(alpha * 255.0f, 0.0f, 255.0f);
  return static_cast<int32_t>((blend & 0xFFFFFF) | (static_cast<uint32_t>(scaled) << 24));
}

// The count and the offsets of `count` records of `size` bytes laid out right after the table.
void WriteRecordTable(WAD& writer, int32_t count, int64_t size) {
  // Offsets are computed ahead of the records, so the caller must write exactly `size` bytes for
  // each one and nothing in between. With two 80-byte records and the count at P, the offsets
  // stand at P + 4 and P + 8, and the records start at P + 12 and P + 92.
  writer.WriteInt32(count);
  const int64_t first = writer.position() + 4 * int64_t{count};
  for (int32_t i = 0; i < count; ++i) writer.WriteInt32(static_cast<int32_t>(first + i * size));
}

}  // namespace

// The default makes no world; such a sink still receives the settings through SetRoomPhysics.
void RoomRecordSink::MakeRoomPhysicsWorld(float, float, float) {}

// The upper bound is 2^31 itself, since the largest int32 has no exact float. -2^31 is exact and
// passes through to the cast. Thus -1.9 gives -1 and 3e9 gives 2147483647. The range tests must
// come before the cast, which is undefined for values that do not fit.
int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Damage is reported through the checks of WADFile, not through the return value, which is true
// whenever the function returns.
bool ReadSequenceComponent(WADFile& wad, int32_t position, LayerRecordSink& layer) {
  ForEachElementRecord(wad, position, kSequenceRecordSize, "sequence element", [&](int64_t at) {
    SequenceElementRecord e;
    e.name = wad.ReadStringRef(at).text;
    // The record stores the archive's own index; the sink gets the index resolved for this
    // archive, so indices of different archives do not clash.
    e.sequence = wad.ResourceIndex(WadChunkId("SEQN"), wad.Read<int32_t>(at + 4));
    e.x = IntAsFloat(wad, at + 8);
    e.y = IntAsFloat(wad, at + 12);
    e.x_scale = wad.Read<float>(at + 16);
    e.y_scale = wad.Read<float>(at + 20);
    SplitColourWord(wad.Read<uint32_t>(at + 24), &e.blend, &e.alpha);
    e.playback_speed = wad.Read<float>(at + 28);
    e.speed_type = wad.Read<int32_t>(at + 32);
    e.head_position = wad.Read<float>(at + 36);
    e.angle = wad.Read<float>(at + 40);
    // The record is a local of the lambda: a sink that keeps it must copy it. Its name may be kept
    // as a view, since it points into the archive image.
    layer.AddSequenceElement(e);
  });
  return true;
}

bool ReadParticlesComponent(WADFile& wad, int32_t position, LayerRecordSink& layer) {
  ForEachElementRecord(wad, position, kParticleRecordSize, "particle element", [&](int64_t at) {
    ParticleElementRecord e;
    e.name = wad.ReadStringRef(at).text;
    e.particle_system = wad.ResourceIndex(WadChunkId("PSYS"), wad.Read<int32_t>(at + 4));
    // Unlike the other two element kinds, particle positions are stored as floats, so fractions
    // survive.
    e.x = wad.Read<float>(at + 8);
    e.y = wad.Read<float>(at + 12);
    e.x_scale = wad.Read<float>(at + 16);
    e.y_scale = wad.Read<float>(at + 20);
    // Alpha has a float of its own at + 28, so the colour word is not split and its top 8 bits
    // reach the sink unchanged.
    e.blend = wad.Read<uint32_t>(at + 24);
    e.alpha = wad.Read<float>(at + 28);
    e.angle = wad.Read<float>(at + 32);
    layer.AddParticleElement(e);
  });
  return true;
}

// Twenty fields of 4 bytes fill the 80-byte record; both strings are held as 4-byte references.
bool ReadTextComponent(WADFile& wad, int32_t position, LayerRecordSink& layer) {
  ForEachElementRecord(wad, position, kTextRecordSize, "text element", [&](int64_t at) {
    TextElementRecord e;
    e.name = wad.ReadStringRef(at).text;
    e.font = wad.ResourceIndex(WadChunkId("FONT"), wad.Read<int32_t>(at + 4));
    e.x = IntAsFloat(wad, at + 8);
    e.y = IntAsFloat(wad, at + 12);
    e.x_scale = wad.Read<float>(at + 16);
    e.y_scale = wad.Read<float>(at + 20);
    e.angle = wad.Read<float>(at + 24);
    SplitColourWord(wad.Read<uint32_t>(at + 28), &e.blend, &e.alpha);
    e.origin_x = wad.Read<float>(at + 32);
    e.origin_y = wad.Read<float>(at + 36);
    e.origin_kind = wad.Read<int32_t>(at + 40);
    e.text = std::string(wad.ReadStringRef(at + 44).text);
    e.alignment = wad.Read<int32_t>(at + 48);
    e.char_spacing = wad.Read<float>(at + 52);
    e.line_spacing = wad.Read<float>(at + 56);
    e.paragraph_spacing = wad.Read<float>(at + 60);
    e.frame_width = wad.Read<float>(at + 64);
    e.frame_height = wad.Read<float>(at + 68);
    // Any non-zero value counts as wrapping, and WriteTextComponent stores it again as 1.
    e.wrap = wad.Read<int32_t>(at + 72) != 0;
    e.wrap_mode = wad.Read<int32_t>(at + 76);
    layer.AddTextElement(e);
  });
  return true;
}

// The comparison is case-sensitive: "TopLeft" gives 0 while "topleft" gives -1. A result of 9
// means a custom origin and has no row or column.
int32_t TextOriginFromName(std::string_view name) {
  for (const TextOriginName& entry : kTextOriginNames) {
    if (name == entry.name) return entry.origin;
  }
  return -1;
}

// Each record costs 84 bytes, its 80 plus a 4-byte table entry, after the 4-byte count: three
// texts take 4 + 3 * 84 = 256. The characters of the strings are not included, only their
// references.
int32_t TextComponentSize(size_t count) {
  return static_cast<int32_t>(4 + static_cast<int64_t>(count) * (4 + kTextRecordSize));
}

// The writes below must follow the order of the offsets in ReadTextComponent. A field added or
// dropped here changes the record's length and makes the offsets already written by
// WriteRecordTable point into the wrong place.
void WriteTextComponent(WAD& writer, std::span<const TextElementRecord> records) {
  WriteRecordTable(writer, static_cast<int32_t>(records.size()), kTextRecordSize);
  for (const TextElementRecord& e : records) {
    writer.WriteStringRef(e.name);
    writer.WriteInt32(e.font);
    // Positions lose their fraction toward zero, so 10.75 is stored as 10 and -10.75 as -10.
    writer.WriteInt32(TruncateToInt32(e.x));
    writer.WriteInt32(TruncateToInt32(e.y));
    writer.WriteFloat(e.x_scale);
    writer.WriteFloat(e.y_scale);
    writer.WriteFloat(e.angle);
    writer.WriteInt32(JoinColourWord(e.blend, e.alpha));
    writer.WriteFloat(e.origin_x);
    writer.WriteFloat(e.origin_y);
    writer.WriteInt32(e.origin_kind);
    writer.WriteStringRef(e.text);
    writer.WriteInt32(e.alignment);
    writer.WriteFloat(e.char_spacing);
    writer.WriteFloat(e.line_spacing);
    writer.WriteFloat(e.paragraph_spacing);
    writer.WriteFloat(e.frame_width);
    writer.WriteFloat(e.frame_height);
    writer.WriteInt32(e.wrap ? 1 : 0);
    writer.WriteInt32(e.wrap_mode);
  }
}

// Each element takes 48 bytes with its table entry, so two elements give 4 + 2 * 48 = 100.
int32_t SequenceComponentSize(size_t count) {
  return static_cast<int32_t>(4 + static_cast<int64_t>(count) * (4 + kSequenceRecordSize));
}

// Eleven 4-byte fields make up the 44-byte record, in the order ReadSequenceComponent reads them.
void WriteSequenceComponent(WAD& writer, std::span<const SequenceElementRecord> records) {
  WriteRecordTable(writer, static_cast<int32_t>(records.size()), kSequenceRecordSize);
  for (const SequenceElementRecord& e : records) {
    writer.WriteStringRef(e.name);
    writer.WriteInt32(e.sequence);
    writer.WriteInt32(TruncateToInt32(e.x));
    writer.WriteInt32(TruncateToInt32(e.y));
    writer.WriteFloat(e.x_scale);
    writer.WriteFloat(e.y_scale);
    writer.WriteInt32(JoinColourWord(e.blend, e.alpha));
    writer.WriteFloat(e.playback_speed);
    writer.WriteInt32(e.speed_type);
    writer.WriteFloat(e.head_position);
    writer.WriteFloat(e.angle);
  }
}

// Each element takes 40 bytes with its table entry, so three elements give 4 + 3 * 40 = 124.
int32_t ParticlesComponentSize(size_t count) {
  return static_cast<int32_t>(4 + static_cast<int64_t>(count) * (4 + kParticleRecordSize));
}

void WriteParticlesComponent(WAD& writer, std::span<const ParticleElementRecord> records) {
  WriteRecordTable(writer, static_cast<int32_t>(records.size()), kParticleRecordSize);
  for (const ParticleElementRecord& e : records) {
    writer.WriteStringRef(e.name);
    writer.WriteInt32(e.particle_system);
    writer.WriteFloat(e.x);
    writer.WriteFloat(e.y);
    writer.WriteFloat(e.x_scale);
    writer.WriteFloat(e.y_scale);
    // The word is stored whole instead of going through JoinColourWord, which would drop bits
    // 24-31 and put alpha there.
    writer.WriteInt32(static_cast<int32_t>(e.blend));
    writer.WriteFloat(e.alpha);
    writer.WriteFloat(e.angle);
  }
}

// The scale is tested before the sink is called, so a refused record changes neither the room's
// settings nor its world. Settings are passed on even when the room runs no world.
bool ReadRoomPhysicsComponent(WADFile& wad, int32_t position, RoomRecordSink& room) {
  const int64_t p = position;
  wad.CheckInChunk(p, kRoomPhysicsSize, "room physics component");
  RoomPhysicsRecord physics;
  physics.world = wad.Read<int32_t>(p) != 0;
  // p + 4 .. p + 19: four int32 written as 0, not read.
  // Gravity stays as stored: a room's 9.8 is not 9.
  physics.gravity_x = wad.Read<float>(p + 20);
  physics.gravity_y = wad.Read<float>(p + 24);
  physics.pixels_to_metres = wad.Read<float>(p + 28);
  // Positions come back to pixels divided by the scale, as for physics_world_create: a world of scale 0 or no
  // number would place every body at infinity.
  if (physics.world && !(physics.pixels_to_metres > 0.0f && std::isfinite(physics.pixels_to_metres))) {
    // The test is written as a negated "above 0" so that NaN, which fails every comparison, is
    // refused too; infinity is caught by isfinite. A room without a world may hold any scale, 0
    // included.
    wad.Refuse(log::Format("room physics world with a pixel to metre scale of {:g} (it must be a finite number above 0)",
                           physics.pixels_to_metres),
               p + 28);
  }
  room.SetRoomPhysics(physics);
  if (physics.world) {
    // The scale comes first here although it is last in the record. All three arguments are
    // floats, so the compiler would not notice a swap.
    room.MakeRoomPhysicsWorld(physics.pixels_to_metres, physics.gravity_x, physics.gravity_y);
  }
  return true;
}

// ---- Object and room component writers

namespace {

ztval Property(QXObjectBase* description, const char* key) { return description->Get(InternName(key)); }
int32_t IntProperty(QXObjectBase* description, const char* key) { return ValueToInt32(Property(description, key)); }
float FloatProperty(QXObjectBase* description, const char* key) {
  return static_cast<float>(ValueToReal(Property(description, key)));
}

// The result is an owned copy, so it does not depend on how long the script string lives.
std::string StringProperty(QXObjectBase* description, const char* key) {
  return ValueToString(Property(description, key))->text();
}

// The element descriptions of the layer's array property, each converted to a record; the names (and the
// texts) are kept in `names` while the records point at them.
template <class Record, class Convert>
std::vector<Record> ElementRecords(QXObjectBase* layer, const char* key, std::vector<std::string>& names,
                                   Convert convert) {
  // A property that is missing or not an array ends the write here, before a record is built.
  QXArray* elements = ValueAsArray(Property(layer, key));
  if (elements == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  const uint64_t count = elements->length();
  // This reservation is required, not just faster. Each record's name is a view of a string in
  // `names`; if the vector grew, its strings would move, and short ones keep their characters
  // inside the string object, leaving the earlier views dangling.
  names.reserve(count);
  std::vector<Record> records;
  records.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    QXObjectBase* e = RequireObject(elements->GetElement(i));
    Record record;
    // The string is stored first and the view taken from the stored copy, since a view of the
    // temporary would be dead at the end of the statement.
    names.push_back(StringProperty(e, "name"));
    record.name = names.back();
    convert(e, record);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

// All elements are converted before the first byte is written, so a script error in any of them
// leaves no partial payload. The particle and text versions work the same way.
bool WriteSequenceLayerComponent(QXObjectBase* layer, WAD& writer) {
  // Declared here, outside ElementRecords, because the records' names point into it until
  // WriteSequenceComponent is done.
  std::vector<std::string> names;
  const std::vector<SequenceElementRecord> records =
      ElementRecords<SequenceElementRecord>(layer, "sequences", names, [](QXObjectBase* e, SequenceElementRecord& r) {
        r.sequence = IntProperty(e, "index");
        // The position passes through int32 and float and is made int32 again on writing.
        // 2147483647 rounds up to 2^31 as a float, and TruncateToInt32 saturates it back to
        // 2147483647.
        r.x = static_cast<float>(IntProperty(e, "x"));
        r.y = static_cast<float>(IntProperty(e, "y"));
        r.x_scale = FloatProperty(e, "xScale");
        r.y_scale = FloatProperty(e, "yScale");
        r.blend = static_cast<uint32_t>(IntProperty(e, "blend"));
        r.alpha = FloatProperty(e, "alpha");
        r.playback_speed = FloatProperty(e, "animationFPS");
        r.speed_type = IntProperty(e, "animationSpeedType");
        r.head_position = FloatProperty(e, "headPosition");
        r.angle = FloatProperty(e, "rotation");
      });
  WriteSequenceComponent(writer, records);
  return true;
}

bool WriteParticlesLayerComponent(QXObjectBase* layer, WAD& writer) {
  std::vector<std::string> names;
  const std::vector<ParticleElementRecord> records = ElementRecords<ParticleElementRecord>(
      layer, "particleSystems", names, [](QXObjectBase* e, ParticleElementRecord& r) {
        r.particle_system = IntProperty(e, "index");
        r.x = FloatProperty(e, "x");
        r.y = FloatProperty(e, "y");
        // Particle descriptions use "scaleX", "scaleY" and "colour" where sequences and texts use
        // "xScale", "yScale" and "blend"; the keys cannot be shared between the kinds.
        r.x_scale = FloatProperty(e, "scaleX");
        r.y_scale = FloatProperty(e, "scaleY");
        r.blend = static_cast<uint32_t>(IntProperty(e, "colour"));
        r.alpha = FloatProperty(e, "alpha");
        r.angle = FloatProperty(e, "rotation");
      });
  WriteParticlesComponent(writer, records);
  return true;
}

bool WriteTextLayerComponent(QXObjectBase* layer, WAD& writer) {
  std::vector<std::string> names;
  const std::vector<TextElementRecord> records =
      ElementRecords<TextElementRecord>(layer, "texts", names, [](QXObjectBase* e, TextElementRecord& r) {
        r.font = IntProperty(e, "index");
        r.x = static_cast<float>(IntProperty(e, "x"));
        r.y = static_cast<float>(IntProperty(e, "y"));
        r.x_scale = FloatProperty(e, "xScale");
        r.y_scale = FloatProperty(e, "yScale");
        r.angle = FloatProperty(e, "rotation");
        r.blend = static_cast<uint32_t>(IntProperty(e, "blend"));
        r.alpha = FloatProperty(e, "alpha");
        r.origin_x = FloatProperty(e, "xOrigin");
        r.origin_y = FloatProperty(e, "yOrigin");
        r.origin_kind = IntProperty(e, "origin");
        // The text is owned by the record itself; only the name relies on `names`.
        r.text = StringProperty(e, "text");
        r.alignment = IntProperty(e, "alignment");
        r.char_spacing = FloatProperty(e, "charSpacing");
        r.line_spacing = FloatProperty(e, "lineSpacing");
        r.paragraph_spacing = FloatProperty(e, "paragraphSpacing");
        r.frame_width = FloatProperty(e, "frameW");
        r.frame_height = FloatProperty(e, "frameH");
        r.wrap = IntProperty(e, "wrap") != 0;
        r.wrap_mode = IntProperty(e, "wrapMode");
      });
  WriteTextComponent(writer, records);
  return true;
}

// The payload is two plain int32 values, 8 bytes, with no offset table; the indices are written as
// the description gives them.
bool WriteSpriteManagerComponent(QXObjectBase* description, WAD& writer) {
  writer.WriteInt32(IntProperty(description, "spriteIndex"));
  writer.WriteInt32(IntProperty(description, "maskIndex"));
  return true;
}

// Twelve 4-byte values come first, 48 bytes, then 8 bytes for each shape point: a shape of four
// points takes 80. The points array is tested ahead of the first write, so a description without
// one adds nothing to the archive.
bool WriteObjectPhysicsComponent(QXObjectBase* description, WAD& writer) {
  QXArray* points = ValueAsArray(Property(description, "physicsShapePoints"));
  if (points == nullptr) RaiseTypeErrorObject("type error");
  writer.WriteInt32(IntProperty(description, "physicsObject"));
  writer.WriteInt32(IntProperty(description, "physicsSensor"));
  writer.WriteInt32(IntProperty(description, "physicsShape"));
  writer.WriteFloat(FloatProperty(description, "physicsDensity"));
  writer.WriteFloat(FloatProperty(description, "physicsRestitution"));
  writer.WriteInt32(IntProperty(description, "physicsGroup"));
  writer.WriteFloat(FloatProperty(description, "physicsLinearDamping"));
  writer.WriteFloat(FloatProperty(description, "physicsAngularDamping"));
  // The point count sits at byte 32, with friction, the awake flag and the kinematic flag between
  // it and the points it counts.
  const uint64_t count = points->length();
  writer.WriteInt32(static_cast<int32_t>(count));
  writer.WriteFloat(FloatProperty(description, "physicsFriction"));
  writer.WriteInt32(IntProperty(description, "physicsStartAwake"));
  writer.WriteInt32(IntProperty(description, "physicsKinematic"));
  for (uint64_t i = 0; i < count; ++i) {
    QXObjectBase* point = RequireObject(points->GetElement(i));
    writer.WriteFloat(FloatProperty(point, "x"));
    writer.WriteFloat(FloatProperty(point, "y"));
  }
  return true;
}

bool WriteRoomPhysicsComponent(QXObjectBase* description, WAD& writer) {
  writer.WriteInt32(IntProperty(description, "physicsWorld"));
  // These 16 bytes keep gravity at byte 20 and the scale at byte 28, where
  // ReadRoomPhysicsComponent looks for them, and bring the payload to its 32 bytes.
  for (int i = 0; i < 4; ++i) writer.WriteInt32(0);
  writer.WriteFloat(FloatProperty(description, "physicsWorldGravityX"));
  writer.WriteFloat(FloatProperty(description, "physicsWorldGravityY"));
  // The scale is written as given; its range is tested when the room is read.
  writer.WriteFloat(FloatProperty(description, "physicsWorldPixToMetres"));
  return true;
}

}  // namespace zt
