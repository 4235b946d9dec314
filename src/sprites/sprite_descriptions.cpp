// Sprites built from the description a script hands over with a texture group made at run time: frames on
// the group's textures, origin, bounding box, collision masks, nine-slice settings, and the message and
// frame-timing keyframes a driving sequence will be made from.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

// Arrays also pass as objects, so they are ruled out explicitly; otherwise a list given where a
// struct belongs would be searched for named fields.
bool IsStruct(ztval v) { return Is(v, ValueKind::Object) && ValueAsArray(v) == nullptr; }

QXObjectBase* RequireStruct(ztval v) {
  if (!IsStruct(v)) RaiseTypeErrorObject("type error");
  return ValueAsObject(v);
}

QXArray* RequireArray(ztval v) {
  QXArray* array = ValueAsArray(v);
  if (array == nullptr) RaiseTypeErrorObject("type error");
  return array;
}

// The struct's fields by name: required ones convert whatever is there (undefined when absent), optional
// ones only when present.
struct Fields {
  // Borrowed, not owned: the wrapper is made on the spot around a script object and must not
  // outlive it.
  QXObjectBase* object;

  // Presence means that the property exists, whatever it holds. A key set to undefined therefore
  // counts as given and goes to the converter, not to the default.
  bool Has(std::string_view key) const { return object->HasProperty(InternName(key)); }
  ztval Get(std::string_view key) const { return object->Get(InternName(key)); }
  int32_t Int(std::string_view key) const { return ValueToInt32(Get(key)); }
  int32_t Int(std::string_view key, int32_t fallback) const { return Has(key) ? Int(key) : fallback; }
  std::optional<float> Real(std::string_view key) const {
    if (!Has(key)) return std::nullopt;
    return static_cast<float>(ValueToReal(Get(key)));
  }
};

// One frame in the 32-bit numbers the script gave; they are narrowed to 16 bits when the page
// entry is made. tp counts only when hasTp is set, so that an explicit 0 can be told apart from no
// choice at all.
struct FrameDescription {
  int32_t x, y, w, h, xOffset, yOffset, cropW, cropH, originalW, originalH, tp;
  bool hasTp;
};

struct SpriteDescriptionData {
  // A bboxKind of -1 means that no shape was asked for; masks are then built only if mask data
  // came with the description.
  int32_t width = 0, height = 0, xoffset = 0, yoffset = 0, bboxKind = -1;
  ImageSpeedType frameType = ImageSpeedType::PerSecond;
  // Left empty when not given, because the defaults for right and bottom have to be worked out
  // from the width and height.
  std::optional<float> left, right, top, bottom;
  float frameSpeed = 30.0f;
  std::vector<std::vector<uint8_t>> maskArrays;
  std::vector<FrameDescription> frames;
  std::optional<NineSliceDescription> nineSlice;
  SpriteSequenceDescription sequence;  // its message events and frame timings
};

std::vector<uint8_t> MaskElements(QXArray* array) {
  std::vector<uint8_t> elements;
  const uint64_t n = array->length();
  // The reservation is capped at 1048576 bytes, so an array with a huge length does not claim all
  // that memory up front. The vector still grows past the cap as elements are added.
  elements.reserve(static_cast<size_t>(std::min<uint64_t>(n, 1 << 20)));
  for (uint64_t i = 0; i < n; ++i) elements.push_back(ValueToBool(array->GetElement(i)) ? 1 : 0);
  return elements;
}

