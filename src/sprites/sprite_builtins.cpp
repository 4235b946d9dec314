// `wad_write_sprites` and `wad_write_backgrounds`: script descriptions converted into the writers' plain
// descriptions; and the registration of the SPRT and BGND chunks with their start hooks.
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/registries.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/error_texts.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "hooks/hook_lists.h"
#include "sprites/sprites.h"

namespace zt {
namespace {


// A missing key arrives here as undefined, which is not an array, so a required list such as
// "frames" or "imagePaths" raises a type error instead of counting as empty.
QXArray* RequireArray(ztval v) {
  QXArray* array = ValueAsArray(v);
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

ztval Field(QXObjectBase* object, const char* key) { return object->Get(InternName(key)); }
// Both undefined and unset count as absent, so a script that stores undefined under an optional
// key gets the default, exactly as if it had left the key out.
bool Present(ztval v) { return !Is(v, ValueKind::Undefined) && !Is(v, ValueKind::Unset); }

// Optional keys take their defaults when absent; a present key must convert.
int32_t IntOr(QXObjectBase* data, const char* key, int32_t fallback) {
  const ztval v = Field(data, key);
  return Present(v) ? ValueToInt32(v) : fallback;
}
bool BoolOr(QXObjectBase* data, const char* key, bool fallback) {
  const ztval v = Field(data, key);
  if (!Present(v)) return fallback;
  // Flags are not coerced: a present number 1 raises here instead of counting as true.
  if (!Is(v, ValueKind::Bool)) RaiseError("expected bool");
  return AsBool(v);
}
std::string StringOr(QXObjectBase* data, const char* key) {
  const ztval v = Field(data, key);
  return Present(v) ? std::string(RequireString(v)->view()) : std::string();
}
// An index the array cannot supply becomes undefined rather than raising at once, so the converter
// applied to the element decides what happens. The tile mode loop depends on this, because it asks
// for a fixed count whatever the array's length.
ztval Element(QXArray* array, uint64_t i) { return array->TryGetElement(i).value_or(kUndefinedValue); }

std::vector<int32_t> IntArray(QXObjectBase* data, const char* key) {
  std::vector<int32_t> values;
  const ztval v = Field(data, key);
  // An absent list is an empty one, but a present value must be an array; a lone number is not
  // taken as a list of one.
  if (!Present(v)) return values;
  QXArray* array = RequireArray(v);
  for (uint64_t i = 0; i < array->length(); ++i) values.push_back(ValueToInt32(Element(array, i)));
  return values;
}

// Converts one script struct holding a name and a data struct. Those two, and the frame list where
// the type calls for it, are required; the plain settings fall back to defaults. Nothing is
// written to the archive while this runs.
SpriteDescription ToSpriteDescription(ztval element) {
  QXObjectBase* sprite = RequireObject(element);
  SpriteDescription d;
  d.name = std::string(RequireString(Field(sprite, "name"))->view());
  QXObjectBase* data = RequireObject(Field(sprite, "data"));
  d.width = IntOr(data, "width", 0);
  d.height = IntOr(data, "height", 0);
  d.bBoxLeft = IntOr(data, "bBoxLeft", 0);
  d.bBoxTop = IntOr(data, "bBoxTop", 0);
  d.bBoxRight = IntOr(data, "bBoxRight", 0);
  d.bBoxBottom = IntOr(data, "bBoxBottom", 0);
  d.bBoxMode = IntOr(data, "bBoxMode", 0);
  d.colCheck = IntOr(data, "colCheck", 0);
  d.transparent = BoolOr(data, "transparent", false);
  d.smooth = IntOr(data, "smooth", 0);
  d.preload = IntOr(data, "preload", 0);
  d.xOrig = IntOr(data, "xOrig", 0);
  d.yOrig = IntOr(data, "yOrig", 0);
  d.spriteType = IntOr(data, "spriteType", 0);
  d.for3D = BoolOr(data, "for3D", false);
  const ztval speed = Field(data, "playbackSpeed");
  // Read apart from the integer settings because a speed may be fractional.
  d.playbackSpeed = Present(speed) ? ValueToFloat(speed) : 30.0f;
  d.playbackSpeedType = static_cast<ImageSpeedType>(IntOr(data, "playbackSpeedType", 0));
  d.textureGroups = IntArray(data, "textureGroups");
  // The type decides which payloads are read. Type 0 needs frames, type 1 needs frames and may
  // carry cachedQXSData, type 2 skips frames and may carry cachedQXSData. For another type neither
  // is looked at, even if the script supplied it.
  if (d.spriteType == 0 || d.spriteType == 1) {
    QXArray* frames = RequireArray(Field(data, "frames"));
    for (uint64_t i = 0; i < frames->length(); ++i) {
      d.frames.emplace_back(RequireString(Field(RequireObject(Element(frames, i)), "imagePath"))->view());
    }
  }
  d.swfFileVersion = IntOr(data, "swfFileVersion", 0);
  if (d.spriteType == 1 || d.spriteType == 2) d.cachedQXSData = StringOr(data, "cachedQXSData");
  d.sepMasks = BoolOr(data, "sepMasks", false);
  d.colKind = IntOr(data, "colKind", 0);
  d.colTolerance = IntOr(data, "colTolerance", 0);
  // Arrays are objects too, hence the second test: a plain struct is the one form accepted as
  // nine-slice settings. Another value, or none, leaves nineSlice unset without an error.
  if (QXObjectBase* nine = ValueAsObject(Field(data, "nineSlice")); nine != nullptr && ValueAsArray(Field(data, "nineSlice")) == nullptr) {
    NineSliceDescription n;
    n.left = IntOr(nine, "left", 0);
    n.top = IntOr(nine, "top", 0);
    n.right = IntOr(nine, "right", 0);
    n.bottom = IntOr(nine, "bottom", 0);
    n.enabled = BoolOr(nine, "enabled", false);
    QXArray* modes = RequireArray(Field(nine, "tileMode"));
    // The count comes from the destination's fixed size: surplus elements are ignored, and places
    // missing from a short array go to the converter as undefined.
    for (uint64_t i = 0; i < n.tileMode.size(); ++i) n.tileMode[i] = ValueToInt32(Element(modes, i));
    d.nineSlice = n;
  }
  // The sequence record is written by the sequence system, through the writer its registration gave.
  const ztval sequence = Field(data, "sequence");
  if (QXObjectBase* description = ValueAsObject(sequence); description != nullptr && ValueAsArray(sequence) == nullptr) {
    // Looked up once a sequence is known to be present, so sprites without one can be written even
    // when no sequence writer has been registered.
    const EmbeddedRecordWriter writer = FindEmbeddedSequenceWriter();
    if (writer == nullptr) RaiseError("wad_write_sprites - sprite sequences cannot be written: no sequence writer");
    // The closure keeps a raw pointer to the script struct and does its work when it is called
    // with the archive. The description must therefore be used up while that struct is alive,
    // which here means within the builtin call that received the sprites.
    d.sequence = [writer, description](WAD& wad) { writer(wad, description); };
  }
  return d;
}

BackgroundDescription ToBackgroundDescription(ztval element) {
  QXObjectBase* background = RequireObject(element);
  BackgroundDescription d;
  d.name = std::string(RequireString(Field(background, "name"))->view());
  QXObjectBase* data = RequireObject(Field(background, "data"));
  d.transparent = BoolOr(data, "transparent", false);
  d.smooth = BoolOr(data, "smooth", false);
  d.preload = BoolOr(data, "preload", false);
  d.textureGroups = IntArray(data, "textureGroups");
  QXArray* paths = RequireArray(Field(data, "imagePaths"));
  // The first path is the one used; further entries are ignored, and an empty array is accepted
  // and leaves the background with no image path.
  if (paths->length() > 0) d.imagePaths.emplace_back(RequireString(Element(paths, 0))->view());
  d.tileWidth = IntOr(data, "tileWidth", 0);
  d.tileHeight = IntOr(data, "tileHeight", 0);
  d.tileHSep = IntOr(data, "tileHSep", 0);
  d.tileVSep = IntOr(data, "tileVSep", 0);
  d.tileBorderX = IntOr(data, "tileBorderX", 0);
  d.tileBorderY = IntOr(data, "tileBorderY", 0);
  d.columns = IntOr(data, "columns", 0);
  d.frames = IntOr(data, "frames", 0);
  d.tileCount = IntOr(data, "tileCount", 0);
  d.spriteIndex = IntOr(data, "spriteIndex", -1);
  const ztval length = Field(data, "frameLength");
  // Kept at 64 bits, so a length above 2147483647 does not pass through the 32-bit reader used for
  // the other numbers.
  d.frameLength = Present(length) ? ValueToInt64(length) : 0;
  QXArray* tiles = RequireArray(Field(data, "frameData"));
  for (uint64_t i = 0; i < tiles->length(); ++i) d.frameData.push_back(ValueToInt32(Element(tiles, i)));
  return d;
}

void wad_write_sprites(QXObjectBase* wad, QXArray* sprites) {
  std::vector<SpriteDescription> descriptions;
  // All elements are converted before the writer is asked for. If the third sprite is malformed,
  // the call raises with nothing written for the first two.
  for (uint64_t i = 0; i < sprites->length(); ++i) descriptions.push_back(ToSpriteDescription(Element(sprites, i)));
  // The cache lives for this one call, so whatever it holds is not carried over to a later one.
  SpriteImageCache cache;
  WriteSprites(RequireLentWadWriter(wad, "wad_write_sprites"), descriptions, cache);
}

void wad_write_backgrounds(QXObjectBase* wad, QXArray* backgrounds) {
  std::vector<BackgroundDescription> descriptions;
  for (uint64_t i = 0; i < backgrounds->length(); ++i) {
    descriptions.push_back(ToBackgroundDescription(Element(backgrounds, i)));
  }
  WriteBackgrounds(RequireLentWadWriter(wad, "wad_write_backgrounds"), descriptions);
}

constexpr Builtin kSpriteWriterBuiltins[] = {
    Bind<wad_write_sprites, "wad_write_sprites", "wad", "sprites">(),
};
constexpr Builtin kBackgroundWriterBuiltins[] = {
    Bind<wad_write_backgrounds, "wad_write_backgrounds", "wad", "backgrounds">(),
};

constexpr ArchiveRegistration kSpriteChunk[] = {ResourceChunk<CSpriteZT>("SPRT", CSpriteZT::LoadFromWAD)};
constexpr ArchiveRegistration kBackgroundChunk[] = {
    ResourceChunk<CBackgroundZT>("BGND", CBackgroundZT::LoadFromWAD)};

void RegisterSpriteChunk() {
  RegisterArchiveReaders(kSpriteChunk);
  HookList<>& start = GetHookLists().framework_start;
  // The Contains test keeps registration repeatable: without it a second call would append the
  // hook again and the upload would run twice at start.
  if (!start.Contains(UploadAllSpriteTextures)) start.Append(UploadAllSpriteTextures);
  HookList<>& after_load = GetHookLists().after_load;
  // The map is filled by looking sprites up by name in the sprite table, so it has to be built
  // after loading; earlier it would leave out sprites not yet in the table.
  if (!after_load.Contains(BuildTextureGroupSpriteMap)) after_load.Append(BuildTextureGroupSpriteMap);
}

void RegisterBackgroundChunk() {
  RegisterArchiveReaders(kBackgroundChunk);
  HookList<>& start = GetHookLists().framework_start;
  if (!start.Contains(UploadBackgroundTextures)) start.Append(UploadBackgroundTextures);
}

}  // namespace

extern const BuiltinFamily kSpriteWriterFamily = {"Sprite writer", FunctionLanguage::Script, nullptr,
                                                  kSpriteWriterBuiltins, RegisterSpriteChunk};
extern const BuiltinFamily kBackgroundWriterFamily = {"Background writer", FunctionLanguage::Script, nullptr,
                                                      kBackgroundWriterBuiltins, RegisterBackgroundChunk};

}  // namespace zt
