// Sprites made at run time without a device (textures keep their CPU images): strips, convex hulls, copies
// and merges, alpha from a mask sprite, collision-mask settings, the query builtins, sprites built from a
// texture group's description, and the texture-group builtins that add and delete such groups.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/builtin_calls.h"
#include "archive/load_fixture.h"
#include "archive/texture_chunks.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "draw/draw.h"
#include "fonts/fonts.h"
#include "gfx/texture_table.h"
#include "objects/objects.h"
#include "script/binding.h"
#include "sprites/sprites.h"
#include "stdlib/json.h"
#include "core/vm_state.h"

namespace zt {
namespace {

using testing::CallBuiltin;
using testing::ThrownWithKindBy;

// w x h RGBA pixels from a per-pixel function.
template <class F>
std::vector<uint8_t> Pixels(int32_t w, int32_t h, F pixel) {
  // The cast comes before the multiplication so that the size is computed in size_t, not in
  // int32_t.
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const std::array<uint8_t, 4> p = pixel(x, y);
      // Rows follow each other without padding: pixel (x, y) starts at byte (y * w + x) * 4.
      std::copy(p.begin(), p.end(), bytes.begin() + (static_cast<size_t>(y) * w + x) * 4);
    }
  }
  return bytes;
}

// Script numbers as doubles. A value that is no array gives an empty list, so a failed call shows
// as a mismatch.
std::vector<double> Doubles(ztval array) {
  QXArray* a = ValueAsArray(array);
  std::vector<double> out;
  for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
  return out;
}

// Registers the builtin families under test over the loader's fixture, so that tests can call them
// by name as a script would.
class RuntimeSprites : public testing::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    for (const BuiltinFamily* family :
         {&kSpriteQueryFamily, &kSpriteUVsFamily, &kSpriteQueryAfterUVsFamily, &kSpriteReplaceFamily,
          &kSpriteQueryAfterReplaceFamily, &kTextureGroupFamily, &kTextureGroupTexturesFamily}) {
      RegisterBuiltinFamily(*family);
    }
    InstallSpriteDrawServices();
    InstallFontGroupAssets();
  }
  void TearDown() override {
    // The sprite table is shared by all tests in the process; emptying it here, before the base
    // fixture ends, keeps one test's sprites out of the next.
    CSpriteZT::Table().DestroyAll();
    LoadFixture::TearDown();
  }

  // Makes a sprite in the table from raw RGBA, cut into the given number of frames, with its
  // origin at (0, 0). The table owns the sprite, so the reference holds until the sprite is
  // deleted or the table is emptied.
  static CSpriteZT& FromPixels(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, int32_t frames) {
    CSpriteZT* sprite = NewSpriteResource();
    EXPECT_TRUE(sprite->CreateFromPixels(pixels.data(), w, h, frames, false, false, 0, 0));
    return *sprite;
  }
  static ztval Ref(const CSpriteZT& sprite) { return SpriteIndexToRef(sprite.index()); }
  // Runs the script's own JSON parser, so descriptions reach the code as the script objects it
  // meets in a real call.
  static QXObjectBase* Json(std::string_view text) {
    QXString* s = QXString::FromStringView(text.data(), text.size());
    return ValueAsObject(F_JsonParse(GetGlobalObject(), s, std::nullopt, false));
  }
  static int32_t Field(QXObjectBase* object, const char* key) { return ValueToInt32(object->Get(InternName(key))); }
};

TEST_F(RuntimeSprites, StripsCutTheImageIntoFramesSideBySide) {
  const std::vector<uint8_t> opaque = Pixels(128, 32, [](int32_t, int32_t) { return std::array<uint8_t, 4>{1, 2, 3, 255}; });
  // 128 / 3 is 42, and the 2 columns left over belong to no frame. Requests of 0 and below count
  // as one frame.
  const struct {
    int32_t requested, frames, width;
  } cases[] = {{4, 4, 32}, {3, 3, 42}, {1, 1, 128}, {0, 1, 128}, {-2, 1, 128}};
  for (const auto& c : cases) {
    CSpriteZT& sprite = FromPixels(opaque, 128, 32, c.requested);
    ASSERT_EQ(sprite.frameCount, c.frames) << c.requested;
    EXPECT_EQ(sprite.width, c.width);
    EXPECT_EQ(sprite.height, 32);
    ASSERT_EQ(sprite.frames.size(), static_cast<size_t>(c.frames));
    for (int32_t k = 0; k < c.frames; ++k) {
      // Frames of one strip share a texture: the entries differ in x alone, and each one's page
      // key is the id of the sprite's first owned texture.
      const TexturePageEntryRecord e = ReadTexturePageEntry(sprite.frames[static_cast<size_t>(k)]);
      EXPECT_EQ(e.x, k * c.width);
      EXPECT_EQ((std::array{e.w, e.h, e.cropWidth, e.ow, e.oh}),
                (std::array<int16_t, 5>{static_cast<int16_t>(c.width), 32, static_cast<int16_t>(c.width),
                                        static_cast<int16_t>(c.width), 32}));
      EXPECT_EQ(static_cast<int32_t>(e.page_key), sprite.ownedTextures.front());
    }
  }
}