// Turns the script description into plain data before a sprite exists. A wrong shape found here
// raises with the sprite table untouched, which is why the builder calls this first.
SpriteDescriptionData ReadDescription(const Fields& d) {
  SpriteDescriptionData out;
  out.width = d.Int("width");
  out.height = d.Int("height");
  QXArray* frames = RequireArray(d.Get("frames"));
  // The entries are gathered and checked to be structs here, and their fields are read further
  // down, so a bad entry raises before the optional settings are converted.
  std::vector<QXObjectBase*> frame_structs;
  for (uint64_t i = 0; i < frames->length(); ++i) frame_structs.push_back(RequireStruct(frames->GetElement(i)));
  out.xoffset = d.Int("xoffset", 0);
  out.yoffset = d.Int("yoffset", 0);
  out.left = d.Real("bbox_left");
  out.right = d.Real("bbox_right");
  out.top = d.Real("bbox_top");
  out.bottom = d.Real("bbox_bottom");
  out.bboxKind = d.Int("bbox_kind", -1);
  out.frameSpeed = d.Real("frame_speed").value_or(30.0f);
  out.frameType = static_cast<ImageSpeedType>(d.Int("frame_type", 0));
  if (d.Has("rotated_bounds")) ValueToBool(d.Get("rotated_bounds"));
  // "mask" and "masks" feed the same list, the single one first. Giving "mask" plus two entries in
  // "masks" makes three, and that total is what gets compared with the number of masks expected.
  if (d.Has("mask")) out.maskArrays.push_back(MaskElements(RequireArray(d.Get("mask"))));
  if (d.Has("masks")) {
    QXArray* masks = RequireArray(d.Get("masks"));
    for (uint64_t i = 0; i < masks->length(); ++i) out.maskArrays.push_back(MaskElements(RequireArray(masks->GetElement(i))));
  }
  for (QXObjectBase* object : frame_structs) {
    const Fields f{object};
    FrameDescription frame{};
    frame.x = f.Int("x");
    frame.y = f.Int("y");
    // Sizes missing from a frame take the sprite's own: in a 64 by 48 sprite, a frame that gives
    // just x and y is read as an uncropped 64 by 48 area.
    frame.w = f.Int("w", out.width);
    frame.h = f.Int("h", out.height);
    frame.xOffset = f.Int("x_offset", 0);
    frame.yOffset = f.Int("y_offset", 0);
    frame.cropW = f.Int("crop_width", out.width);
    frame.cropH = f.Int("crop_height", out.height);
    frame.originalW = f.Int("original_width", out.width);
    frame.originalH = f.Int("original_height", out.height);
    frame.hasTp = f.Has("tp");
    frame.tp = frame.hasTp ? f.Int("tp") : 0;
    out.frames.push_back(frame);
  }
  if (d.Has("nineslice")) {
    // Once this struct is given, its margins and tile modes are read without defaults, and its
    // presence alone switches nine-slicing on; no "enabled" key is consulted.
    const Fields n{RequireStruct(d.Get("nineslice"))};
    NineSliceDescription settings;
    settings.left = n.Int("left");
    settings.right = n.Int("right");
    settings.top = n.Int("top");
    settings.bottom = n.Int("bottom");
    // The order is left, top, right, bottom, centre. The array is later copied whole to the
    // sprite, so reordering it here would change which part each mode applies to.
    settings.tileMode = {n.Int("tilemode_left"), n.Int("tilemode_top"), n.Int("tilemode_right"),
                         n.Int("tilemode_bottom"), n.Int("tilemode_centre")};
    settings.enabled = true;
    out.nineSlice = settings;
  }
  if (d.Has("messages")) {
    QXArray* messages = RequireArray(d.Get("messages"));
    for (uint64_t i = 0; i < messages->length(); ++i) {
      const Fields m{RequireStruct(messages->GetElement(i))};
      const float frame = static_cast<float>(ValueToReal(m.Get("frame")));
      out.sequence.messages.push_back({frame, std::string(ValueToString(m.Get("message"))->view())});
    }
  }
  if (d.Has("frame_info")) {
    QXArray* infos = RequireArray(d.Get("frame_info"));
    for (uint64_t i = 0; i < infos->length(); ++i) {
      const Fields t{RequireStruct(infos->GetElement(i))};
      SpriteSequenceDescription::FrameTiming timing;
      timing.frame = static_cast<float>(ValueToReal(t.Get("frame")));
      timing.duration = static_cast<float>(ValueToReal(t.Get("duration")));
      timing.image_index = t.Int("image_index");
      out.sequence.timings.push_back(timing);
    }
  }
  return out;
}

