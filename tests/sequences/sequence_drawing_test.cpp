// Drawing sequences through a recording backend: which sprite frames, instances, particle systems and texts
// are drawn under which world matrix, colour and render state, and that every clip level gives the state
// back, also on the hostile paths.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_test_support.h"
#include "sequences/sequence_element.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/track_keys.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequence_world.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"
#include "track_builders.h"
#include "walk_room.h"

namespace zt {
namespace {

// One call the drawers made, with the world matrix and the clip state in force at that moment.
struct Call {
  std::string what;
  // Arguments in the order the backend method received them, widened to double. For "ext" the
  // indices are 0 sprite, 1 frame, 2 and 3 position, 4 and 5 scale, 6 angle, 7 colour and 8 alpha,
  // and the tests below index by these numbers.
  std::vector<double> args;
  // Held by value, so a matrix set after the call leaves the record as it was.
  Matrix44 world;
  ClipStencilState state;
  int32_t font = 0;
  uint32_t colour = 0;
  float alpha = 0;
};

// Stands in for the renderer: the state setters write plain members and the getters read them
// back, so the drawers can save and restore state as they would on a device. The drawing methods
// append a Call holding a copy of that state, and nothing is rendered. Tests may also write the
// members directly to choose the state a drawing starts from.
class Recorder : public SequenceDrawBackend {
 public:
  Matrix44 GetWorld() override { return world; }
  void SetWorld(const Matrix44& m) override { world = m; }
  int32_t GetStencilRef() override { return state.stencil_ref; }
  bool GetStencilEnable() override { return state.stencil_enable; }
  int32_t GetStencilFunc() override { return state.stencil_func; }
  int32_t GetStencilPass() override { return state.stencil_pass; }
  uint32_t GetColourWriteMask() override { return state.colour_write_mask; }
  bool GetZWriteEnable() override { return state.z_write_enable; }
  bool GetAlphaTestEnable() override { return state.alpha_test_enable; }
  int32_t GetAlphaTestRef() override { return state.alpha_test_ref; }
  int32_t GetAlphaTestFunc() override { return state.alpha_test_func; }
  void SetStencilRef(int32_t v) override { state.stencil_ref = v; }
  void SetStencilEnable(bool v) override { state.stencil_enable = v; }
  void SetStencilFunc(int32_t v) override { state.stencil_func = v; }
  void SetStencilPass(int32_t v) override { state.stencil_pass = v; }
  void SetColourWriteEnable(uint32_t v) override { state.colour_write_mask = v; }
  void SetZWriteEnable(bool v) override { state.z_write_enable = v; }
  void SetAlphaTestEnable(bool v) override { state.alpha_test_enable = v; }
  void SetAlphaTestRef(int32_t v) override { state.alpha_test_ref = v; }
  void SetAlphaTestFunc(int32_t v) override { state.alpha_test_func = v; }
  // The call is recorded before the caller has filled in any vertex, so the vertices themselves
  // have to be read from the member afterwards. Each allocation overwrites the one before it,
  // which leaves just the last rectangle there and makes an earlier pointer unusable.
  uint8_t* AllocVertsDefault(int32_t primitive, int32_t texture, int32_t count) override {
    Record("verts", {double(primitive), double(texture), double(count)});
    vertices.assign(static_cast<size_t>(count), DefaultVertex{});
    return reinterpret_cast<uint8_t*>(vertices.data());
  }
  float GetDrawDepth() override { return depth; }
  void DrawSpriteExt(int32_t sprite, float frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
                     float a) override {
    Record("ext", {double(sprite), frame, x, y, xs, ys, angle, double(colour), a});
  }
  void DrawSpriteSimple(int32_t sprite, float x, float y, float frame) override {
    Record("simple", {double(sprite), x, y, frame});
  }
  void PerformDrawEvent(CInstance* instance) override { Record("event", {double(instance->id)}); }
  int32_t GetCurrentFont() override { return font; }
  void SetCurrentFont(int32_t f) override { font = f; }
  // Packs the alpha, cut to a whole byte, above the 24 colour bits: the starting values 0x123456
  // and 0.75 give 191 (0xBF) and so 0xBF123456.
  uint32_t GetDrawColourAlpha() override { return colour | (uint32_t(alpha * 255) << 24); }
  // Drops the top byte, so a caller that hands back the packed value from GetDrawColourAlpha
  // changes the colour alone; the alpha has its own setter.
  void SetDrawColour(uint32_t c) override { colour = c & 0xFFFFFF; }
  float GetDrawAlpha() override { return alpha; }
  void SetDrawAlpha(float a) override { alpha = a; }
  // Ignores the text and leaves the line list as it came. The size it reports is whatever the test
  // stored in text_width and text_height, so an overrun can be set up to the pixel without a font.
  void LayoutText(const char*, TextLineList&, int32_t w, int32_t h, int32_t, bool, int32_t, float, float, float,
                  float* out_w, float* out_h) override {
    Record("layout", {double(w), double(h)});
    *out_w = text_width;
    *out_h = text_height;
  }
  void DrawTextLines(const TextLineList&, float, const FontEffectParams*) override { Record("text", {}); }
  // Just one id is alive; the particle test files its record under the same 7.
  bool ParticleSystemExists(int32_t id) override { return id == 7; }
  void DrawParticleSystem(int32_t, uint32_t c, float a) override { Record("particles", {double(c), a}); }