TEST_F(RuntimeSprites, FilesThatCannotLoadLeaveAnEmptySprite) {
  // Ids are handed out in sequence, so taking one before and one after shows whether the load in
  // between used one: the second must be exactly one higher.
  const int32_t before = NewRuntimeTextureId();
  CSpriteZT* web = NewSpriteResource();
  EXPECT_FALSE(web->LoadFromFile("https://example.com/a.png", 1, false, false, 0, 0));
  EXPECT_EQ(NewRuntimeTextureId(), before + 1) << "a web address takes no texture id";
  // The count is taken after the first sprite was made, so the growth of one below comes from
  // sprite_add alone.
  const size_t table = CSpriteZT::Table().size();
  EXPECT_EQ(ValueToInt32(CallBuiltin("sprite_add", {MakeStringValue(QXString::FromCString("no_such_file.png")),
                                                   MakeInt32Value(1), MakeBoolValue(false), MakeBoolValue(false),
                                                   MakeInt32Value(0), MakeInt32Value(0)})),
            -1);
  EXPECT_EQ(CSpriteZT::Table().size(), table + 1) << "the empty sprite stays";
  EXPECT_TRUE(web->frames.empty());
}

// Hull points are pixel coordinates, x and y in turn, so a solid 4 x 4 image reaches 3, not 4.
TEST_F(RuntimeSprites, ConvexHullsOfOpaquePixels) {
  const auto block = Pixels(4, 4, [](int32_t, int32_t) { return std::array<uint8_t, 4>{9, 9, 9, 255}; });
  // A single pixel with alpha 1, the smallest value that is not fully transparent, must still
  // count as opaque.
  const auto dot = Pixels(8, 8, [](int32_t x, int32_t y) {
    return std::array<uint8_t, 4>{0, 0, 0, static_cast<uint8_t>(x == 5 && y == 7 ? 1 : 0)};
  });
  const auto clear = Pixels(4, 4, [](int32_t, int32_t) { return std::array<uint8_t, 4>{255, 255, 255, 0}; });
  CSpriteZT& b = FromPixels(block, 4, 4, 1);
  CSpriteZT& d = FromPixels(dot, 8, 8, 1);
  CSpriteZT& c = FromPixels(clear, 4, 4, 1);
  // Limits of -1 and 0 both mean no limit. With 3 points, the corners (3, 3) and (3, 0) give way
  // to their midpoint (3, 1.5); with 1 point the whole square shrinks to its centre (1.5, 1.5). A
  // clear image and frames outside the sprite give no points.
  const struct {
    CSpriteZT* sprite;
    int32_t max_points, frame;
    std::vector<float> hull;
  } cases[] = {
      {&b, -1, 0, {3, 3, 3, 0, 0, 0, 0, 3}}, {&b, 0, 0, {3, 3, 3, 0, 0, 0, 0, 3}},
      {&b, 3, 0, {3, 1.5f, 0, 0, 0, 3}},     {&b, 1, 0, {1.5f, 1.5f}},
      {&d, -1, 0, {5, 7}},                   {&c, -1, 0, {}},
      {&b, -1, 1, {}},                       {&b, -1, -1, {}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.sprite->ConvexHull(k.max_points, k.frame), k.hull) << k.max_points << " " << k.frame;
  }
  // Asking for frame 1 of a one-frame sprite returns an empty hull and also logs this error.
  EXPECT_EQ(LineWith(2, "subimg index (1) was invalid"), "Error: subimg index (1) was invalid\n");
  // The origin is subtracted from each point: with (1, 2), the corner (3, 3) becomes (2, 1).
  b.xOrig = 1;
  b.yOrig = 2;
  EXPECT_EQ(b.ConvexHull(-1, 0), (std::vector<float>{2, 1, 2, -2, -1, -2, -1, 1})) << "relative to the origin";
  // The builtin: undefined max_pts is absent; a missing sprite is an error.
  EXPECT_EQ(Doubles(CallBuiltin("sprite_get_convex_hull", {Ref(d), kUndefinedValue, MakeInt32Value(0)})),
            (std::vector<double>{5, 7}));
  // Unlike a bad frame, a bad sprite reference throws.
  EXPECT_EQ(ThrownWithKindBy("sprite_get_convex_hull", {MakeInt32Value(999)}), "Error: asset not found");
}

