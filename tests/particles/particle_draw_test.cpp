// Particle drawing against a recorder of the quads, sprite frames and blend changes it sends: placement,
// tint and alpha rules, the wiggles, draw order, blend switching, what is skipped, and the world matrix
// around the element's and part_system_drawit's paths.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "particle_test_support.h"
#include "particles/particle_draw.h"
#include "particles/particle_element.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"
#include "rooms/room_system.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

// One recorded output call; kind decides which other fields mean something. A blend change fills
// mode alone, and image and sprite belong to sprite frames. The angle is in radians for a quad and
// in degrees for a sprite frame, just as the drawing code passes it.
struct Drawn {
  char kind = 0;  // 'q' shape quad, 's' sprite frame, 'b' blend mode
  float x = 0, y = 0, xscale = 0, yscale = 0, angle = 0, image = 0, alpha = 0;
  uint32_t colour = 0;
  int32_t mode = 0;
  const CSpriteZT* sprite = nullptr;
  Matrix44 world;  // the world matrix while it was drawn
};

// Stands in for the real output and appends each call to one list. Because quads, sprite frames
// and blend changes share that list, their order relative to each other can be checked.
class Recorder final : public ParticleDrawOutput {
 public:
  void DrawShape(const DrawPageEntry& entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                 float radians, uint32_t colour, float alpha) override {
    // These checks run for each quad in each test: the origin has to be 32, 32 and the texture the
    // one SetUp placed in the shape table, so a quad from any other page entry fails.
    EXPECT_EQ(xorig, 32);
    EXPECT_EQ(yorig, 32);
    EXPECT_EQ(entry.texture_id, 77);
    Drawn& d = Add('q', x, y, xscale, yscale, radians, colour, alpha);
    // The matrix has to be read during the call, because the drawing paths put the old one back
    // before they return. Sprite frames do not record it.
    GetMatrix(kMatrixWorld, &d.world);
  }
  void DrawSprite(CSpriteZT& sprite, float image, float x, float y, float xscale, float yscale, float degrees,
                  uint32_t colour, float alpha) override {
    Drawn& d = Add('s', x, y, xscale, yscale, degrees, colour, alpha);
    d.image = image;
    d.sprite = &sprite;
  }
  void SetBlend(int32_t mode) override { Add('b', 0, 0, 0, 0, 0, 0, 0).mode = mode; }
  // The returned reference lets the caller fill in the fields special to its kind. It holds until
  // the next Add, which may move the vector's contents.
  Drawn& Add(char kind, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    Drawn& d = calls.emplace_back();
    d.kind = kind, d.x = x, d.y = y, d.xscale = xscale, d.yscale = yscale, d.angle = angle, d.colour = colour;
    d.alpha = alpha;
    return d;
  }

  // The calls as letters: q quad, s sprite, 0/1 blend mode.
  std::string Trace() const {
    std::string out;
    // The mode is written as a single digit, which works for modes 0 to 9. One additive quad
    // followed by the return to normal reads "1q0".
    for (const Drawn& d : calls) out += d.kind == 'b' ? static_cast<char>('0' + d.mode) : d.kind;
    return out;
  }
  // Leaves out the blend changes and keeps the rest, so sprite frames are included as well as
  // quads.
  std::vector<Drawn> Quads() const {
    std::vector<Drawn> out;
    for (const Drawn& d : calls) {
      if (d.kind != 'b') out.push_back(d);
    }
    return out;
  }
  std::vector<Drawn> calls;
};

