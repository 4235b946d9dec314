// Skeleton sprites: data built from a skeleton tail (texts scrambled, pages textured from embedded images or
// files), instances' animation time and queries, drawing on the recording device, and the bounds tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "images/image_codecs.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"
#include "sandbox/file_sources.h"
#include "timing/game_timer.h"
#include "sprite_test_support.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites_world.h"

namespace zt::testing {
namespace {

void Word(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

std::vector<uint8_t> Png(int32_t w, int32_t h, uint8_t shade) {
  // Named per process: ctest runs this file's tests in processes of their own, side by side.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("skeleton_sprites_" + std::to_string(::getpid()) + ".png")).string();
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4), shade);
  EXPECT_EQ(SavePNGFile(path, pixels.data(), w, h), 0);
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(path);
  return bytes;
}

// A version-2 tail: the texts scrambled from `seed`, then the image records.
std::vector<uint8_t> Tail(std::string json, std::string atlas, const std::vector<std::vector<uint8_t>>& images,
                          uint8_t seed = kSkeletonScrambleSeed) {
  std::vector<uint8_t> out;
  Word(out, 2);
  Word(out, 0);
  Word(out, static_cast<int32_t>(json.size()));
  Word(out, static_cast<int32_t>(atlas.size()));
  Word(out, static_cast<int32_t>(images.size()));
  Word(out, 0);
  ScrambleSkeletonText(reinterpret_cast<uint8_t*>(json.data()), json.size(), seed);
  ScrambleSkeletonText(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size(), seed);
  out.insert(out.end(), json.begin(), json.end());
  out.insert(out.end(), atlas.begin(), atlas.end());
  for (const auto& image : images) {
    Word(out, 1);
    Word(out, 1);
    Word(out, static_cast<int32_t>(image.size()));
    out.insert(out.end(), image.begin(), image.end());
  }
  return out;
}

constexpr const char* kOneRegionAtlas = "page.png\nsize: 32, 32\nsq\n  xy: 0, 0\n  size: 32, 32\n";
// One bone; a 20 x 10 region and a bounding box from (-1.6, -2) to (10.4, 3) in the bone's space; one
// 1-second animation with an event at 0.5 s.
constexpr const char* kSkeleton = R"({"bones":[{"name":"root"}],
  "slots":[{"name":"body","bone":"root","attachment":"sq"},{"name":"hit","bone":"root","attachment":"box"}],
  "skins":[{"name":"default","attachments":{"body":{"sq":{"width":20,"height":10}},
    "hit":{"box":{"type":"boundingbox","vertexCount":4,"vertices":[-1.6,-2,10.4,-2,10.4,3,-1.6,3]}}}}],
  "events":{"ping":{}},
  "animations":{"walk":{"bones":{"root":{"translate":[{"time":0,"x":0},{"time":1,"x":60}]}},
                        "events":[{"time":0.5,"name":"ping"}]}}})";

class SkeletonSpriteTest : public SpriteBatchTest {
 protected:
  CSpriteZT& AddSkeletonSprite(const std::vector<uint8_t>& tail) {
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->SetName("skel");
    sprite->spriteType = 2;
    sprite->playbackSpeed = 60;
    sprite->skeleton = SkeletonAnimation::Load(tail.data(), tail.size());
    return *sprite;
  }
};

TEST_F(SkeletonSpriteTest, PagesTakeTheEmbeddedImagesInOrderThenTheLastOne) {
  std::string atlas;
  for (int p = 0; p < 5; ++p) atlas += "p" + std::to_string(p) + ".png\nr" + std::to_string(p) + "\n  xy: 0, 0\n  size: 1, 1\n\n";
  const std::vector<std::vector<uint8_t>> images = {Png(4, 4, 10), Png(8, 4, 20), Png(2, 6, 30)};
  for (const uint8_t seed : {kSkeletonScrambleSeed, uint8_t{0x11}}) {  // any producer's seed reads
    const size_t textures_before = TextureTable_Count();
    CSpriteZT& sprite = AddSkeletonSprite(Tail(R"({"bones":[{"name":"root"}]})", atlas, images, seed));
    SkeletonAnimation& data = *sprite.skeleton;
    ASSERT_TRUE(data.skeletonData);
    ASSERT_EQ(data.GetAtlasPageCount(), 5);
    std::vector<int32_t> ids;
    for (int p = 0; p < 5; ++p) ids.push_back(data.GetAtlasPageTexture(p));
    // Pages past the last image share its record: each registers a texture of its own from image 2's
    // bytes, and the record keeps the last one made.
    EXPECT_EQ(TextureTable_Count() - textures_before, 5u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ids[2], ids[3]);
    EXPECT_EQ(ids[3], ids[4]);
    EXPECT_EQ(data.embedded[2]->textureId, ids[4]);
    const int32_t widths[] = {4, 8, 2, 2, 2}, heights[] = {4, 4, 6, 6, 6};
    for (size_t p = 0; p < 5; ++p) {
      ASSERT_NE(Texture_Find(ids[p]), nullptr);
      EXPECT_EQ(Texture_Find(ids[p])->width, widths[p]) << p;
      EXPECT_EQ(data.atlas->pages[p].height, heights[p]) << p;
    }
    EXPECT_EQ(data.GetAtlasPageTexture(7), ids[0]);
    EXPECT_EQ(data.GetAtlasPageTexture(-3), ids[0]);
  }
}

