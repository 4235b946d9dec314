// The sprite argument conversion and the sprite builtins: queries, textures and nine-slices, creating,
// replacing and deleting sprites, their settings, saving, flushing and prefetching, and the sprites of a
// texture group.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "archive/texture_chunks.h"
#include "core/arrays.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "images/image_codecs.h"
#include "gfx/render_batch.h"
#include "gfx/surfaces.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "files/files.h"
#include "script/vm.h"
#include "sandbox/file_sandbox.h"
#include "sprites/sprites_world.h"

#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "sprites/error_texts.h"
#include "sprites/sprite_arg.h"
#include "draw/draw.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"

namespace zt {

// Takes a sprite reference or a number. An object that holds no sprite converts to -1, while a
// value that is neither an object nor a number raises, as does a number below -1. The index is not
// looked up here, so a returned number may name no sprite, and callers still have to test what
// FindSprite gives them.
int32_t ValueToSpriteIndex(ztval v) {
  if (Is(v, ValueKind::Object)) {
    const CSpriteZT* sprite = ValueToResourceOf<CSpriteZT>(v);
    return sprite != nullptr ? sprite->index() : -1;
  }
  double number = 0;
  if (Is(v, ValueKind::Int32)) {
    number = AsInt32(v);
  } else if (IsInlineDouble(v) || Is(v, ValueKind::BoxedDouble)) {
    // Truncation goes toward zero: 3.9 becomes 3, -1.7 becomes -1 and so means no sprite, and -0.5
    // becomes zero and names sprite 0.
    number = std::trunc(ValueToReal(v));
  } else {
    RaiseError(kSpriteNotAnAssetRef);
  }
  if (number < -1) RaiseError(kSpriteNotAnAssetRef);
  // -1 is the accepted way to say no sprite, so it returns before the deprecation message that
  // other numeric ids cause.
  if (number == -1) return -1;
  LogDeprecated(kNumericSpriteId);
  return RealToInt32(number);
}

// The reverse of ValueToSpriteIndex. A missing sprite becomes the number -1, which that conversion
// accepts again, so the value survives a round trip.
ztval SpriteIndexToRef(int32_t index) {
  CSpriteZT* sprite = FindSprite(index);
  return sprite != nullptr ? MakeObjectValue(sprite->GetScriptWrapper()) : MakeInt32Value(-1);
}

namespace {

// The index of the first resource of the table whose display name or full name is `name`, or -1.
int32_t FindIndexByName(const ResourceHandleTable& table, std::string_view name) {
  // A linear scan in index order: the lowest index wins when two resources share a name, and empty
  // slots are skipped.
  for (size_t i = 0; i < table.size(); ++i) {
    const ZTResource* resource = table.Get(static_cast<uint32_t>(i));
    if (resource != nullptr && (resource->display_name() == name || resource->name() == name)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// When no name matches, FindSprite is asked for index -1, and the caller must test the result for
// null.
CSpriteZT* FindSpriteByName(std::string_view name) {
  return FindSprite(FindIndexByName(CSpriteZT::Table(), name));
}

// The texture-group builtins' questions about sprites.
void InstallTextureGroupAssets(DrawServices& hooks) {
  // Fills a group with sprites and appends their indices to `built`.
  hooks.add_group_sprites = [](TextureGroupInfo& group, QXObjectBase* description, std::vector<int32_t>* built) {
    std::vector<CSpriteZT*> made;
    struct Report {
      std::vector<CSpriteZT*>* made;
      std::vector<int32_t>* built;
      // The destructor does the reporting, so the indices reach `built` even when
      // TextureGroup_AddSprites leaves by an exception after making some of the sprites. `made` is
      // declared before `report` and therefore still exists when this runs.
      ~Report() {
        for (const CSpriteZT* sprite : *made) built->push_back(sprite->index());
      }
    } report{&made, built};
    TextureGroup_AddSprites(group, description, &made);
  };
  hooks.delete_group_assets = [](const TextureAssetList& list) {
    // Each name is resolved just before its own deletion, so a name that no longer matches
    // anything is skipped. Kinds other than sprite and tileset are ignored.
    for (const std::string& name : list.names) {
      if (list.kind == "sprite") {
        if (CSpriteZT* sprite = FindSpriteByName(name)) DeleteRuntimeSprite(*sprite);
      } else if (list.kind == "tileset") {
        if (CBackgroundZT* background = FindBackgroundByName(name)) {
          // Tilesets are deleted straight from the background table, whereas sprites go through
          // DeleteRuntimeSprite.
          CBackgroundZT::Table().Delete(static_cast<uint32_t>(background->index()));
        }
      }
    }
  };
  hooks.delete_sprite = [](int32_t index) {
    if (CSpriteZT* sprite = FindSprite(index)) DeleteRuntimeSprite(*sprite);
  };
  hooks.texture_groups_changed = BuildTextureGroupSpriteMap;
  hooks.sprite_texture = [](int32_t index) -> std::optional<int32_t> {
    const CSpriteZT* sprite = FindSprite(index);
    // An empty optional means there is no such sprite, which keeps that case apart from whatever
    // id GetFrameTexture returns for frame 0.
    if (sprite == nullptr) return std::nullopt;
    return sprite->GetFrameTexture(0);
  };
}

}  // namespace

// Fills in the shared DrawServices object in place, so services that other code has set there are
// kept. The two conversions let drawing code turn script values into sprites and back through the
// hooks.
void InstallSpriteDrawServices() {
  DrawServices& services = GetDrawServices();
  services.sprite_ref = SpriteIndexToRef;
  services.sprite_index = ValueToSpriteIndex;
  InstallTextureGroupAssets(services);
}


namespace {

log::Logger& Log() { return *log::GetDefaultLogger(); }

void Define(QXObjectBase* object, std::string_view key, ztval value) {
  object->DefineOwnValue(InternName(key), value, kAttrPlainData);
}

QXString* NewText(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// ---- Queries

// Each query answers -1 for an index that names no sprite.
template <auto Read>
int32_t Query(SpriteArg sprite) {
  // Read is a template argument, so each use such as Query<Width> is a separate plain function
  // that Bind can take, and the lookup with its -1 answer is written once.
  const CSpriteZT* found = FindSprite(sprite.index);
  return found != nullptr ? Read(*found) : -1;
}

// A skeleton sprite (type 2) answers a fixed count instead of its frameCount. The num_subimages
// field of sprite_get_info reports frameCount for every type, so the two can differ.
int32_t Number(const CSpriteZT& s) { return s.spriteType == 2 ? CSpriteZT::kSkeletonFrameCount : s.frameCount; }
constexpr int32_t Width(const CSpriteZT& s) { return s.width; }
constexpr int32_t Height(const CSpriteZT& s) { return s.height; }
constexpr int32_t XOffset(const CSpriteZT& s) { return s.xOrig; }
constexpr int32_t YOffset(const CSpriteZT& s) { return s.yOrig; }
// The box edges are stored as floats, and the cast drops the fraction toward zero: 10.7 reads as
// 10 and -0.5 as 0.
int32_t BoxBottom(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxBottom); }
int32_t BoxLeft(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxLeft); }
int32_t BoxRight(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxRight); }
int32_t BoxTop(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxTop); }
constexpr int32_t BoxMode(const CSpriteZT& s) { return s.bBoxMode; }
// The speed and speed type that animate the sprite: its driving sequence's when it has a live one.
struct SpriteSpeed {
  float speed;
  ImageSpeedType type;
  // True only when the hook supplied the values. sprite_get_info needs this because it reports a
  // speed and type only for sequence-driven sprites.
  bool from_sequence;
};
// Starts from the sprite's own settings and lets the hook overwrite them through the two pointers.
// With no hook installed the sprite's own values stand, and from_sequence stays false.
SpriteSpeed SpeedOf(const CSpriteZT& s) {
  SpriteSpeed out{s.playbackSpeed, s.playbackSpeedType, false};
  if (const auto read = GetSpriteDrawHooks().sequence_speed) out.from_sequence = read(s.sequenceId, &out.speed, &out.type);
  return out;
}
int32_t SpeedType(const CSpriteZT& s) { return static_cast<int32_t>(SpeedOf(s).type); }

QXString* sprite_get_name(SpriteArg sprite) {
  const CSpriteZT* found = FindSprite(sprite.index);
  // The result is text, so a missing sprite is reported by a marker string and not by the -1 the
  // numeric queries use.
  return NewText(found != nullptr ? std::string_view(found->name()) : std::string_view("<undefined>"));
}

double sprite_get_speed(SpriteArg sprite) {
  const CSpriteZT* found = FindSprite(sprite.index);
  return found != nullptr ? static_cast<double>(SpeedOf(*found).speed) : -1.0;
}

ztval sprite_get_convex_hull(SpriteArg sprite, std::optional<ztval> max_pts, std::optional<ztval> subimg) {
  // An omitted argument and an explicit undefined are treated alike: -1 for the number of points
  // and 0 for the frame. Both are converted before the sprite is looked up, so a bad argument is
  // reported ahead of a missing sprite.
  const int32_t max_points = max_pts && !Is(*max_pts, ValueKind::Undefined) ? ValueToInt32(*max_pts) : -1;
  const int32_t frame = subimg && !Is(*subimg, ValueKind::Undefined) ? ValueToInt32(*subimg) : 0;
  CSpriteZT* found = FindSprite(sprite.index);
  if (found == nullptr) RaiseError("asset not found");
  const std::vector<float> points = found->ConvexHull(max_points, frame);
  // The hull comes back as floats, and the array maker takes doubles.
  std::vector<double> widened(points.begin(), points.end());
  return NewZTLArrayFromDoubles(widened)->ToValue();
}

ztval sprite_get_nineslice(SpriteArg sprite) {
  CSpriteZT* found = FindSprite(sprite.index);
  if (found == nullptr) RaiseError("sprite_get_nineslice: sprite id not found");
  // Reading can change the sprite: one without a nine-slice gets a default one attached here. The
  // script therefore receives the sprite's own settings object, and a second call returns the same
  // one.
  if (found->GetNineSlice() == nullptr) found->SetNineSlice(new CNineSliceData);
  return MakeObjectValue(found->GetNineSlice()->GetScriptObject());
}

int32_t sprite_get_tpe(SpriteArg) { return 0; }

ztval sprite_get_texture(SpriteArg sprite, int32_t subimg) {
  const CSpriteZT* found = FindSprite(sprite.index);
  // The script's texture handle is the address of the frame's page entry record, not a texture id.
  // It is good only as long as that record lives; ReplaceSpriteFromFile, for one, frees the owned
  // records of the frames it drops. A missing sprite or entry gives -1.
  const uint8_t* entry = found != nullptr ? found->GetTexturePageEntry(subimg) : nullptr;
  return entry != nullptr ? MakeRawPointerValue(entry) : MakeInt32Value(-1);
}

// Builds a snapshot: the numbers, flags and frame records are copied, so later changes to the
// sprite do not show in it. The nineslice field is the exception, as it holds the sprite's own
// settings object.
ztval sprite_get_info(SpriteArg sprite) {
  const CSpriteZT* s = FindSprite(sprite.index);
  if (s == nullptr) return MakeInt32Value(-1);
  QXObjectBase* info = NewPlainObject();
  // Rooted while the nested values are made: every allocation may collect.
  AddGCRoot(info);
  struct Unroot {
    QXObjectBase* object;
    // Removing the root in a destructor covers every way out, including an exception raised while
    // a nested value is made.
    ~Unroot() { RemoveGCRoot(object); }
  } unroot{info};
  Define(info, "width", MakeInt32Value(s->width));
  Define(info, "height", MakeInt32Value(s->height));
  Define(info, "xoffset", MakeInt32Value(s->xOrig));
  Define(info, "yoffset", MakeInt32Value(s->yOrig));
  Define(info, "transparent", MakeBoolValue(s->transparent != 0));
  Define(info, "smooth", MakeBoolValue(s->smooth != 0));
  Define(info, "preload", MakeBoolValue(s->preload != 0));
  Define(info, "type", MakeInt32Value(s->spriteType));
  Define(info, "bbox_left", MakeInt32Value(static_cast<int32_t>(s->bBoxLeft)));
  Define(info, "bbox_top", MakeInt32Value(static_cast<int32_t>(s->bBoxTop)));
  Define(info, "bbox_right", MakeInt32Value(static_cast<int32_t>(s->bBoxRight)));
  Define(info, "bbox_bottom", MakeInt32Value(static_cast<int32_t>(s->bBoxBottom)));
  Define(info, "name", MakeStringValue(NewText(s->name())));
  Define(info, "num_subimages", MakeInt32Value(s->frameCount));
  const SpriteSpeed speed = SpeedOf(*s);
  // Both fields are -1 for a sprite without a live sequence, even though it has a playback speed
  // of its own, which sprite_get_speed would return.
  Define(info, "frame_speed", MakeInt32Value(speed.from_sequence ? RealToInt32(speed.speed) : -1));
  Define(info, "frame_type", MakeInt32Value(speed.from_sequence ? static_cast<int32_t>(speed.type) : -1));
  // sprite_collision_mask is one place that sets colCheck: kind 1 stores 0 and any other kind
  // stores 1.
  Define(info, "use_mask", MakeBoolValue(s->colCheck == 1));
  // Masks built at run time take precedence, and maskCount is used only when there are none.
  Define(info, "num_masks",
         MakeInt32Value(!s->runtimeMasks.empty() ? static_cast<int32_t>(s->runtimeMasks.size()) : s->maskCount));
  // Both tests are needed, since a type 2 sprite may have a null skeleton; its extra fields are
  // then left out.
  if (s->spriteType == 2 && s->skeleton != nullptr) s->skeleton->FillSpriteInfo(info);
  if (s->spriteType == 0) {
    // A negative count is treated as zero, which yields an empty array and keeps the loop from
    // running.
    const int32_t n = std::max(s->frameCount, 0);
    QXArray* frames = NewZTLArray(n);
    // The array is attached to the rooted object before it is filled, so it stays reachable while
    // the loop below allocates.
    Define(info, "frames", frames->ToValue());
    for (int32_t k = 0; k < n; ++k) {
      // frameCount and the length of `frames` can differ, so the index is checked against the
      // vector and a frame beyond its end is handled like a null entry.
      const uint8_t* at = static_cast<size_t>(k) < s->frames.size() ? s->frames[static_cast<size_t>(k)] : nullptr;
      // A frame without an entry reads as a zero frame on texture -1.
      TexturePageEntryRecord e{};
      int32_t texture = -1;
      if (at != nullptr) {
        e = ReadTexturePageEntry(at);
        texture = static_cast<int32_t>(e.page_key);
      }
      QXObjectBase* frame = NewPlainObject();
      // Stored in the array before its fields are defined, for the same reason: defining fields
      // may allocate, and the frame must be reachable by then.
      frames->SetElement(static_cast<uint64_t>(k), MakeObjectValue(frame));
      // Values and keys are paired by position, so a new field has to be added to both arrays at
      // the same place.
      const int32_t fields[] = {e.x, e.y, e.w, e.h, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight, e.ow, e.oh};
      const char* const keys[] = {"x",           "y",           "w",          "h",          "x_offset",
                                  "y_offset",    "crop_width",  "crop_height", "original_width",
                                  "original_height"};
      for (size_t i = 0; i < std::size(fields); ++i) Define(frame, keys[i], MakeInt32Value(fields[i]));
      Define(frame, "texture", MakeInt32Value(texture));
    }
  }
  // Unlike sprite_get_nineslice, this does not create settings: a sprite without them reports
  // undefined.
  Define(info, "nineslice",
         s->GetNineSlice() != nullptr ? MakeObjectValue(s->GetNineSlice()->GetScriptObject()) : kUndefinedValue);
  return MakeObjectValue(info);
}

// Takes the raw value instead of a SpriteArg because the usual conversion raises for wrong kinds,
// while this question has to answer false for them.
bool sprite_exists(ztval v) {
  if (Is(v, ValueKind::Object)) {
    const CSpriteZT* sprite = ValueToResourceOf<CSpriteZT>(v);
    // The table must give back this very object. A reference whose slot has been emptied or now
    // holds another sprite therefore answers false.
    return sprite != nullptr && FindSprite(sprite->index()) == sprite;
  }
  double number = 0;
  if (Is(v, ValueKind::Int32)) {
    number = AsInt32(v);
  } else if (IsInlineDouble(v) || Is(v, ValueKind::BoxedDouble)) {
    number = std::trunc(ValueToReal(v));
  } else {
    return false;
  }
  // Negative ids and NaN are turned away before the deprecation message. The test follows the
  // truncation, so -0.5 counts as zero and asks about sprite 0.
  if (number <= -1 || std::isnan(number)) return false;
  LogDeprecated(kNumericSpriteId);
  // The bound is 2 to the power 31. It has to be tested before the cast, because converting a
  // double outside the int32_t range is undefined behaviour.
  return number < 2147483648.0 && FindSprite(static_cast<int32_t>(number)) != nullptr;
}

// ---- Creating, replacing and deleting

ztval sprite_add(std::string_view fname, int32_t imgnumb, bool removeback, bool smooth, int32_t xorig,
                 int32_t yorig) {
  CSpriteZT* sprite = NewSpriteResource();
  if (!sprite->LoadFromFile(fname, imgnumb, removeback, smooth, xorig, yorig)) return MakeInt32Value(-1);
  return SpriteIndexToRef(sprite->index());
}

ztval sprite_add_ext(std::string_view fname, int32_t imgnumb, int32_t xorig, int32_t yorig, bool preload) {
  CSpriteZT* sprite = NewSpriteResource();
  // The load reports nothing back here. The reference is returned at once, so a script can hold it
  // before the frames exist and must not read it as proof that the load succeeded.
  sprite->LoadFromFileAsync(fname, imgnumb, xorig, yorig, preload);
  return SpriteIndexToRef(sprite->index());
}

ztval sprite_duplicate(SpriteArg sprite) {
  CSpriteZT* s = FindSprite(sprite.index);
  // A missing sprite quietly gives -1, while a skeleton or vector sprite raises. Only bitmap
  // sprites reach DuplicateSprite.
  if (s == nullptr) return MakeInt32Value(-1);
  if (s->spriteType == 2) RaiseErrorFormat("sprite_duplicate: not supported for skeleton based sprites");
  if (s->spriteType == 1) RaiseErrorFormat("sprite_duplicate: not supported for vector sprites");
  return SpriteIndexToRef(DuplicateSprite(*s)->index());
}

// The type checks of sprite_assign and sprite_merge, in their order.
void CheckPairTypes(const char* builtin, const CSpriteZT& dest, const CSpriteZT& source) {
  // Both vector checks come before both skeleton checks. A skeleton destination with a vector
  // source is thus reported as a vector source, and scripts see that text.
  if (dest.spriteType == 1) {
    RaiseErrorFormat("%s: not supported for vector sprites - destination sprite is a vector sprite", builtin);
  }
  if (source.spriteType == 1) {
    RaiseErrorFormat("%s: not supported for vector sprites - source sprite is a vector sprite", builtin);
  }
  if (dest.spriteType == 2) {
    RaiseErrorFormat("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
                     builtin);
  }
  if (source.spriteType == 2) {
    RaiseErrorFormat("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", builtin);
  }
}

void sprite_assign(SpriteArg dest, SpriteArg source) {
  CSpriteZT* d = FindSprite(dest.index);
  CSpriteZT* s = FindSprite(source.index);
  // Must come before CheckPairTypes, which takes references and so needs both sprites to exist.
  if (d == nullptr || s == nullptr) RaiseErrorFormat("sprite_assign: cannot assign to or from non-existing sprite");
  CheckPairTypes("sprite_assign", *d, *s);
  d->Assign(*s);
}

void sprite_merge(SpriteArg dest, SpriteArg source) {
  CSpriteZT* d = FindSprite(dest.index);
  CSpriteZT* s = FindSprite(source.index);
  if (d == nullptr || s == nullptr) RaiseErrorFormat("Cannot merge to or from non-existing sprite");
  CheckPairTypes("sprite_merge", *d, *s);
  d->Merge(*s);
}

// A surface region clipped to the surface; raises "<builtin>: invalid surface or region" for a missing
// surface, a size of 0 or less or a region wholly outside.
struct SurfaceRegion {
  // After clipping, the rectangle lies wholly inside the surface, and w and h are at least 1.
  int32_t texture, x, y, w, h;
};
SurfaceRegion ClipSurfaceRegion(const char* builtin, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!Surface_Exists(surface) || w <= 0 || h <= 0) RaiseErrorFormat("%s: invalid surface or region", builtin);
  // The arithmetic is done in 64 bits because x + w can exceed the int32_t range, for example with
  // x at 2147483647 and w at 10.
  const int64_t sw = Surface_GetWidth(surface), sh = Surface_GetHeight(surface);
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // The right and bottom edges come from the unclipped corner, so cutting the left side narrows
  // the region instead of shifting it. On a 100 by 80 surface, x -10, y 70, w 30, h 20 gives x
  // from 0 to 20 and y from 70 to 80, which returns 0, 70, 20, 10.
  const int64_t x1 = std::min<int64_t>(int64_t{x} + w, sw), y1 = std::min<int64_t>(int64_t{y} + h, sh);
  // Merely touching an edge is not enough: x 100 on a surface 100 wide leaves x0 and x1 both at
  // 100 and raises.
  if (x1 <= x0 || y1 <= y0) RaiseErrorFormat("%s: invalid surface or region", builtin);
  return {Surface_GetTexture(surface), static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
}

ztval sprite_create_from_surface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool removeback,
                                 bool smooth, int32_t xorig, int32_t yorig) {
  // Clipping comes before the sprite is made, so a bad region raises without leaving a new sprite
  // in the table.
  const SurfaceRegion r = ClipSurfaceRegion("sprite_create_from_surface", surface, x, y, w, h);
  CSpriteZT* sprite = NewSpriteResource();
  const ByteBlock pixels = ReadTexturePixels(r.texture, r.x, r.y, r.w, r.h);
  // The sprite gets the clipped size, which can be smaller than the w and h asked for. The origin
  // is passed on as given, with no shift for a part cut off at the left or top.
  if (pixels != nullptr) sprite->CreateFromPixels(pixels.get(), r.w, r.h, 1, removeback, smooth, xorig, yorig);
  return SpriteIndexToRef(sprite->index());
}

// The two unnamed flags are bound as removeback and smooth, and have no effect here.
void sprite_add_from_surface(SpriteArg sprite, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool,
                             bool) {
  const SurfaceRegion r = ClipSurfaceRegion("sprite_add_from_surface", surface, x, y, w, h);
  const ByteBlock pixels = ReadTexturePixels(r.texture, r.x, r.y, r.w, r.h);
  CSpriteZT* s = FindSprite(sprite.index);
  if (s == nullptr) RaiseError("asset not found");
  if (pixels == nullptr) return;
  // A sprite without frames takes the region at its own size, and so does a region that already
  // matches the sprite. Any other region is scaled first, because the added frame has to have the
  // sprite's size.
  if (s->frames.empty() || (r.w == s->width && r.h == s->height)) {
    s->AddFrameFromPixels(pixels.get(), r.w, r.h);
    return;
  }
  // Resize works on a VexaImage, so the pixels are copied into one at four bytes each: 64 by 32
  // takes 8192 bytes. On a 32 by 32 sprite that region is then squeezed to 32 by 32, and its
  // proportions change.
  VexaImage block(AllocByteBlock(static_cast<size_t>(r.w) * r.h * 4), r.w, r.h);
  std::memcpy(block.pixels(), pixels.get(), block.byte_size());
  auto shared = std::make_shared<VexaImage>(std::move(block));
  const std::shared_ptr<VexaImage> resized = shared->Resize(s->width, s->height, false);
  // The sprite's size is passed along with the resized pixels, so this depends on Resize having
  // produced exactly that width and height.
  s->AddFrameFromPixels(resized->pixels(), s->width, s->height);
}

bool sprite_delete(SpriteArg sprite) {
  CSpriteZT* s = FindSprite(sprite.index);
  if (s == nullptr) RaiseError("sprite_delete() - specified sprite not valid");
  // Sprites that came with the archive are never deleted by this builtin. The script gets false
  // for them, whereas an index that names no sprite raises.
  if (s->fromArchive) return false;
  DeleteRuntimeSprite(*s);
  return true;
}

// Replaces the alpha of the sprite's frames with the brightness of the mask's frames, directly in
// the texture pages. A missing sprite, one without frames or a first frame without an entry makes
// the call do nothing.
void sprite_set_alpha_from_sprite(SpriteArg sprite, SpriteArg mask) {
  CSpriteZT* s = FindSprite(sprite.index);
  CSpriteZT* m = FindSprite(mask.index);
  if (s == nullptr || m == nullptr || s->frames.empty() || m->frames.empty()) return;
  if (s->frames.front() == nullptr || m->frames.front() == nullptr) return;
  const TexturePageEntryRecord first = ReadTexturePageEntry(s->frames.front());
  const TexturePageEntryRecord mask_first = ReadTexturePageEntry(m->frames.front());
  // One area, the smaller of the two first frames in each direction, serves for every frame: 64 by
  // 64 with a 48 by 80 mask gives 48 by 64. Pixels beyond it keep their alpha.
  const int32_t w = std::min<int32_t>(first.w, mask_first.w), h = std::min<int32_t>(first.h, mask_first.h);
  if (w <= 0 || h <= 0) return;
  const size_t mask_count = m->frames.size();
  // Holds each mask frame once it has been read back, so a mask with fewer frames than the sprite
  // is not read again for every reuse.
  std::vector<ByteBlock> mask_blocks(mask_count);
  const auto fail = [] { Log().Log(log::Level::Info, "sprite_set_alpha_from_sprite() failed - could not allocate memory\n"); };
  for (size_t i = 0; i < s->frames.size(); ++i) {
    // Mask frames repeat in turn: five frames with a two-frame mask use masks 0, 1, 0, 1, 0.
    const size_t j = i % mask_count;
    const uint8_t* frame_at = s->frames[i];
    const uint8_t* mask_at = m->frames[j];
    // A frame without an entry has no pixels to change; a mask frame without one leaves the frame as it is.
    if (frame_at == nullptr || mask_at == nullptr) continue;
    if (mask_blocks[j] == nullptr) {
      const TexturePageEntryRecord me = ReadTexturePageEntry(mask_at);
      mask_blocks[j] = ReadTexturePixels(static_cast<int32_t>(me.page_key), me.x, me.y, w, h);
      if (mask_blocks[j] == nullptr) return fail();
    }
    const TexturePageEntryRecord fe = ReadTexturePageEntry(frame_at);
    const ByteBlock block = ReadTexturePixels(static_cast<int32_t>(fe.page_key), fe.x, fe.y, w, h);
    if (block == nullptr) return fail();
    const uint8_t* mp = mask_blocks[j].get();
    for (size_t p = 0; p < static_cast<size_t>(w) * h; ++p) {
      // Byte 3 of a pixel is its alpha. It becomes the plain average of the mask's three colour
      // bytes, so 200, 100, 60 gives 120. The mask's own alpha plays no part, and the frame's old
      // alpha is overwritten, not multiplied. The sum is formed as int and is at most 765, so the
      // result fits a byte.
      block[p * 4 + 3] = static_cast<uint8_t>((mp[p * 4] + mp[p * 4 + 1] + mp[p * 4 + 2]) / 3);
    }
    // The change goes into the page itself, so whatever else draws from the same area of it shows
    // the new alpha too.
    WriteTexturePixels(static_cast<int32_t>(fe.page_key), block.get(), fe.x, fe.y, w, h);
  }
  // Images held for the frames predate the new alpha and must not be used again.
  s->frameImages.clear();
}

// ---- Settings

void sprite_collision_mask(SpriteArg sprite, bool, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t kind,
                           int32_t tolerance) {
  // Only kind and tolerance take effect. The unnamed arguments between the sprite and kind are
  // accepted and ignored, so this call leaves the box mode and box edges alone.
  CSpriteZT* s = FindSprite(sprite.index);
  if (s == nullptr || s->frameCount <= 0) return;
  if (s->spriteType == 2) RaiseErrorFormat("sprite_collision_mask: not supported for skeleton based sprites");
  if (s->spriteType == 1) RaiseErrorFormat("sprite_collision_mask: not supported for vector sprites");
  s->transparent = 1;
  // Kind 1 turns colCheck off and any other kind turns it on. Both flags are in place before the
  // masks are built.
  s->colCheck = kind == 1 ? 0 : 1;
  s->BuildCollisionMasks(tolerance);
}

// The new settings belong to no sprite until sprite_set_nineslice attaches them.
ztval sprite_nineslice_create() { return MakeObjectValue((new CNineSliceData)->GetScriptObject()); }

void sprite_set_nineslice(SpriteArg sprite, ztval value) {
  CSpriteZT* s = FindSprite(sprite.index);
  if (s == nullptr) RaiseError("sprite_set_nineslice: sprite id not found");
  if (Is(value, ValueKind::Object)) {
    QXObjectBase* object = ValueAsObject(value);
    // An object of another type yields null here and falls through to the type error at the end,
    // as does a number other than -1.
    CNineSliceData* settings = TaggedCast<CNineSliceData>(object);
    if (settings != nullptr) {
      s->SetNineSlice(settings);
      return;
    }
  } else if (ValueToInt64(value) == -1) {
    // -1 detaches the settings, after which sprite_get_nineslice would create fresh ones.
    s->SetNineSlice(nullptr);
    return;
  }
  RaiseTypeErrorObject("sprite_set_nineslice: invalid second argument - should be a nineslice object");
}

void sprite_set_offset(SpriteArg sprite, int32_t xoff, int32_t yoff) {
  // A missing sprite is ignored without an error, as in the box and speed setters below. Offsets
  // are stored unclamped, so an origin outside the image is allowed.
  if (CSpriteZT* s = FindSprite(sprite.index)) {
    s->xOrig = xoff;
    s->yOrig = yoff;
  }
}

void sprite_set_bbox_mode(SpriteArg sprite, int32_t mode) {
  if (CSpriteZT* s = FindSprite(sprite.index)) s->SetBBoxMode(mode);
}

void sprite_set_bbox(SpriteArg sprite, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Only the four edges are stored, with no sorting or clamping. The box mode and any masks
  // already built are not touched by this call.
  if (CSpriteZT* s = FindSprite(sprite.index)) {
    s->bBoxLeft = static_cast<float>(left);
    s->bBoxTop = static_cast<float>(top);
    s->bBoxRight = static_cast<float>(right);
    s->bBoxBottom = static_cast<float>(bottom);
  }
}

void sprite_set_speed(SpriteArg sprite, double speed, int32_t type) {
  if (CSpriteZT* s = FindSprite(sprite.index)) {
    s->playbackSpeed = static_cast<float>(speed);
    s->playbackSpeedType = static_cast<ImageSpeedType>(type);
    // The speed is written to the sequence as well as the sprite. SpeedOf prefers a live sequence,
    // so without this write sprite_get_speed would go on returning the old value.
    if (const auto write = GetSpriteDrawHooks().set_sequence_speed) {
      write(s->sequenceId, s->playbackSpeed, s->playbackSpeedType);
    }
  }
}

int32_t sprite_set_cache_size(SpriteArg, int32_t) { return 0; }
int32_t sprite_set_cache_size_ext(SpriteArg, int32_t, int32_t) { return 0; }

// ---- Saving

void sprite_save(SpriteArg sprite, int32_t subimg, std::string_view fname) {
  const CSpriteZT* s = FindSprite(sprite.index);
  // Every failure is logged and ends the call; nothing is raised or returned to the script.
  const auto fail = [](const char* why) { Log().Log(log::Level::Info, "sprite_save() failed - {}\n", why); };
  if (s == nullptr) return fail("sprite not found");
  if (s->spriteType != 0) return fail("only bitmap sprites are supported");
  if (subimg < 0 || subimg >= s->frameCount) return fail("subimg out of range");
  // The range check above uses frameCount, but `frames` can be shorter or hold a null entry, so
  // the frame itself is tested before it is read.
  if (static_cast<size_t>(subimg) >= s->frames.size() || s->frames[static_cast<size_t>(subimg)] == nullptr) {
    return fail("texture data unavailable");
  }
  const TexturePageEntryRecord e = ReadTexturePageEntry(s->frames[static_cast<size_t>(subimg)]);
  // The file gets the e.w by e.h area the frame occupies on its page, which can differ from the
  // original size in ow and oh.
  const ByteBlock pixels = ReadTexturePixels(static_cast<int32_t>(e.page_key), e.x, e.y, e.w, e.h);
  if (pixels == nullptr) return fail("could not allocate memory");
  const std::string path = LoadSave::MakeSavePath(fname);
  if (path.empty()) return;
  // Has to run before the file is written, since the old contents are gone once SavePNGFile
  // replaces them.
  ReadersOfFileLoadWhole(path);
  SavePNGFile(path, pixels.get(), e.w, e.h);
}

void sprite_save_strip(SpriteArg sprite, std::string_view fname) {
  const CSpriteZT* s = FindSprite(sprite.index);
  const auto fail = [](const char* why) { Log().Log(log::Level::Info, "sprite_save_strip() failed - {}\n", why); };
  if (s == nullptr) return fail("sprite not found");
  if (s->spriteType != 0) return fail("only bitmap sprites are supported");
  if (s->frames.empty() || s->frames.front() == nullptr) return fail("texture data unavailable");
  const TexturePageEntryRecord first = ReadTexturePageEntry(s->frames.front());
  // The first frame sets the cell size for the whole strip. The values are 64-bit so that the
  // products below cannot overflow.
  const int64_t w = first.w, h = first.h, n = static_cast<int64_t>(s->frames.size());
  // The limit applies to the width of the whole strip, not of one cell: 10 frames 64 wide need
  // 640. It also keeps the width within int32_t for the cast in the save call.
  if (w <= 0 || h <= 0 || w * n > kMaxTextureSide) return fail("could not allocate memory");
  ByteBlock strip = AllocByteBlock(static_cast<size_t>(w * n * h * 4));
  if (strip == nullptr) return fail("could not allocate memory");
  for (int64_t k = 0; k < n; ++k) {
    // A frame without an entry leaves its cell transparent.
    const uint8_t* at = s->frames[static_cast<size_t>(k)];
    if (at == nullptr) continue;
    const TexturePageEntryRecord e = ReadTexturePageEntry(at);
    const ByteBlock cell = ReadTexturePixels(static_cast<int32_t>(e.page_key), e.x, e.y, static_cast<int32_t>(w),
                                             static_cast<int32_t>(h));
    // A frame that cannot be read back leaves its cell blank, and the rest of the strip is still
    // saved.
    if (cell == nullptr) continue;
    for (int64_t r = 0; r < h; ++r) {
      // Each row goes to its place in the wide image. With w 32, n 4, row 2 and frame 1, the
      // target starts at (2 * 32 * 4 + 32) * 4 = 1152 bytes, the source at 2 * 32 * 4 = 256, and
      // 128 bytes are copied.
      std::memcpy(strip.get() + (r * w * n + k * w) * 4, cell.get() + r * w * 4, static_cast<size_t>(w) * 4);
    }
  }
  const std::string path = LoadSave::MakeSavePath(fname);
  if (path.empty()) return;
  ReadersOfFileLoadWhole(path);
  SavePNGFile(path, strip.get(), static_cast<int32_t>(w * n), static_cast<int32_t>(h));
}

// ---- Flushing and prefetching

// The textures behind a bitmap sprite's frames, each acted on in turn; -1 at the first that has no
// resident slot of its own.
template <bool Flush>
int32_t FlushOrPrefetch(int32_t index) {
  const char* builtin = Flush ? "sprite_flush" : "sprite_prefetch";
  const CSpriteZT* s = FindSprite(index);
  if (s == nullptr) {
    Log().Log(log::Level::Error, "Error: [{}] Sprite with index {} not found\n", builtin, index);
    return -1;
  }
  // Draws still waiting in the batch may use the textures about to be flushed, so they are sent
  // first.
  if constexpr (Flush) FlushBatch(false);
  if (s->spriteType == 1) {
    Log().Log(log::Level::Error, "Error: [{}] Not supported for vector sprites (sprite index {})\n", builtin, index);
    return -1;
  }
  if (s->spriteType == 2) {
    Log().Log(log::Level::Error, "Error: [{}] Sprite with index {} has no skeleton\n", builtin, index);
    return -1;
  }
  // Ends up as the group of the last frame, the one whose status is refreshed after the loop. It
  // stays -1 for a sprite without frames.
  int32_t group = -1;
  for (int32_t k = 0; k < s->frameCount; ++k) {
    const int32_t id = s->GetFrameTexture(k);
    // Flushing only looks the slot up, whereas prefetching acquires the texture. Frames that share
    // a texture reach the same slot more than once.
    const TextureSlot* slot = Flush ? Texture_Find(id) : Texture_Acquire(id, false, true, false, false);
    // Stops at once, so textures of earlier frames have already been flushed or uploaded when -1
    // is returned.
    if (slot == nullptr || slot->substituted != 0) return -1;
    if constexpr (Flush) {
      Texture_Flush(slot->texture != nullptr ? id : -1);
    } else {
      Texture_Upload(slot->texture != nullptr ? id : -1, false);
    }
    group = slot->group_index;
  }
  TextureGroup_UpdateStatus(group);
  return 0;
}

int32_t sprite_flush(SpriteArg sprite) { return FlushOrPrefetch<true>(sprite.index); }
int32_t sprite_prefetch(SpriteArg sprite) { return FlushOrPrefetch<false>(sprite.index); }

template <bool Flush>
int32_t ForEachSprite(QXArray* sprites) {
  // One bad element does not stop the rest: it is logged, the loop goes on, and the result is -1
  // if any element failed. An empty array gives 0.
  int32_t result = 0;
  const uint64_t n = sprites->length();
  for (uint64_t i = 0; i < n; ++i) {
    const CSpriteZT* s = ValueToResourceOf<CSpriteZT>(sprites->GetElement(i));
    if (s == nullptr) {
      Log().Log(log::Level::Error, "Error: [{}] Element at index {} was not a sprite\n",
                Flush ? "sprite_flush_multi" : "sprite_prefetch_multi", i);
      result = -1;
      continue;
    }
    if (FlushOrPrefetch<Flush>(s->index()) != 0) result = -1;
  }
  return result;
}

int32_t sprite_flush_multi(QXArray* sprites) { return ForEachSprite<true>(sprites); }
int32_t sprite_prefetch_multi(QXArray* sprites) { return ForEachSprite<false>(sprites); }

ztval texturegroup_get_sprites(std::string_view name) {
  // An unknown group name raises, while a known group with no sprites listed in the map gives an
  // empty array.
  if (TextureGroup_FindByName(name) == nullptr) RaiseError("texturegroup_get_sprites() - invalid texture group name");
  const TextureGroupSpriteMap& map = GetTextureGroupSpriteMap();
  const auto found = map.find(name);
  std::vector<ztval> refs;
  if (found != map.end()) {
    for (const CSpriteZT* sprite : found->second) refs.push_back(SpriteIndexToRef(sprite->index()));
  }
  return NewZTLArrayFromVector(refs)->ToValue();
}

// An entry holds the function, its script name and a name for each script parameter in the
// function's order, ignored parameters included. The builtins are split over three tables because
// others, defined elsewhere, have to come between them.
constexpr Builtin kSpriteBuiltins[] = {
    Bind<sprite_get_name, "sprite_get_name", "sprite">(),
    Bind<Query<Number>, "sprite_get_number", "sprite">(),
    Bind<sprite_get_speed, "sprite_get_speed", "sprite">(),
    Bind<Query<SpeedType>, "sprite_get_speed_type", "sprite">(),
    Bind<Query<Width>, "sprite_get_width", "sprite">(),
    Bind<Query<Height>, "sprite_get_height", "sprite">(),
    Bind<Query<XOffset>, "sprite_get_xoffset", "sprite">(),
    Bind<Query<YOffset>, "sprite_get_yoffset", "sprite">(),
    Bind<Query<BoxBottom>, "sprite_get_bbox_bottom", "sprite">(),
    Bind<Query<BoxLeft>, "sprite_get_bbox_left", "sprite">(),
    Bind<Query<BoxRight>, "sprite_get_bbox_right", "sprite">(),
    Bind<Query<BoxTop>, "sprite_get_bbox_top", "sprite">(),
    Bind<Query<BoxMode>, "sprite_get_bbox_mode", "sprite">(),
    Bind<sprite_get_convex_hull, "sprite_get_convex_hull", "sprite", "max_pts", "subimg">(),
    Bind<sprite_get_nineslice, "sprite_get_nineslice", "sprite">(),
    Bind<sprite_get_tpe, "sprite_get_tpe", "sprite">(),
    Bind<sprite_get_texture, "sprite_get_texture", "sprite", "subimg">(),
};

// After sprite_get_uvs, which reads the calling instance (the objects subsystem's kSpriteUVsFamily).
constexpr Builtin kSpriteBuiltinsAfterUVs[] = {
    Bind<sprite_get_info, "sprite_get_info", "sprite">(),
    Bind<sprite_exists, "sprite_exists", "sprite">(),
    Bind<sprite_add, "sprite_add", "fname", "imgnumb", "removeback", "smooth", "xorig", "yorig">(),
    Bind<sprite_add_ext, "sprite_add_ext", "fname", "imgnumb", "xorig", "yorig", "preload">(),
};

// After sprite_replace, which marks the boxes of instances (the objects subsystem's kSpriteReplaceFamily).
constexpr Builtin kSpriteBuiltinsAfterReplace[] = {
    Bind<sprite_duplicate, "sprite_duplicate", "sprite">(),
    Bind<sprite_assign, "sprite_assign", "dest", "source">(),
    Bind<sprite_merge, "sprite_merge", "dest", "source">(),
    Bind<sprite_create_from_surface, "sprite_create_from_surface", "surface", "x", "y", "w", "h", "removeback",
         "smooth", "xorig", "yorig">(),
    Bind<sprite_add_from_surface, "sprite_add_from_surface", "sprite", "surface", "x", "y", "w", "h", "removeback",
         "smooth">(),
    Bind<sprite_collision_mask, "sprite_collision_mask", "sprite", "sepmasks", "mode", "left", "top", "right",
         "bottom", "kind", "tolerance">(),
    Bind<sprite_nineslice_create, "sprite_nineslice_create">(),
    Bind<sprite_set_nineslice, "sprite_set_nineslice", "sprite", "nineslice">(),
    Bind<sprite_set_offset, "sprite_set_offset", "sprite", "xoff", "yoff">(),
    Bind<sprite_set_bbox_mode, "sprite_set_bbox_mode", "sprite", "mode">(),
    Bind<sprite_set_bbox, "sprite_set_bbox", "sprite", "left", "top", "right", "bottom">(),
    Bind<sprite_set_speed, "sprite_set_speed", "sprite", "speed", "type">(),
    Bind<sprite_delete, "sprite_delete", "sprite">(),
    Bind<sprite_set_alpha_from_sprite, "sprite_set_alpha_from_sprite", "sprite", "mask">(),
    Bind<sprite_set_cache_size, "sprite_set_cache_size", "sprite", "max">(),
    Bind<sprite_set_cache_size_ext, "sprite_set_cache_size_ext", "sprite", "subimg", "max">(),
    Bind<sprite_save, "sprite_save", "sprite", "subimg", "fname">(),
    Bind<sprite_save_strip, "sprite_save_strip", "sprite", "fname">(),
    Bind<sprite_flush, "sprite_flush", "sprite">(),
    Bind<sprite_flush_multi, "sprite_flush_multi", "sprites">(),
    Bind<sprite_prefetch, "sprite_prefetch", "sprite">(),
    Bind<sprite_prefetch_multi, "sprite_prefetch_multi", "sprites">(),
    Bind<texturegroup_get_sprites, "texturegroup_get_sprites", "tgName">(),
};

}  // namespace

