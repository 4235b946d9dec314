// Cameras through the real room runtime: the draw area, applying to the renderer, following an instance,
// the manager's ids, lookup and cached view setups, script slots, and window and room positions through the
// run-time view table. Expected values are worked by hand from the camera rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/function.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "rooms/camera.h"
#include "rooms/room_world.h"
#include "window/runtime_framework.h"
#include "rooms_test_support.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// The frame number the camera manager sees. Tests set it by hand to choose the stamp a cached view
// setup receives, which makes the order of replacement predictable.
int32_t g_frame = 0;
int32_t TestFrame() { return g_frame; }

class CameraTest : public RoomsTest {
 protected:
  // The base class sets up first, then the manager's counter is replaced. g_frame is a global, so
  // without the reset a frame number from one test would carry over into the next.
  void SetUp() override {
    RoomsTest::SetUp();
    GetCameraManager().frame_counter = TestFrame;
    g_frame = 0;
  }
  // A room of that size entered through the room runtime.
  CRoomZT* Enter(int32_t width, int32_t height) {
    CRoomZT* room = NewRoom();
    room->width = width;
    room->height = height;
    EnterRoom(room, false);
    // Hands back the room the runtime holds as current, so that a test changing its width or views
    // afterwards changes the room in play.
    return GetCurrentRoom();
  }
  // The four values are edges, not a position and a size: left, top, right, bottom. Copying them
  // into an array lets one EXPECT_EQ compare them all.
  static std::array<float, 4> DrawArea() {
    const float* a = GetCurrentRoomRuntime()->draw_area;
    return {a[0], a[1], a[2], a[3]};
  }
  static CCamera* Camera(float x, float y, float w, float h, float angle = 0) {
    CCamera* camera = GetCameraManager().CreateCamera();
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetAngle(angle);
    // The setters only store values; the matrices follow when they are built. Without this call a
    // test would look at matrices that do not match the view.
    camera->BuildFromView();
    return camera;
  }
};

// Unrotated, the left and top lose their fraction towards zero and then 1 is taken off, while the
// right and bottom round up: x 10.5 gives 10 - 1 = 9 and 110.5 gives 111, but x -10.5 gives -10 -
// 1 = -11. A rotated view only loses the fractions: about the centre (50, 25) its left edge is 50
// - 55.8 = -5.8, so -5. Turning by 30 or -30 gives the same box.
TEST_F(CameraTest, DrawAreaCoversTheViewInWholePixels) {
  Enter(640, 480);
  struct Case {
    float x, y, w, h, angle;
    std::array<float, 4> expected;
  } cases[] = {
      {10.5f, 20, 100, 50, 0, {9, 19, 111, 70}},
      {-10.5f, -0.5f, 100, 50, 0.0005f, {-11, -1, 90, 50}},  // below 0.001 counts as unrotated
      // 30 degrees: the rotated box is 111.60 x 93.30 about the same centre.
      {0, 0, 100, 50, 30, {-5, -21, 105, 71}},
      {0, 0, 100, 50, -30, {-5, -21, 105, 71}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.angle);
    UpdateRoomDrawArea(c.x, c.y, c.w, c.h, c.angle);
    EXPECT_EQ(DrawArea(), c.expected);
  }
}

TEST_F(CameraTest, ApplyHandsOverTheViewAndAFlippedProjectionUnlessDrawingIntoASurface) {
  Enter(640, 480);
  CCamera* camera = Camera(0, 0, 320, 240);
  // With flip 1 the renderer receives the projection with its y axis negated; with -1 it receives
  // the camera's own projection. The view matrix is the same in both.
  for (const int32_t flip : {1, -1}) {
    SCOPED_TRACE(flip);
    SetProjectionFlip(flip);
    camera->Apply();
    const TransformMatrices& m = GetTransformMatrices();
    // Compared byte for byte, so the matrix must be handed over unchanged and not merely come out
    // close.
    EXPECT_EQ(std::memcmp(&m.m[kMatrixView], &camera->GetViewMatrix(), sizeof(Matrix44)), 0);
    Matrix44 expected = camera->GetProjectionMatrix();
    if (flip == 1) {
      Matrix44 y_flip;
      y_flip.m[5] = -1;
      expected.Multiply(y_flip);
    }
    EXPECT_EQ(std::memcmp(&m.m[kMatrixProjection], &expected, sizeof(Matrix44)), 0);
  }
  // The flip is global state and the loop leaves it at -1, so it is put back for the tests that
  // follow.
  SetProjectionFlip(1);
  // The projection itself maps the view's width to the clip square.
  EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m[0], 2.0f / 320);
  EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m[5], 2.0f / 240);
}