TEST_F(SkeletonSpriteTest, PagesFromFilesRawOrUndecodable) {
  const auto root = std::filesystem::temp_directory_path() / ("skeleton_sprites_bundle_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  RegisterFileSource(kBundleSource, ResolveBundlePath, root);
  std::vector<uint8_t> raw = {'R', 'A', 'W', ' '};
  Word(raw, 4);
  Word(raw, 2);
  Word(raw, 0);
  for (int i = 0; i < 32; ++i) raw.push_back(static_cast<uint8_t>(i));
  std::ofstream(root / "raw.bin", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), 48);
  std::ofstream(root / "junk.bin", std::ios::binary) << "not an image at all";
  CSpriteZT& sprite = AddSkeletonSprite(
      Tail(R"({"bones":[{"name":"root"}]})", "raw.bin\nr\n  xy: 0, 0\n  size: 1, 1\n\njunk.bin\nq\n  xy: 0, 0\n  size: 1, 1\n", {}));
  SkeletonAnimation& data = *sprite.skeleton;
  ASSERT_TRUE(data.skeletonData);
  const int32_t raw_id = data.GetAtlasPageTexture(0);
  ASSERT_NE(raw_id, -1);
  EXPECT_EQ(Texture_Find(raw_id)->width, 4);
  EXPECT_EQ(Texture_Find(raw_id)->height, 2);
  EXPECT_EQ(data.atlas->pages[0].width, 4);
  EXPECT_EQ(data.GetAtlasPageTexture(1), -1);
  std::filesystem::remove_all(root);
}

TEST_F(SkeletonSpriteTest, DamagedTailsAndTextsDropTheData) {
  const auto png = Png(2, 2, 1);
  auto short_images = Tail(kSkeleton, kOneRegionAtlas, {png});
  short_images.resize(short_images.size() - 3);  // the image record runs past the tail
  EXPECT_FALSE(AddSkeletonSprite(short_images).skeleton->skeletonData);
  EXPECT_FALSE(AddSkeletonSprite(Tail(R"({"bones":[{"name":"a","parent":"b"}]})", kOneRegionAtlas, {png}))
                   .skeleton->skeletonData);
  EXPECT_FALSE(AddSkeletonSprite(Tail("{\"bones\":", kOneRegionAtlas, {png})).skeleton->skeletonData);
  // An instance over dropped data answers its defaults.
  CSkeletonInstance inst(nullptr, AddSkeletonSprite(Tail("[", kOneRegionAtlas, {png})).skeleton.get(), nullptr);
  EXPECT_FALSE(inst.Update(1, 0, 0, 1, 1, 0, nullptr, nullptr, false));
  EXPECT_EQ(inst.GetSlotColour("body"), -1);
  EXPECT_EQ(inst.GetBoundsCount(), 0);
}