  // The pointers lead into calls, so they hold until the next recorded call or until Draw clears
  // the list. A test that draws again has to ask again.
  std::vector<const Call*> Of(const std::string& what) const {
    std::vector<const Call*> out;
    for (const Call& c : calls) {
      if (c.what == what) out.push_back(&c);
    }
    return out;
  }

  Matrix44 world;
  ClipStencilState state;
  // A value other than zero, so the text test can tell that the clip rectangle's vertices took
  // their z from here.
  float depth = 12;
  // Font, colour and alpha start at values that the text key under test does not use, so a drawer
  // that failed to put them back would be noticed.
  int32_t font = 3;
  uint32_t colour = 0x123456;
  float alpha = 0.75f;
  float text_width = 0, text_height = 0;
  std::vector<DefaultVertex> vertices;
  std::vector<Call> calls;

 private:
  // Copies the matrix, clip state, font, colour and alpha as they are at this moment; the drawers
  // change them again right after many calls.
  void Record(const char* what, std::vector<double> args) {
    calls.push_back(Call{what, std::move(args), world, state, font, colour, alpha});
  }
};

// With a parent the track is attached at once; without one the caller still has to add it to a
// sequence or to another track. The order of adding matters, because the walks take the last one
// added first.
template <class Track>
Track* NewTrack(CSequenceBaseTrack* parent = nullptr) {
  auto* track = new Track();
  if (parent != nullptr) parent->AddSubTrack(track);
  return track;
}

using testing::AddKeyframe;
using testing::Param;

// The key covers the heads from frame up to, but not including, frame + length. The defaults cover
// 0 to 1000, longer than the sequences here, so a test that does not care about time always has
// the key under its head.
CSequenceGraphicTrack* Graphic(int32_t sprite, float frame = 0, float length = 1000) {
  auto* track = NewTrack<CSequenceGraphicTrack>();
  auto* key = new CGraphicTrackKey(nullptr);
  key->spriteIndex = sprite;
  AddKeyframe(track, frame, length, key);
  return track;
}

// A clip mask whose mask and subject each hold one track; a null content leaves that part out.
CSequenceClipMaskTrack* ClipMask(CSequenceBaseTrack* mask_content, CSequenceBaseTrack* subject_content) {
  // The subject is attached before the mask, which makes the mask the last sub-track and therefore
  // the front one.
  auto* clip = NewTrack<CSequenceClipMaskTrack>();
  if (subject_content != nullptr) NewTrack<CSequenceClipMask_SubjectTrack>(clip)->AddSubTrack(subject_content);
  if (mask_content != nullptr) NewTrack<CSequenceClipMask_MaskTrack>(clip)->AddSubTrack(mask_content);
  return clip;
}

using testing::WalkRoom;

// Gives each test a fresh runtime, a Recorder as the drawing backend and an empty sequence of 100
// frames. A test adds its tracks first, then calls Evaluate, which computes the nodes for a head
// position, and Draw, which walks the tracks with those nodes. Between the two it may alter nodes
// or instances to see what the drawing alone makes of them.
class SequenceDrawTest : public testing_support::ObjectsTest {
 protected:
  // Googletest calls the most derived SetUpTestSuite, so this empty one hides any that the base
  // has. The runtime is made per test in SetUp.
  static void SetUpTestSuite() {}
  void SetUp() override {
    // The runtime has to stand before the base set-up and the registrations below use it; TearDown
    // goes the other way round and drops it last.
    runtime_.emplace();
    ObjectsTest::SetUp();
    SetCurrentInstanceRoom(&walk_room_);
    RegisterBuiltinFamily(kSequenceBuiltinsFamily);
    RegisterBuiltinFamily(kSequenceLateBuiltinsFamily);
    RegisterBuiltinFamily(kSequencePrototypesFamily);
    auto made = std::make_unique<Recorder>();
    // The raw pointer is taken before the move, as the unique_ptr is empty afterwards. The backend
    // slot owns the recorder, so this pointer is good until TearDown replaces the backend.
    recorder_ = made.get();
    SetSequenceDrawBackendForTest(std::move(made));
    sequence_ = NewSequenceResource();
    sequence_->loopmode = kPlayLoop;
    sequence_->length = 100;
    // At one sequence frame per game frame, head positions in the tests can be read directly as
    // frames.
    sequence_->playbackSpeed = 1;
    sequence_->playbackSpeedType = ImageSpeedType::PerGameFrame;
  }
  void TearDown() override {
    SetSequenceDrawBackendForTest(nullptr);
    ObjectsTest::TearDown();
    runtime_.reset();
  }

  // A sprite of `frames` frames at the end of the table, speed 1 per game frame.
  static int32_t Sprite(int32_t frames, int32_t xorig = 0, int32_t yorig = 0) {
    // Indices grow with each call, which lets a test tell sprites apart and sort by them. No pixel
    // frames are set, since the recorder notes the index and never looks at an image.
    CSpriteZT* sprite = NewSpriteResource();
    sprite->frameCount = frames;
    sprite->xOrig = xorig;
    sprite->yOrig = yorig;
    sprite->playbackSpeed = 1;
    sprite->playbackSpeedType = ImageSpeedType::PerGameFrame;
    return sprite->index();
  }