// The masks: one byte per pixel of the sprite, so the collision code reads them like masks built from
// pixels. A given mask holds one element per pixel of the bounding box, row by row.
void BuildDescriptionMasks(CSpriteZT& sprite, const SpriteDescriptionData& d) {
  // Without a shape or mask data there is nothing to build. Kind 0 with no mask data passes this
  // test and, if box and sprite have an area, raises below, because one mask is expected and none
  // was given.
  if (d.bboxKind < 0 && d.maskArrays.empty()) return;
  const float left = sprite.bBoxLeft, top = sprite.bBoxTop, right = sprite.bBoxRight, bottom = sprite.bBoxBottom;
  // The box edges are inclusive pixels, hence the added 1: left 2 and right 5 span four columns.
  const int64_t box_w = static_cast<int64_t>(right - left + 1.0f), box_h = static_cast<int64_t>(bottom - top + 1.0f);
  const int64_t mask_size = box_w > 0 && box_h > 0 ? box_w * box_h : 0;
  // Multiplied in 64 bits, with negative sides taken as 0, so large sizes do not overflow and
  // negative ones give no pixels.
  const int64_t pixels = int64_t{std::max(sprite.width, 0)} * std::max(sprite.height, 0);
  // Both areas are tested because a box can have one when the sprite has none: with a width of 0
  // the default edges 0 and -1 get swapped to -1 and 0, which measures two columns.
  if (mask_size == 0 || pixels == 0) return;
  // Masks per frame need at least two arrays and no geometric shape. Three arrays on three frames
  // give three masks; a single array gives one mask for the whole sprite, however many frames it
  // has.
  const bool per_frame = d.bboxKind <= 0 && d.maskArrays.size() >= 2;
  const int32_t count = per_frame ? std::max(sprite.frameCount, 0) : 1;
  sprite.masksPerFrame = per_frame && sprite.frameCount >= 2;
  // Masks start zeroed at the full size of the sprite, so the code below just sets the covered
  // pixels.
  sprite.runtimeMasks.assign(static_cast<size_t>(count), std::vector<uint8_t>(static_cast<size_t>(pixels)));
  const auto mark = [&](std::vector<uint8_t>& mask, int64_t x, int64_t y) {
    // The box may reach past the sprite, so outside points are dropped. Without the test, x = -1
    // would mark the last pixel of the row above.
    if (x >= 0 && y >= 0 && x < sprite.width && y < sprite.height) mask[static_cast<size_t>(y * sprite.width + x)] = 1;
  };
  if (d.bboxKind >= 1) {
    // A shape uses one shared mask, so the list already has an element here, and a kind from 1
    // upwards other than 2 or 3 raises.
    if (d.bboxKind != 2 && d.bboxKind != 3 && !sprite.runtimeMasks.empty()) {
      RaiseErrorFormat("Unable to set collision mask for sprite '%s'", sprite.name().c_str());
    }
    // Half a pixel is added to each radius so that the shape reaches the outer edge of the border
    // pixels: for columns 0 to 9 the centre is 4.5 and the radius 5.
    const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
    const float rx = cx - left + 0.5f, ry = cy - top + 0.5f;
    const auto y0 = static_cast<int64_t>(top), y1 = static_cast<int64_t>(bottom);
    const auto x0 = static_cast<int64_t>(left), x1 = static_cast<int64_t>(right);
    // The negated comparisons also catch a NaN radius. The mask then stays all zero but still
    // counts as built.
    if (y0 > y1 || !(rx > 0) || !(ry > 0)) {
      sprite.masksBuilt = true;
      return;
    }
    // Clamping to the sprite keeps a very large box from walking over pixels that mark would drop
    // anyway.
    for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, sprite.height - 1); ++y) {
      for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, sprite.width - 1); ++x) {
        const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
        // Kind 2 is an ellipse and kind 3 a diamond. In a 10 by 10 box at the origin, pixel (1, 2)
        // has offsets -0.7 and -0.5: the ellipse sum is 0.74, so it is marked, while the diamond
        // sum is 1.2, so it is not.
        const bool inside = d.bboxKind == 2 ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
        if (inside) mark(sprite.runtimeMasks.front(), x, y);
      }
    }
  } else {
    const char* name = sprite.name().c_str();
    // The match must be exact: two arrays for a sprite of three frames raise, since neither could
    // be assigned to the third frame.
    if (d.maskArrays.size() != static_cast<size_t>(count)) {
      RaiseErrorFormat("texturegroup_add :: Unexpected number of masks for sprite '%s'. Expected %d got %d", name,
                       count, static_cast<int32_t>(d.maskArrays.size()));
    }
    for (size_t j = 0; j < d.maskArrays.size(); ++j) {
      const std::vector<uint8_t>& elements = d.maskArrays[j];
      // An oversized array is an error, but a shorter one is accepted, and the pixels it does not
      // reach stay 0.
      if (static_cast<int64_t>(elements.size()) > mask_size) {
        RaiseErrorFormat("texturegroup_add :: Unexpected size of mask %d for sprite '%s'. Expected %lld got %lld",
                         static_cast<int32_t>(j), name, static_cast<long long>(mask_size),
                         static_cast<long long>(elements.size()));
      }
      for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i] != 0) {
          // Element i is unfolded row by row within the box, then shifted by the box corner. With
          // left 2, top 1 and a box 4 wide, element 6 becomes column 2 + 2 = 4 and row 1 + 1 = 2,
          // which is byte 20 in a sprite 8 wide.
          mark(sprite.runtimeMasks[j], static_cast<int64_t>(left) + static_cast<int64_t>(i) % box_w,
               static_cast<int64_t>(top) + static_cast<int64_t>(i) / box_w);
        }
      }
    }
  }
  // Set last, so an error raised above leaves the flag as it was.
  sprite.masksBuilt = true;
}

}  // namespace