TEST_F(SkeletonSpriteTest, FramesBecomeAnimationTime) {
  // 60 frames a second: "walk" is 60 frames long and moves the root 1 unit a frame.
  CSpriteZT& sprite = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  CSkeletonInstance inst(nullptr, sprite.skeleton.get(), &sprite);
  ASSERT_EQ(inst.GetAnimationName(0), "walk");
  EXPECT_FLOAT_EQ(inst.GetTrackFrames(0), 60.0f);
  auto root_x = [&] { return inst.skeleton->bones[0].x; };
  inst.Update(58, 0, 0, 1, 1, 0, nullptr, &sprite, false);
  EXPECT_NEAR(root_x(), 58, 1e-3);
  inst.direction = 1;
  inst.Update(2, 0, 0, 1, 1, 0, nullptr, &sprite, false);  // forwards through the wrap: 4 frames on
  EXPECT_NEAR(inst.state->GetCurrent(0)->track_time * 60, 62, 1e-3);
  EXPECT_NEAR(root_x(), 2, 1e-3);
  EXPECT_EQ(inst.direction, 0);  // a jump of half the length or more sets no direction
  inst.Update(58, 0, 0, 1, 1, 0, nullptr, &sprite, false);  // no direction: 56 frames straight on
  EXPECT_NEAR(inst.state->GetCurrent(0)->track_time * 60, 118, 1e-3);
  inst.lastFrame = 58, inst.direction = 0;
  inst.Update(2, 0, 0, 1, 1, 0, nullptr, &sprite, false);  // without a direction: 56 frames back
  EXPECT_NEAR(root_x(), 2, 1e-3);
  // A change of 0.000005 frames is none: the pose is left alone and nothing is reported.
  inst.Update(0, 0, 0, 1, 1, 0, nullptr, &sprite, true);
  EXPECT_FALSE(inst.Update(0.000005f, 0, 0, 1, 1, 0, nullptr, &sprite, true));

  inst.SetFrame(0, 75);
  EXPECT_FLOAT_EQ(inst.state->GetCurrent(0)->track_time, 0.25f);
  EXPECT_TRUE(inst.dirty);
  EXPECT_FLOAT_EQ(inst.GetFrame(0), 15.0f);
  EXPECT_EQ(inst.GetEventFrames("walk", "ping"), (std::vector<float>{30.0f}));
  EXPECT_TRUE(inst.GetEventFrames("walk", "nothing").empty());
  EXPECT_EQ(inst.GetAnimationFrames("walk"), 60);
  EXPECT_EQ(inst.GetAnimationFrames("missing"), 0);
}

// The animation lengths particles stretch over a life: by index, -1 past either end and without data.
TEST_F(SkeletonSpriteTest, AnimationLengthsByIndex) {
  CSpriteZT& sprite = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  EXPECT_FLOAT_EQ(sprite.GetSkeletonAnimationLength(0), 1.0f);
  EXPECT_FLOAT_EQ(sprite.GetSkeletonAnimationLength(1), -1.0f);
  EXPECT_FLOAT_EQ(sprite.GetSkeletonAnimationLength(-1), -1.0f);
  CSpriteZT& broken = AddSkeletonSprite(Tail("not json", kOneRegionAtlas, {Png(32, 32, 5)}));
  EXPECT_FLOAT_EQ(broken.GetSkeletonAnimationLength(0), -1.0f);
  CSpriteZT bitmap;
  EXPECT_FLOAT_EQ(bitmap.GetSkeletonAnimationLength(0), -1.0f);
}

TEST_F(SkeletonSpriteTest, SlotColoursAndAttachments) {
  CSpriteZT& sprite = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  CSkeletonInstance inst(nullptr, sprite.skeleton.get(), &sprite);
  EXPECT_EQ(inst.GetSlotColour("body"), -1);  // white, opaque: the same as a missing slot
  inst.SetSlotColour("body", 0x00336699);
  inst.SetSlotAlpha("body", 3.0f);
  EXPECT_EQ(static_cast<uint32_t>(inst.GetSlotColour("body")), 0xFF336699u);
  EXPECT_FLOAT_EQ(inst.GetSlotAlpha("body"), 1.0f);
  EXPECT_FLOAT_EQ(inst.GetSlotAlpha("nothing"), 1.0f);
  EXPECT_EQ(inst.GetAttachment("body"), "sq");
  inst.SetAttachment("body", nullptr, false);
  EXPECT_EQ(inst.GetAttachment("body"), "");
  inst.SetAttachment("body", "sq", false);
  EXPECT_EQ(inst.GetAttachment("body"), "sq");
  EXPECT_EQ(sprite.skeleton->GetSlotAttachmentNames("body"), (std::vector<std::string>{"sq"}));
  EXPECT_TRUE(sprite.skeleton->GetSlotAttachmentNames("nothing").empty());
}