  // The instance with its start-up walks done, then one evaluation and one drawing at each head, as the room
  // step and the layer pass make them; the recorder keeps the calls of the last drawing.
  CSequenceInstance* Start() {
    instance_ = CreateSequenceInstance();
    instance_->state.sequence_index = sequence_->index();
    // The element refers to the instance by slot. The particle drawing depends on this link, as
    // its test shows by setting the slot to -1.
    element_.instance_slot = instance_->state.slot;
    // The sequence is on the evaluation stack for the length of the walk, and the guard takes it
    // off when the scope ends. Evaluate and Draw do the same.
    EvalStackPush on_stack(sequence_);
    instance_->CreateTrackInstances(sequence_->tracks, WalkRef{}, WalkRef{}, -1);
    instance_->state.started = true;
    return instance_;
  }
  void Evaluate(float head, float previous) {
    // An instance is made just when there is none. A test that replaces sequence_, or adds tracks
    // after the first evaluation, must therefore set instance_ to null, or the old instance with
    // its old nodes stays in use.
    if (instance_ == nullptr) Start();
    instance_->state.previous_head_position = previous;
    instance_->state.head_position = head;
    // Equal positions count as forward: the direction is -1 only when the head lies before the
    // previous position.
    instance_->state.head_direction = head < previous ? -1.0f : 1.0f;
    EvalStackPush on_stack(sequence_);
    ApplyInstanceTracks(nullptr, sequence_, instance_, Matrix44{});
  }
  void Draw() {
    // Clearing here means Of returns calls of this drawing alone. It also ends the life of the
    // pointers an earlier Of returned.
    recorder_->calls.clear();
    EvalStackPush on_stack(sequence_);
    DrawSequenceInstance(nullptr, &element_, instance_, sequence_);
  }
  void EvaluateAndDraw(float head, float previous) {
    Evaluate(head, previous);
    Draw();
  }
  // The previous position equals the head, so this evaluates a head standing still; tests that
  // need a key to be reached pass an earlier position.
  void EvaluateAndDraw(float head) { EvaluateAndDraw(head, head); }

  Recorder* recorder_ = nullptr;
  CSequence* sequence_ = nullptr;
  CSequenceInstance* instance_ = nullptr;
  // Shared by the rows of a table test: blend and alpha keep the last values written, and Start
  // renews the slot.
  CLayerSequenceElement element_;
  WalkRoom walk_room_;

 private:
  // Optional, so that its construction and destruction happen inside SetUp and TearDown, around
  // those of the base.
  std::optional<RuntimeScope> runtime_;
};

// x and y of the world matrix's translation row.
std::pair<float, float> Origin(const Matrix44& m) { return {m.m[12], m.m[13]}; }

// The hidden track comes first in the walk and has a node of its own at (10, 20). If the drawing
// skipped the track without stepping past that node, the visible sprite would take it and appear
// there in place of (30, 40).
TEST_F(SequenceDrawTest, AHiddenTrackDrawsNothingAndItsSiblingKeepsItsOwnNode) {
  const int32_t sprite = Sprite(1);
  auto* shown = Graphic(sprite);
  Param(shown, "position", {30, 40});
  auto* hidden = Graphic(sprite);
  Param(hidden, "position", {10, 20});
  hidden->flags |= kTrackInvisible;
  sequence_->AddTrack(shown);
  sequence_->AddTrack(hidden);  // the front: walked first
  EvaluateAndDraw(1);
  const auto draws = recorder_->Of("ext");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Origin(draws[0]->world), std::make_pair(30.0f, 40.0f));
  // Every level put the world matrix back.
  EXPECT_EQ(recorder_->world.m, Matrix44{}.m);
  EXPECT_TRUE(GetSequenceWorld().eval_stack.empty());
}

TEST_F(SequenceDrawTest, TheFrameComesFromTheKeysLocalTimeOrTheImageIndex) {
  struct Row {
    float head;
    std::optional<float> image_index;
    double want;
  };
  // The key starts at frame 10 and both speeds are 1, so head 13 is 3 frames into the key and
  // shows frame 3. An image_index replaces this and is held to 0..7, while the running time wraps
  // round the 8 frames.
  const Row rows[] = {
      {13, std::nullopt, 3},
      {21, std::nullopt, 3},  // 11 frames in: 11 mod 8
      {10, std::nullopt, 0},
      {13, 12.0f, 7},   // held to the last frame
      {13, -2.0f, 0},   // held to the first
      {13, 2.9f, 2},    // truncated
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "head " << row.head << " image_index " << row.image_index.value_or(-99));
    sequence_ = NewSequenceResource();
    sequence_->length = 100;
    sequence_->playbackSpeed = 1;
    sequence_->playbackSpeedType = ImageSpeedType::PerGameFrame;
    // Forces a new instance for this row's sequence; the one from the previous row belongs to
    // another sequence.
    instance_ = nullptr;
    auto* graphic = Graphic(Sprite(8), 10, 20);
    if (row.image_index) Param(graphic, "image_index", {*row.image_index});
    sequence_->AddTrack(graphic);
    EvaluateAndDraw(row.head);
    const auto draws = recorder_->Of("ext");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args[1], row.want);
  }
}

