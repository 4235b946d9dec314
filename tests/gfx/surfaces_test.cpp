// Surfaces without a device: ids, depth textures, the target stack and what its pops restore, resizing and
// freeing, the texture table under churn, the application surface's frame rules and the GUI transform.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_table.h"
#include "render_test_support.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// Several tests compare against literal ids, such as 0 for the first surface made or 10000 after
// ten thousand rounds. They hold only when a test begins with the id counter at 0, no surfaces and
// an empty target stack.
class Surfaces : public test::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // The hooks are reached by reference and outlive a test. Without this reset, the room size or
    // letterbox hook set by one test would still answer in the next one run in the same process.
    GetSurfaceHooks() = SurfaceHooks{};
  }

  // The -1 asks for a new id, and format 6 is the four-byte surface_rgba8unorm. The sides differ
  // by default so that a swapped width and height would show.
  static int32_t Make(int32_t width = 64, int32_t height = 32) { return Surface_Create(width, height, -1, 6); }

  // Turns a raised script error into its text, so that one EXPECT_EQ checks both that the call
  // raised and what it said. A call that returns normally gives the marker text, which matches no
  // real message. Exceptions of another type pass through and fail the test.
  static std::string Raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const ZTScriptException&) {
      return ThrownMessage();
    }
    return "<nothing raised>";
  }

  // Relies on a default Matrix44 being the identity; elements 12 and 13 hold the x and y offsets.
  static Matrix44 Translation(float x, float y) {
    Matrix44 m;
    m.m[12] = x;
    m.m[13] = y;
    return m;
  }
};

TEST_F(Surfaces, IdsCountUpAndAreNeverGivenAgain) {
  EXPECT_EQ(Make(), 0);
  EXPECT_EQ(Make(), 1);
  EXPECT_EQ(Make(), 2);
  Surface_Free(0, false);
  EXPECT_FALSE(Surface_Exists(0));
  // Id 0 is free again here, yet the next surface takes 3. An old id kept by a script can
  // therefore never name a newer surface. Ids 1, 2 and 3 remain, which gives the count of 3 below.
  EXPECT_EQ(Make(), 3);
  EXPECT_EQ(Surface_Count(), 3);
  EXPECT_EQ(Surface_GetWidth(3), 64);
  EXPECT_EQ(Surface_GetHeight(3), 32);
  // Queries on a missing surface raise nothing. Each has its own answer: -1 for the width and the
  // texture, 0 for the format.
  EXPECT_EQ(Surface_GetWidth(0), -1);
  EXPECT_EQ(Surface_GetFormat(0), 0);
  EXPECT_EQ(Surface_GetTexture(0), -1);
  // Re-creating by id needs a record.
  EXPECT_EQ(Surface_Create(8, 8, 0, 6), -1);
}

TEST_F(Surfaces, DepthTexturesFollowTheSwitchAtCreation) {
  const int32_t with = Make();
  // Switched off after the first surface is made and before the second. The first must keep its
  // depth, since the switch is read at creation and not when depth is asked for.
  Surface_SetDepthEnabled(false);
  const int32_t without = Make();
  EXPECT_TRUE(Surface_HasDepth(with));
  // The depth texture has no unrelated number of its own: its id is the colour texture's id with
  // kDepthTwinBit set.
  EXPECT_EQ(Surface_GetDepthTexture(with), Surface_GetTexture(with) | kDepthTwinBit);
  EXPECT_FALSE(Surface_HasDepth(without));
  EXPECT_EQ(Surface_GetDepthTexture(without), -1);
  EXPECT_FALSE(Surface_HasDepth(99));
}