// Covers both kinds of duplicate: one of a run-time sprite gets textures of its own, one of an
// archive sprite refers to the same page entries. sprite_merge accepts just the first kind, on
// either side.
TEST_F(RuntimeSprites, CopiesOwnTheirTexturesAndArchiveCopiesCannotMerge) {
  const auto pattern = Pixels(8, 4, [](int32_t x, int32_t y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 60), 7, 255};
  });
  CSpriteZT& file = FromPixels(pattern, 8, 4, 2);
  CSpriteZT* copy = DuplicateSprite(file);
  ASSERT_EQ(copy->ownedTextures.size(), 1u);
  EXPECT_NE(copy->ownedTextures.front(), file.ownedTextures.front());
  const int32_t old_texture = file.ownedTextures.front();
  // The source goes before the copy's pixels are read, so the checks below would fail if the copy
  // still used the source's texture.
  DeleteRuntimeSprite(file);
  EXPECT_EQ(Texture_Find(old_texture), nullptr) << "a deleted sprite frees its textures";
  const TexturePageEntryRecord e = ReadTexturePageEntry(copy->frames[1]);
  // Reads through the copy's own entry for frame 1, which checks its page key and its place in the
  // strip together.
  const ByteBlock second = ReadTexturePixels(static_cast<int32_t>(e.page_key), e.x, e.y, e.w, e.h);
  ASSERT_NE(second, nullptr);
  // Red is x * 30, so the first pixel of a 4-wide second frame holds 4 * 30 = 120.
  EXPECT_EQ(second[0], 4 * 30) << "frame 1 begins at column 4 of the copied texture";

  // An archive sprite's duplicate shares the entries and owns no textures.
  std::array<uint8_t, 24> record{};
  // The two bytes set here give the entry the size 8 x 4, matching the sprite below.
  record[4] = 8;
  record[6] = 4;
  CSpriteZT* archive = NewSpriteResource();
  // This flag is what makes the sprite count as an archive sprite; the fields after it are filled
  // in as a loader would do.
  archive->fromArchive = true;
  archive->width = 8;
  archive->height = 4;
  archive->frameCount = 1;
  archive->frames.push_back(record.data());
  archive->maskCount = 1;
  archive->masksPerFrame = true;
  CSpriteZT* shared = DuplicateSprite(*archive);
  // Compares the entry pointers, not their contents: the duplicate refers to the very same
  // records.
  EXPECT_EQ(shared->frames, archive->frames);
  EXPECT_TRUE(shared->ownedTextures.empty());
  EXPECT_EQ(shared->maskCount, 1) << "duplicates collide like the source";
  // The first argument is the destination. Each side is tried with the archive duplicate in turn,
  // and the message names the side at fault.
  EXPECT_EQ(ThrownWithKindBy("sprite_merge", {Ref(*shared), Ref(*copy)}),
            "Error: sprite_merge() requires the destination sprite to have been duplicated");
  EXPECT_EQ(ThrownWithKindBy("sprite_merge", {Ref(*copy), Ref(*shared)}),
            "Error: sprite_merge() requires the source sprite to have been duplicated");
  // Archive sprites cannot be deleted by a script; the builtin says so by returning false and does
  // not throw.
  EXPECT_EQ(ValueToBool(CallBuiltin("sprite_delete", {Ref(*archive)})), false);

  // Source and destination are the same object here, so the frames to add must not be walked while
  // the same list grows. The added frames come with a second texture.
  CallBuiltin("sprite_merge", {Ref(*copy), Ref(*copy)});
  EXPECT_EQ(copy->frameCount, 4) << "a sprite merged with itself doubles its frames";
  EXPECT_EQ(copy->ownedTextures.size(), 2u);
}

// Alpha is the mean of the mask's red, green and blue; the mask's own alpha, 0 throughout, plays
// no part.
TEST_F(RuntimeSprites, AlphaFromAMaskSpriteCyclesItsFrames) {
  const auto frames = Pixels(6, 1, [](int32_t, int32_t) { return std::array<uint8_t, 4>{10, 20, 30, 0}; });
  // Mask frame 0: white then pure red; frame 1: mid-grey twice.
  const auto mask = Pixels(4, 1, [](int32_t x, int32_t) {
    return x == 0 ? std::array<uint8_t, 4>{255, 255, 255, 0}
                  : x == 1 ? std::array<uint8_t, 4>{255, 0, 0, 0} : std::array<uint8_t, 4>{128, 128, 128, 0};
  });
  // The sprite has three frames of 2 x 1 and the mask two, so the sprite's frame 2 takes mask
  // frame 0 again.
  CSpriteZT& sprite = FromPixels(frames, 6, 1, 3);
  CSpriteZT& masks = FromPixels(mask, 4, 1, 2);
  CallBuiltin("sprite_set_alpha_from_sprite", {Ref(sprite), Ref(masks)});
  const ByteBlock result = ReadTexturePixels(sprite.ownedTextures.front(), 0, 0, 6, 1);
  // White gives 255, pure red gives (255 + 0 + 0) / 3 = 85 and mid-grey 128. The last pair repeats
  // the first because the mask starts over.
  const std::array<uint8_t, 6> alphas = {255, 85, 128, 128, 255, 85};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(result[i * 4 + 3], alphas[i]) << i;
    // The colours stay as they were; the pixels began with alpha 0, so the alphas checked above
    // come from the mask.
    EXPECT_EQ((std::array{result[i * 4], result[i * 4 + 1], result[i * 4 + 2]}), (std::array<uint8_t, 3>{10, 20, 30}));
  }
}