TEST_F(SkeletonSpriteTest, RegionsDrawAsTwoTrianglesTintedAndTurned) {
  CSpriteZT& sprite = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  ASSERT_TRUE(sprite.skeleton->skeletonData);
  GetGPUState().blend_src = 2;  // neither switch on: no blend factor is touched
  GetSkeletonBlendSwitches().blend_override = false;
  const auto drawn = Record([&] { DrawSkeleton(sprite, nullptr, nullptr, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 0.5f, nullptr); });
  EXPECT_EQ(GetGPUState().blend_src, 2);
  ASSERT_EQ(drawn.size(), 1u);
  const auto& v = drawn[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  // Corners bottom-left, top-left, top-right, bottom-right of the image (y grows down on screen), drawn as
  // 0, 1, 2, 2, 3, 0.
  const float want[6][2] = {{90, 55}, {90, 45}, {110, 45}, {110, 45}, {110, 55}, {90, 55}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(v[i].x, want[i][0], 1e-4) << i;
    EXPECT_NEAR(v[i].y, want[i][1], 1e-4) << i;
    EXPECT_EQ(v[i].colour, 0x7FFFFFFFu) << i;
  }
  // Turned by 90 degrees about the skeleton's position: the offset (10, 0) lands at (0, -10).
  const auto turned = Record([&] { DrawSkeleton(sprite, nullptr, nullptr, 0, 100, 50, 1, 1, 90, 0xFFFFFF, 1, nullptr); });
  ASSERT_EQ(turned.size(), 1u);
  const DefaultVertex& top_right = turned[0].vertices[2];  // offset (10, -5) → (-5, -10)
  EXPECT_NEAR(top_right.x, 95, 1e-4);
  EXPECT_NEAR(top_right.y, 40, 1e-4);
  GetSkeletonBlendSwitches().blend_override = true;
}

TEST_F(SkeletonSpriteTest, BoundsBoxAndCollisions) {
  CSpriteZT& sprite = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  CSkeletonInstance inst(nullptr, sprite.skeleton.get(), &sprite);
  inst.skeleton->y_down = false;  // the box reads in the bone's own axes
  int32_t l = 0, t = 0, r = 0, b = 0;
  ASSERT_TRUE(inst.GetCollisionBox(0, 0, 0, 1, 1, 0, &l, &t, &r, &b));
  EXPECT_EQ(l, -1);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(b, 3);
  const float pose[6] = {0, 0, 0, 1, 1, 0};
  EXPECT_TRUE(inst.CollidePoint(pose, 5, 0));
  EXPECT_FALSE(inst.CollidePoint(pose, 11, 0));
  EXPECT_TRUE(inst.CollideLine(pose, -5, 0, 5, 0));
  EXPECT_TRUE(inst.CollideRectangle(pose, 2, -1, 4, 1));  // wholly inside: no edge crossed, still a hit
  EXPECT_TRUE(inst.CollideRectangle(pose, -10, -10, 20, 20));  // wholly around the polygon
  EXPECT_FALSE(inst.CollideRectangle(pose, 20, 20, 30, 30));
  CSkeletonInstance other(nullptr, sprite.skeleton.get(), &sprite);
  other.skeleton->y_down = false;
  const float inside[6] = {0, 2, 0, 0.1f, 0.1f, 0};
  EXPECT_TRUE(inst.CollideSkeleton(pose, other, inside));  // one polygon wholly inside the other
  const float away[6] = {0, 100, 100, 1, 1, 0};
  EXPECT_FALSE(inst.CollideSkeleton(pose, other, away));
  // Turned by 90 degrees about the skeleton's position.
  ASSERT_TRUE(inst.GetCollisionBox(0, 0, 0, 1, 1, 90, &l, &t, &r, &b));
  EXPECT_EQ(l, -1);  // x from -2 to 3
  EXPECT_EQ(r, 3);
  EXPECT_EQ(t, -9);  // y from -10.4 to 1.6
  EXPECT_EQ(b, 2);
}

// The script-facing forms at the game's rate: positions over a 40-frame track, event frames at 30 a second,
// and the two drawing switches' starting values.
TEST_F(SkeletonSpriteTest, PositionsAndEventFramesAtTheGameRate) {
  if (GetGameTimer() == nullptr) InitTiming();
  const double rate = GetGameTimer()->target_rate();
  GetGameTimer()->SetTargetFPS(40);
  CSpriteZT& sprite = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  CSkeletonInstance inst(nullptr, sprite.skeleton.get(), &sprite);
  const struct { double position; float frame; } cases[] = {{1.25, 10}, {-0.25, 30}, {1.0, 0}, {0.999, 39}};
  for (const auto& c : cases) {
    SetSkeletonTrackPosition(inst, 0, c.position);
    EXPECT_FLOAT_EQ(inst.GetFrame(0), c.frame) << c.position;
  }
  inst.SetFrame(0, 39.9f);
  EXPECT_DOUBLE_EQ(SkeletonTrackPosition(inst, 0), 39.0 / 40);
  SetSkeletonTrackPosition(inst, 3, 0.5);  // an empty track: nothing
  EXPECT_EQ(SkeletonTrackPosition(inst, 3), 0.0);
  GetGameTimer()->SetTargetFPS(30);
  EXPECT_EQ(inst.GetEventFrames("walk", "ping"), (std::vector<float>{15.0f}));
  GetGameTimer()->SetTargetFPS(rate);
  const SkeletonSpritesState fresh;
  EXPECT_FALSE(fresh.blend.blend_modes);
  EXPECT_TRUE(fresh.blend.blend_override);
}

// Custom attachments cut from a bitmap sprite's frame: shown by name, found only as custom when asked so,
// replaced in every slot that shows them, refused twice under one name, destroyed out of their slots.
TEST_F(SkeletonSpriteTest, CustomAttachmentsFromSpriteFrames) {
  CSpriteZT& skel = AddSkeletonSprite(Tail(kSkeleton, kOneRegionAtlas, {Png(32, 32, 5)}));
  CSpriteZT& gem = AddSprite("gem", 8, 4,
                             {Entry(0, 0, 8, 4, 0, 0, 8, 4, 8, 4), Entry(16, 0, 8, 4, 0, 0, 8, 4, 8, 4),
                              Entry(32, 0, 8, 4, 0, 0, 8, 4, 8, 4), Entry(64, 32, 8, 4, 0, 0, 8, 4, 8, 4)});
  CSkeletonInstance inst(nullptr, skel.skeleton.get(), &skel);
  inst.CreateAttachmentFromSprite("gem", gem, -1, 0, 0, 1, 1, 0, 0xFFFFFF, 1, false);  // frame -1 cuts frame 3
  ASSERT_EQ(inst.customCount(), 1);
  const skeleton::AtlasRegion& region = *inst.customAttachments[0]->region;
  EXPECT_FLOAT_EQ(region.u, 64.0f / 256);
  EXPECT_FLOAT_EQ(region.v, 32.0f / 128);
  EXPECT_FLOAT_EQ(region.u2, 72.0f / 256);
  EXPECT_EQ(inst.customAtlases[0]->pages[0].name, "gem");

  EXPECT_TRUE(inst.FindAttachment("body", "gem", true));
  EXPECT_FALSE(inst.FindAttachment("body", "sq", true));  // a skin's name is not a custom one
  EXPECT_TRUE(inst.FindAttachment("body", "sq", false));
  inst.SetAttachment("body", "gem", false);
  inst.SetAttachment("hit", "gem", true);
  EXPECT_EQ(inst.GetAttachment("body"), "gem");
  EXPECT_EQ(inst.GetAttachment("hit"), "gem");

  EXPECT_THROW(inst.CreateAttachmentFromSprite("gem", gem, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, false), ZTScriptException);
  inst.CreateAttachmentFromSprite("gem", gem, 1, 0, 0, 1, 1, 0, 0xFFFFFF, 1, true);
  ASSERT_EQ(inst.customCount(), 1);
  const skeleton::Attachment* replaced = inst.customAttachments[0].get();
  EXPECT_EQ(inst.skeleton->FindSlot("body")->attachment, replaced);  // both slots show the new one
  EXPECT_EQ(inst.skeleton->FindSlot("hit")->attachment, replaced);
  EXPECT_FLOAT_EQ(inst.customAttachments[0]->region->u, 16.0f / 256);

  EXPECT_TRUE(inst.DestroyCustomAttachment("gem"));
  EXPECT_FALSE(inst.DestroyCustomAttachment("gem"));
  EXPECT_EQ(inst.GetAttachment("body"), "");
  EXPECT_FALSE(inst.FindAttachment("body", "gem", true));
}

// Skins made from the data's skins, given to an instance and copied by a clone; clones also copy custom
// attachments, slot attachments and mixes.
TEST_F(SkeletonSpriteTest, ScriptSkinsAndClones) {
  const std::string json = R"({"bones":[{"name":"root"}],
    "slots":[{"name":"a","bone":"root"},{"name":"b","bone":"root"}],
    "skins":[{"name":"default","attachments":{}},
             {"name":"red","attachments":{"a":{"sq":{"width":4,"height":4}}}},
             {"name":"blue","attachments":{"b":{"sq":{"width":6,"height":6}}}}],
    "animations":{"idle":{},"run":{}}})";
  CSpriteZT& skel = AddSkeletonSprite(Tail(json, kOneRegionAtlas, {Png(32, 32, 5)}));
  ASSERT_TRUE(skel.skeleton->skeletonData);
  CSkeletonInstance inst(nullptr, skel.skeleton.get(), &skel);
  CSkeletonSkin* mix = inst.CreateSkin("mix", {"red", "nothing", "blue"});
  EXPECT_EQ(mix->created, 1);
  EXPECT_EQ(mix->skin->attachments.size(), 2u);
  inst.SetSkin(mix);
  EXPECT_EQ(mix->ref_count(), 1u);
  EXPECT_EQ(inst.GetSkinName(), "mix");
  inst.SetAttachment("a", "sq", false);
  inst.SetAttachment("b", "sq", false);
  EXPECT_EQ(inst.skeleton->FindSlot("b")->attachment, mix->skin->Get(1, "sq"));

  CSpriteZT& gem = AddSprite("gem", 8, 4, {Entry(0, 0, 8, 4, 0, 0, 8, 4, 8, 4)});
  inst.CreateAttachmentFromSprite("gem", gem, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, false);
  inst.SetAnimation("run", 0, true);
  inst.SetMix("run", "idle", 0.25f);
  {
    CSkeletonInstance clone;
    clone.CloneFrom(inst);
    EXPECT_EQ(clone.GetAnimationName(0), "run");
    EXPECT_EQ(clone.GetSkinName(), "mix");
    EXPECT_EQ(mix->ref_count(), 2u);
    EXPECT_EQ(clone.customCount(), 1);
    EXPECT_EQ(clone.GetAttachment("b"), "sq");
    EXPECT_FLOAT_EQ(clone.stateData->GetMix(skel.skeleton->skeletonData->FindAnimation("run"),
                                            skel.skeleton->skeletonData->FindAnimation("idle")),
                    0.25f);
  }
  EXPECT_EQ(mix->ref_count(), 1u);
}