TEST_F(CameraTest, ApplyRecoversTheShownAreaFromTheMatrices) {
  Enter(640, 480);
  CCamera* camera = Camera(40, 30, 320, 240, 30);
  camera->Apply();
  // A reference, so the checks after the second Apply read the area which that call stored.
  const ViewArea& area = GetCameraManager().current_view_area;
  EXPECT_NEAR(area.w, 320, 1e-3);
  EXPECT_NEAR(area.h, 240, 1e-3);
  EXPECT_NEAR(area.x, 40, 1e-2);
  EXPECT_NEAR(area.y, 30, 1e-2);
  // The view's vertical axis points along (sin -30, cos -30): x below 0 gives 360 - 30.
  EXPECT_NEAR(area.angle, 330, 1e-3);
  // The room's draw area follows: the 30-degree bounds of 320 x 240 about (200, 150).
  EXPECT_EQ(DrawArea(), (std::array<float, 4>{1, -33, 398, 333}));

  // A perspective camera shows the whole room.
  Matrix44 perspective;
  perspective.SetPerspective(1, -0.75f, 1, 32000);
  camera->SetProjectionMatrix(perspective);
  EXPECT_FALSE(camera->IsOrthographic());
  EXPECT_FALSE(camera->IsFlat());
  camera->Apply();
  EXPECT_EQ(area.x, 0);
  EXPECT_EQ(area.w, 640);
  EXPECT_EQ(area.h, 480);
  EXPECT_EQ(DrawArea(), (std::array<float, 4>{0, 0, 640, 480}));
}

// Follow moves the view just far enough to keep the target a border's width inside it. For a view
// of 200 at x 100 with border 32, the target may stand from 132 to 268. A target at 300 moves the
// view to 300 + 32 - 200 = 132, one at 110 to 110 - 32 = 78. The speed limits the change per
// update, and -1 sets no limit.
TEST_F(CameraTest, FollowKeepsTheTargetWithinTheBorders) {
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  struct Case {
    const char* name;
    int32_t room_w;
    // A border of half the width or more leaves no free range, so the view centres: 450.7 loses
    // its fraction and 450 - 100 = 350. In the last row centring gives 150 - 200 = -50, but the
    // right edge limit, 300 - 400 = -100, wins over the limit at 0.
    float view_x, view_w, border, speed;
    float target_x;
    std::vector<float> expected_x;  // after each update
  } cases[] = {
      {"border of half the width centres", 1000, 0, 200, 100, -1, 450.7f, {350, 350}},
      {"a wider border centres too", 1000, 0, 200, 150, -1, 450, {350}},
      {"inside the borders stays", 1000, 100, 200, 32, -1, 200, {100}},
      {"past the right border", 1000, 100, 200, 32, -1, 300, {132}},
      {"past the left border", 1000, 100, 200, 32, -1, 110, {78}},
      {"speed 2 after a 100-pixel jump", 1000, 100, 200, 32, 2, 400, {102, 104, 106}},
      {"speed -1 moves at once", 1000, 100, 200, 32, -1, 400, {232}},
      {"clamped at 0", 1000, 100, 200, 32, -1, 10, {0}},
      {"clamped to the room's right edge", 500, 100, 200, 100, -1, 480, {300}},
      {"a view wider than the room ends below 0", 300, 0, 400, 200, -1, 150, {-100}},
  };
  CRoomZT* room = Enter(1000, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width is changed in the room already entered, so each row gets its own right edge
    // without entering a new room.
    room->width = c.room_w;
    // The target's y of 500 lies within the view's 400 to 600, and the vertical border is 0, so
    // only x has a reason to move.
    CInstance* target = GetCurrentRoomRuntime()->CreateInstanceAtDepth(o->index(), -1, 0, c.target_x, 500, true);
    CCamera* camera = Camera(c.view_x, 400, c.view_w, 200);
    camera->SetBorderX(c.border);
    camera->SetBorderY(0);
    camera->SetSpeedX(c.speed);
    camera->SetSpeedY(-1);
    camera->SetTarget(ObjectOrInstanceRef::FromInstance(target));
    // One Follow per expected value. The row with speed 2 is heading for 400 + 32 - 200 = 232 and
    // must get there in steps of 2 from 100.
    for (const float x : c.expected_x) {
      camera->Follow();
      EXPECT_EQ(camera->GetViewX(), x);
    }
    // Rebuilt at the new centre.
    EXPECT_FLOAT_EQ(camera->GetInverseView().m[12], camera->GetViewX() + c.view_w / 2);
    // The next row creates its own camera, so this one goes back to the manager; the pointer must
    // not be used after this.
    GetCameraManager().DestroyCamera(camera->GetID());
  }
}