// Puts the recorder in place of the drawing output, gives one shape an image and makes one system
// for the test to fill. The helpers add types and particles directly, without the script calls and
// their random draws.
class ParticleDrawTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    // The output is a plain pointer to a member of this fixture, so TearDown has to take it away
    // again before the fixture is destroyed.
    SetParticleDrawOutput(&recorder_);
    DrawPageEntry square;
    square.texture_id = 77;
    GetParticlesWorld().draw.shape_images[2] = square;  // pt_shape_square only
    system_ = System(Call("part_system_create"));
    ASSERT_NE(system_, nullptr);
  }
  void TearDown() override {
    SetParticleDrawOutput(nullptr);
    ParticlesTest::TearDown();
  }

  // The default, 2, is the shape that SetUp gives an image, so a type made without an argument can
  // be drawn.
  SParticleType* NewType(int32_t shape = 2) {
    SParticleType* type = NewParticleType();
    type->SetShape(shape);
    return type;
  }
  // A particle appended to the emitter (its birth order), alive with a long life.
  static SParticle& Add(SEmitter* emitter, const SParticleType* type, float x) {
    SParticle p;
    p.type = type->id;
    p.lifetime = 100;
    p.x = x;
    p.colour = p.color1 = 0xFFFFFF;
    // The reference returned below points into the vector. Another Add to the same emitter may
    // move the particles, so a test must finish with one reference before it adds the next.
    emitter->particles.push_back(p);
    return emitter->particles.back();
  }
  // Returns the first emitter and makes one if there is none, so repeated calls in a test give the
  // same emitter.
  SEmitter* Emitter() { return system_->emitters.empty() ? system_->AddEmitter() : system_->emitters.front(); }
  std::string DrawTrace(uint32_t tint = 0xFFFFFF, float alpha = 1) {
    // Emptied first, so the trace and the recorded calls belong to this one draw.
    recorder_.calls.clear();
    system_->Draw(tint, alpha);
    return recorder_.Trace();
  }

  Recorder recorder_;
  RParticleSystem* system_ = nullptr;
};

// Gives each factor a different value so that a missing one shows in the result. The position is
// particle plus system, 10 + 100 and 20 + 200; the scales are size times type scale, 0.5 x 3 and 2
// x 0.25.
TEST_F(ParticleDrawTest, ShapeParticleIsOneQuadPlacedTintedAndFaded) {
  SParticleType* type = NewType();
  SParticle& p = Add(Emitter(), type, 10);
  p.y = 20, p.angle = 90, p.size_x = 0.5f, p.size_y = 2, p.alpha = 0.5f, p.colour = 0x4080FF;
  type->SetScale(3, 0.25f);
  system_->SetPosition(100, 200);
  system_->SetColour(0xFF00FF, 0.5f);
  // An ordinary particle needs no blend change before it, so the trace is the quad and the normal
  // mode that closes the emitter's range.
  ASSERT_EQ(DrawTrace(0x808080, 0.8f), "q0");
  const Drawn& d = recorder_.calls[0];
  EXPECT_EQ(d.x, 110);
  EXPECT_EQ(d.y, 220);
  EXPECT_EQ(d.xscale, 1.5f);
  EXPECT_EQ(d.yscale, 0.5f);
  EXPECT_EQ(d.angle, 90 * 0.017453292f);
  // particle x tint = 0x204080 (0x80, 0x40, 0x20 by channel), then x system colour 0xFF00FF.
  EXPECT_EQ(d.colour, 0x200080u);
  // Particle alpha, the alpha given to Draw and the system's alpha multiply: 0.5 x 0.8 x 0.5 =
  // 0.2.
  EXPECT_FLOAT_EQ(d.alpha, 0.2f);
}

// Multiplying by white has to be exact. A multiply followed by a division by 256 would turn the
// channel 0x56 into 0x55, and the equality checks would catch it.
TEST_F(ParticleDrawTest, WhiteSystemAndParticleColoursPassTheOtherThrough) {
  SParticleType* type = NewType();
  SParticle& p = Add(Emitter(), type, 0);
  p.colour = 0x123456;
  DrawTrace(0xFFFFFF);
  EXPECT_EQ(recorder_.calls[0].colour, 0x123456u);
  p.colour = 0xFFFFFF;
  DrawTrace(0x654321);
  EXPECT_EQ(recorder_.calls[0].colour, 0x654321u);
}

