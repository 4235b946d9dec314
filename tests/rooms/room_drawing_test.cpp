// Room drawing on recorders: the order of a frame's passes, the draw-event passes and the layer walk, the
// clip scissors, removals during a pass, the element animation step, the tile corner rule and the cameras
// of the views.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "gfx/render_state.h"
#include "rooms/camera.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "room_draw_recorder.h"
#include "rooms_test_support.h"
#include "timing/game_timer.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Fixture that turns drawing into text. The recorder's entries append one line for each call to
// the inherited log_, and handlers and layer hooks write to the same list, so comparing it with a
// vector of strings checks both the calls and their order.
class RoomDrawingTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    // The lambdas below cannot capture the fixture, so they reach its log through this static
    // pointer.
    log = &log_;
    testing_support::RoomDrawRecorder& s = testing_support::RecordRoomDraws();
    // The window has the same size as the rectangle from Window(), so tests that call the passes
    // directly and tests that draw a whole frame work with the same numbers.
    s.window_size = [](int32_t* w, int32_t* h) {
      *w = 640;
      *h = 480;
    };
    s.set_scissor = [](int32_t x, int32_t y, int32_t w, int32_t h) {
      Log("scissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
    };
    // Only the sprite and x are logged, with x cut to an integer. Tests give their elements
    // different x values to tell them apart.
    s.draw_sprite_ext = [](int32_t sprite, float frame, float x, float, float, float, float, uint32_t, float) {
      Log("sprite " + std::to_string(sprite) + " at " + std::to_string(static_cast<int>(x)));
    };
    s.draw_sprite_simple = [](int32_t sprite, float x, float y, int32_t frame) {
      Log("simple " + std::to_string(sprite) + " frame " + std::to_string(frame));
      // The position stays out of the log and is kept as floats, so a test can compare it exactly
      // without putting it in every expected line.
      simple_at = {x, y};
    };
    s.draw_sprite_tiled = [](int32_t sprite, float, float, float, float xscale, float yscale, bool, bool,
                             const std::array<float, 4>&, uint32_t, float) {
      Log("tiled " + std::to_string(sprite) + " scale " + Num(xscale) + " " + Num(yscale));
    };
  }
  void TearDown() override {
    // log_ dies with the fixture, so the pointer is cleared first. Anything logged during the base
    // tear-down is dropped by the null check in Log.
    log = nullptr;
    RoomsTest::TearDown();
  }


 public:
  // Public because FakeSurfaces, which is not part of the fixture, logs through it too.
  static void Log(const std::string& line) {
    if (log != nullptr) log->push_back(line);
  }
  // %g leaves out trailing zeros, so 640.0f becomes "640" and 0.5f becomes "0.5", where
  // std::to_string would give "640.000000". It keeps six significant digits.
  static std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  }

 protected:
  // A visible view over a port at (x, 0).
  static RoomView View(int32_t port_x, int32_t port_w, int32_t port_h) {
    // The view rectangle has the size of the port and starts at (0, 0), so the view itself adds no
    // scaling; port_x moves only the port.
    return RoomsTest::View(0, 0, static_cast<float>(port_w), static_cast<float>(port_h), port_x, 0, port_w, port_h);
  }
  // Layer hooks of the normal draw event only (the layer walk), or of every event.
  static void RecordLayerWalks(bool every_event) {
    class LayerWalks final : public RoomSystem {
     public:
      explicit LayerWalks(bool every_event) : every_event_(every_event) {}
      void OnLayerBegin(const DrawRect&, CRoomZT*, CLayer* l, int32_t, int32_t n) override {
        // n is the draw subtype of the running pass. With every_event_ off, only subtype 0 is
        // logged, so a "layer 1" line marks the layer walk and not the 72 or 73 pass over the same
        // layer.
        if (every_event_) {
          Log("begin " + std::to_string(l->id) + " " + std::to_string(n));
        } else if (n == 0) {
          Log("layer " + std::to_string(l->id));
        }
      }
      void OnLayerEnd(CRoomZT*, CLayer* l, int32_t, int32_t n) override {
        if (every_event_) Log("end " + std::to_string(l->id) + " " + std::to_string(n));
      }

     private:
      bool every_event_;
    };
    // The flag is copied into the installed system, so a test chooses the form of its hook lines
    // once, before it draws.
    InstallRoomSystem(RoomSystemId::LayerEffects, std::make_unique<LayerWalks>(every_event));
  }

  // A sprite in the sprite table with a number of frames and a size; its index.
  static int32_t Sprite(int32_t frames, int32_t width = 16, int32_t height = 16) {
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->frameCount = frames;
    sprite->width = width;
    sprite->height = height;
    return sprite->index();
  }
  // A visible instance of the object on the layer.
  CInstance* OnLayer(CRoomZT* room, CLayer* layer, CObjectZT* o, bool deactivated = false) {
    o->SetVisible(true);
    CInstance* i = room_.Create(o);
    // The flags are set before the instance joins the layer, so it is already deactivated when its
    // element is linked.
    if (deactivated) i->SetFlags(i->flags() | kInstanceDeactivated | kInstanceInDeactivatedList);
    CLayerManager::AddInstanceToLayer(room, layer, i, 0);
    return i;
  }
  static CLayerSpriteElement* SpriteElement(CRoomZT* room, CLayer* layer, int32_t sprite, float x, bool append) {
    auto e = NewCLayerSpriteElement();
    e->sprite_index = sprite;
    e->x = x;
    // Both branches give the unique_ptr away, so the raw pointer has to be taken first.
    CLayerSpriteElement* raw = e.get();
    // The append branch links the element by hand: it takes the next id from the shared counter,
    // hands ownership over with release() and marks the element initialised itself. The other
    // branch leaves all of that to AddElement.
    if (append) {
      raw->id = Layers().element_id_counter++;
      CLayerManager::LinkElement(room, layer, e.release(), true);
      raw->initialised = true;
    } else {
      CLayerManager::AddElement(room, layer, std::move(e), true);
    }
    return raw;
  }
  static DrawRect Window() { return {0, 0, 640, 480}; }

  static inline std::vector<std::string>* log = nullptr;
  // SetUp does not reset this, so a test has to draw through DrawSpriteSimple before it reads the
  // value.
  static inline std::array<float, 2> simple_at{};  // where the last DrawSpriteSimple drew
};