// Element 12 of the inverse view is the x of the view's centre. It starts at 0 + 50 = 50, and a
// rebuild after the first SetViewX would have made it 100. Once the camera is marked dirty, Follow
// builds it at 70 + 50 = 120 and clears the mark.
TEST_F(CameraTest, FollowWithoutATargetOnlyRebuildsADirtyCamera) {
  Enter(640, 480);
  CCamera* camera = Camera(0, 0, 100, 100);
  camera->SetViewX(50);
  camera->Follow();
  EXPECT_FLOAT_EQ(camera->GetInverseView().m[12], 50);  // not dirty: the old matrices stay
  camera->SetViewX(70);
  camera->MarkDirty();
  camera->Follow();
  EXPECT_FALSE(camera->IsDirty());
  EXPECT_FLOAT_EQ(camera->GetInverseView().m[12], 120);
}

// Destroying 0 and 2 leaves holes around camera 1. New cameras fill the holes from the lowest up,
// and only then does the table grow to 3, so a script's old id can come to name a different
// camera. Lookups with -1 or an id past the end give null.
TEST_F(CameraTest, IdsAreTableSlotsReusedLowestFirst) {
  CCameraManager& cameras = GetCameraManager();
  for (int32_t id = 0; id < 3; ++id) EXPECT_EQ(cameras.CreateCamera()->GetID(), id);
  cameras.DestroyCamera(0);
  cameras.DestroyCamera(2);
  EXPECT_EQ(cameras.GetCamera(0), nullptr);
  EXPECT_EQ(cameras.GetCamera(2), nullptr);
  EXPECT_EQ(cameras.GetCamera(-1), nullptr);
  EXPECT_EQ(cameras.GetCamera(99), nullptr);
  cameras.DestroyCamera(99);  // nothing there: nothing happens
  cameras.DestroyCamera(-1);
  EXPECT_EQ(cameras.CreateCamera()->GetID(), 0);
  EXPECT_EQ(cameras.CreateCamera()->GetID(), 2);
  EXPECT_EQ(cameras.CreateCamera()->GetID(), 3);
  EXPECT_EQ(cameras.GetCamera(1)->GetID(), 1);
}

TEST_F(CameraTest, DestroyingTheActiveOrDefaultCameraForgetsIt) {
  Enter(640, 480);
  CCameraManager& cameras = GetCameraManager();
  cameras.ApplyDefaultCamera(0, 0, 320, 240, 0);
  CCamera* own = cameras.GetDefaultCamera();
  EXPECT_EQ(cameras.GetActiveCamera(), own);
  // The applied camera is both the active and the default one, so destroying it must clear both.
  // Otherwise the manager would keep pointers to a destroyed camera.
  cameras.DestroyCamera(own->GetID());
  EXPECT_EQ(cameras.GetActiveCamera(), nullptr);
  EXPECT_NE(cameras.GetDefaultCamera(), nullptr);  // made again on first use

  // camera_set_default's camera is used in place of the manager's own.
  CCamera* chosen = cameras.CreateCamera();
  // The id is written straight into the field, so the lookup is refreshed before the next apply to
  // make the manager find the chosen camera.
  cameras.default_camera_id = chosen->GetID();
  cameras.RefreshLookup();
  cameras.ApplyDefaultCamera(10, 20, 100, 50, 0);
  EXPECT_EQ(cameras.GetActiveCamera(), chosen);
  EXPECT_EQ(chosen->GetViewX(), 10);
  EXPECT_EQ(DrawArea(), (std::array<float, 4>{9, 19, 110, 70}));
}