// Where the scale differs clearly from 1, it moves from the matrix to the sprite call, so that the
// slices can stretch: a scale of 3 gives sprite scale 3, matrix scale 1 and x = 4 x 3 = 12. A
// scale of 1.0005 counts as 1 for this purpose and stays in the matrix, with x = 4. The total
// scale is the same by either route.
TEST_F(SequenceDrawTest, ANineSliceSpriteTakesTheNodesScaleOutOfTheMatrix) {
  struct Row {
    float scale_x;
    double want_sprite_scale, want_world_x;
    double want_x;
  };
  // The origin (4, 2) is scaled with the sprite; at 1.0005 everything stays in the matrix.
  const Row rows[] = {{3, 3, 1, 12}, {1.0005f, 1, 1.0005f, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scale_x);
    sequence_ = NewSequenceResource();
    sequence_->length = 100;
    instance_ = nullptr;
    const int32_t sprite = Sprite(1, 4, 2);
    auto* slices = new CNineSliceData();
    slices->enabled = true;
    FindSprite(sprite)->SetNineSlice(slices);
    auto* graphic = Graphic(sprite);
    Param(graphic, "scale", {row.scale_x, 1});
    sequence_->AddTrack(graphic);
    EvaluateAndDraw(1);
    const auto draws = recorder_->Of("ext");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0]->args[4], row.want_sprite_scale);
    EXPECT_FLOAT_EQ(draws[0]->args[5], 1);
    EXPECT_FLOAT_EQ(draws[0]->args[2], row.want_x);
    EXPECT_FLOAT_EQ(draws[0]->world.m[0], row.want_world_x);
    EXPECT_FLOAT_EQ(draws[0]->world.m[5], 1);
    EXPECT_EQ(recorder_->world.m, Matrix44{}.m);
  }
}

TEST_F(SequenceDrawTest, ColourCombinesTheElementsTintAndAlphaWithTheNodesFactors) {
  struct Row {
    uint32_t blend;
    float alpha;
    std::vector<float> multiply;
    uint32_t want_colour;
    float want_alpha;
  };
  // The low byte is red, and fractions are cut, not rounded: 255 x 0.5 = 127.5 becomes 127. In the
  // last row red is 0x40 x 2 = 0x80, green 0xFF x 0.5 = 0x7F, blue falls below zero and is held at
  // 0, giving 0x007F80; alpha 0.25 x 255 = 63.75 becomes 63.
  const Row rows[] = {
      {0xFFFFFF, 0.5f, {}, 0xFFFFFF, 127 / 255.0f},
      {0xFFFFFF, 0.5f, {1, 1, 1, 1}, 0xFFFFFF, 127 / 255.0f},
      {0x0000FF, 1, {0.5f, 1, 1, 1}, 0x00007F, 1},
      {0x80FF40, 1, {2, 0.5f, -1, 0.25f}, 0x007F80, 63 / 255.0f},  // held to 0..255 per channel
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.blend);
    sequence_ = NewSequenceResource();
    sequence_->length = 100;
    instance_ = nullptr;
    sequence_->AddTrack(Graphic(Sprite(1)));
    element_.blend = row.blend;
    element_.alpha = row.alpha;
    // The evaluation makes the root node, so it has to run before the factors can be written. It
    // is kept apart from Draw for that reason.
    Evaluate(1, 1);
    // Written as a script writes a node's colormultiply between the step and the drawing.
    if (!row.multiply.empty()) std::copy(row.multiply.begin(), row.multiply.end(), instance_->rootNode->colormultiply);
    Draw();
    const auto draws = recorder_->Of("ext");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(draws[0]->args[7]), row.want_colour);
    EXPECT_FLOAT_EQ(draws[0]->args[8], row.want_alpha);
  }
}

TEST_F(SequenceDrawTest, ASequencesOriginMovesEverythingItDraws) {
  sequence_->xorigin = 8;
  sequence_->yorigin = -3;
  sequence_->AddTrack(Graphic(Sprite(1)));
  EvaluateAndDraw(1);
  const auto draws = recorder_->Of("ext");
  ASSERT_EQ(draws.size(), 1u);
  // The origin is subtracted: an origin of (8, -3) moves the drawing by (-8, 3).
  EXPECT_EQ(Origin(draws[0]->world), std::make_pair(-8.0f, 3.0f));
  EXPECT_EQ(recorder_->world.m, Matrix44{}.m);
}