// ---- The frame's passes

// The application surface's rules as a recorder sees them: made once at 1280 x 960 as surface 7.
struct FakeSurfaces {
  // Static because the lambdas below cannot capture. It lasts over the frames of one test, and
  // Install resets it, so each test that installs the surfaces sees one "create" line.
  static inline bool made = false;
  static void Install() {
    made = false;
    testing_support::RoomDrawRecorder& s = testing_support::RecordRoomDraws();
    // Returning true reports the surface as active. The end-of-views and draw entries log only
    // when they are passed true, so their lines also show that this answer reached them.
    s.app_surface_upkeep = [](bool) {
      if (!made) RoomDrawingTest::Log("create 1280x960");
      made = true;
      RoomDrawingTest::Log("target 7");
      return true;
    };
    s.app_surface_end_views = [](bool active) {
      if (active) RoomDrawingTest::Log("pop");
    };
    s.app_surface_draw = [](bool active) {
      // The blend flag is read at the moment of the draw, which shows the state the frame has set
      // up for this copy.
      if (active) RoomDrawingTest::Log("surface 7 blend " + std::to_string(GetGPUState().blend_enable) + " 640x480");
    };
    s.app_surface_size = [](int32_t* w, int32_t* h) {
      *w = 1280;
      *h = 960;
    };
    s.surface_exists = [](int32_t id) { return id == 7; };
    s.surface_set_target = [](int32_t id, int32_t) { RoomDrawingTest::Log("target " + std::to_string(id)); };
    s.surface_pop_target = [] { RoomDrawingTest::Log("pop"); };
  }
};

