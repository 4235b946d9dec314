// The data model of the skeleton runtime: what the atlas text and the skeleton description load into (shared,
// never changed while posing) and the posable skeleton made over it. FORMAT.md gives the keys read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zt::skeleton {

struct Colour {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Colour&) const = default;
};

// ---- Atlas ------------------------------------------------------------------------------------------------

struct AtlasPage {
  std::string name;
  int width = 0, height = 0;
  bool premultiplied = false;
  // Set by whoever textures the page; never owned by the atlas.
  void* renderer_object = nullptr;
};

struct AtlasRegion {
  std::string name;
  int page = 0;                      // index into Atlas::pages
  int x = 0, y = 0, width = 0, height = 0;   // packed rectangle on the page (width, height unrotated)
  int offset_x = 0, offset_y = 0;    // trimmed-away margin left and below, in the original image
  int original_width = 0, original_height = 0;
  bool rotate = false;               // stored turned 90 degrees clockwise on the page
  float u = 0, v = 0, u2 = 0, v2 = 0;  // the packed rectangle on the page, 0..1
};

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;
  const AtlasRegion* FindRegion(const std::string& name) const;
};

// ---- Attachments ------------------------------------------------------------------------------------------

enum class AttachmentType : uint8_t { Region, Mesh, BoundingBox, Clipping };

struct Attachment {
  explicit Attachment(AttachmentType t, std::string n) : type(t), name(std::move(n)) {}
  virtual ~Attachment() = default;
  AttachmentType type;
  std::string name;
};

// A textured rectangle in the slot bone's space. `offsets` are its four corners (bottom-left, top-left,
// top-right, bottom-right of the image) and `uvs` their texture coordinates, both made by UpdateOffsets.
struct RegionAttachment : Attachment {
  explicit RegionAttachment(std::string n) : Attachment(AttachmentType::Region, std::move(n)) {}
  std::string path;
  float x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1, width = 32, height = 32;
  Colour colour;
  // The region and the atlas it belongs to (borrowed).
  const AtlasRegion* region = nullptr;
  const Atlas* atlas = nullptr;
  std::array<float, 8> offsets{};
  std::array<float, 8> uvs{};
  void UpdateOffsets();
};

// Vertices in the slot bone's space (`bones` empty), or weighted: `bones` holds, per vertex, the count n and
// n bone indices; `vertices` holds x, y, weight for each of those entries.
struct VertexAttachment : Attachment {
  using Attachment::Attachment;
  std::vector<int> bones;
  std::vector<float> vertices;
  int world_vertices_length = 0;  // 2 per vertex
  // The float count a deform of this attachment carries: 2 per vertex, or 2 per weight entry.
  int DeformLength() const;
};

struct MeshAttachment : VertexAttachment {
  explicit MeshAttachment(std::string n) : VertexAttachment(AttachmentType::Mesh, std::move(n)) {}
  std::string path;
  Colour colour;
  std::vector<float> region_uvs;  // 0..1 over the original image
  std::vector<float> uvs;         // on the page, made by UpdateUVs
  std::vector<uint16_t> triangles;
  int hull_length = 0;
  const AtlasRegion* region = nullptr;
  const Atlas* atlas = nullptr;
  void UpdateUVs();
};

struct BoundingBoxAttachment : VertexAttachment {
  explicit BoundingBoxAttachment(std::string n) : VertexAttachment(AttachmentType::BoundingBox, std::move(n)) {}
};

struct ClippingAttachment : VertexAttachment {
  explicit ClippingAttachment(std::string n) : VertexAttachment(AttachmentType::Clipping, std::move(n)) {}
  int end_slot = -1;  // clipping ends after this slot (-1: at the skeleton's end)
};

// ---- Setup data -------------------------------------------------------------------------------------------

// Bone transform modes: how much of the parent's world transform a bone inherits besides its position.
enum class TransformMode : int32_t {
  Normal = 0, OnlyTranslation = 1, NoRotationOrReflection = 2, NoScale = 3, NoScaleOrReflection = 4
};
enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct BoneData {
  int index = 0;
  std::string name;
  int parent = -1;
  float length = 0, x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1, shear_x = 0, shear_y = 0;
  TransformMode transform_mode = TransformMode::Normal;
};

struct SlotData {
  int index = 0;
  std::string name;
  int bone = 0;
  Colour colour;
  bool has_dark = false;
  Colour dark{0, 0, 0, 1};
  std::string attachment_name;  // empty: none at setup
  BlendMode blend = BlendMode::Normal;
};

struct Skin {
  std::string name;
  // Keyed by (slot index, attachment name); attachments are shared between skins that add each other.
  std::map<std::pair<int, std::string>, std::shared_ptr<Attachment>> attachments;
  std::vector<std::string> constraints;  // names only: constraints are not solved

  Attachment* Get(int slot, const std::string& name) const;
  void Set(int slot, const std::string& name, std::shared_ptr<Attachment> attachment);
  // Adds every attachment and constraint name of another skin (sharing the attachments).
  void AddSkin(const Skin& other);
};

struct EventData {
  std::string name;
  int int_value = 0;
  float float_value = 0;
  std::string string_value;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int int_value = 0;
  float float_value = 0;
  std::string string_value;
  bool has_string = false;  // false: the event data's string stands
};

class Timeline;

struct Animation {
  std::string name;
  float duration = 0;  // seconds
  std::vector<std::unique_ptr<Timeline>> timelines;
  Animation();
  ~Animation();
  Animation(Animation&&) noexcept;
  Animation& operator=(Animation&&) noexcept;
};

struct SkeletonData {
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* default_skin = nullptr;  // the skin named "default", when there is one
  std::vector<EventData> events;
  std::vector<Animation> animations;
  std::vector<std::string> constraints;  // names of every constraint read (kept, not solved)
  float width = 0, height = 0;

  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  const Skin* FindSkin(const std::string& name) const;
  const Animation* FindAnimation(const std::string& name) const;
  const EventData* FindEvent(const std::string& name) const;
};

}  // namespace zt::skeleton