// The key spans frames 10 to 40, with 40 outside. The head is cut to its whole frame before the
// comparison: 9.9 counts as 9 and draws nothing, 39.9 counts as 39 and still draws.
TEST_F(SequenceDrawTest, ANestedSequenceDrawsWhileTheHeadsWholeFrameIsInsideItsKey) {
  CSequence* nested = NewSequenceResource();
  nested->length = 100;
  nested->playbackSpeed = 1;
  nested->playbackSpeedType = ImageSpeedType::PerGameFrame;
  nested->AddTrack(Graphic(Sprite(1)));
  auto* track = NewTrack<CSequenceSequenceTrack>();
  auto* key = new CSequenceTrackKey(nullptr);
  key->sequence = nested->index();
  AddKeyframe(track, 10, 30, key);
  sequence_->AddTrack(track);
  // The first row's evaluation makes the nested nodes; the drawing alone decides the ends of the span.
  const std::pair<float, size_t> rows[] = {{25, 1}, {9.9f, 0}, {10, 1}, {39.9f, 1}, {40, 0}};
  for (const auto& [head, want] : rows) {
    SCOPED_TRACE(head);
    // The previous position lies half a frame back, so the evaluation sees a head moving forward.
    EvaluateAndDraw(head, head - 0.5f);
    EXPECT_EQ(recorder_->Of("ext").size(), want);
  }
  // A sequence that holds itself is drawn one level deep.
  auto* self_key = new CSequenceTrackKey(nullptr);
  // The nested sequence now contains a track that plays the nested sequence itself. Its sprite
  // must still be drawn once, so the walk has to stop at the inner copy and not descend for ever.
  self_key->sequence = nested->index();
  auto* inner = NewTrack<CSequenceSequenceTrack>();
  AddKeyframe(inner, 0, 100, self_key);
  nested->AddTrack(inner);
  // The track was added after the instance had been made, so a new instance is needed to take it
  // in.
  instance_ = nullptr;
  EvaluateAndDraw(20, 19.5f);
  EXPECT_EQ(recorder_->Of("ext").size(), 1u);
}

// A sequence track that plays a nested sequence and holds a graphic sub-track of its own: the nested
// sequence's sprite draws under its node, the sub-track's sprite under the node that follows, each once; from
// the step its key is reached the nested sprite draws under a node evaluated for it.
TEST_F(SequenceDrawTest, ASequenceTracksOwnSubTracksDrawUnderTheirOwnNodes) {
  const int32_t nested_sprite = Sprite(1), own_sprite = Sprite(1);
  CSequence* nested = NewSequenceResource();
  nested->length = 100;
  nested->playbackSpeed = 1;
  nested->playbackSpeedType = ImageSpeedType::PerGameFrame;
  CSequenceGraphicTrack* nested_graphic = Graphic(nested_sprite);
  Param(nested_graphic, "position", {10, 0});
  nested->AddTrack(nested_graphic);
  auto* track = NewTrack<CSequenceSequenceTrack>();
  auto* key = new CSequenceTrackKey(nullptr);
  key->sequence = nested->index();
  AddKeyframe(track, 10, 30, key);
  CSequenceGraphicTrack* own = Graphic(own_sprite);
  Param(own, "position", {0, 50});
  track->AddSubTrack(own);
  sequence_->AddTrack(track);
  // Head 10, coming from 9, is the very step on which the key is reached; head 20 is well inside
  // it. A node missing on the first step would show up in the first pass.
  for (const float head : {10.0f, 20.0f}) {
    SCOPED_TRACE(head);
    EvaluateAndDraw(head, head - 1);
    const auto draws = recorder_->Of("ext");
    ASSERT_EQ(draws.size(), 2u);
    std::vector<std::pair<int32_t, std::pair<float, float>>> got;
    for (const Call* c : draws) got.push_back({static_cast<int32_t>(c->args[0]), Origin(c->world)});
    // The order of the two draws is not under test. Sorting by sprite index puts the nested sprite
    // first, because it was created first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::pair<float, float>>>{
                       {nested_sprite, {10.0f, 0.0f}}, {own_sprite, {0.0f, 50.0f}}}));
  }
}