// Gives eight numbers: left, top, right and bottom as texture coordinates, the x and y offset in
// pixels, and the stored width and height as fractions of the original size.
ztval SpriteFrameUVs(const CSpriteZT& sprite, int32_t subimg) {
  if (sprite.spriteType != 0) RaiseErrorFormat("sprite_get_uvs: not supported for vector sprites");
  // Stands when the frame has no entry, its texture has no slot or its original size is zero: the
  // whole texture, no offset and full size.
  std::vector<double> uvs = {0, 0, 1, 1, 0, 0, 1, 1};
  if (const uint8_t* at = sprite.GetTexturePageEntry(subimg)) {
    const TexturePageEntryRecord e = ReadTexturePageEntry(at);
    const TextureSlot* slot = Texture_Acquire(static_cast<int32_t>(e.page_key));
    // ow and oh are divisors below, so a zero in either keeps the default.
    if (slot != nullptr && e.ow != 0 && e.oh != 0) {
      const float tw = slot->texel_width, th = slot->texel_height;
      // With x 64, cropWidth 128 and a texel width of 1/512, left is 64/512 = 0.125 and right is
      // 192/512 = 0.375. An entry with w 128 and ow 160 gives a width fraction of 0.8.
      uvs = {static_cast<float>(e.x) * tw,
             static_cast<float>(e.y) * th,
             static_cast<float>(e.x + e.cropWidth) * tw,
             static_cast<float>(e.y + e.cropHeight) * th,
             static_cast<double>(e.xOffset),
             static_cast<double>(e.yOffset),
             static_cast<double>(e.w) / e.ow,
             static_cast<double>(e.h) / e.oh};
    }
  }
  return NewZTLArrayFromDoubles(uvs)->ToValue();
}