TEST_F(ParticleDrawTest, WigglesFollowAgeAndSeed) {
  SParticleType* type = NewType();
  // The base orientation is zero and the wiggle is 10, so the recorded angle is the wiggle alone.
  // The x size is 1 with a wiggle of 0.4 and swings around 1.
  type->SetOrientation(0, 0, 0, 10, false);
  type->SetSizeX(1, 1, 0, 0.4f);
  SParticle& p = Add(Emitter(), type, 0);
  struct Row {
    int32_t age, seed;
    float degrees;  // 10 x (tri(((age + 2 seed) mod 16) / 4) - 1)
    float xscale;   // 0.4 x (tri(((age + seed) mod 16) / 4) - 1) + 1
  };
  // tri climbs from 0 to 2 and falls back to 0 over a span of 4. For age 4 and seed 2 the angle
  // uses (4 + 4) / 4 = 2, so 10 x (2 - 1) = 10, while the size uses (4 + 2) / 4 = 1.5, so 0.4 x
  // 0.5 + 1 = 1.2. The large seed shows the wrap at 16.
  const Row rows[] = {{3, 0, -2.5f, 0.9f}, {8, 0, 10, 1.4f}, {4, 2, 10, 1.2f}, {0, 99999, -5, 0.7f}, {12, 0, 0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.age);
    p.age = row.age, p.seed = row.seed;
    DrawTrace();
    EXPECT_FLOAT_EQ(recorder_.calls[0].angle, row.degrees * 0.017453292f);
    EXPECT_FLOAT_EQ(recorder_.calls[0].xscale, row.xscale);
    // The x wiggle must not leak into the y scale.
    EXPECT_FLOAT_EQ(recorder_.calls[0].yscale, 1);
  }
  // The last argument makes the angle relative to the direction of movement. With the wiggle at 0
  // the result is the particle's angle plus its direction, 10 + 90 = 100 degrees.
  type->SetOrientation(0, 0, 0, 0, true);
  p.angle = 10, p.polar_direction = 90;
  DrawTrace();
  EXPECT_FLOAT_EQ(recorder_.calls[0].angle, 100 * 0.017453292f);
}

// Unlike a shape, a sprite gets its angle in degrees with no conversion, and its frame number is
// passed on with its fraction.
TEST_F(ParticleDrawTest, SpriteParticleDrawsItsFrameInDegrees) {
  CSpriteZT* sprite = NewSpriteResource();
  sprite->frameCount = 3;
  SParticleType* type = NewType();
  type->SetSprite(sprite->index(), true, false, false);
  SParticle& p = Add(Emitter(), type, 5);
  p.image = 1.5f, p.angle = 45, p.colour = 0x00FF00;
  ASSERT_EQ(DrawTrace(), "s0");
  EXPECT_EQ(recorder_.calls[0].sprite, sprite);
  EXPECT_EQ(recorder_.calls[0].image, 1.5f);
  EXPECT_EQ(recorder_.calls[0].angle, 45);
  EXPECT_EQ(recorder_.calls[0].colour, 0x00FF00u);
  // A sprite without frames draws nothing; a sprite index naming no sprite draws the shape.
  sprite->frameCount = 0;
  EXPECT_EQ(DrawTrace(), "0");
  type->sprite = 100000;
  EXPECT_EQ(DrawTrace(), "q0");
}

// A stretched animation runs a skeleton sprite's first animation over the particle's life: its duration
// stands where a bitmap sprite's frame count would.
TEST_F(ParticleDrawTest, StretchedSkeletonSpriteRunsItsFirstAnimationOverTheLife) {
  CSpriteZT* sprite = NewSpriteResource();
  sprite->spriteType = 2;
  sprite->frameCount = CSpriteZT::kSkeletonFrameCount;
  // The first animation, "spin", has its last key at 2.5, which gives it its length. The empty
  // second one, "still", is there so that the choice of the first matters.
  const std::vector<uint8_t> tail = BuildSkeletonTail(
      R"({"bones":[{"name":"root"}],"animations":{"spin":{"bones":{"root":{"rotate":[{"time":0,"value":0},
          {"time":2.5,"value":90}]}}},"still":{}}})",
      "page.png\nsize: 4, 4\n", {});
  sprite->skeleton = SkeletonAnimation::Load(tail.data(), tail.size());
  // The expected frame is worked out from this length, so the test stops here if the skeleton data
  // did not load as intended.
  ASSERT_EQ(sprite->GetSkeletonAnimationLength(0), 2.5f);
  SParticleType* type = NewType();
  type->SetSprite(sprite->index(), true, true, false);
  SParticle& born = Add(Emitter(), type, 5);
  // The update raises the age to 40 before the frame is worked out, so the image is 40 x 2.5 / 100
  // = 1.
  born.age = 39;
  born.lifetime = 100;
  system_->Update();
  ASSERT_EQ(Emitter()->particles.size(), 1u);
  // The particle is fetched anew after the update, and the earlier reference is not used again.
  const SParticle& p = Emitter()->particles[0];
  EXPECT_EQ(p.age, 40);
  EXPECT_FLOAT_EQ(p.image, 40 * 2.5f / 100);
}