TEST_F(RuntimeSprites, CollisionMaskKinds) {
  // Alphas 0, 1 and 200: one clear pixel, one at the threshold and one well above it.
  const auto pixels = Pixels(3, 1, [](int32_t x, int32_t) {
    return std::array<uint8_t, 4>{0, 0, 0, static_cast<uint8_t>(x == 0 ? 0 : x == 1 ? 1 : 200)};
  });
  CSpriteZT& sprite = FromPixels(pixels, 3, 1, 1);
  // Only the last two arguments vary between the calls. Kind 0 makes a mask from the pixels and
  // kind 1 uses the box.
  const auto mask = [&](int32_t kind, int32_t tolerance) {
    CallBuiltin("sprite_collision_mask", {Ref(sprite), MakeBoolValue(false), MakeInt32Value(0), MakeInt32Value(0),
                                         MakeInt32Value(0), MakeInt32Value(0), MakeInt32Value(0),
                                         MakeInt32Value(kind), MakeInt32Value(tolerance)});
  };
  mask(0, 0);
  ASSERT_EQ(sprite.runtimeMasks.size(), 1u);
  EXPECT_EQ(sprite.runtimeMasks.front(), (std::vector<uint8_t>{0, 1, 1}));
  // A pixel is solid when its alpha is above the tolerance, not equal to it, so alpha 1 is solid
  // at tolerance 0 and clear at tolerance 1.
  mask(0, 1);
  EXPECT_EQ(sprite.runtimeMasks.front(), (std::vector<uint8_t>{0, 0, 1}));
  mask(1, 0);
  EXPECT_TRUE(sprite.runtimeMasks.empty()) << "box collisions free the masks";
  EXPECT_EQ(sprite.colCheck, 0);
}