TEST_F(SequenceDrawTest, NestedClipMasksOpenLevelsAndGiveEveryStateBack) {
  // outer: mask sprite 1; subject: [inner clip (mask sprite 2, subject sprite 3), then sprite 4].
  const int32_t s1 = Sprite(1), s2 = Sprite(1), s3 = Sprite(1), s4 = Sprite(1);
  // The inner clip is added to the group after sprite 4, and the last added is walked first, so
  // the inner level opens and closes before sprite 4 is drawn. That is what shows whether the
  // outer level is still intact.
  auto* inner = ClipMask(Graphic(s2), Graphic(s3));
  auto* outer_subject = NewTrack<CSequenceGroupTrack>();
  outer_subject->AddSubTrack(Graphic(s4));
  outer_subject->AddSubTrack(inner);
  auto* outer = ClipMask(Graphic(s1), outer_subject);
  sequence_->AddTrack(outer);
  const ClipStencilState before = recorder_->state;
  EvaluateAndDraw(1);
  std::vector<std::pair<int32_t, ClipStencilState>> draws;
  const std::vector<const Call*> calls = recorder_->Of("ext");
  for (const Call* c : calls) draws.emplace_back(static_cast<int32_t>(c->args[0]), c->state);
  // Outer mask, inner mask, inner subject, inner clear, the outer mask marked again where the inner clear
  // reset it, the rest of the outer subject, outer clear.
  ASSERT_EQ(draws.size(), 7u);
  // The mask pass writes the stencil alone: colour mask 0 and no depth writes. The alpha test of
  // greater than 0 keeps fully transparent pixels from marking. The reference 1 is greater than an
  // unmarked 0, so Replace stores 1 there.
  const ClipStencilState mask_pass{1, true, kCmpFuncGreater, kStencilOpReplace, 0, false, true, 0, kCmpFuncGreater};
  EXPECT_EQ(draws[0].first, s1);
  EXPECT_EQ(draws[0].second, mask_pass);
  EXPECT_EQ(draws[1].first, s2);
  ClipStencilState inner_mask = mask_pass;
  inner_mask.stencil_ref = 2;
  EXPECT_EQ(draws[1].second, inner_mask);
  EXPECT_EQ(draws[2].first, s3);
  EXPECT_EQ(draws[2].second,
            (ClipStencilState{2, true, kCmpFuncEqual, kStencilOpIncr, 0, false, false, before.alpha_test_ref,
                              before.alpha_test_func}));
  EXPECT_EQ(draws[3].first, s2);
  EXPECT_EQ(draws[3].second,
            (ClipStencilState{2, true, kCmpFuncLessEqual, kStencilOpZero, 0, false, true, 0, kCmpFuncGreater}));
  // A pixel under both masks shows why the outer mask is drawn again. It holds 1 from the outer
  // mask, 2 from the inner mask and 3 after the inner subject's increment, and the inner clear
  // sets it to 0. Without this draw the rest of the outer subject, which needs at least 1, would
  // be missing there.
  EXPECT_EQ(draws[4].first, s1);
  EXPECT_EQ(draws[4].second, mask_pass);
  // The repeated mask must land on the same pixels as the first time, so it has to use the mask's
  // own matrix and not the one of the subject being walked.
  EXPECT_EQ(Origin(calls[4]->world), Origin(calls[0]->world));
  // After the inner level closes, the outer subject goes on in its own pass: the saved colour mask.
  const ClipStencilState outer_subject_pass{1,    true, kCmpFuncLessEqual, kStencilOpIncr, 0xF,
                                            true, false, before.alpha_test_ref, before.alpha_test_func};
  EXPECT_EQ(draws[5].first, s4);
  EXPECT_EQ(draws[5].second, outer_subject_pass);
  EXPECT_EQ(draws[6].first, s1);
  EXPECT_EQ(draws[6].second.stencil_pass, kStencilOpZero);
  EXPECT_EQ(draws[6].second.stencil_ref, 1);
  EXPECT_EQ(recorder_->state, before);
  EXPECT_EQ(GetSequenceWorld().clip_queue.depth(), 0);
}

// The clip passes bring their own alpha test only when none is active. Here one is on already, and
// the mask, subject and clear draws must all run with it unchanged.
TEST_F(SequenceDrawTest, AGameThatAlphaTestsKeepsItsOwnTestThroughAClipLevel) {
  recorder_->state.alpha_test_enable = true;
  recorder_->state.alpha_test_ref = 40;
  recorder_->state.alpha_test_func = 7;
  const ClipStencilState before = recorder_->state;
  sequence_->AddTrack(ClipMask(Graphic(Sprite(1)), Graphic(Sprite(1))));
  EvaluateAndDraw(1);
  const auto draws = recorder_->Of("ext");
  ASSERT_EQ(draws.size(), 3u);
  for (const Call* c : draws) {
    EXPECT_TRUE(c->state.alpha_test_enable);
    EXPECT_EQ(c->state.alpha_test_ref, 40);
    EXPECT_EQ(c->state.alpha_test_func, 7);
  }
  EXPECT_EQ(recorder_->state, before);
}

TEST_F(SequenceDrawTest, ClipMasksWithoutAPartOrNestedSixtyFourDeepLeaveNoState) {
  const ClipStencilState before = recorder_->state;
  // Without a subject, and without a mask: nothing at all.
  sequence_->AddTrack(ClipMask(Graphic(Sprite(1)), nullptr));
  sequence_->AddTrack(ClipMask(nullptr, Graphic(Sprite(1))));
  // Not even the part that is present may be drawn: a mask without a subject has nothing to clip,
  // and a subject without a mask gets no level.
  EvaluateAndDraw(1);
  EXPECT_TRUE(recorder_->calls.empty());

  sequence_ = NewSequenceResource();
  sequence_->length = 100;
  instance_ = nullptr;
  const int32_t sprite = Sprite(1);
  CSequenceBaseTrack* chain = Graphic(sprite);
  // Each turn makes the chain so far the subject of a new clip, so the graphic ends up inside 64
  // levels. The stencil reference rises by one per level, which is why the deepest draw uses 64.
  for (int i = 0; i < 64; ++i) chain = ClipMask(Graphic(sprite), chain);
  sequence_->AddTrack(chain);
  EvaluateAndDraw(1);
  int32_t deepest = 0;
  for (const Call* c : recorder_->Of("ext")) deepest = std::max(deepest, c->state.stencil_ref);
  EXPECT_EQ(deepest, 64);
  EXPECT_EQ(recorder_->state, before);
  EXPECT_EQ(GetSequenceWorld().clip_queue.depth(), 0);
}