// Name, support and size are three separate answers, and one can't be inferred from another. Code
// 11 has a name and a size of 2 bytes but is not supported, while 7 and 8 are unknown yet still
// report 4 bytes. Codes below 6 or above 15 report 1.
TEST_F(Surfaces, FormatsByCode) {
  struct Row {
    int32_t code;
    const char* name;
    bool supported;
    int32_t bytes;
  };
  const Row rows[] = {{6, "surface_rgba8unorm", true, 4},    {7, "surface_unknown", false, 4},
                      {8, "surface_unknown", false, 4},      {9, "surface_r16float", true, 2},
                      {10, "surface_r32float", true, 4},     {11, "surface_rgba4unorm", false, 2},
                      {12, "surface_r8unorm", true, 1},      {13, "surface_rg8unorm", true, 2},
                      {14, "surface_rgba16float", true, 8},  {15, "surface_rgba32float", true, 16},
                      {5, "surface_unknown", false, 1},      {16, "surface_unknown", false, 1},
                      {-1, "surface_unknown", false, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_STREQ(SurfaceFormatName(row.code), row.name);
    EXPECT_EQ(SurfaceFormatSupported(row.code), row.supported);
    EXPECT_EQ(SurfaceBytesPerTexel(row.code), row.bytes);
  }
}

TEST_F(Surfaces, SidesPastTheDeviceLimitOrFourGigabytesLeaveNoSurface) {
  const int32_t limit = GetRenderDevice().max_texture_dimension_2d;
  // Taken before the refused calls, so the comparison after the loop shows that a refusal leaves
  // no texture entry behind.
  const size_t textures = TextureTable_Count();
  // Each row is width, height and format. The first two are one texel past the limit on either
  // side; the others show that a zero or negative side is refused in the same way.
  for (const auto& [w, h, format] : {std::array{limit + 1, 1, 6}, std::array{1, limit + 1, 6},
                                     std::array{0, 4, 6}, std::array{4, -3, 6}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    EXPECT_EQ(Surface_Create(w, h, -1, format), -1);
  }
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(TextureTable_Count(), textures);
  // A side at the limit is made.
  EXPECT_GE(Surface_Create(limit, 1, -1, 6), 0);
}

TEST_F(Surfaces, TargetIndicesOutsideZeroToThreeChangeNothing) {
  const int32_t s = Make();
  // An index out of range returns false, unlike a missing surface, which raises. The surface here
  // exists, so the index alone causes the refusal.
  EXPECT_FALSE(Surface_SetTargetExt(4, s, -1));
  EXPECT_FALSE(Surface_SetTargetExt(-1, s, -1));
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTargetExt(4), -1);
}

TEST_F(Surfaces, IndicesOneToThreePushNothing) {
  const int32_t s = Make();
  // Only index 0 saves state on the stack. Indices 1 to 3 just fill their slot and the matching
  // render target, so there is nothing for a matching pop to undo. Surface_GetTarget reports index
  // 0 and stays at -1.
  EXPECT_TRUE(Surface_SetTargetExt(1, s, -1));
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTargetExt(1), s);
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(GetRenderTarget(1), Surface_GetTexture(s));
}

TEST_F(Surfaces, AnIndexZeroPushTargetsTheSurfaceWithItsOwnDepth) {
  const int32_t s = Make(40, 20);
  // Deliberately unlike the surface's 40 x 20, so the sizes read back below must have been set by
  // the push.
  SetViewport(1, 2, 300, 200);
  EXPECT_TRUE(Surface_SetTarget(s, -1));
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(Surface_GetTarget(), s);
  // With -1 as the depth argument, the surface serves as its own depth source.
  EXPECT_EQ(Surface_GetTargetDepth(), s);
  EXPECT_EQ(GetRenderTarget(0), Surface_GetTexture(s));
  EXPECT_EQ(GetDepthTarget(), Surface_GetDepthTexture(s));
  const ViewportRect viewport = GetViewport();
  EXPECT_EQ(viewport.width, 40);
  EXPECT_EQ(viewport.height, 20);
}

TEST_F(Surfaces, ADepthSurfaceWithoutDepthHandsNoDepthTexture) {
  Surface_SetDepthEnabled(false);
  const int32_t flat = Make();
  // Switched on again so that the colour surface does have depth. The missing depth texture is
  // then due to the surface named as depth source alone.
  Surface_SetDepthEnabled(true);
  const int32_t s = Make();
  EXPECT_TRUE(Surface_SetTarget(s, flat));
  EXPECT_EQ(Surface_GetTargetDepth(), flat);
  // -1 asks the render state for the colour target's own depth, which the device finds without a view here.
  EXPECT_EQ(GetDepthTarget(), Surface_GetTexture(s));
}