TEST_F(RuntimeSprites, QueriesAndTheirMissingCases) {
  const auto pixels = Pixels(4, 2, [](int32_t, int32_t) { return std::array<uint8_t, 4>{1, 1, 1, 255}; });
  CSpriteZT& sprite = FromPixels(pixels, 4, 2, 2);
  // The null entry is set by hand, to see what the queries answer for a frame that has none.
  sprite.frames[1] = nullptr;  // a frame without an entry
  QXObjectBase* info = ValueAsObject(CallBuiltin("sprite_get_info", {Ref(sprite)}));
  ASSERT_NE(info, nullptr);
  std::vector<KeyId> keys;
  // Own keys come in the order they were added, so this fixes both the names and the order a
  // script sees when it lists the struct.
  info->OwnPropertyKeys(keys);
  std::vector<std::string> names;
  for (const KeyId key : keys) names.emplace_back(GetNameText(key));
  EXPECT_EQ(names, (std::vector<std::string>{"width", "height", "xoffset", "yoffset", "transparent", "smooth",
                                             "preload", "type", "bbox_left", "bbox_top", "bbox_right",
                                             "bbox_bottom", "name", "num_subimages", "frame_speed", "frame_type",
                                             "use_mask", "num_masks", "frames", "nineslice"}));
  QXArray* frames = ValueAsArray(info->Get(InternName("frames")));
  QXObjectBase* missing = ValueAsObject(frames->GetElement(1));
  // The missing frame still has its place in the array, with zero size and texture -1, so frame
  // numbers match array indices.
  EXPECT_EQ(Field(missing, "w"), 0);
  EXPECT_EQ(Field(missing, "texture"), -1);
  EXPECT_EQ(Field(ValueAsObject(frames->GetElement(0)), "texture"), sprite.ownedTextures.front());
  // Without an entry the answer describes an untrimmed frame that fills its texture: corners 0, 0,
  // 1, 1, no offsets, and full size in both directions.
  EXPECT_EQ(Doubles(CallBuiltin("sprite_get_uvs", {Ref(sprite), MakeInt32Value(1)})),
            (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  // Frame -1 asks the calling instance for its current frame, and the call here is not made from
  // an instance.
  EXPECT_EQ(ThrownWithKindBy("sprite_get_uvs", {Ref(sprite), MakeInt32Value(-1)}), "TypeError: type error\n")
      << "the global object is no instance";

  EXPECT_FALSE(ValueToBool(CallBuiltin("sprite_exists", {MakeInt32Value(-1)})));
  // A string is answered with false and a logged warning, not with an error; the line is looked
  // for below.
  EXPECT_FALSE(ValueToBool(CallBuiltin("sprite_exists", {MakeStringValue(QXString::FromCString("a"))})));
  EXPECT_EQ(ValueToBool(CallBuiltin("sprite_exists", {MakeInt32Value(sprite.index())})), true);
  EXPECT_NE(LineWith(1, "numeric id"), "");

  const ztval first = CallBuiltin("sprite_get_nineslice", {Ref(sprite)});
  // Compares the script values themselves: both calls must return the same object, so a script's
  // changes to it reach the sprite.
  EXPECT_EQ(CallBuiltin("sprite_get_nineslice", {Ref(sprite)}), first) << "the first call attached the settings";
  // -1 takes the settings off the sprite again, while any other object that is no nine-slice is
  // refused with an error.
  CallBuiltin("sprite_set_nineslice", {Ref(sprite), MakeInt32Value(-1)});
  EXPECT_EQ(sprite.GetNineSlice(), nullptr);
  EXPECT_NE(ThrownWithKindBy("sprite_set_nineslice", {Ref(sprite), MakeObjectValue(NewPlainObject())})
                .find("sprite_set_nineslice: invalid second argument - should be a nineslice object"),
            std::string::npos);

  // Frame 1 gets a usable entry again before the flush and prefetch calls.
  sprite.frames[1] = sprite.frames[0];
  EXPECT_EQ(ValueToInt32(CallBuiltin("sprite_flush", {Ref(sprite)})), 0);
  EXPECT_EQ(ValueToInt32(CallBuiltin("sprite_prefetch", {Ref(sprite)})), 0);
  // The plain number 5 follows a valid sprite, so the result -1 and the logged index show that
  // each element is checked, not just the first.
  ZTLArray* list = NewZTLArrayFromVector({Ref(sprite), MakeInt32Value(5)});
  EXPECT_EQ(ValueToInt32(CallBuiltin("sprite_flush_multi", {list->ToValue()})), -1);
  EXPECT_EQ(LineWith(2, "sprite_flush_multi"), "Error: [sprite_flush_multi] Element at index 1 was not a sprite\n");
  const std::string not_array = ThrownWithKindBy("sprite_flush_multi", {MakeInt32Value(5)});
  EXPECT_NE(not_array.find("argument 'sprites'"), std::string::npos) << not_array;
  EXPECT_NE(not_array.find("type error"), std::string::npos) << not_array;
}

TEST_F(RuntimeSprites, SurfaceRegionsOutsideEveryPixelAreRefused) {
  // Surface ids that do not exist, one negative and one unused. The last region would need 4e18
  // bytes, far more than 32 bits can hold, and must end in the same error, not in an attempt to
  // read it.
  const struct {
    int32_t surface, w, h;
  } cases[] = {{-1, 4, 4}, {12345, 4, 4}, {-1, 1000000000, 1000000000}};
  for (const auto& c : cases) {
    EXPECT_EQ(ThrownWithKindBy("sprite_create_from_surface",
                             {MakeInt32Value(c.surface), MakeInt32Value(0), MakeInt32Value(0), MakeInt32Value(c.w),
                              MakeInt32Value(c.h), MakeBoolValue(false), MakeBoolValue(false), MakeInt32Value(0),
                              MakeInt32Value(0)}),
              "Error: sprite_create_from_surface: invalid surface or region");
  }
}

class DescriptionSprites : public RuntimeSprites {
 protected:
  void SetUp() override {
    RuntimeSprites::SetUp();
    group_ = TextureGroup_Alloc(&group_index_);
    group_->name = "tg";
    group_->texture_ids = {100, 101};
    // The sequence system's part: the descriptions it is asked for, each answered with one resource.
    made_sequences_.clear();
    // The hooks are shared by the whole program, so the old ones are kept and put back in
    // TearDown.
    saved_hooks_ = GetSpriteDrawHooks();
    sequence_ = NewSpriteResource();
    // The lambda captures nothing, so what it records and returns lives in static members. They
    // outlast a test, which is why SetUp clears the list and makes a new resource each time.
    GetSpriteDrawHooks().make_sequence = [](const SpriteSequenceDescription& d) -> ZTResource* {
      made_sequences_.push_back(d);
      return sequence_;
    };
  }
  // Undoes SetUp in reverse: the hooks first, then the group, and the base last, which destroys
  // the sprites.
  void TearDown() override {
    GetSpriteDrawHooks() = saved_hooks_;
    TextureGroup_Delete(group_index_);
    RuntimeSprites::TearDown();
  }
  TextureGroupInfo* group_ = nullptr;
  int32_t group_index_ = -1;
  SpriteDrawHooks saved_hooks_;
  static inline std::vector<SpriteSequenceDescription> made_sequences_;
  static inline ZTResource* sequence_ = nullptr;
};

TEST_F(DescriptionSprites, FramesBoxesAndKeyframesFromTheDescription) {
  // Collects the sprites made, in the description's order, in addition to recording their names in
  // the group.
  std::vector<CSpriteZT*> built;
  TextureGroup_AddSprites(*group_, Json(R"({"sprites": {"spr_a": {"width": 8, "height": 6, "xoffset": 2,
      "frames": [{"x": 1, "y": 2}, {"x": 9, "y": 2, "w": 4, "tp": 1}],
      "bbox_left": 10, "bbox_right": 4,
      "messages": [{"frame": 3, "message": "a"}, {"frame": 3, "message": "b"}, {"frame": 5, "message": "c"}],
      "nineslice": {"left": 1, "right": 2, "top": 3, "bottom": 4, "tilemode_left": 1, "tilemode_right": 0,
                    "tilemode_top": 0, "tilemode_bottom": 0, "tilemode_centre": 2}}}})"),
                          &built);
  ASSERT_EQ(built.size(), 1u);
  const CSpriteZT& s = *built.front();
  EXPECT_EQ(s.name(), "spr_a");
  // The left and right edges are given the wrong way round (10 and 4) and come out swapped. The
  // top is absent and becomes 0; the bottom becomes the height less one, 5.
  EXPECT_EQ((std::array{s.bBoxLeft, s.bBoxTop, s.bBoxRight, s.bBoxBottom}), (std::array{4.0f, 0.0f, 10.0f, 5.0f}));
  const TexturePageEntryRecord a = ReadTexturePageEntry(s.frames[0]), b = ReadTexturePageEntry(s.frames[1]);
  // Frame 0 gives just its position, so its size, crop and original size come from the sprite's 8
  // x 6.
  EXPECT_EQ((std::array{a.x, a.y, a.w, a.h, a.xOffset, a.cropWidth, a.cropHeight, a.ow, a.oh}),
            (std::array<int16_t, 9>{1, 2, 8, 6, 0, 8, 6, 8, 6}));
  // Without "tp" a frame uses the group's first texture, id 100; "tp": 1 picks the second, 101. A
  // given width of 4 replaces the sprite's 8.
  EXPECT_EQ(a.page_key, 100u);
  EXPECT_EQ(b.page_key, 101u);
  EXPECT_EQ(b.w, 4);
  // The sequence the messages ask for gets them in the description's order, with the sprite's speed and
  // origin; the sprite refers to what the sequence system made.
  ASSERT_EQ(made_sequences_.size(), 1u);
  // All messages go into a single sequence. Two of them share frame 3, and both must survive, in
  // the order given.
  const SpriteSequenceDescription& d = made_sequences_[0];
  ASSERT_EQ(d.messages.size(), 3u);
  EXPECT_EQ((std::array{d.messages[0].text, d.messages[1].text, d.messages[2].text}), (std::array<std::string, 3>{"a", "b", "c"}));
  EXPECT_EQ((std::array{d.messages[0].frame, d.messages[2].frame}), (std::array{3.0f, 5.0f}));
  EXPECT_TRUE(d.timings.empty());
  // The description names no speed, so 30 is the default; the origin is the sprite's, with the
  // missing yoffset as 0.
  EXPECT_EQ((std::array{d.playback_speed, d.xorigin, d.yorigin}), (std::array{30.0f, 2.0f, 0.0f}));
  EXPECT_EQ(s.sequenceId, sequence_->index());
  ASSERT_NE(s.GetNineSlice(), nullptr);
  // The description has no "enabled" key: giving a nineslice struct is enough to switch it on.
  EXPECT_TRUE(s.GetNineSlice()->enabled);
  // Element 4 is the centre, so "tilemode_centre" ends up last in the array.
  EXPECT_EQ(s.GetNineSlice()->tileMode[4], 2);
  // The radius depends on size and origin, so it has to be computed after both have been read.
  EXPECT_EQ(s.cullRadius, CSpriteZT::CullRadius(8, 6, 2, 0));
  // Deleting a run-time group goes by these lists, so a sprite left out of them would outlive its
  // group.
  ASSERT_EQ(group_->asset_lists.size(), 1u);
  EXPECT_EQ(group_->asset_lists[0].kind, "sprite");
  EXPECT_EQ(group_->asset_lists[0].names, (std::vector<std::string>{"spr_a"}));
}