// Animation events reach the owner of the current skeleton instance with their map in event_data, and
// reach nobody without one.
struct SeenEvent {
  std::string name, text;
  double track = -1, integer = 0, real = 0;
};
std::vector<SeenEvent>& SeenEvents() {
  static std::vector<SeenEvent> seen;
  return seen;
}

TEST_F(SkeletonSpriteTest, AnimationEventsFillEventDataOnlyWithACurrentInstance) {
  const std::string json = R"({"bones":[{"name":"root"}],
    "events":{"ping":{"string":"from data"},"pong":{}},
    "animations":{"walk":{"bones":{"root":{"translate":[{"time":0},{"time":1,"x":60}]}},
      "events":[{"time":0.25,"name":"ping","int":3,"float":1.5},{"time":0.5,"name":"pong","string":""},
                {"time":0.75,"name":"ping","string":"own"}]}}})";
  CSpriteZT& skel = AddSkeletonSprite(Tail(json, kOneRegionAtlas, {Png(32, 32, 5)}));
  ASSERT_TRUE(skel.skeleton->skeletonData);
  SetSkeletonOwnerEventRunner([](ZTInstance*, SkeletonOwnerEvent event) {
    if (event != SkeletonOwnerEvent::AnimationEvent) return;
    CDS_Map* map = FindDS<CDS_Map>(event_data());
    ASSERT_NE(map, nullptr);
    SeenEvent e;
    e.name = ValueToString(*map->FindValue("name"))->view();
    e.text = ValueToString(*map->FindValue("string"))->view();
    e.track = ValueToReal(*map->FindValue("track"));
    e.integer = ValueToReal(*map->FindValue("integer"));
    e.real = ValueToReal(*map->FindValue("float"));
    SeenEvents().push_back(e);
  });
  SeenEvents().clear();
  auto* owner = new ZTInstance();  // the deferred pass deletes it once released
  owner->AddRef();
  {
    CSkeletonInstance quiet(owner, skel.skeleton.get(), &skel);
    quiet.Update(0, 0, 0, 1, 1, 0, nullptr, &skel, false);
    quiet.Update(50, 0, 0, 1, 1, 0, nullptr, &skel, false);  // 50 of 60 frames at 60 a second, none current
  }
  EXPECT_TRUE(SeenEvents().empty());
  CSkeletonInstance inst(owner, skel.skeleton.get(), &skel);
  CSkeletonInstance* previous = SetCurrentSkeletonInstance(&inst);
  inst.Update(0, 0, 0, 1, 1, 0, nullptr, &skel, false);
  inst.Update(20, 0, 0, 1, 1, 0, nullptr, &skel, false);
  EXPECT_EQ(SeenEvents().size(), 1u);
  inst.Update(50, 0, 0, 1, 1, 0, nullptr, &skel, false);
  SetCurrentSkeletonInstance(previous);
  SetSkeletonOwnerEventRunner(nullptr);
  ASSERT_EQ(SeenEvents().size(), 3u);
  EXPECT_EQ(SeenEvents()[0].name, "ping");
  EXPECT_EQ(SeenEvents()[0].text, "from data");  // no string of its own: the event data's
  EXPECT_EQ(SeenEvents()[0].track, 0);
  EXPECT_EQ(SeenEvents()[0].integer, 3);
  EXPECT_EQ(SeenEvents()[0].real, 1.5);
  EXPECT_EQ(SeenEvents()[1].name, "pong");
  EXPECT_EQ(SeenEvents()[1].text, "");  // its own empty string stands
  EXPECT_EQ(SeenEvents()[2].text, "own");
  EXPECT_TRUE(Is(event_data(), ValueKind::Undefined));  // the map is gone after the handler
  owner->Release();
}