TEST_F(SequenceDrawTest, AKeyOfTheWrongClassRaisesAndUnwindsLevelsMatrixAndStack) {
  // The subject holds a graphic track whose keyframe carries a text key.
  auto* bad = NewTrack<CSequenceGraphicTrack>();
  AddKeyframe(bad, 0, 100, new CGraphicTrackKey(nullptr));
  const ClipStencilState before = recorder_->state;
  sequence_->AddTrack(ClipMask(Graphic(Sprite(1)), bad));
  // The evaluation runs while the key still has the right class, so that it is the drawing, with
  // the clip level already open, that meets the wrong one.
  Evaluate(1, 1);
  // A script's list replacement can leave a payload of another class under the head.
  bad->keyframeStore->KeyframeAt(0)->channels[0] = new CTextTrackKey(nullptr);
  // A matrix other than the identity, so that a world put back to the default would not pass for
  // one that was restored.
  recorder_->world = TranslationMatrix(5, 5);
  const size_t stack = GetSequenceWorld().eval_stack.size();
  EXPECT_THROW(Draw(), ZTScriptException);
  EXPECT_EQ(recorder_->state, before);
  EXPECT_EQ(GetSequenceWorld().clip_queue.depth(), 0);
  EXPECT_EQ(recorder_->world.m, TranslationMatrix(5, 5).m);
  EXPECT_EQ(GetSequenceWorld().eval_stack.size(), stack);
}

TEST_F(SequenceDrawTest, MissingSpritesSequencesAndNonFiniteNodesDrawNothing) {
  auto* missing_sprite = Graphic(12345);
  auto* nested = NewTrack<CSequenceSequenceTrack>();
  auto* key = new CSequenceTrackKey(nullptr);
  key->sequence = 54321;
  AddKeyframe(nested, 0, 100, key);
  // The poisoned track has a valid sprite, so the NaN in its node is the one reason for it not to
  // be drawn.
  auto* poisoned = Graphic(Sprite(1));
  sequence_->AddTrack(missing_sprite);
  sequence_->AddTrack(nested);
  sequence_->AddTrack(poisoned);  // the front: its node is the root
  Evaluate(1, 1);
  instance_->rootNode->matrix[0] = std::numeric_limits<float>::quiet_NaN();
  Draw();
  EXPECT_TRUE(recorder_->calls.empty());
  EXPECT_EQ(recorder_->world.m, Matrix44{}.m);
}

// The frame of 50.7 x 30.2 is cut to 50 x 30 for the layout. The text is clipped when its height
// exceeds 30 + 2: 33 is, 32 lies exactly on the limit and is not. The width of 40 fits in every
// row, so the height alone decides.
TEST_F(SequenceDrawTest, AWrappedTextIsClippedOnlyWhenItOverrunsItsFrameByMoreThanTwoPixels) {
  struct Row {
    float height;
    bool clipped;
  };
  const Row rows[] = {{33, true}, {32, false}, {20, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.height);
    sequence_ = NewSequenceResource();
    sequence_->length = 100;
    instance_ = nullptr;
    auto* track = NewTrack<CSequenceTextTrack>();
    auto* key = new CTextTrackKey(nullptr);
    key->text = "some words";
    key->wrap = true;
    key->fontIndex = 9;
    AddKeyframe(track, 0, 100, key);
    Param(track, "frameSize", {50.7f, 30.2f});
    sequence_->AddTrack(track);
    recorder_->text_width = 40;
    recorder_->text_height = row.height;
    const ClipStencilState before = recorder_->state;
    Evaluate(1, 1);
    instance_->rootNode->colormultiply[3] = 0.5f;
    Draw();
    const auto layout = recorder_->Of("layout");
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(layout[0]->args, (std::vector<double>{50, 30}));
    const auto text = recorder_->Of("text");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0]->font, 9);
    EXPECT_EQ(text[0]->colour, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(text[0]->alpha, 127 / 255.0f);  // a key whose alpha combines to 0.5
    const auto rectangles = recorder_->Of("verts");
    if (row.clipped) {
      ASSERT_EQ(rectangles.size(), 2u);
      EXPECT_EQ(rectangles[0]->args, (std::vector<double>{5, -1, 4}));
      EXPECT_EQ(text[0]->state.stencil_func, kCmpFuncLessEqual);
      EXPECT_EQ(text[0]->state.stencil_ref, 1);
      // This is a corner of the last rectangle allocated, since the recorder keeps no earlier one.
      // It lies one pixel beyond the cut frame size in both directions.
      const DefaultVertex& far = recorder_->vertices[3];
      EXPECT_EQ(far.x, 51);
      EXPECT_EQ(far.y, 31);
      for (const DefaultVertex& v : recorder_->vertices) {
        EXPECT_EQ(v.z, 12);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
      }
    } else {
      EXPECT_TRUE(rectangles.empty());
      EXPECT_FALSE(text[0]->state.stencil_enable);
    }
    // Font, draw colour and alpha are those found before.
    EXPECT_EQ(recorder_->font, 3);
    EXPECT_EQ(recorder_->colour, 0x123456u);
    EXPECT_FLOAT_EQ(recorder_->alpha, 0.75f);
    EXPECT_EQ(recorder_->state, before);
  }
}

TEST_F(SequenceDrawTest, EmptyTextsDrawNothingHoweverOften) {
  // The many repetitions would bring out a clip level or state entry left behind per call, even
  // where a single call looked harmless.
  for (int i = 0; i < 100000; ++i) DrawSequenceText("", SequenceTextStyle{.frame_width = 1, .wrap = true});
  DrawSequenceText(nullptr, SequenceTextStyle{});
  EXPECT_TRUE(recorder_->calls.empty());
  EXPECT_EQ(GetSequenceWorld().clip_queue.depth(), 0);
}