TEST_F(ParticleDrawTest, DrawOrderPutsNewestOrOldestOnTop) {
  SParticleType* type = NewType();
  for (float x : {1.0f, 2.0f, 3.0f}) Add(Emitter(), type, x);  // 1 is the oldest
  auto xs = [&] {
    std::vector<float> out;
    for (const Drawn& d : recorder_.Quads()) out.push_back(d.x);
    return out;
  };
  DrawTrace();
  EXPECT_EQ(xs(), (std::vector<float>{1, 2, 3}));
  // What is drawn last lies on top. Turning the order off sends the newest first, so the oldest,
  // at x = 1, ends up on top.
  Call("part_system_draw_order", {I(system_->id), MakeBoolValue(false)});
  DrawTrace();
  EXPECT_EQ(xs(), (std::vector<float>{3, 2, 1}));
}

TEST_F(ParticleDrawTest, BlendSwitchesAtEachChangeAndEndsNormalAfterEveryRange) {
  SParticleType* normal = NewType();
  SParticleType* additive = NewType();
  additive->SetBlend(true);
  SEmitter* first = Emitter();
  for (const SParticleType* t : {normal, additive, additive, normal, additive}) Add(first, t, 0);
  system_->AddEmitter();  // empty: still ends with the normal mode
  SEmitter* third = system_->AddEmitter();
  Add(third, additive, 0);
  // One string per emitter, joined by the compiler. In the first, the mode changes when the next
  // particle's blending differs, so the two additive particles in a row share a single "1". The
  // third has to set "1" again because the range before it ended in normal mode.
  EXPECT_EQ(DrawTrace(), "q1qq0q1q0" "0" "1q0");
}

TEST_F(ParticleDrawTest, DisabledEmittersHideAndDestroyedEnabledOnesShow) {
  SParticleType* type = NewType();
  SEmitter* disabled = Emitter();
  Add(disabled, type, 1);
  disabled->SetEnabled(false);
  SEmitter* destroyed = system_->AddEmitter();
  Add(destroyed, type, 2);
  // Destroying the emitter does not remove its particles from the drawing: it is no longer alive,
  // yet its range is still drawn because it is enabled.
  system_->DestroyEmitter(destroyed);
  ASSERT_FALSE(destroyed->alive());
  EXPECT_EQ(DrawTrace(), "q0");  // a disabled emitter's range is not drawn at all
  // The x position tells whose particle was drawn, which the trace alone cannot.
  EXPECT_EQ(recorder_.calls[0].x, 2);
}

TEST_F(ParticleDrawTest, ParticlesWithoutSomethingToDrawAreSkippedAndAShapeWithoutImageIsLoggedOnce) {
  const int32_t shapes[] = {0, 1, 13, 14, -1, std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min(), 1};  // only 2 has an image
  // Starts with no shape marked as reported, so that reports made before this point cannot hide
  // the lines counted below.
  GetParticlesWorld().draw.shapes_reported = 0;
  for (int32_t shape : shapes) {
    SCOPED_TRACE(shape);
    SParticleType* type = NewType(shape);
    Emitter()->particles.clear();
    Add(Emitter(), type, 0);
    // Drawn twice to show that a repeated skip adds no second log line. The shape 1 at the end of
    // the list repeats this with a new type.
    EXPECT_EQ(DrawTrace(), "0");
    EXPECT_EQ(DrawTrace(), "0");
  }
  // One line for each shape in range that has no image, however often its particles are skipped.
  ASSERT_EQ(log_lines_->lines.size(), 3u);
  for (const char* name : {"pt_shape_pixel", "pt_shape_disk", "pt_shape_snow"}) {
    EXPECT_EQ(log_lines_->Count(std::string("Particle shape ") + name + " has no image"), 1) << name;
  }
  log_lines_->lines.clear();
  // This type has an image, so the first particle is skipped for its lifetime of 0 and the other
  // two for their type ids. None of the three may log.
  SParticleType* type = NewType();
  Emitter()->particles.clear();
  SParticle& dead = Add(Emitter(), type, 0);
  dead.lifetime = 0;
  Add(Emitter(), type, 0).type = 999;  // no such type
  Add(Emitter(), type, 0).type = -1;
  EXPECT_EQ(DrawTrace(), "0");
  EXPECT_TRUE(log_lines_->lines.empty());
}