TEST_F(RoomDrawingTest, AFrameWithTwoViewsRunsItsPassesInOrder) {
  FakeSurfaces::Install();
  RecordLayerWalks(false);
  CRoomZT* room = NewRoom();
  room->enable_views = true;
  // The second port starts at 320 and is 320 wide. At scale 2 it becomes x 640 and width 640 in
  // the expected log, while passes outside the views see the full 640 wide window.
  room->views[0] = View(0, 320, 480);
  room->views[1] = View(320, 320, 480);
  CLayer* floor = Layer(room, 1, 0);
  // With two views, a step in every view would leave x at 4 after one frame instead of 2.
  floor->hspeed = 2;
  CLayer* gui = Layer(room, 2, -10);
  // This takes the layer out of both view walks. Its only line comes between subtypes 74 and 64.
  gui->ui_kind = LayerUIKind::ScreenSpace;
  CObjectZT* o = Object("o");
  // Each handler logs the view and port it runs under. The log then shows that 72 and 73 run once
  // per view and the other subtypes once per frame.
  for (int32_t subtype : {76, 72, 73, 77, 74, 64, 75}) {
    Handle(o, kEventDraw, subtype, Script([room, subtype](ztval) {
             const ViewportRect v = GetViewport();
             Log(std::to_string(subtype) + " view " + std::to_string(room->view_current) + " port " + Num(v.x) + " " +
                 Num(v.width));
           }));
  }
  RunObjectPostLoadSteps();
  OnLayer(room, floor, o);
  SetCurrentRoom(room);
  // Three frames leave room for two draws without a wrap, so the log shows frame 0 and then frame
  // 1.
  SetCursorSprite(Sprite(3));
  SetRoomCursorPosition(12, 34);  // as input sets it when device 0's pointer moves
  // The surface copy is expected with blend 0, so the value from before the frame is kept to check
  // that drawing puts it back.
  const bool blend = GetGPUState().blend_enable;

  DrawRoom(room);
  // Ports are 640 wide together and the surface 1280: the scale is 2.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "76 view 0 port 0 640", "create 1280x960", "target 7",
                      "72 view 0 port 0 640", "layer 1", "73 view 0 port 0 640",
                      "72 view 1 port 640 640", "layer 1", "73 view 1 port 640 640",
                      "pop", "77 view 0 port 0 640", "surface 7 blend 0 640x480",
                      "74 view 0 port 0 640", "layer 2", "64 view 0 port 0 640", "75 view 0 port 0 640",
                      "simple " + std::to_string(GetCursorSprite()) + " frame 0"}));
  EXPECT_EQ(floor->x, 2);  // one animation step a frame, not one a view
  EXPECT_EQ(GetGPUState().blend_enable, blend);
  // The log shows frame 0 while the state already holds 1: the cursor is drawn first and its frame
  // advances afterwards.
  EXPECT_EQ(GetRoomDrawState().cursor_frame, 1);
  EXPECT_EQ(simple_at, (std::array<float, 2>{12, 34}));  // the cursor at the pointer
  EXPECT_EQ(GetRuntimeViewTable().active_count, 2);

  log_.clear();
  DrawRoom(room);
  EXPECT_EQ(log_.back(), "simple " + std::to_string(GetCursorSprite()) + " frame 1");
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "create 1280x960"), 0);  // made once, then kept
  // The room must not stay current when the fixture tears down.
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, ViewsOffDrawOnceAndDrawEventsOffDrawNothing) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  layer->hspeed = 1;
  CObjectZT* o = Object("o");
  Handle(o, kEventDraw, 72, Logging("begin"));
  Handle(o, kEventDraw, 73, Logging("end"));
  RunObjectPostLoadSteps();
  CInstance* i = OnLayer(room, layer, o);
  SetCurrentRoom(room);
  DrawRoom(room);
  const std::string id = std::to_string(i->id);
  // With views off there is one pass, so each event appears once. The ids show that the handlers
  // ran for this instance.
  EXPECT_EQ(log_, (std::vector<std::string>{"begin " + id, "end " + id}));

  log_.clear();
  // Layer x is 1 after the first frame. A second frame that still scrolled would make it 2.
  SetDrawEventEnabled(false);
  DrawRoom(room);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(layer->x, 1);  // no scroll either
  // The switch outlives the DrawRoom call, so it is turned on again for later tests. EXPECT
  // failures do not leave the function, so this line is reached even when a check above fails.
  SetDrawEventEnabled(true);
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, EveryViewPassRestoresTheMatricesItSavedCameraOrNot) {
  CRoomZT* room = NewRoom();
  room->enable_views = true;
  room->views[0] = View(0, 320, 240);
  room->views[1] = View(0, 320, 240);
  Layer(room, 1, 0);
  CObjectZT* o = Object("o");
  Matrix44 moved;
  // The handler leaves 99 in the x translation of the view matrix after logging what it found. If
  // that value leaked into the second view, the two log lines would differ.
  moved.m[12] = 99;
  Handle(o, kEventDraw, 72, Script([&](ztval) {
           Matrix44 view;
           GetMatrix(kMatrixView, &view);
           Log("view x " + Num(view.m[12]));
           SetMatrix(kMatrixView, &moved);
         }));
  RunObjectPostLoadSteps();
  OnLayer(room, room->first_layer, o);
  SetCurrentRoom(room);
  const Matrix44 identity;
  // Starting from identity gives the views known matrices to save, whatever ran before.
  SetMatrices(&identity, &identity, &identity);
  UpdateViews(room);
  DrawRoom(room);
  // An ASSERT, because the next line indexes both entries.
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], log_[1]);  // the second view starts from what the first found
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, RoomStartsReleaseTheCamerasOfThePreviousStart) {
  CRoomZT* room = NewRoom();
  auto count_cameras = [] {
    int32_t n = 0;
    // The comparison adds 0 or 1 for each id. Only ids below 200 are looked at, so the later count
    // matches only if old cameras are released and the new ones still get low ids.
    for (int32_t id = 0; id < 200; ++id) n += GetCameraManager().GetCamera(id) != nullptr;
    return n;
  };
  CreateViewCameras(room);
  const int32_t after_first = count_cameras();
  // At least eight and not exactly eight, since cameras that existed before the call are counted
  // too.
  EXPECT_GE(after_first, 8);
  for (int32_t i = 0; i < 1000; ++i) CreateViewCameras(room);
  EXPECT_EQ(count_cameras(), after_first);
  for (const RoomView& view : room->views) EXPECT_NE(GetCameraManager().GetCamera(view.camera_id), nullptr);
}