// The disc asks for a generated elliptical mask. The other sprite supplies its mask as numbers,
// which cover the collision box and not the whole frame.
TEST_F(DescriptionSprites, ShapeMasksAndGivenMasks) {
  std::vector<CSpriteZT*> built;
  TextureGroup_AddSprites(*group_, Json(R"({"sprites": {
      "disc": {"width": 9, "height": 9, "bbox_kind": 2, "frames": [{"x": 0, "y": 0}]},
      "given": {"width": 4, "height": 3, "bbox_left": 1, "bbox_top": 1, "frames": [{"x": 0, "y": 0}],
                "mask": [1, 0, 1, 1, 1]}}})"),
                          &built);
  ASSERT_EQ(built.size(), 2u);
  const MaskView disc = built[0]->GetMaskData(0);
  ASSERT_TRUE(disc);
  // The centre is (4, 4). Pixel (0, 1) lies at squared distance 16 + 9 = 25 and is outside.
  for (const auto& [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}, {0, 1}}) EXPECT_FALSE(disc.Solid(x, y)) << x << y;
  // Pixel (2, 1) lies at 4 + 9 = 13 and the middles of the edges at 16, all inside.
  for (const auto& [x, y] : {std::pair{4, 4}, {0, 4}, {4, 0}, {8, 4}, {4, 8}, {2, 1}}) EXPECT_TRUE(disc.Solid(x, y)) << x << y;
  // One element per box pixel, row by row, placed at the box: (1, 1) .. (3, 2).
  const MaskView given = built[1]->GetMaskData(0);
  std::vector<int> solid;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) solid.push_back(given.Solid(x, y) ? 1 : 0);
  }
  // The box is 3 x 2, six pixels, but the mask has five values: row 1 gets 1, 0, 1 and row 2 gets
  // 1, 1. The pixel without a value stays clear.
  EXPECT_EQ(solid, (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0}));
}