TEST_F(CameraTest, ViewAreasReuseTheirCachedSetupAndReplaceTheOneUsedLongestAgo) {
  Enter(2000, 2000);
  CCameraManager& cameras = GetCameraManager();
  CCamera* camera = cameras.CreateCamera();
  // Counts the slots in use. A stamp of -1 marks an empty slot, and each true comparison adds 1.
  auto filled = [&] {
    int32_t n = 0;
    for (int32_t i = 0; i < CCameraManager::kSnapshotCount; ++i) n += cameras.snapshot(i).snapshot_stamp != -1;
    return n;
  };

  g_frame = 1;
  cameras.ApplyViewArea(0, 0, 320, 240, 0, camera);
  g_frame = 2;
  // Same area, later frame: the setup is found again and its stamp moves from 1 to 2. That renewal
  // is what keeps areas in regular use from being replaced.
  cameras.ApplyViewArea(0, 0, 320, 240, 0, camera);
  EXPECT_EQ(filled(), 1);  // the second apply found the first one's setup
  EXPECT_EQ(cameras.snapshot(0).snapshot_stamp, 2);
  // Within the tolerance (1e-5) is the same area.
  cameras.ApplyViewArea(0.000004f, 0, 320, 240, 0, camera);
  EXPECT_EQ(filled(), 1);

  // Sixteen areas fill the slots; area 0 is used again, so area 1's slot is the one used longest ago.
  for (int32_t i = 1; i < CCameraManager::kSnapshotCount; ++i) {
    g_frame = 2 + i;
    // Area i goes into slot i with stamp 2 + i, so slot 1 holds x 10 with stamp 3 and slot 2 holds
    // x 20 with stamp 4.
    cameras.ApplyViewArea(static_cast<float>(10 * i), 0, 320, 240, 0, camera);
  }
  EXPECT_EQ(filled(), 16);
  g_frame = 20;
  cameras.ApplyViewArea(0, 0, 320, 240, 0, camera);
  g_frame = 21;
  // No slot matches and all are taken. Slot 0 was renewed to 20, which leaves slot 1 with the
  // lowest stamp, 3, so it is the one overwritten. Slot 2 still shows x 20.
  cameras.ApplyViewArea(999, 0, 320, 240, 0, camera);
  EXPECT_EQ(cameras.snapshot(0).GetViewX(), 0);
  EXPECT_EQ(cameras.snapshot(1).GetViewX(), 999);
  EXPECT_EQ(cameras.snapshot(1).snapshot_stamp, 21);
  EXPECT_EQ(cameras.snapshot(2).GetViewX(), 20);

  // A hit hands the cached matrices to the camera, even when its own were changed meanwhile.
  Matrix44 odd;
  odd.m[12] = 5;
  camera->SetViewMatrix(odd);
  cameras.ApplyViewArea(999, 0, 320, 240, 0, camera);
  // The centre of the cached area, not the 5 set above.
  EXPECT_FLOAT_EQ(camera->GetInverseView().m[12], 999 + 160);
  EXPECT_NEAR(cameras.current_view_area.x, 999, 1e-3);
}

// For a perspective camera the projection is made anew from the area's shape: the height over the
// width is 100 / 200 = 0.5, taken negative, which gives 2 / -0.5 = -4. The matrices come from a
// calculation of their own and leave the cache untouched, as the stamps of -1 at the end show.
TEST_F(CameraTest, APerspectiveCameraGetsAPerspectiveViewOfTheArea) {
  Enter(640, 480);
  CCameraManager& cameras = GetCameraManager();
  CCamera* camera = cameras.CreateCamera();
  Matrix44 perspective;
  perspective.SetPerspective(1, -1, 1, 32000);
  camera->SetProjectionMatrix(perspective);
  cameras.ApplyViewArea(100, 50, 200, 100, 0, camera);
  EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m[5], 2 / -0.5f);
  EXPECT_FLOAT_EQ(camera->GetInverseView().m[14], -200);  // one width in front of the room
  EXPECT_EQ(cameras.current_view_area.x, 100);
  EXPECT_EQ(DrawArea(), (std::array<float, 4>{99, 49, 300, 150}));
  for (int32_t i = 0; i < CCameraManager::kSnapshotCount; ++i) EXPECT_EQ(cameras.snapshot(i).snapshot_stamp, -1);
}