bool ReplaceSpriteFromFile(CSpriteZT& s, std::string_view fname, int32_t imgnumb, bool removeback, bool smooth,
                           int32_t xorig, int32_t yorig) {
  // Both counts are taken before loading because LoadFromFile adds its frames and textures after
  // the existing ones. They mark where the old part ends.
  const size_t old_frames = s.frames.size();
  const size_t old_textures = s.ownedTextures.size();
  // The new image is loaded before anything old is removed, so a failed load returns without
  // dropping a frame or texture here.
  if (!s.LoadFromFile(fname, imgnumb, removeback, smooth, xorig, yorig)) return false;
  // The replaced frames go, with the records and textures the sprite owned for them.
  std::vector<const uint8_t*> dropped(s.frames.begin(), s.frames.begin() + static_cast<ptrdiff_t>(old_frames));
  // With 3 old frames and 2 loaded ones, the first 3 of 5 go and the frame at index 3 becomes
  // frame 0. `dropped` was copied beforehand because the next step still needs those addresses.
  s.frames.erase(s.frames.begin(), s.frames.begin() + static_cast<ptrdiff_t>(old_frames));
  // Frees only records the sprite owns. A dropped frame whose record lives elsewhere matches
  // nothing here and is merely no longer referred to.
  std::erase_if(s.ownedEntries, [&](const std::unique_ptr<uint8_t[]>& record) {
    return std::find(dropped.begin(), dropped.end(), record.get()) != dropped.end();
  });
  for (size_t k = 0; k < old_textures; ++k) {
    // An owned texture may already have left the table, so each is looked up before it is erased.
    if (Texture_Find(s.ownedTextures[k]) != nullptr) TextureTable_Erase(s.ownedTextures[k]);
  }
  s.ownedTextures.erase(s.ownedTextures.begin(), s.ownedTextures.begin() + static_cast<ptrdiff_t>(old_textures));
  s.frameImages.clear();
  // Masks follow the frames, so existing ones are rebuilt, with tolerance 0 whatever was used
  // before. A sprite whose masks were never built stays without them.
  if (s.masksBuilt) s.BuildCollisionMasks(0);
  return true;
}

// A const at namespace scope is private to its source file by default; `extern` on the definition
// lets other code refer to the family. Each of the three families carries one of the tables above,
// so they can be registered separately with other builtins in between.
extern const BuiltinFamily kSpriteQueryFamily = {"Sprites", FunctionLanguage::Script, nullptr, kSpriteBuiltins};
extern const BuiltinFamily kSpriteQueryAfterUVsFamily = {"Sprites (after sprite_get_uvs)", FunctionLanguage::Script,
                                                         nullptr, kSpriteBuiltinsAfterUVs};
extern const BuiltinFamily kSpriteQueryAfterReplaceFamily = {"Sprites (after sprite_replace)",
                                                             FunctionLanguage::Script, nullptr,
                                                             kSpriteBuiltinsAfterReplace};

}  // namespace zt