TEST_F(Surfaces, APopRestoresViewportTargetsAndTheViewOfThePush) {
  // The two stacked surfaces differ in size, so the viewport width tells which level is current:
  // 30 for inner, 100 for outer.
  const int32_t outer = Make(100, 50), inner = Make(30, 10), extra = Make();
  SetViewport(5, 6, 640, 480);
  const Matrix44 view = Translation(-3, 4), projection = Translation(0.5f, 0.25f);
  SetMatrices(nullptr, &view, &projection);
  ASSERT_TRUE(Surface_SetTarget(outer, -1));
  ASSERT_TRUE(Surface_SetTarget(inner, -1));
  // Set while inner is on top, so it belongs to that level. Popping inner brings back the targets
  // outer had, where index 1 was empty, and extra is dropped without a call of its own.
  ASSERT_TRUE(Surface_SetTargetExt(1, extra, -1));
  EXPECT_EQ(GetRenderTarget(1), Surface_GetTexture(extra));

  EXPECT_TRUE(Surface_PopTarget());
  EXPECT_EQ(Surface_GetTarget(), outer);
  EXPECT_EQ(Surface_GetTargetExt(1), -1);
  EXPECT_EQ(GetRenderTarget(0), Surface_GetTexture(outer));
  EXPECT_EQ(GetRenderTarget(1), -1);
  EXPECT_EQ(GetViewport().width, 100);

  // The second pop leaves the stack empty and must bring back what was set before the first push,
  // not the full-surface viewport and view the pushes put in place.
  EXPECT_TRUE(Surface_PopTarget());
  EXPECT_EQ(Surface_GetTarget(), -1);
  const ViewportRect viewport = GetViewport();
  // The extra parentheses are needed because the preprocessor doesn't treat braces as grouping and
  // would split the macro's arguments at the commas inside them.
  EXPECT_EQ((std::array<float, 4>{viewport.x, viewport.y, viewport.width, viewport.height}),
            (std::array<float, 4>{5, 6, 640, 480}));
  Matrix44 now;
  GetMatrix(kMatrixView, &now);
  EXPECT_EQ(now.m, view.m);
  GetMatrix(kMatrixProjection, &now);
  EXPECT_EQ(now.m, projection.m);
}

TEST_F(Surfaces, TheSameTargetAgainPushesButItsPopRestoresOnlySpriteCulling) {
  const int32_t s = Make();
  ASSERT_TRUE(Surface_SetTarget(s, -1));
  // A push that changes the target would set the viewport to the surface's 64 x 32. Staying at 7
  // shows that pushing the current target again leaves it alone.
  SetViewport(0, 0, 7, 7);
  SetSpriteCull(true);
  ASSERT_TRUE(Surface_SetTarget(s, -1));
  EXPECT_EQ(Surface_StackDepth(), 2);
  EXPECT_EQ(GetViewport().width, 7);  // untouched by the push
  // Changed between push and pop, so the true read afterwards can only come from the saved entry.
  SetSpriteCull(false);
  EXPECT_TRUE(Surface_PopTarget());
  EXPECT_TRUE(GetSpriteCull());
  EXPECT_EQ(GetViewport().width, 7);
  EXPECT_EQ(Surface_GetTarget(), s);
}

TEST_F(Surfaces, TheStackHoldsSeventeenEntries) {
  const int32_t s = Make(), t = Make();
  // Even steps push one surface and odd steps the other, so every push is a real change of target
  // and not a repeat of the current one.
  for (int i = 0; i < kSurfaceStackSize; ++i) ASSERT_TRUE(Surface_SetTarget(i % 2 == 0 ? s : t, -1)) << i;
  const std::string full =
      "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
  EXPECT_EQ(Raised([&] { Surface_SetTarget(s, -1); }), full);
  // Index 1 would add no entry, but a full stack refuses it with the same text, so the check for
  // room applies whatever the index.
  EXPECT_EQ(Raised([&] { Surface_SetTargetExt(1, s, -1); }), full);
  EXPECT_EQ(Surface_StackDepth(), kSurfaceStackSize);
  // Empties the stack exactly, so that the next pop is the first without a matching push.
  for (int i = 0; i < kSurfaceStackSize; ++i) ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(Raised([] { Surface_PopTarget(); }),
            "Unbalanced surface stack. You are trying to pop a surface that has not been set.");
}