// No camera is created or applied here. After InitCameraModule, a view set on the renderer alone
// still updates the manager's current area and the room's draw area, so code that reads them sees
// what is really shown.
TEST_F(CameraTest, AViewObserverRecordsTheAreaSetStraightOnTheRenderer) {
  Enter(640, 480);
  InitCameraModule();
  SetOrthoView(10.5f, 20, 100, 50, 0);
  const ViewArea& area = GetCameraManager().current_view_area;
  EXPECT_EQ(area.x, 10.5f);
  EXPECT_EQ(area.w, 100);
  EXPECT_EQ(DrawArea(), (std::array<float, 4>{9, 19, 111, 70}));
}

TEST_F(CameraTest, ScriptSlotsTakeFunctionsOrMinusOne) {
  CCamera* camera = GetCameraManager().CreateCamera();
  CScriptRef* f = ScriptFunction(Script([](ztval) {}));
  camera->SetBeginScript(MakeObjectValue(f), "camera_set_begin_script");
  EXPECT_EQ(camera->GetBeginScript(), MakeObjectValue(f));
  camera->SetBeginScript(MakeInt32Value(-1), "camera_set_begin_script");
  EXPECT_EQ(camera->GetBeginScript(), MakeInt32Value(-1));
  // The -1 that empties a slot is accepted as a 64-bit integer as well as a 32-bit one.
  camera->SetUpdateScript(MakeInt64Value(-1), "camera_set_update_script");
  camera->SetEndScript(MakeObjectValue(f), "camera_set_end_script");

  // Each bad value goes to the end slot whatever the name beside it, since the name only supplies
  // the start of the error message. The slot holds f from the line above, which shows that a
  // refused value leaves the old one in place.
  struct Bad {
    ztval value;
    const char* builtin;
  } bad[] = {
      {MakeRealValue(3), "camera_set_begin_script"},
      {MakeRealValue(-1.5), "camera_set_end_script"},
      {MakeStringValue(QXString::FromCString("f")), "camera_set_update_script"},
      {kUndefinedValue, "camera_set_begin_script"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.builtin);
    EXPECT_THROW(camera->SetEndScript(b.value, b.builtin), ZTScriptException);
    EXPECT_EQ(ThrownMessage(), std::string(b.builtin) + " :: invalid script reference");
    EXPECT_EQ(camera->GetEndScript(), MakeObjectValue(f));  // unchanged
  }
  // Destroying the camera releases its values.
  GetCameraManager().DestroyCamera(camera->GetID());
}

// CreateFromView copies the view's borders, speeds and target and builds the matrices: the centre
// is (10 + 100, 20 + 50) = (110, 70). The camera remembers that it came from a view, and that
// decides whether ReleaseViewCameras destroys it. A null view gives no camera.
TEST_F(CameraTest, ViewCamerasComeFromTheRoomsViewsAndAreReleasedOnce) {
  CRoomZT* room = Enter(640, 480);
  CCameraManager& cameras = GetCameraManager();
  room->views[0] = View(10, 20, 200, 100, 0, 0, 0, 0);
  room->views[0].hborder = 32;
  room->views[0].vborder = 16;
  room->views[0].hspeed = 4;
  room->views[0].vspeed = -1;
  room->views[0].follow = {1, 100123};
  CCamera* from_view = cameras.CreateFromView(&room->views[0]);
  EXPECT_EQ(cameras.CreateFromView(nullptr), nullptr);
  EXPECT_EQ(from_view->GetBorderX(), 32);
  EXPECT_EQ(from_view->GetSpeedY(), -1);
  EXPECT_EQ(from_view->GetTarget(), (ObjectOrInstanceRef{ObjectOrInstanceRef::kInstance, 100123}));
  EXPECT_FLOAT_EQ(from_view->GetInverseView().m[12], 110);
  EXPECT_FLOAT_EQ(from_view->GetInverseView().m[13], 70);
  // The test records the id in the view itself; ReleaseViewCameras finds its cameras through these
  // ids.
  room->views[0].camera_id = from_view->GetID();
  CCamera* scripted = cameras.CreateCamera();
  room->views[1].camera_id = scripted->GetID();

  // The lookup sees the room's view cameras.
  cameras.RefreshLookup();
  EXPECT_EQ(cameras.GetCamera(from_view->GetID()), from_view);

  cameras.ReleaseViewCameras(room);
  EXPECT_EQ(room->views[0].camera_id, -1);
  // Id 0 is from_view, the first camera made in this test.
  EXPECT_EQ(cameras.GetCamera(0), nullptr);
  EXPECT_EQ(room->views[1].camera_id, scripted->GetID());  // a script's camera stays
  EXPECT_EQ(cameras.GetCamera(scripted->GetID()), scripted);
}