TEST_F(DescriptionSprites, BadDescriptionsRaiseTheirErrors) {
  // The errors name the sprite or the texture index, so a script author can find the entry at
  // fault. A mask with more values than the box has pixels is refused (5 for a 2 x 2 sprite),
  // though a shorter one is accepted in the test above. Box kind 0 needs masks from the
  // description, hence "Expected 1 got 0".
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"other": 1})", "Error: texturegroup_add :: could not find 'sprites' struct"},
      {R"({"sprites": {"e": 5}})", "Error: texturegroup_add :: sprite definition 'e' must be a struct"},
      {R"({"sprites": {"k": {"width": 9, "height": 9, "bbox_kind": 1, "frames": []}}})",
       "Error: Unable to set collision mask for sprite 'k'"},
      {R"({"sprites": {"m": {"width": 2, "height": 2, "frames": [{"x": 0, "y": 0}], "masks": [[1], [0]]}}})",
       "Error: texturegroup_add :: Unexpected number of masks for sprite 'm'. Expected 1 got 2"},
      {R"({"sprites": {"z": {"width": 2, "height": 2, "bbox_kind": 0, "frames": [{"x": 0, "y": 0}]}}})",
       "Error: texturegroup_add :: Unexpected number of masks for sprite 'z'. Expected 1 got 0"},
      {R"({"sprites": {"n": {"width": 2, "height": 2, "frames": [{"x": 0, "y": 0}], "mask": [1, 1, 1, 1, 1]}}})",
       "Error: texturegroup_add :: Unexpected size of mask 0 for sprite 'n'. Expected 4 got 5"},
      {R"({"sprites": {"t": {"width": 2, "height": 2, "frames": [{"x": 0, "y": 0, "tp": 99}]}}})",
       "Error: texturegroup_add :: texture index 99 out of range for sprite 't'"},
      {R"({"sprites": {"f": {"width": 2, "height": 2, "frames": 3}}})", "TypeError: type error"},
  };
  for (const auto& c : cases) {
    QXObjectBase* description = Json(c.json);
    // Stays empty if nothing is thrown, and then the search below fails and reports the case.
    std::string thrown;
    try {
      // The list of built sprites is optional; null means that the caller does not want it.
      TextureGroup_AddSprites(*group_, description, nullptr);
    } catch (const ZTScriptException&) {
      thrown = GetErrorText(GetVMErrorState().pending_thrown_value);
    }
    EXPECT_NE(thrown.find(c.error), std::string::npos) << c.json << " gave " << thrown;
  }
}