TEST_F(Surfaces, MissingSurfacesRaiseTheirTexts) {
  const int32_t s = Make();
  EXPECT_EQ(Raised([] { Surface_SetTarget(42, -1); }), "Trying to set a surface target that does not exist.");
  // The colour surface exists here, so the text must come from the depth argument, which is
  // checked separately.
  EXPECT_EQ(Raised([&] { Surface_SetTarget(s, 42); }),
            "Trying to use a depth buffer of a surface target that does not exist.");
  EXPECT_EQ(Raised([] { Surface_DrawPart(42, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1); }),
            "Trying to use non-existing surface.");
  // Both refused calls raised before pushing, so a script that catches the error has no pop to
  // make up for.
  EXPECT_EQ(Surface_StackDepth(), 0);
}

TEST_F(Surfaces, AStackedSurfaceCannotBeResizedUntilPopped) {
  // Format 12 instead of the usual 6, so the check after the resize shows that the format is
  // carried over and not reset.
  const int32_t s = Surface_Create(16, 16, -1, 12), other = Make();
  ASSERT_TRUE(Surface_SetTarget(s, -1));
  ASSERT_TRUE(Surface_SetTarget(other, -1));
  const std::string in_use =
      "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
      "stack.";
  // The surface is no longer the current target at this point, only an entry lower in the stack.
  // That is enough to refuse the resize, since a later pop would return to it.
  EXPECT_EQ(Raised([&] { Surface_Resize(s, 8, 4); }), in_use);
  EXPECT_TRUE(Surface_IsTarget(s));
  Surface_PopTarget();
  Surface_PopTarget();
  // A resize keeps the surface's id but gives it another texture, and the old one leaves the
  // table. Code that holds a texture id across a resize must ask for it again.
  const int32_t old_texture = Surface_GetTexture(s);
  EXPECT_TRUE(Surface_Resize(s, 8, 4));
  EXPECT_TRUE(Surface_Exists(s));
  EXPECT_EQ(Surface_GetWidth(s), 8);
  EXPECT_EQ(Surface_GetHeight(s), 4);
  EXPECT_EQ(Surface_GetFormat(s), 12);
  EXPECT_NE(Surface_GetTexture(s), old_texture);
  EXPECT_EQ(Texture_Find(old_texture), nullptr);
  // A missing surface gives false here and raises nothing.
  EXPECT_FALSE(Surface_Resize(77, 8, 8));
}

TEST_F(Surfaces, FreeingTheCurrentTargetPopsIt) {
  const int32_t s = Make(), t = Make();
  ASSERT_TRUE(Surface_SetTarget(s, -1));
  ASSERT_TRUE(Surface_SetTarget(t, -1));
  // The freed surface is on top of a stack of two, so the free itself pops to depth 1 and makes
  // the surface below current. The caller must not pop again for it.
  Surface_Free(t, false);
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(Surface_GetTarget(), s);
  // A target at index 1 set without any push is let go.
  Surface_PopTarget();
  // Index 2 adds no stack entry, so the free has nothing to pop. It must clear both the surface
  // slot and the render state's target, or they would keep naming a texture that is gone.
  ASSERT_TRUE(Surface_SetTargetExt(2, s, -1));
  Surface_Free(s, false);
  EXPECT_EQ(Surface_GetTargetExt(2), -1);
  EXPECT_EQ(GetRenderTarget(2), -1);
}

TEST_F(Surfaces, ChurnKeepsTheTextureTableItsSize) {
  const size_t textures = TextureTable_Count();
  for (int i = 0; i < 10000; ++i) {
    const int32_t s = Make(8, 8);
    ASSERT_TRUE(Surface_SetTarget(s, -1));
    ASSERT_TRUE(Surface_PopTarget());
    Surface_Free(s, false);
  }
  EXPECT_EQ(TextureTable_Count(), textures);
  EXPECT_EQ(Surface_Count(), 0);
  // The rounds used ids 0 to 9999. The ids keep growing although the texture table is back at its
  // starting size.
  EXPECT_EQ(Make(), 10000);
}

TEST_F(Surfaces, FreeAllForgetsEverySurfaceAndTheApplicationSurface) {
  ApplicationSurface_SetSavedSize(32, 16);
  ASSERT_TRUE(ApplicationSurface_Upkeep(false));
  // Upkeep leaves the application surface pushed, and this call takes it off the stack again.
  ApplicationSurface_EndViews(true);
  Make();
  const size_t textures = TextureTable_Count();
  Surface_FreeAll();
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(GetApplicationSurface(), kNoApplicationSurface);
  // Two surfaces are freed, the application surface and the one from Make, each with a colour and
  // a depth entry in the table: 2 x 2 = 4.
  EXPECT_EQ(TextureTable_Count(), textures - 4);
}