TEST_F(CameraTest, TheScriptInstanceIsMadeOnce) {
  CCameraManager& cameras = GetCameraManager();
  // Asking twice must give the same instance, since the manager holds just one.
  cameras.EnsureScriptInstance();
  CInstance* instance = cameras.script_instance();
  ASSERT_NE(instance, nullptr);
  EXPECT_STREQ(instance->class_name(), "CameraScriptInstance");
  cameras.EnsureScriptInstance();
  EXPECT_EQ(cameras.script_instance(), instance);
}

// ---- Window and room positions

class ViewTableTest : public CameraTest {
 protected:
  // Two views side by side in a 640 x 240 game: view 0 shows (0, 0, 320, 240) in the left port, view 1
  // shows (1000, 1000, 160, 120) in the right one.
  CRoomZT* TwoPorts() {
    CRoomZT* room = Enter(2000, 2000);
    room->enable_views = true;
    room->views[0] = View(0, 0, 320, 240, 0, 0, 320, 240);
    room->views[1] = View(1000, 1000, 160, 120, 320, 0, 320, 240);
    for (RoomView& view : room->views) {
      // Cameras come before Refill, because Refill copies their ids into the table's slots.
      if (view.visible) view.camera_id = GetCameraManager().CreateFromView(&view)->GetID();
    }
    GetRuntimeViewTable().Refill(room, 640, 240);
    return room;
  }
  // The window is twice the game size in both directions and has no bars, so a window position is
  // halved to get a game-area position.
  static constexpr DisplayGeometry kWide{1280, 480, 640, 240, false};
};

// The smaller of the two scales wins and the rest is split into bars. For 1280 x 720 and a 640 x
// 480 game that is 1.5, so the game takes 960 x 720 and the bars are (1280 - 960) / 2 = 160 wide.
// At 1001 x 500 the width comes to 666.67, and the edges land on the whole pixels 167 and 833.
TEST_F(ViewTableTest, LetterboxKeepsTheGameAspectInTheWindow) {
  struct Case {
    DisplayGeometry display;
    IntRect expected;
  } cases[] = {
      {{1280, 720, 640, 480, true}, {160, 0, 1120, 720}},
      {{640, 960, 640, 480, true}, {0, 240, 640, 720}},
      {{1280, 720, 640, 480, false}, {0, 0, 1280, 720}},
      {{1001, 500, 640, 480, true}, {167, 0, 833, 500}},
      {{0, 0, 640, 480, true}, {0, 0, 0, 0}},
      {{1280, 720, 0, 0, true}, {0, 0, 1280, 720}},  // no game size: nothing to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.display.window_width << "x" << c.display.window_height);
    EXPECT_EQ(GetDisplayLetterboxRect(c.display), c.expected);
  }
}

TEST_F(ViewTableTest, TheWindowIsLetterboxedOnlyWhileTheApplicationSurfaceIsEnabled) {
  // Both settings are global, so they are saved here and put back at the end. The checks use
  // EXPECT, which does not leave the test early and skip that.
  const bool keep_aspect = GetFrameworkOptions().keep_aspect;
  const bool enabled = ApplicationSurface_IsEnabled();
  GetFrameworkOptions().keep_aspect = true;
  ApplicationSurface_Enable(true);
  EXPECT_TRUE(CurrentDisplayGeometry().letterboxed);
  ApplicationSurface_Enable(false);
  EXPECT_FALSE(CurrentDisplayGeometry().letterboxed);
  GetFrameworkOptions().keep_aspect = false;
  ApplicationSurface_Enable(true);
  EXPECT_FALSE(CurrentDisplayGeometry().letterboxed);
  GetFrameworkOptions().keep_aspect = keep_aspect;
  ApplicationSurface_Enable(enabled);
}