TEST_F(DescriptionSprites, GroupsAddedAndDeletedThroughTheBuiltins) {
  const auto text = [](std::string_view s) { return MakeStringValue(QXString::FromStringView(s.data(), s.size())); };
  // An empty file list: the group is made without textures, so no image file is needed.
  const ztval no_files = NewZTLArray(0)->ToValue();
  const char* description = R"({"sprites": {"spr_x": {"width": 2, "height": 2, "frames": [{"x": 0, "y": 0}]}}})";
  EXPECT_EQ(ThrownWithKindBy("texturegroup_add", {text("tg"), no_files, text(description)}),
            "Error: texturegroup_add :: Texture group with name 'tg' already exists\n");
  // The files argument may also be a single name in place of an array. The name check comes first,
  // so this needs a group name not in use.
  EXPECT_EQ(ThrownWithKindBy("texturegroup_add", {text("late"), text("no_such_file.png"), text(description)}),
            "Error: texturegroup_add :: Unable to find texture 'no_such_file.png'\n");
  EXPECT_FALSE(ValueToBool(CallBuiltin("texturegroup_exists", {text("late")}))) << "a failed add leaves no group";
  // Marks where the failed add's sprites would land in the table.
  const size_t sprites_before = CSpriteZT::Table().size();
  // The first sprite is valid and gets built; the second asks for texture 0 of a group that has
  // none. The failure thus comes halfway, with something to undo.
  EXPECT_NE(ThrownWithKindBy("texturegroup_add",
                           {text("bad"), no_files, text(R"({"sprites": {"ok": {"width": 1, "height": 1,
                               "frames": []}, "t": {"width": 1, "height": 1, "frames": [{"x": 0, "y": 0, "tp": 0}]}}})")}),
            "");
  EXPECT_FALSE(ValueToBool(CallBuiltin("texturegroup_exists", {text("bad")})));
  // The table may keep its new slots after the undo, so the check is that each one is empty, not
  // that the table has shrunk.
  for (size_t i = sprites_before; i < CSpriteZT::Table().size(); ++i) {
    EXPECT_EQ(FindSprite(static_cast<int32_t>(i)), nullptr) << "sprites of a failed add go with it";
  }

  // This frame names no "tp", so it is accepted although the group has no textures, unlike the
  // frame with "tp": 0 above.
  CallBuiltin("texturegroup_add", {text("run"), no_files, text(description)});
  const std::vector<double> none = Doubles(CallBuiltin("texturegroup_get_textures", {text("run")}));
  EXPECT_TRUE(none.empty());
  QXArray* sprites = ValueAsArray(CallBuiltin("texturegroup_get_sprites", {text("run")}));
  ASSERT_NE(sprites, nullptr);
  ASSERT_EQ(sprites->length(), 1u);
  const CSpriteZT* made = ValueToResourceOf<CSpriteZT>(sprites->GetElement(0));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "spr_x");
  // Kept as a number because the sprite is gone after the delete, and the pointer must not be used
  // then.
  const int32_t made_index = made->index();
  // The fixture allocated "tg" directly and not through texturegroup_add, so the builtin refuses
  // to delete it and returns false.
  EXPECT_FALSE(ValueToBool(CallBuiltin("texturegroup_delete", {text("tg")}))) << "not a run-time group";
  EXPECT_TRUE(ValueToBool(CallBuiltin("texturegroup_delete", {text("run")})));
  EXPECT_EQ(FindSprite(made_index), nullptr);
  QXArray* names = ValueAsArray(CallBuiltin("texturegroup_get_names", {}));
  // Just "tg" is left: neither the failed adds nor the deleted group leave a name behind.
  ASSERT_EQ(names->length(), 1u);
  EXPECT_EQ(ValueAsString(names->GetElement(0))->view(), "tg");
  EXPECT_EQ(ThrownWithKindBy("texturegroup_get_sprites", {text("run")}),
            "Error: texturegroup_get_sprites() - invalid texture group name");
}

TEST_F(DescriptionSprites, DeletingAGroupDeletesTheFontsItLists) {
  CFontZT* listed = NewFont();
  listed->SetName("fnt_listed");
  CFontZT* kept = NewFont();
  kept->SetName("fnt_kept");
  // The indices are read now because the listed font no longer exists when they are looked up.
  const int32_t listed_index = listed->index(), kept_index = kept->index();
  int32_t index = -1;
  TextureGroupInfo* group = TextureGroup_Alloc(&index);
  group->name = "fonts_group";
  // This mode marks the group as made at run time; without it texturegroup_delete would return
  // false, as it does for "tg" above.
  group->mode = static_cast<int32_t>(TextureGroupMode::Files);
  // The second name belongs to no font. Deleting must skip it and still succeed.
  group->asset_lists.push_back({"font", {"fnt_listed", "fnt_missing"}});
  ASSERT_TRUE(ValueToBool(CallBuiltin("texturegroup_delete", {MakeStringValue(QXString::FromStdString("fonts_group"))})));
  EXPECT_EQ(FindFont(listed_index), nullptr);
  EXPECT_EQ(FindFont(kept_index), kept);
  // No group lists this font, so the test deletes it itself.
  DeleteFont(kept_index);
}

}  // namespace
}  // namespace zt