// ---- Draw-event passes

TEST_F(RoomDrawingTest, TheShortcutRunsNoHookWithoutAnObjectAndOnlyHooksForADeactivatedOne) {
  RecordLayerWalks(true);
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  // This layer holds no instance. Its absence from the second log shows that the pass goes only to
  // the layer of the instance found through the object.
  Layer(room, 2, 10);
  CObjectZT* o = Object("o");
  Handle(o, kEventDraw, 73, Logging("end"));
  RunObjectPostLoadSteps();
  // The instance is deactivated, so its layer gets hooks but the "end" handler does not run.
  OnLayer(room, layer, o, true);
  SetCurrentRoom(room);

  PerformDrawEvent(Window(), kEventDraw, 72);  // nobody has draw begin
  EXPECT_TRUE(log_.empty());
  PerformDrawEvent(Window(), kEventDraw, 73);  // one object, one deactivated instance: its layer's hooks only
  EXPECT_EQ(log_, (std::vector<std::string>{"begin 1 73", "end 1 73"}));
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, AfterALayerScriptEveryVisibleLayerGetsItsHooks) {
  RecordLayerWalks(true);
  CRoomZT* room = NewRoom();
  CLayer* scripted = Layer(room, 1, 0);
  Layer(room, 2, 10);
  // A hidden layer, which must stay out of the log even once all visible layers get their hooks.
  Layer(room, 3, 20)->visible = false;
  AsLayerImpl(scripted)->SetBeginScript(ScriptFunction(Script([](ztval) { Log("script"); })));
  SetCurrentRoom(room);
  PerformDrawEvent(Window(), kEventDraw, 72);
  EXPECT_TRUE(log_.empty());  // no layer script has run yet, and nobody has the event
  // This walk runs the begin script for the first time, and that changes how later event passes
  // behave. Its own lines are cleared, since only the change matters here.
  DrawLayers(Window(), room);
  log_.clear();
  PerformDrawEvent(Window(), kEventDraw, 72);
  // Layer 2 comes first because of its greater depth, 10 against 0. The begin script of layer 1
  // runs before the begin hook of that layer.
  EXPECT_EQ(log_, (std::vector<std::string>{"begin 2 72", "end 2 72", "script", "begin 1 72", "end 1 72"}));
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, ForcedDepthAppliesToEventPassesOnly) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 40);
  CObjectZT* o = Object("o");
  // The inner lambda captures the name by value because it outlives this call and runs only when
  // the event is drawn.
  auto depth = [](const std::string& name) { return [name](ztval) { Log(name + " " + Num(GetDrawDepth())); }; };
  Handle(o, kEventDraw, 72, Script(depth("begin")));
  Handle(o, kEventDraw, 0, Script(depth("draw")));
  RunObjectPostLoadSteps();
  OnLayer(room, layer, o);
  SetCurrentRoom(room);
  // The layer has depth 40 and the forced value is 500, so each log line tells which of the two
  // was in effect. Subtype 72 sees 500, while the draw event of the layer walk keeps 40.
  Layers().forced_draw_depth = true;
  Layers().forced_depth = 500;
  PerformDrawEvent(Window(), kEventDraw, 72);
  DrawLayers(Window(), room);
  EXPECT_EQ(log_, (std::vector<std::string>{"begin 500", "draw 40"}));
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, WalksStopWhereTheElementOrderSaysNothingDrawableFollows) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  CObjectZT* o = Object("o");
  Handle(o, kEventDraw, 0, Logging("draw"));
  Handle(o, kEventDraw, 72, Logging("begin"));
  RunObjectPostLoadSteps();
  // [active a, sprite, active c, deactivated b, sprite] in list order.
  const int32_t sprite = Sprite(1);
  CInstance* a = OnLayer(room, layer, o);
  // A newly added active instance is expected at the head of the list, so its element can be read
  // there at once. The ASSERT further down confirms this for c.
  CLayerElement* ea = layer->first_element;
  CLayerElement* s1 = SpriteElement(room, layer, sprite, 1, true);
  CInstance* c = OnLayer(room, layer, o);
  CLayerElement* ec = layer->first_element;
  CInstance* b = OnLayer(room, layer, o, true);
  CLayerElement* eb = nullptr;
  // The deactivated instance is searched for, so the test does not depend on where the layer puts
  // it.
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    if (e->kind == LayerElementKind::Instance && static_cast<CLayerInstanceElement*>(e)->instance == b) eb = e;
  }
  CLayerElement* s2 = SpriteElement(room, layer, sprite, 2, true);
  ASSERT_EQ(static_cast<CLayerInstanceElement*>(ec)->instance, c);
  ASSERT_NE(eb, nullptr);
  // The list is relinked by hand because adding does not give this order. Both ends and both
  // directions have to be set, or a walk would leave the list early or follow an old link.
  const std::vector<CLayerElement*> order = {ea, s1, ec, eb, s2};
  layer->first_element = order.front();
  layer->last_element = order.back();
  for (size_t k = 0; k < order.size(); ++k) {
    order[k]->previous = k > 0 ? order[k - 1] : nullptr;
    order[k]->next = k + 1 < order.size() ? order[k + 1] : nullptr;
  }
  SetCurrentRoom(room);

  const std::string ia = std::to_string(a->id), ic = std::to_string(c->id);
  DrawLayers(Window(), room);
  // The layer walk draws a, the first sprite and c, then stops at the deactivated b, so the sprite
  // at 2 is not reached.
  EXPECT_EQ(log_, (std::vector<std::string>{"draw " + ia, "sprite " + std::to_string(sprite) + " at 1", "draw " + ic}));
  log_.clear();
  PerformDrawEvent(Window(), kEventDraw, 72);
  // The event pass stops earlier, at the first sprite, because only instances have events. c gets
  // no "begin" although it is active.
  EXPECT_EQ(log_, (std::vector<std::string>{"begin " + ia}));

  log_.clear();
  layer->flags = 1;  // ordered: nothing stops the walks
  DrawLayers(Window(), room);
  // Four lines are two draws and two sprites. The deactivated b is passed over but still logs
  // nothing.
  EXPECT_EQ(log_.size(), 4u);
  SetCurrentRoom(nullptr);
}