TEST_F(ViewTableTest, RefillMirrorsVisibleViewsAndScalesByThePortUnion) {
  CRoomZT* room = TwoPorts();
  // A reference to the live table, so each Refill below shows through it.
  const RuntimeViewTable& table = GetRuntimeViewTable();
  EXPECT_EQ(table.active_count, 2);
  EXPECT_TRUE(table.slots[1].enabled);
  EXPECT_EQ(table.slots[1].port_x, 320);
  EXPECT_EQ(table.slots[1].camera_id, room->views[1].camera_id);
  EXPECT_EQ(table.port_scale_x, 1);

  // The two ports together span 640 x 240, so a game area of 1280 x 720 scales them by 2 across
  // and 3 down.
  GetRuntimeViewTable().Refill(room, 1280, 720);
  EXPECT_EQ(table.port_scale_x, 2);
  EXPECT_EQ(table.port_scale_y, 3);
  EXPECT_EQ(table.active_count, 2);

  // No game size, no visible view, views off: scale 1, nothing divided by zero.
  struct Case {
    const char* name;
    bool views_on;
    bool visible;
    int32_t game_w;
    int32_t active;
  } cases[] = {{"no game size", true, true, 0, 2}, {"no visible view", true, false, 640, 0},
               {"views off", false, true, 640, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room->enable_views = c.views_on;
    room->views[0].visible = room->views[1].visible = c.visible;
    // game_w serves as both width and height. A missing game size resets only the scale and the
    // two views stay active, while hidden views or views turned off also bring the count to 0.
    GetRuntimeViewTable().Refill(room, c.game_w, c.game_w);
    EXPECT_EQ(table.port_scale_x, 1);
    EXPECT_EQ(table.port_scale_y, 1);
    EXPECT_EQ(table.active_count, c.active);
  }
  room->views[0].visible = true;
  room->views[0].port_w = 0;
  room->views[0].port_h = 0;
  room->enable_views = true;
  room->views[1].visible = false;
  // View 0 is now the only visible view and its port is 0 x 0, so the division would be by zero if
  // the scale did not fall back to 1.
  GetRuntimeViewTable().Refill(room, 640, 480);  // an empty union
  EXPECT_EQ(table.port_scale_x, 1);
}

// Each position goes from window to game area, then to the port that contains it, then by its
// share of that port into the view. (1276, 476) becomes (638, 238), which is 318 / 320 of 160 and
// 238 / 240 of 120, so 159 and 119 are added to the view's corner at 1000.
TEST_F(ViewTableTest, WindowPositionsMapThroughThePortUnderThem) {
  TwoPorts();
  struct Case {
    int32_t wx, wy;
    int32_t view;
    IntPoint room;
  } cases[] = {
      {100, 100, 0, {50, 50}},
      {800, 100, 1, {1040, 1025}},       // game-area (400, 50): 80 / 320 of 160 and 50 / 240 of 120
      {1276, 476, 1, {1159, 1119}},      // near the right port's bottom-right corner
      {-10, 0, -1, {-4, 0}},             // outside every port: the last slot tried (0) stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wx << "," << c.wy);
    EXPECT_EQ(FindViewAtWindowPoint(kWide, c.wx, c.wy), c.view);
    EXPECT_EQ(WindowToRoomCoords(kWide, c.wx, c.wy), c.room);
  }
  // One view at a time, port-relative.
  EXPECT_EQ(WindowToViewRoomCoords(kWide, 1, 800, 100), (IntPoint{1040, 1025}));
  // Slot 2 shows no view, so there is nothing to map through. The indexes 32 and -1 get the same
  // empty answer.
  EXPECT_EQ(WindowToViewRoomCoords(kWide, 2, 800, 100), std::nullopt);
  EXPECT_EQ(WindowToViewRoomCoords(kWide, 32, 800, 100), std::nullopt);
  EXPECT_EQ(WindowToViewRoomCoords(kWide, -1, 800, 100), std::nullopt);

  // And back: room positions land on the game-area position within a pixel.
  for (const auto& [slot, rx, ry, gx, gy] : {std::array<int32_t, 5>{1, 1040, 1025, 400, 50},
                                             std::array<int32_t, 5>{0, 50, 50, 50, 50},
                                             std::array<int32_t, 5>{1, 1100, 1060, 520, 120}}) {
    // The result is in game-area units, not window pixels, and so needs no display geometry: room
    // x 1100 is 100 / 160 of the view, which is 200 into the port at 320, so 520.
    const IntPoint back = RoomToWindowCoords(slot, rx, ry);
    EXPECT_LE(std::abs(back.x - gx), 1) << rx;
    EXPECT_LE(std::abs(back.y - gy), 1) << ry;
  }
  EXPECT_EQ(RoomToWindowCoords(5, 7, 8), (IntPoint{7, 8}));  // a slot that is off
}

TEST_F(ViewTableTest, ViewsDrawingIntoASurfaceOrWithoutACameraAreHandledApart) {
  CRoomZT* room = TwoPorts();
  // A view without a camera gives game-area positions relative to its port.
  GetCameraManager().DestroyCamera(room->views[1].camera_id);
  // Game-area x 400 less the port's 320 is 80. With no camera there is no view to scale into, and
  // the way back leaves the position as it is.
  EXPECT_EQ(WindowToViewRoomCoords(kWide, 1, 800, 100), (IntPoint{80, 50}));
  EXPECT_EQ(RoomToWindowCoords(1, 80, 50), (IntPoint{80, 50}));
  // A view that draws into a surface takes no window positions.
  room->views[1].surface_id = 3;
  EXPECT_EQ(FindViewAtWindowPoint(kWide, 800, 100), -1);
}

TEST_F(ViewTableTest, WithoutViewsTheWindowScalesToTheRoom) {
  CRoomZT* room = Enter(320, 240);
  GetRuntimeViewTable().Refill(room, 320, 240);
  const DisplayGeometry display{640, 480, 320, 240, false};
  // The window is twice the room's size: 51 / 2 = 25.5 loses its fraction.
  EXPECT_EQ(WindowToRoomCoords(display, 100, 51), (IntPoint{50, 25}));
  EXPECT_EQ(FindViewAtWindowPoint(display, 100, 51), -1);
  // Letterboxed: the bars are cut off first. 800 x 480 holds a 640 x 480 area from x = 80.
  EXPECT_EQ(WindowToRoomCoords(DisplayGeometry{800, 480, 320, 240, true}, 100, 51), (IntPoint{10, 25}));
}

// With a window or game size of 0 there is no scale to divide by, so positions come back unchanged
// and no view is found. The lookup for a single view reports that as no value.
TEST_F(ViewTableTest, AnEmptyWindowLeavesPositionsUnmapped) {
  TwoPorts();
  const DisplayGeometry empty{0, 0, 640, 240, true};
  EXPECT_EQ(WindowToRoomCoords(empty, 12, 34), (IntPoint{12, 34}));
  EXPECT_EQ(FindViewAtWindowPoint(empty, 12, 34), -1);
  EXPECT_EQ(WindowToViewRoomCoords(empty, 0, 12, 34), std::nullopt);
  const DisplayGeometry no_game{640, 480, 0, 0, false};
  EXPECT_EQ(WindowToRoomCoords(no_game, 12, 34), (IntPoint{12, 34}));
}

// No room is entered here. The first window is twice the game size, yet the position is not
// scaled; in the second only the 80-pixel bar is taken off, so 100 becomes 20.
TEST_F(ViewTableTest, WithoutARoomPositionsOnlyLoseTheBars) {
  EXPECT_EQ(WindowToRoomCoords(DisplayGeometry{640, 480, 320, 240, false}, 12, 34), (IntPoint{12, 34}));
  EXPECT_EQ(WindowToRoomCoords(DisplayGeometry{800, 480, 320, 240, true}, 100, 34), (IntPoint{20, 34}));
  EXPECT_EQ(FindViewAtWindowPoint(kWide, 800, 100), -1);
}

}  // namespace
}  // namespace zt