// Reads the description before creating the resource, but a bad texture index or mask is found
// only afterwards and leaves a partly built sprite in the table. TextureGroup_AddSprites allows
// for that when it records what was made.
CSpriteZT* TextureGroup_BuildSprite(TextureGroupInfo& group, std::string_view name, QXObjectBase* description) {
  const SpriteDescriptionData d = ReadDescription(Fields{description});
  CSpriteZT* sprite = NewSpriteResource();
  sprite->SetName(name);
  sprite->width = d.width;
  sprite->height = d.height;
  sprite->xOrig = d.xoffset;
  sprite->yOrig = d.yoffset;
  sprite->frameCount = static_cast<int32_t>(d.frames.size());
  sprite->playbackSpeed = d.frameSpeed;
  sprite->playbackSpeedType = d.frameType;
  sprite->colCheck = 0;
  float left = d.left.value_or(0.0f), top = d.top.value_or(0.0f);
  // Edges are inclusive, so a sprite 64 wide defaults to 63. The swaps that follow establish left
  // <= right and top <= bottom, which the box size in the mask code relies on.
  float right = d.right.value_or(static_cast<float>(d.width - 1));
  float bottom = d.bottom.value_or(static_cast<float>(d.height - 1));
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  sprite->bBoxLeft = left;
  sprite->bBoxTop = top;
  sprite->bBoxRight = right;
  sprite->bBoxBottom = bottom;
  // Derived from the size and origin, so those have to be assigned first. The drawing code culls
  // by this radius.
  sprite->cullRadius = CSpriteZT::CullRadius(sprite->width, sprite->height, sprite->xOrig, sprite->yOrig);
  const auto narrow = [](int32_t v) { return static_cast<int16_t>(v); };
  for (const FrameDescription& f : d.frames) {
    // A frame without tp goes on the group's first texture; -1 stands for a group that has none.
    int32_t texture = group.texture_ids.empty() ? -1 : group.texture_ids.front();
    if (f.hasTp) {
      // tp counts within the group, not over all textures: with texture_ids of 7 and 9, tp 1
      // selects 9 and tp 2 raises.
      if (f.tp < 0 || static_cast<size_t>(f.tp) >= group.texture_ids.size()) {
        RaiseErrorFormat("texturegroup_add :: texture index %d out of range for sprite '%s'", f.tp,
                         sprite->name().c_str());
      }
      texture = group.texture_ids[static_cast<size_t>(f.tp)];
    }
    sprite->frames.push_back(sprite->NewFrameEntry(narrow(f.x), narrow(f.y), narrow(f.w), narrow(f.h),
                                                   narrow(f.xOffset), narrow(f.yOffset), narrow(f.cropW),
                                                   narrow(f.cropH), narrow(f.originalW), narrow(f.originalH), texture));
  }
  // Reads the sprite's name, size, frame count and bounding box, so it has to come after all of
  // those are set.
  BuildDescriptionMasks(*sprite, d);
  if (d.nineSlice) {
    auto* settings = new CNineSliceData;
    settings->left = d.nineSlice->left;
    settings->top = d.nineSlice->top;
    settings->right = d.nineSlice->right;
    settings->bottom = d.nineSlice->bottom;
    settings->enabled = true;
    settings->tileMode = d.nineSlice->tileMode;
    sprite->SetNineSlice(settings);
  }
  // A driving sequence only for message events or frame timings (and only once sequences are registered).
  sprite->SetSequence(nullptr);
  // While this hook is null, a sprite with messages or timings is still built and returned, just
  // without a sequence.
  const auto make_sequence = GetSpriteDrawHooks().make_sequence;
  if (make_sequence != nullptr && (!d.sequence.messages.empty() || !d.sequence.timings.empty())) {
    // A copy, because d is const and the playback and origin values still have to be filled in
    // from the finished sprite.
    SpriteSequenceDescription sequence = d.sequence;
    sequence.playback_speed = sprite->playbackSpeed;
    sequence.playback_speed_type = sprite->playbackSpeedType;
    sequence.xorigin = static_cast<float>(sprite->xOrig);
    sequence.yorigin = static_cast<float>(sprite->yOrig);
    sprite->SetSequence(make_sequence(sequence));
  }
  return sprite;
}