// ---- The layer walk

TEST_F(RoomDrawingTest, ViewportSpaceLayersFollowOrdinaryOnesAndScreenSpaceLayersWaitForTheGUI) {
  RecordLayerWalks(false);
  CRoomZT* room = NewRoom();
  // By depth alone this layer would come first. The expected order is 2 and 5 (depths 50 and 0),
  // then 1 and 4 (100 and 10): each group runs from greater to smaller depth.
  Layer(room, 1, 100)->ui_kind = LayerUIKind::ViewportSpace;
  Layer(room, 2, 50);
  Layer(room, 3, 20)->ui_kind = LayerUIKind::ScreenSpace;
  Layer(room, 4, 10)->ui_kind = LayerUIKind::ViewportSpace;
  Layer(room, 5, 0);
  SetCurrentRoom(room);
  DrawLayers(Window(), room);
  EXPECT_EQ(log_, (std::vector<std::string>{"layer 2", "layer 5", "layer 1", "layer 4"}));
  SetCurrentRoom(nullptr);
}

TEST_F(RoomDrawingTest, ClipRectanglesBecomeScissors) {
  struct Case {
    const char* name;
    std::vector<ElementClipRect> clips;  // one sprite element each; left > right marks no clip
    std::vector<std::string> scissors;
  };
  // Clips hold left, top, right and bottom, while scissors hold x, y, width and height: {10, 20,
  // 110, 70} gives width 100 and height 50. From -10 to 30 the width stays 40 although x becomes
  // 0, and 600 to 700 is cut to 40 at the window's 640. Every row ends with the full window, as
  // the last clip has to be undone.
  const Case cases[] = {
      {"equal clips in different storage: one change", {{10, 20, 110, 70}, {10, 20, 110, 70}},
       {"scissor 10 20 100 50", "scissor 0 0 640 480"}},
      {"left of the window: x 0, width kept", {{-10, 5, 30, 25}}, {"scissor 0 5 40 20", "scissor 0 0 640 480"}},
      {"past the right edge: cut to the window", {{600, 0, 700, 10}}, {"scissor 600 0 40 10", "scissor 0 0 640 480"}},
      {"an element without clip ends the clip", {{0, 0, 10, 10}, {1, 0, 0, 0}, {0, 0, 10, 10}},
       {"scissor 0 0 10 10", "scissor 0 0 640 480", "scissor 0 0 10 10", "scissor 0 0 640 480"}},
  };
  const int32_t sprite = Sprite(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new room for each case keeps the elements of earlier rows out of the walk.
    CRoomZT* room = NewRoom();
    CLayer* layer = Layer(room, 1, 0);
    for (const ElementClipRect& clip : c.clips) {
      CLayerSpriteElement* e = SpriteElement(room, layer, sprite, 0, true);
      // {1, 0, 0, 0} has left greater than right, so its element keeps the state it was created
      // with and no clip is set.
      if (clip.left <= clip.right) e->set_clip_rect(&clip);
    }
    SetCurrentRoom(room);
    log_.clear();
    DrawLayers(Window(), room);
    // The sprites log their own lines, so the scissor lines are picked out before comparing.
    std::vector<std::string> scissors;
    for (const std::string& line : log_) {
      if (line.starts_with("scissor")) scissors.push_back(line);
    }
    EXPECT_EQ(scissors, c.scissors);
    SetCurrentRoom(nullptr);
  }
}