// The slots under a point, topmost first, in the skeleton's pose at the instance's place.
TEST_F(SkeletonSpriteTest, SlotsUnderAPointTopmostFirst) {
  const std::string json = R"({"bones":[{"name":"root"}],
    "slots":[{"name":"back","bone":"root","attachment":"sq"},{"name":"front","bone":"root","attachment":"small"},
             {"name":"hit","bone":"root","attachment":"box"}],
    "skins":[{"name":"default","attachments":{"back":{"sq":{"width":20,"height":20}},
      "front":{"small":{"path":"sq","width":6,"height":6,"x":5}},
      "hit":{"box":{"type":"boundingbox","vertexCount":3,"vertices":[-8,-8,-2,-8,-8,-2]}}}}]})";
  CSpriteZT& skel = AddSkeletonSprite(Tail(json, kOneRegionAtlas, {Png(32, 32, 5)}));
  ASSERT_TRUE(skel.skeleton->skeletonData);
  CDS_List* list = NewDSList();
  AddGCRoot(list);
  auto names = [&](float px, float py) {
    FindSlotsAtPoint(*skel.skeleton->skeletonData, nullptr, nullptr, nullptr, 0, 100, 50, 1, 1, 0, px, py, *list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->Size(); ++i) out.emplace_back(ValueToString(list->FindValue(i))->view());
    return out;
  };
  EXPECT_EQ(names(105, 50), (std::vector<std::string>{"front", "back"}));
  EXPECT_EQ(names(95, 50), (std::vector<std::string>{"back"}));
  EXPECT_EQ(names(93, 56), (std::vector<std::string>{"hit", "back"}));  // y down: the box lies below
  EXPECT_TRUE(names(200, 50).empty());
  RemoveGCRoot(list);
}

// ztpack's skeleton field goes through this writer: the tail it builds reads back whole.
TEST_F(SkeletonSpriteTest, BuiltTailsReadBack) {
  const std::vector<SkeletonTailImage> pages = {{32, 32, Png(32, 32, 9)}};
  const std::vector<uint8_t> tail = BuildSkeletonTail(kSkeleton, kOneRegionAtlas, pages);
  CSpriteZT& sprite = AddSkeletonSprite(tail);
  ASSERT_TRUE(sprite.skeleton->skeletonData);
  EXPECT_EQ(sprite.skeleton->skeletonData->animations[0].name, "walk");
  EXPECT_GT(sprite.skeleton->GetAtlasPageTexture(0), 0);
  EXPECT_EQ(tail[24], static_cast<uint8_t>('{' + kSkeletonScrambleSeed));
}

}  // namespace
}  // namespace zt::testing