// NaN, infinities and extreme integers go through every factor of the quad at once. The draw still
// has to send exactly one quad, and a NaN position stays NaN in it.
TEST_F(ParticleDrawTest, HostileNumbersDrawADefinedQuad) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  SParticleType* type = NewType();
  type->SetScale(nan, -inf);
  type->SetOrientation(0, 0, 0, inf, true);
  type->SetSizeX(1, 1, 0, nan);
  SParticle& p = Add(Emitter(), type, nan);
  p.y = inf, p.angle = -inf, p.polar_direction = nan, p.alpha = inf, p.size_x = inf, p.size_y = nan;
  // Twice this seed is already beyond a 32-bit integer, so the wiggle's sum of age and seed is
  // pushed past that range.
  p.age = std::numeric_limits<int32_t>::min(), p.seed = std::numeric_limits<int32_t>::max();
  system_->SetColour(0x7FFFFFFF, nan);
  EXPECT_EQ(DrawTrace(0xFFFFFFFF, -inf), "q0");
  EXPECT_TRUE(std::isnan(recorder_.calls[0].x));
}

TEST_F(ParticleDrawTest, ElementDrawsUnderTheSystemTransformOnlyWithAutomaticDraw) {
  SParticleType* type = NewType();
  Add(Emitter(), type, 4);
  system_->SetPosition(30, 40);
  system_->Update();  // works the transform out
  const Matrix44 transform = system_->transform;
  // The world offset differs from the system's position, so the checks can tell whether a path
  // replaced the world matrix or combined with it.
  Matrix44 world = TranslationMatrix(7, 9);
  SetMatrix(kMatrixWorld, &world);
  auto element = NewCLayerParticleElement();
  element->system = system_->id;
  element->blend = 0x808080;
  element->alpha = 0.5f;

  // The element draws without going through DrawTrace, so the record has to be emptied by hand
  // before each of these draws.
  recorder_.calls.clear();
  element->Draw(DrawRect{}, nullptr);
  ASSERT_EQ(recorder_.Trace(), "q0");
  // The element's path puts the system's transform in place of the world matrix, and the old
  // matrix is back afterwards.
  EXPECT_EQ(recorder_.calls[0].world.m, transform.m);
  EXPECT_EQ(recorder_.calls[0].colour, 0x808080u);
  EXPECT_EQ(recorder_.calls[0].alpha, 0.5f);
  Matrix44 after;
  GetMatrix(kMatrixWorld, &after);
  EXPECT_EQ(after.m, world.m);

  Call("part_system_automatic_draw", {I(system_->id), MakeBoolValue(false)});
  recorder_.calls.clear();
  element->blend = 0xFFFFFF;
  element->alpha = 1;
  element->Draw(DrawRect{}, nullptr);
  // With automatic draw off, not even the closing blend change is sent.
  EXPECT_EQ(recorder_.Trace(), "");
  Call("part_system_drawit", {I(system_->id)});
  ASSERT_EQ(recorder_.Trace(), "q0");
  // Unlike the element, part_system_drawit multiplies the system's transform with the current
  // world matrix. It also draws although automatic draw is off.
  EXPECT_EQ(recorder_.calls[0].world.m, (transform * world).m);
  EXPECT_EQ(recorder_.calls[0].x, 34);  // position + the system's offset
  GetMatrix(kMatrixWorld, &after);
  EXPECT_EQ(after.m, world.m);
}

// In global space the particle stays at 4, 5 and the system's 30, 40 is not added. The world
// matrix is the identity during the draw, so the offset set here has no effect on it, and it is
// put back afterwards.
TEST_F(ParticleDrawTest, GlobalSpaceDrawsRoomPositionsUnderTheIdentity) {
  SParticleType* type = NewType();
  Add(Emitter(), type, 4).y = 5;
  system_->SetPosition(30, 40);
  Call("part_system_global_space", {I(system_->id), MakeBoolValue(true)});
  const Matrix44 world = TranslationMatrix(7, 9);
  SetMatrix(kMatrixWorld, &world);
  Call("part_system_drawit", {I(system_->id)});
  ASSERT_EQ(recorder_.Trace(), "q0");
  EXPECT_EQ(recorder_.calls[0].x, 4);
  EXPECT_EQ(recorder_.calls[0].y, 5);
  EXPECT_EQ(recorder_.calls[0].world.m, kIdentityMatrix);
  Matrix44 after;
  GetMatrix(kMatrixWorld, &after);
  EXPECT_EQ(after.m, world.m);
}

}  // namespace
}  // namespace zt