TEST_F(RoomDrawingTest, RemovalsDuringAPassAreUnlinkedAtOnceAndFreedAfterIt) {
  CRoomZT* room = NewRoom();
  CLayer* doomed = Layer(room, 1, 10);
  CLayer* kept = Layer(room, 2, 0);
  CLayer* elsewhere = Layer(room, 3, 20);
  CObjectZT* o = Object("o");
  const int32_t sprite = Sprite(1);
  int32_t next_id = -1;
  // The draw event removes the next element, then its own layer.
  Handle(o, kEventDraw, 0, Script([&](ztval) {
           Log("draw");
           CLayerManager::RemoveElement(room, next_id, false, false);
           CLayerManager::DeleteLayer(room, doomed->id);
         }));
  RunObjectPostLoadSteps();
  OnLayer(room, doomed, o);
  next_id = SpriteElement(room, doomed, sprite, 1, true)->id;
  SpriteElement(room, kept, sprite, 2, true);
  // A move during the walk: the moved element is drawn once, on its new layer.
  CLayerSpriteElement* moved = SpriteElement(room, elsewhere, sprite, 3, true);
  SpriteElement(room, elsewhere, sprite, 4, true);
  testing_support::RoomDrawRecorder& s = testing_support::RecordRoomDraws();
  // The sprite entry cannot capture, so what it moves and where has to be static.
  static CLayerSpriteElement* to_move = nullptr;
  static CRoomZT* move_room = nullptr;
  to_move = moved;
  move_room = room;
  // This replaces the fixture's entry for the rest of the test and logs only x, so the expected
  // lines need no sprite index.
  s.draw_sprite_ext = [](int32_t, float, float x, float, float, float, float, uint32_t, float) {
    Log("sprite at " + std::to_string(static_cast<int>(x)));
    if (to_move != nullptr && x == 3) {
      // The target layer is drawn later in the same walk, so the element would appear twice if it
      // were not recognised as already drawn. The walk must also still reach the sprite at 4,
      // though the links of the moved element now belong to another layer.
      CLayerManager::MoveElement(move_room, to_move, CLayerManager::GetLayerFromID(move_room, 2));
      to_move = nullptr;
    }
  };
  SetCurrentRoom(room);
  DrawLayers(Window(), room);
  // The layers run by depth 20, 10 and 0. The sprite at 1 is missing because the handler removed
  // it before the walk got there.
  EXPECT_EQ(log_, (std::vector<std::string>{"sprite at 3", "sprite at 4", "draw", "sprite at 2"}));
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, 1), nullptr);
  EXPECT_EQ(Layers().freed_elements.size() + Layers().freed_layers.size(), 0u);  // freed after the walk

  // A draw-begin event removes the layer the walk goes to next: its instance's event does not run.
  log_.clear();
  CObjectZT* remover = Object("remover");
  Handle(remover, kEventDraw, 72, Script([&](ztval) {
           Log("begin");
           CLayerManager::DeleteLayer(room, kept->id);
         }));
  RunObjectPostLoadSteps();
  // This instance sits at depth 20 and runs first. Its event deletes the layer at depth 0, which
  // is the next one left after the first part of the test, so "begin" is logged once and not
  // twice.
  OnLayer(room, elsewhere, remover);
  OnLayer(room, kept, remover);
  PerformDrawEvent(Window(), kEventDraw, 72);
  EXPECT_EQ(log_, (std::vector<std::string>{"begin"}));
  SetCurrentRoom(nullptr);
}