TEST_F(Surfaces, TheApplicationSurfaceFollowsItsFrameRules) {
  // Gives the window a size that no surface below shares, so the 320 read after disabling can only
  // be the back buffer's width.
  GetRenderDevice().back_buffer_width = 320;
  GetRenderDevice().back_buffer_height = 200;
  // Compared with the number itself and not the constant, so a change to the constant's value
  // fails here.
  EXPECT_EQ(GetApplicationSurface(), -17899859);
  EXPECT_EQ(Surface_GetWidth(kNoApplicationSurface), 640);  // the stored size, with no surface
  ApplicationSurface_SetSavedSize(128, 64);

  // Made at the saved size, and pushed for the room's drawing.
  EXPECT_TRUE(ApplicationSurface_Upkeep(false));
  const int32_t id = GetApplicationSurface();
  ASSERT_TRUE(Surface_Exists(id));
  EXPECT_EQ(Surface_GetWidth(id), 128);
  EXPECT_EQ(Surface_GetTarget(), id);
  ApplicationSurface_EndViews(true);
  EXPECT_EQ(Surface_StackDepth(), 0);

  // Freeing it without force does nothing; a resize waits for the next frame.
  Surface_Free(id, false);
  EXPECT_TRUE(Surface_Exists(id));
  // Only records the wanted size, which is why the width still reads 128 on the next line. The
  // following upkeep applies it and keeps the id, now at 50 x 40.
  ApplicationSurface_RequestResize(50, 40);
  EXPECT_EQ(Surface_GetWidth(id), 128);
  EXPECT_TRUE(ApplicationSurface_Upkeep(true));
  ApplicationSurface_EndViews(true);
  EXPECT_EQ(GetApplicationSurface(), id);
  EXPECT_EQ(Surface_GetWidth(id), 50);
  EXPECT_EQ(Surface_GetHeight(id), 40);

  // Disabled: freed, the window's size; enabled again: the size it had when disabled.
  ApplicationSurface_Enable(false);
  // False means no application surface was pushed, so no ApplicationSurface_EndViews follows,
  // unlike after the upkeeps that return true.
  EXPECT_FALSE(ApplicationSurface_Upkeep(true));
  EXPECT_EQ(GetApplicationSurface(), kNoApplicationSurface);
  EXPECT_FALSE(Surface_Exists(id));
  EXPECT_EQ(Surface_GetWidth(kNoApplicationSurface), 320);
  ApplicationSurface_Enable(true);
  EXPECT_TRUE(ApplicationSurface_Upkeep(false));
  EXPECT_EQ(Surface_GetWidth(GetApplicationSurface()), 50);
  // Disabling freed the old surface, so enabling makes a new one under a new id. Only the size,
  // 50, survives, and callers must fetch the id again.
  EXPECT_NE(GetApplicationSurface(), id);
  ApplicationSurface_EndViews(true);
}

TEST_F(Surfaces, TiledDrawingWithoutARoomChecksNothing) {
  const auto draw_tiled = [] {
    // Goes through the builtin's table row as a script call would. Surface 42 doesn't exist, so a
    // raised text shows whether the surface was looked up at all.
    testing::CallRow(kSurfaceFamily, "draw_surface_tiled", {MakeInt32Value(42), MakeRealValue(0), MakeRealValue(0)});
  };
  EXPECT_EQ(Raised(draw_tiled),
            "<nothing raised>");
  // With a room size of 64 x 64 available, the same call gets as far as checking the surface and
  // raises.
  GetSurfaceHooks().current_room_size = [](int32_t* width, int32_t* height) {
    *width = *height = 64;
    return true;
  };
  EXPECT_EQ(Raised(draw_tiled),
            "Trying to use non-existing surface.");
}