TEST_F(SequenceDrawTest, AnInstanceGetsItsDrawEventElseItsSpriteUnderTheIdentity) {
  CObjectZT* with_event = Object("obj_with_draw");
  Handle(with_event, kEventDraw, 0, Script([](ztval) {}));
  CObjectZT* plain = Object("obj_plain");
  auto* track = NewTrack<CSequenceInstanceTrack>();
  auto* keyframe = AddKeyframe(track, 0, 100, new CInstanceTrackKey(nullptr));
  static_cast<CInstanceTrackKey*>(keyframe->channels[0])->objectIndex = with_event->index();
  auto* second = new CInstanceTrackKey(nullptr);
  // The second payload sits on a channel of its own next to the one on channel 0, so a single
  // keyframe makes two instances.
  second->channel = 1;
  second->objectIndex = plain->index();
  keyframe->AddPayload(second);
  Param(track, "position", {70, 80});
  sequence_->AddTrack(track);
  // Called directly, so that the instances exist and can be given a sprite and scale before the
  // first drawing.
  Start();
  ASSERT_EQ(walk_room_.active.size(), 2u);
  CInstance* drawn_by_event = walk_room_.active[0];
  CInstance* drawn_by_sprite = walk_room_.active[1];
  const int32_t sprite = Sprite(4);
  drawn_by_sprite->GetSpriteComponent()->SetSpriteIndex(sprite);
  drawn_by_sprite->SetImageXScale(1);
  drawn_by_sprite->SetImageYScale(1);
  recorder_->world = TranslationMatrix(300, 300);
  EvaluateAndDraw(1);
  const auto events = recorder_->Of("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->args[0], drawn_by_event->id);
  const auto simple = recorder_->Of("simple");
  ASSERT_EQ(simple.size(), 1u);
  // The track's position has gone into the instance's own x and y, so the sprite is drawn at (70,
  // 80) under the identity. With the world of (300, 300) left in place it would be moved twice.
  EXPECT_EQ(simple[0]->args, (std::vector<double>{double(sprite), 70, 80, 0}));
  EXPECT_EQ(simple[0]->world.m, Matrix44{}.m);
  EXPECT_EQ(recorder_->world.m, TranslationMatrix(300, 300).m);
  // Scaled, it is drawn with its transform.
  drawn_by_sprite->SetImageXScale(2);
  // Draws again without an evaluation, so the scale just set is what the drawer sees. A scale
  // other than 1 takes the extended call, whose argument 4 is the x scale.
  Draw();
  const auto ext = recorder_->Of("ext");
  ASSERT_EQ(ext.size(), 1u);
  EXPECT_EQ(ext[0]->args[4], 2);
  // A hidden or removed instance is not drawn.
  drawn_by_sprite->SetVisible(false);
  // The bit is added to the flags already there, so removal is the one thing that changes for this
  // instance.
  drawn_by_event->SetFlags(drawn_by_event->flags() | kInstanceMarkedForRemoval);
  Draw();
  EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(SequenceDrawTest, AParticleSystemDrawsInTheNodesColourOverTheElementsTint) {
  auto* track = NewTrack<CSequenceParticleTrack>();
  auto* key = new CParticleTrackKey(nullptr);
  key->particleSystemIndex = -1;  // the applier makes nothing: the record below stands for its system
  AddKeyframe(track, 0, 100, key);
  sequence_->AddTrack(track);
  Start();
  {
    // The record's key is a snapshot of the evaluation stack, so the stack must be built up just
    // as it stands when the drawing looks the record up: the sequence, then the track twice. With
    // another depth or order the system would not be found.
    EvalStackPush on_sequence(sequence_);
    EvalStackPush on_track(track);
    EvalStackPush again(track);
    instance_->particleRecords.Insert(SnapshotEvalStack(), ParticleRecord{key, 7});
  }
  Evaluate(1, 1);
  const float factors[4] = {0.5f, 1, 1, 0.5f};
  std::copy(factors, factors + 4, instance_->rootNode->colormultiply);
  Draw();
  auto draws = recorder_->Of("particles");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(draws[0]->args[0]), 0xFFFF7Fu);  // red (127 + 1) x 255 / 256
  // The alpha stays a float and is not cut to a byte on the way, unlike for sprites, where 0.5
  // arrives as 127 / 255.
  EXPECT_FLOAT_EQ(draws[0]->args[1], 0.5f);
  // A tinted, half-transparent element.
  element_.blend = 0x808080;
  element_.alpha = 0.5f;
  Draw();
  draws = recorder_->Of("particles");
  ASSERT_EQ(draws.size(), 1u);
  // Red is (127 + 1) x 128 / 256 = 64 = 0x40. Green and blue, with factor 1, are (255 + 1) x 128 /
  // 256 = 128 = 0x80. The alpha below is 0.5 from the node times 0.5 from the element.
  EXPECT_EQ(static_cast<uint32_t>(draws[0]->args[0]), 0x808040u);
  EXPECT_FLOAT_EQ(draws[0]->args[1], 0.25f);
  // Without the element's instance slot, nothing.
  element_.instance_slot = -1;
  // The instance is still passed to the drawing and still holds its record, so an empty result
  // shows that the lookup goes through the element's slot.
  Draw();
  EXPECT_TRUE(recorder_->calls.empty());
}

}  // namespace
}  // namespace zt