// ---- Element drawing and animation

TEST_F(RoomDrawingTest, TileCornersFollowMirrorFlipAndRotate) {
  // Tile 1 of 4 columns at u 0.25..0.5, v 0..0.5.
  TilesetLayout layout;
  layout.tile_u = layout.u_step = 0.25f;
  layout.tile_v = layout.v_step = 0.5f;
  const float uL = 0.25f, uR = 0.5f, vT = 0, vB = 0.5f;
  struct Case {
    uint32_t word;
    std::array<float, 8> tl_tr_bl_br;
  };
  // Each row lists u and v for the top left, top right, bottom left and bottom right corners. 0x1
  // in the top digit swaps left and right, 0x2 swaps top and bottom, and 0x4 turns the tile a
  // quarter clockwise, so the top left corner shows the tile's bottom left. The last row combines
  // 0x1 and 0x4 and fixes their order: the mirror applies to the tile before the turn, and the
  // other order would give different corners.
  const Case cases[] = {
      {0x00000001, {uL, vT, uR, vT, uL, vB, uR, vB}},
      {0x10000001, {uR, vT, uL, vT, uR, vB, uL, vB}},
      {0x20000001, {uL, vB, uR, vB, uL, vT, uR, vT}},
      {0x40000001, {uL, vB, uL, vT, uR, vB, uR, vT}},
      {0x50000001, {uR, vB, uR, vT, uL, vB, uL, vT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(TileCornerUVs(layout, 4, 1, c.word), c.tl_tr_bl_br);
  }
}

TEST_F(RoomDrawingTest, AnimationStepsWrapAndScale) {
  InitTiming();  // the game timer, at 60 frames per second
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  const int32_t four = Sprite(4);
  auto background = std::make_unique<CLayerBackgroundElement>();
  background->settings = std::make_unique<BackgroundSettings>();
  background->settings->sprite_index = four;
  // Half a frame per second at 60 steps a second is 0.5 / 60, or 1/120 of a frame for each update.
  background->settings->image_speed = 0.5f;
  // The element is moved into the layer below, so the settings are reached through this pointer.
  // The move leaves them at the same address.
  BackgroundSettings* per_second = background->settings.get();
  CLayerManager::AddElement(room, layer, std::move(background), true);
  CLayerSpriteElement* up = SpriteElement(room, layer, four, 0, false);
  CLayerSpriteElement* down = SpriteElement(room, layer, four, 0, false);
  // Speed 0 leaves only the wrap at work: with four frames, 5.5 becomes 1.5 and -0.5 becomes 3.5.
  for (CLayerSpriteElement* e : {up, down}) e->image_speed = 0;
  up->image_index = 5.5f;
  down->image_index = -0.5f;
  UpdateLayers(room);
  EXPECT_FLOAT_EQ(per_second->image_index, 1.0f / 120);
  EXPECT_FLOAT_EQ(up->image_index, 1.5f);
  EXPECT_FLOAT_EQ(down->image_index, 3.5f);
  // Counted per game frame, the whole 0.5 is added in one update, on top of the 1/120 from before.
  per_second->speed_type = ImageSpeedType::PerGameFrame;
  UpdateLayers(room);
  EXPECT_FLOAT_EQ(per_second->image_index, 1.0f / 120 + 0.5f);
}

TEST_F(RoomDrawingTest, TilemapsAnimateByFrameLengthAndStopWithoutOne) {
  InitTiming();
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  auto* tileset = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
  tileset->framesPerTile = 4;
  tileset->frameLength = 100000;  // ten frames a second: 1/6 of a frame a step at 60 steps a second
  auto animated = NewCLayerTilemapElement();
  animated->tileset_index = tileset->index();
  // 3.9 + 1/6 is about 4.067, past the four frames, so the step also has to wrap, to about 0.067.
  animated->frame = 3.9f;
  CLayerTilemapElement* map = animated.get();
  CLayerManager::AddElement(room, layer, std::move(animated), true);
  UpdateLayers(room);
  EXPECT_NEAR(map->frame, std::fmod(3.9f + 1.0f / 6, 4.0f), 1e-5);
  // A length of zero cannot be divided by. The frame has to stay exactly as it was, hence the
  // exact comparison and the check that it is still finite.
  tileset->frameLength = 0;
  const float frame = map->frame;
  UpdateLayers(room);
  EXPECT_EQ(map->frame, frame);
  EXPECT_TRUE(std::isfinite(map->frame));
}

TEST_F(RoomDrawingTest, AStretchedBackgroundScalesToTheRoomAndAMissingSpriteFillsTheViewport) {
  CRoomZT* room = NewRoom();
  room->width = 640;
  room->height = 480;
  CLayer* layer = Layer(room, 1, 0);
  // The element lives on the stack and is never linked into the layer. DrawBackgroundElement is
  // called directly, so no layer walk is involved.
  CLayerBackgroundElement element;
  element.settings = std::make_unique<BackgroundSettings>();
  element.settings->visible = 1;
  element.settings->stretch = 1;
  // 640 / 64 gives the x scale 10 and 480 / 32 the y scale 15. The two differ, so stretching does
  // not keep the sprite's proportions.
  element.settings->sprite_index = Sprite(1, 64, 32);
  DrawBackgroundElement(room, Window(), layer, &element);
  EXPECT_EQ(log_, (std::vector<std::string>{"tiled " + std::to_string(element.settings->sprite_index) + " scale 10 15"}));
  // Without its sprite the fill leaves the matrices and the draw depth as they were.
  element.settings->sprite_index = 999;
  Matrix44 view;
  // 5 here and the depth 7 below are markers: the fill may change both while it draws but has to
  // put them back.
  view.m[12] = 5;
  SetMatrix(kMatrixView, &view);
  SetDrawDepth(7);
  DrawBackgroundElement(room, Window(), layer, &element);
  Matrix44 after;
  GetMatrix(kMatrixView, &after);
  EXPECT_EQ(after.m, view.m);
  EXPECT_EQ(GetDrawDepth(), 7);
}

}  // namespace
}  // namespace zt