void TextureGroup_AddSprites(TextureGroupInfo& group, QXObjectBase* description, std::vector<CSpriteZT*>* built) {
  const ztval sprites = description->Get(InternName("sprites"));
  if (!IsStruct(sprites)) RaiseError("texturegroup_add :: could not find 'sprites' struct");
  QXObjectBase* table = ValueAsObject(sprites);
  std::vector<KeyId> keys;
  table->OwnPropertyKeys(keys);
  TextureAssetList list{"sprite", {}};
  for (const KeyId key : keys) {
    const char* name = GetNameText(key);
    const ztval value = table->Get(key);
    if (!IsStruct(value)) RaiseErrorFormat("texturegroup_add :: sprite definition '%s' must be a struct", name);
    // The table size before the build; slots from this index on are taken to be what the build
    // added.
    const size_t before = CSpriteZT::Table().size();
    struct Record {
      std::vector<CSpriteZT*>* built;
      size_t before;
      // The sprite made before a failure in its own masks stays in the table: the caller still learns of it.
      ~Record() {
        // Runs at the end of each pass, whether the build returned or an error is unwinding. A
        // null built means the caller does not want the list.
        if (built == nullptr) return;
        for (size_t i = before; i < CSpriteZT::Table().size(); ++i) {
          if (CSpriteZT* s = FindSprite(static_cast<int32_t>(i))) built->push_back(s);
        }
      }
    } record{built, before};
    TextureGroup_BuildSprite(group, name, ValueAsObject(value));
    list.names.emplace_back(name);
  }
  // Reached only when all the sprites were built. After an error halfway the group does not get
  // this list although earlier sprites exist, so built is how the caller learns of them.
  group.asset_lists.push_back(std::move(list));
}

}  // namespace zt