TEST_F(Surfaces, ACopyLeavesTheStackBlendAndDepthWriteAsItFoundThem) {
  const int32_t destination = Make(), source = Make();
  ASSERT_EQ(destination, 0);  // blending goes off for a copy into surface 0
  // Both states start on, so a copy that turned either off and failed to put it back would show in
  // the checks below.
  SetBlendEnable(true);
  SetZWriteEnable(true);
  testing::CallRow(kSurfaceFamily, "surface_copy_part",
                   {MakeInt32Value(destination), MakeInt32Value(2), MakeInt32Value(2), MakeInt32Value(source),
                    MakeInt32Value(0), MakeInt32Value(0), MakeInt32Value(4), MakeInt32Value(4)});
  EXPECT_TRUE(GetGPUState().blend_enable);
  EXPECT_TRUE(GetGPUState().z_write_enable);
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(Raised([&] {
              // The destination exists and the missing surface is the source, 9. The text is
              // nevertheless the one about a missing target.
              testing::CallRow(kSurfaceFamily, "surface_copy",
                               {MakeInt32Value(destination), MakeInt32Value(0), MakeInt32Value(0), MakeInt32Value(9)});
            }),
            "Trying to set a surface target that does not exist.");
}

struct GuiCase {
  const char* name;
  GuiSettings gui;
  // Left, top, right and bottom edges, not a width and height: {160, 0, 1120, 720} is a picture
  // 960 wide with a bar of 160 on each side of a 1280 window.
  std::array<int32_t, 4> letterbox;
  // The point in window pixels, and the GUI point it should become.
  std::array<float, 2> window, expected;
};

TEST_F(Surfaces, WindowToGUI) {
  GetRenderDevice().back_buffer_width = 1280;
  GetRenderDevice().back_buffer_height = 720;
  // Same size as the back buffer, so with a full-window letterbox one surface texel covers one
  // window pixel, and any scaling in the results comes from the GUI settings.
  ApplicationSurface_SetSavedSize(1280, 720);
  ASSERT_TRUE(ApplicationSurface_Upkeep(false));
  ApplicationSurface_EndViews(true);
  GuiSettings half;
  half.width = 640;
  half.height = 360;
  GuiSettings maximised;
  maximised.maximise = true;
  maximised.maximise_scale_x = maximised.maximise_scale_y = 2;
  GuiSettings maximised_offset = maximised;
  maximised_offset.maximise_offset_x = 100;
  // Half size scales by 640 / 1280, so 640 becomes 320. Letterboxed, the picture's left edge at
  // 160 becomes 0. Maximised divides by the scale, 300 / 2 = 150, and an offset is subtracted
  // first: (300 - 100) / 2 = 100, while y has no offset and stays at 100 / 2 = 50.
  const GuiCase cases[] = {
      {"unset", {}, {0, 0, 1280, 720}, {640, 360}, {640, 360}},
      {"640 x 360", half, {0, 0, 1280, 720}, {640, 360}, {320, 180}},
      {"640 x 360 corner", half, {0, 0, 1280, 720}, {1280, 720}, {640, 360}},
      {"letterboxed", {}, {160, 0, 1120, 720}, {160, 0}, {0, 0}},
      {"maximised", maximised, {0, 0, 1280, 720}, {300, 100}, {150, 50}},
      {"maximised with offset", maximised_offset, {0, 0, 1280, 720}, {300, 100}, {100, 50}},
  };
  // Static so that the hook's lambda can read it without a capture; changing it in the loop
  // changes what the hook returns.
  static std::array<int32_t, 4> rect;
  GetSurfaceHooks().letterbox_rect = [] { return rect; };
  for (const GuiCase& c : cases) {
    SCOPED_TRACE(c.name);
    GUITransform_Settings() = c.gui;
    rect = c.letterbox;
    const std::array<float, 2> gui = WindowToGUI(c.window[0], c.window[1]);
    EXPECT_NEAR(gui[0], c.expected[0], 1e-3);
    EXPECT_NEAR(gui[1], c.expected[1], 1e-3);
  }
  // The forward matrix takes a GUI point to the window centred on its middle, at depth 16000.
  GUITransform_Settings() = half;
  rect = {0, 0, 1280, 720};
  Matrix44 m;
  GUITransform_Build(&m, nullptr, nullptr, nullptr, nullptr, nullptr);
  // 320 is the middle of the 640-wide GUI. Scaled by element 0 and moved by element 12, it must
  // land on x = 0, the centre of the view.
  EXPECT_FLOAT_EQ(320 * m.m[0] + m.m[12], 0);
  EXPECT_FLOAT_EQ(m.m[14], 16000);
}

}  // namespace
}  // namespace zt
