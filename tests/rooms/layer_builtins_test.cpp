// The layer, background, layer sprite and layer text builtins through their registered bindings, in an
// entered room whose data used layer ids up to 9: layer ids and names, UI kinds, thrown and logged
// failures, the target room, the forced depth, layer scripts, instances on layers, background defaults,
// sprite fields and the sprite-frames track, text fields, and hostile numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/log.h"
#include "fonts/text.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "rooms/ui_nodes.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "rooms/text_element.h"
#include "rooms_test_support.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"

namespace zt {
namespace layer_builtins_test {
namespace {

using testing_support::RoomsTest;

// Collects logged text so tests can compare it exactly, including whether a line ends in a
// newline. Notice messages are dropped, so an expected list names just what a builtin reported at
// other levels.
class LineLog : public log::Sink {
 public:
  void Log(const log::Message& m) override {
    // The string is built from pointer and length, so the text is taken whole without relying on a
    // terminator.
    if (m.level != static_cast<int32_t>(log::Level::Notice)) lines.emplace_back(m.text, m.length);
  }
  void Flush() override {}
  std::vector<std::string> lines;
};
// One sink serves the whole process. Its first use adds it to the default logger and nothing here
// removes it, so lines carry over from test to test until SetUp clears them.
LineLog& Lines() {
  // A static initialiser runs once. Adding a sink on each call would record the same message
  // several times and break the exact list comparisons.
  static const std::shared_ptr<LineLog> sink = [] {
    auto s = std::make_shared<LineLog>();
    log::GetDefaultLogger()->AddSink(s);
    return s;
  }();
  return *sink;
}

ztval I(int32_t v) { return MakeInt32Value(v); }
ztval R(double v) { return MakeRealValue(v); }
ztval B(bool v) { return MakeBoolValue(v); }
ztval S(const char* v) { return MakeStringValueFromCString(v); }

// Fixture with two data rooms, of which room_a is entered. The entered room has a named layer 3 at
// depth 100 and an unnamed layer 9 at depth 200; room_b stays outside and serves as a target room.
// Tests call builtins by name and look at results, thrown text, logged lines or the room's own
// objects.
class LayerBuiltinsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    for (const BuiltinFamily* family : {&kLayerFamily, &kLayerSpriteFamily, &kTextBuiltinsFamily, &kLayerTextFamily}) {
      RegisterBuiltinFamily(*family);
    }
    // Calling Lines() here also registers the sink on first use, so it is listening before a test
    // body runs.
    Lines().lines.clear();
    log::GetDefaultLogger()->set_threshold(5);
    room_a = NewRoom();
    room_b = NewRoom();
    background = Layer(room_a, 3, 100);
    background->name = "Background";
    Layer(room_a, 9, 200)->name = "";
    // The id counter is set by hand to match layers 3 and 9. The next layer_create then gives 9 +
    // 1 = 10, which several expectations rely on.
    Layers().max_layer_id = 9;
    EnterRoom(room_a, false);
    // The room in play is fetched after entering, and the background layer is looked up again in
    // it. The pointer from room_a's data need not be the layer the builtins change.
    room = GetCurrentRoom();
    background = CLayerManager::GetLayerFromID(room, 3);
  }
  void TearDown() override {
    // Puts the room index back before the base class tears down, so its cleanup sees the room that
    // was current. The value -1 means NoRoom was not called and there is nothing to restore.
    if (left_room != -1) GetRoomWorld().current_room_index = left_room;
    // The default logger is shared by the process, so the threshold set in SetUp must not leak
    // into later tests.
    log::GetDefaultLogger()->set_threshold(log::Logger::kDefaultThreshold);
    RoomsTest::TearDown();
  }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return CallBuiltin(name, std::move(args));
  }
  // Reads a result as a number, whatever kind it is. A bool true passes as 1 here, so a test that
  // cares about the kind has to check it separately.
  static double Num(const char* name, std::vector<ztval> args = {}) { return ValueToReal(Call(name, std::move(args))); }
  static std::string Str(ztval v) { return std::string(ValueToString(v)->view()); }
  // Gives the thrown message, or nullopt when the call returns normally; tests use the nullopt
  // case to show that a builtin stays silent.
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args));
  }
  // Flattens a script array to doubles for comparison. A null array gives an empty vector, the
  // same as an array of length 0.
  static std::vector<double> Numbers(ztval array) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(array);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  // Forgets the current room until the test ends: the builtins then have no target room.
  void NoRoom() {
    // The index is saved before it is overwritten. Call this once per test: a second call would
    // save -1, and TearDown would take that as nothing to restore.
    left_room = GetRoomWorld().current_room_index;
    GetRoomWorld().current_room_index = -1;
  }
  int32_t left_room = -1;

  CRoomZT* room_a = nullptr;
  CRoomZT* room_b = nullptr;
  CRoomZT* room = nullptr;
  CLayer* background = nullptr;
};

TEST_F(LayerBuiltinsTest, CreatedLayersTakeTheNextIdsAndTheirNamesGiveUIKinds) {
  EXPECT_EQ(Num("layer_create", {I(100)}), 10);
  // A generated name ends in the id in lowercase hexadecimal: 10 gives "a" and 11 gives "b".
  EXPECT_EQ(Str(Call("layer_get_name", {I(10)})), "_layer_a");
  EXPECT_EQ(Num("layer_create", {I(100)}), 11);
  EXPECT_EQ(Str(Call("layer_get_name", {I(11)})), "_layer_b");

  const double viewport = Num("layer_create", {I(5), S("a_gui_layer")});
  const double screen = Num("layer_create", {I(5), S("a_gui_gui_layer")});
  // The kind follows from the name given at creation: "a_gui_layer" yields 1 and "a_gui_gui_layer"
  // yields 2. An ordinary layer answers 0, and an id without a layer answers -1.
  EXPECT_EQ(Num("layer_get_type", {R(viewport)}), 1);
  EXPECT_EQ(Num("layer_get_type", {R(screen)}), 2);
  EXPECT_EQ(Num("layer_get_type", {I(3)}), 0);
  EXPECT_EQ(Num("layer_get_type", {I(77)}), -1);
  for (double ui : {viewport, screen}) EXPECT_EQ(Thrown("layer_depth", {R(ui), I(0)}), "Can't set depth on a UI layer");

  // Names ignore case; a layer without a name is found only by id.
  EXPECT_EQ(Num("layer_get_id", {S("BACKGROUND")}), 3);
  EXPECT_EQ(Num("layer_get_id", {S("background")}), 3);
  // Layer 9 does have the empty name, yet searching for "" must not find it; the next check shows
  // the layer itself exists.
  EXPECT_EQ(Num("layer_get_id", {S("")}), -1);
  EXPECT_TRUE(ValueToBool(Call("layer_exists", {I(9)})));
  // layer_get_name takes an id only: a name string fails the integer conversion.
  EXPECT_TRUE(Thrown("layer_get_name", {S("Background")}).has_value());
  // A missing id gives the number -1, not a string.
  EXPECT_EQ(Num("layer_get_name", {I(77)}), -1);
}

TEST_F(LayerBuiltinsTest, LayerIdsStopAtTheInt32Range) {
  // With the counter at the largest int32 there is no next id, so creation throws instead of
  // wrapping to a negative id.
  Layers().max_layer_id = 2147483647;
  EXPECT_EQ(Thrown("layer_create", {I(0)}), "layer_create() - can't create layer");
  // One below the limit still works: 2147483646 + 1 is the last usable id, and its generated name
  // shows the same value in hexadecimal, 7fffffff.
  Layers().max_layer_id = 2147483646;
  EXPECT_EQ(Num("layer_create", {I(0)}), 2147483647);
  EXPECT_EQ(Str(Call("layer_get_name", {I(2147483647)})), "_layer_7fffffff");
}

TEST_F(LayerBuiltinsTest, ListsLeaveOutLayersMadeForDepthsAndKeepListOrder) {
  // This layer shares depth 100 with layer 3 and the one created next, so both list builtins would
  // show it if they did not filter it out.
  CLayerManager::CreateRuntimeLayer(room, 100);
  const double made = Num("layer_create", {I(100)});
  // The new layer's id is compared as returned, so the test does not depend on whether the runtime
  // layer used up an id. Layer 3 comes before it at the same depth 100, and layer 9 at depth 200
  // comes last.
  EXPECT_EQ(Numbers(Call("layer_get_all")), (std::vector<double>{3, made, 9}));
  EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {I(100)})), (std::vector<double>{3, made}));
  EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {I(-5)})), std::vector<double>{});
}

TEST_F(LayerBuiltinsTest, MissingLayersThrowOrLogByBuiltinAndAMissingRoomIsSilent) {
  // A builtin with arguments that name layer 77, which does not exist. The same table runs twice:
  // with a room each call must throw, without a room none may.
  struct Case {
    const char* builtin;
    std::vector<ztval> args;
  };
  const Case thrown[] = {
      {"layer_x", {I(77), R(1)}},         {"layer_y", {I(77), R(1)}},          {"layer_hspeed", {I(77), R(1)}},
      {"layer_vspeed", {I(77), R(1)}},    {"layer_get_x", {I(77)}},            {"layer_get_vspeed", {I(77)}},
      {"layer_depth", {I(77), I(1)}},     {"layer_set_visible", {I(77), B(1)}}, {"layer_get_visible", {I(77)}},
      {"layer_shader", {I(77), I(-1)}},   {"layer_background_get_id", {I(77)}}, {"layer_background_create", {I(77), I(-1)}},
  };
  for (const Case& c : thrown) {
    // The message starts with the builtin's own name, so one expectation serves the whole table.
    EXPECT_EQ(Thrown(c.builtin, c.args), std::string(c.builtin) + "() - could not find specified layer in current room");
  }
  // From here on, a missing layer is logged and not thrown, and the result is a fallback: -1 for
  // the depth, undefined for the script.
  EXPECT_EQ(Num("layer_get_depth", {I(77)}), -1);
  EXPECT_TRUE(Call("layer_script_begin", {I(77), I(-1)}) == kUndefinedValue);
  Call("layer_destroy_instances", {S("nowhere")});
  // The list is complete since SetUp, so it also shows that the thrown cases above left no line in
  // the sink. The third message has no trailing newline, unlike the other two.
  EXPECT_EQ(Lines().lines, (std::vector<std::string>{
                               "layer_get_depth() - layer not found in current room\n",
                               "layer_script_begin() - could not find specified layer in current room\n",
                               "layer_destroy_instances() - could not find specified layer in current room",
                           }));

  NoRoom();
  Lines().lines.clear();
  for (const Case& c : thrown) EXPECT_EQ(Thrown(c.builtin, c.args), std::nullopt) << c.builtin;
  EXPECT_EQ(Num("layer_get_depth", {I(77)}), -1);
  EXPECT_EQ(Num("layer_create", {I(0)}), -1);
  // Layer 3 exists in the room that was left, but with no target room the getter falls back to 0
  // and does not reach it.
  EXPECT_EQ(Num("layer_get_x", {I(3)}), 0);
  // Creating text or a sprite still throws without a room, unlike layer_create and
  // layer_background_create, which stay silent. A change that unifies these paths would fail here.
  EXPECT_TRUE(Thrown("layer_text_create", {I(3), R(0), R(0), I(-1), S("t")}).has_value());
  EXPECT_TRUE(Thrown("layer_sprite_create", {I(3), R(0), R(0), I(-1)}).has_value());
  Call("layer_element_move", {I(0), I(3)});
  // Only the last line is compared, since calls before it may have logged too.
  EXPECT_EQ(Lines().lines.back(), "layer_element_move() - room is invalid\n");
}

TEST_F(LayerBuiltinsTest, ForcedDepthClampsAndTargetRoomRedirectsEveryFamily) {
  Call("layer_force_draw_depth", {B(true), I(20000)});
  // The depth is held within -16000 to 16000: 20000 becomes 16000, and -2000000000 below becomes
  // -16000.
  EXPECT_EQ(Num("layer_get_forced_depth"), 16000);
  EXPECT_TRUE(ValueToBool(Call("layer_is_draw_depth_forced")));
  // Passing false turns forcing off but still stores the clamped depth, as the getter shows.
  Call("layer_force_draw_depth", {B(false), I(-2000000000)});
  EXPECT_EQ(Num("layer_get_forced_depth"), -16000);

  Layer(room_b, 4, 0)->name = "Other";
  Call("layer_set_target_room", {MakeObjectValue(RoomIndexToRef(room_b->index()))});
  // The layer is named "Other" and asked for as "other", so ignoring case holds in a target room
  // as well.
  const double made = Num("layer_background_create", {S("other"), I(-1)});
  // Edits to a room that is not current go to its live copy. The check that it differs from room_b
  // shows the data room is not what the element was added to.
  CRoomZT* copy = room_b->Live();
  ASSERT_NE(copy, room_b);
  CLayerElement* element = CLayerManager::GetElementFromID(copy, static_cast<int32_t>(made));
  ASSERT_NE(element, nullptr);
  // The element stays uninitialised because its room is not the one being played.
  EXPECT_FALSE(element->initialised);
  EXPECT_EQ(CLayerManager::GetElementFromID(room, static_cast<int32_t>(made)), nullptr);
  // The current room's layers are out of reach while another room is the target.
  EXPECT_TRUE(Thrown("layer_x", {S("Background"), R(0)}).has_value());
  Call("layer_reset_target_room");
  // With the target reset, -1 stands for no redirection, and the name lookup searches the current
  // room again, where "Other" does not exist.
  EXPECT_EQ(Num("layer_get_target_room"), -1);
  EXPECT_EQ(Num("layer_get_id", {S("Other")}), -1);
}

TEST_F(LayerBuiltinsTest, LayerScriptsTakeFunctionsAndOnlyMinusOneClears) {
  // The functions have a null body and are never run here; the test only compares which function
  // object a layer holds.
  const ztval begin = MakeObjectValue(CreateNativeFunctionObject(nullptr, 0, false, "b"));
  const ztval end = MakeObjectValue(CreateNativeFunctionObject(nullptr, 0, false, "e"));
  Call("layer_script_begin", {I(3), begin});
  Call("layer_script_end", {I(3), end});
  // 5 is neither a function nor -1, so the call is ignored and the earlier begin script stays.
  Call("layer_script_begin", {I(3), I(5)});
  EXPECT_EQ(Call("layer_get_script_begin", {I(3)}), begin);
  Call("layer_script_begin", {I(3), I(-1)});
  // A cleared script reads back as -1. The end script is stored separately and survives the
  // clearing of the begin script.
  EXPECT_EQ(Call("layer_get_script_begin", {I(3)}), I(-1));
  EXPECT_EQ(Call("layer_get_script_end", {I(3)}), end);
  // A string that cannot be converted throws before anything is stored, so the old end script is
  // still there afterwards.
  EXPECT_TRUE(Thrown("layer_script_end", {I(3), S("no number")}).has_value());
  EXPECT_EQ(Call("layer_get_script_end", {I(3)}), end);
}

TEST_F(LayerBuiltinsTest, DepthMovesInstancesOnceIntoThePendingListAndDestroyWalkRemovesOnlyInstances) {
  CObjectZT* object = Object("o");
  CRoomRuntime* runtime = GetCurrentRoomRuntime();
  CInstance* first = runtime->CreateInstanceOnLayer(object->index(), -1, background, 0, 0, 0, 1, 1, 0, nullptr,
                                                    false, nullptr, nullptr, nullptr);
  // The sprite is placed between the two instances, so the destroy walk has to step over it and
  // still reach the second instance.
  const double sprite = Num("layer_sprite_create", {I(3), R(0), R(0), I(-1)});
  CInstance* second = runtime->CreateInstanceOnLayer(object->index(), -1, background, 0, 0, 0, 1, 1, 0, nullptr,
                                                     false, nullptr, nullptr, nullptr);
  // The list is emptied and then given only the first instance by hand. Moving the layer must add
  // the second and must not add the first again, which gives exactly {first, second}.
  DepthChangedList().clear();
  DepthChangedList().push_back(first);
  Call("layer_depth", {I(3), I(300)});
  EXPECT_EQ(first->depth, 300);
  EXPECT_EQ(second->depth, 300);
  EXPECT_EQ(DepthChangedList(), (std::vector<CInstance*>{first, second}));
  // Layer 3 moved from depth 100 to 300, past layer 9 at 200, so the list order turns around.
  EXPECT_EQ(Numbers(Call("layer_get_all")), (std::vector<double>{9, 3}));

  EXPECT_TRUE(ValueToBool(Call("layer_has_instance", {I(3), first->GetScriptValue()})));
  // An object matches as well as a single instance: the layer holds instances of it.
  EXPECT_TRUE(ValueToBool(Call("layer_has_instance", {I(3), MakeObjectValue(object->GetScriptWrapper())})));
  EXPECT_FALSE(ValueToBool(Call("layer_has_instance", {I(9), first->GetScriptValue()})));

  Call("layer_destroy_instances", {I(3)});
  // Both instance elements have left the layer and only the sprite remains.
  EXPECT_EQ(Numbers(Call("layer_get_all_elements", {I(3)})), std::vector<double>{sprite});
  // The instances are marked for removal and not freed on the spot, which is why their flags can
  // still be read here.
  EXPECT_NE(first->flags() & kInstanceMarkedForRemoval, 0u);
  EXPECT_NE(second->flags() & kInstanceMarkedForRemoval, 0u);
}

TEST_F(LayerBuiltinsTest, BackgroundsKeepTheirDefaultsAndLogUnderTheirNames) {
  const ztval id = Call("layer_background_create", {I(3), I(-1)});
  EXPECT_TRUE(ValueToBool(Call("layer_background_get_visible", {id})));
  EXPECT_EQ(Num("layer_background_get_blend", {id}), -1);
  EXPECT_EQ(Num("layer_background_get_xscale", {id}), 1);
  EXPECT_EQ(Num("layer_background_get_speed", {id}), 1);
  EXPECT_EQ(Num("layer_background_get_index", {id}), 0);
  EXPECT_TRUE(ValueToBool(Call("layer_background_exists", {S("background"), id})));
  // The fraction is cut off, not rounded: 2.75 is stored as 2, where rounding would give 3.
  Call("layer_background_index", {id, R(2.75)});
  EXPECT_EQ(Num("layer_background_get_index", {id}), 2);
  // For NaN and 1e300 no particular index is promised, so the read below has no expectation; the
  // calls only have to complete.
  Call("layer_background_index", {id, R(std::numeric_limits<double>::quiet_NaN())});
  Call("layer_background_index", {id, R(1e300)});
  Num("layer_background_get_index", {id});

  Lines().lines.clear();
  // The change builtin logs under the name layer_background_sprite, as the first expected line
  // shows. Keep that text when editing either one.
  Call("layer_background_change", {I(999), I(-1)});
  // Fallbacks differ by field: a missing element counts as visible, has index -1, and an element
  // of the wrong type gives alpha 0.
  EXPECT_TRUE(ValueToBool(Call("layer_background_get_visible", {I(999)})));
  EXPECT_EQ(Num("layer_background_get_index", {I(999)}), -1);
  const double sprite = Num("layer_sprite_create", {I(3), R(0), R(0), I(-1)});
  EXPECT_EQ(Num("layer_background_get_alpha", {R(sprite)}), 0);
  EXPECT_EQ(Lines().lines, (std::vector<std::string>{
                               "layer_background_sprite() - could not find specified layer element\n",
                               "layer_background_get_visible() - could not find specified layer element\n",
                               "layer_background_get_index() - could not find specified layer element\n",
                               "layer_background_get_alpha() - mismatch layer element type, expected background element\n",
                           }));
  // The destroyer removes an element of any kind.
  Call("layer_background_destroy", {R(sprite)});
  EXPECT_EQ(Num("layer_get_element_type", {R(sprite)}), -1);
}

TEST_F(LayerBuiltinsTest, SpriteFieldsNarrowToTheirStoresAndFallBackWhenMissing) {
  const ztval id = Call("layer_sprite_create", {I(3), R(0.1), R(2), I(-1)});
  // The blend keeps the low 24 bits, so 0x12345678 reads back as 0x345678.
  Call("layer_sprite_blend", {id, I(0x12345678)});
  EXPECT_EQ(Num("layer_sprite_get_blend", {id}), 0x345678);
  // Positions are stored as float, so 0.1 returns as the nearest float widened to double, and the
  // comparison can be exact.
  EXPECT_EQ(Num("layer_sprite_get_x", {id}), 0.100000001490116119384765625);
  Call("layer_sprite_index", {id, R(7.25)});
  // Unlike a background's index, a sprite's index keeps its fraction.
  EXPECT_EQ(Num("layer_sprite_get_index", {id}), 7.25);

  EXPECT_EQ(Num("layer_sprite_get_xscale", {I(999)}), 1);
  EXPECT_EQ(Num("layer_sprite_get_index", {I(999)}), -1);
  EXPECT_EQ(Num("layer_sprite_get_alpha", {I(999)}), 0);
  // An element on another layer counts, as long as the named layer exists.
  EXPECT_TRUE(ValueToBool(Call("layer_sprite_exists", {I(9), id})));
  EXPECT_FALSE(ValueToBool(Call("layer_sprite_exists", {I(77), id})));
  const double text = Num("layer_text_create", {I(3), R(0), R(0), I(-1), S("t")});
  // A text element passed to a sprite getter is treated like a missing one and gives the same
  // fallback of 1.
  EXPECT_EQ(Num("layer_sprite_get_xscale", {R(text)}), 1);
  EXPECT_FALSE(ValueToBool(Call("layer_sprite_exists", {I(3), R(text)})));
}

// A sprite whose frames a four-key sequence times: keys of 2 frames each, starting at 0, 2, 4, 6.
class FakeTrack final : public RoomSystem {
 public:
  // Static because the installed object is handed over to the runtime, while the test needs to
  // flip the switch later. It outlives the test, so it must be set back to false.
  static inline bool cast_fails = false;
  int32_t SpriteFramesTrackKind(int32_t sequence) override { return sequence == 5 ? 13 : -1; }
  bool IsSequenceTrack(int32_t) override { return !cast_fails; }
  int32_t SpriteFramesKeyCount(int32_t) override { return 4; }
  // Key n starts at 2n and lasts 2 frames: key 1 is {2, 2} and key 3 is {6, 2}. Outside 0 to 3 it
  // returns false and leaves the output untouched.
  bool SpriteFramesKeyAt(int32_t, int32_t frame, SpriteFramesTrackKey* out) override {
    if (frame < 0 || frame > 3) return false;
    *out = {static_cast<float>(frame) * 2, 2};
    return true;
  }
};

TEST_F(LayerBuiltinsTest, SequenceTimedSpritesWrapIntoTheirKeys) {
  InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<FakeTrack>());
  auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
  // Sequence 5 is the one FakeTrack reports a sprite-frames track for, and this ties the sprite to
  // it.
  sprite->sequenceId = 5;
  const ztval id = Call("layer_sprite_create", {I(3), R(0), R(0), SpriteIndexToRef(sprite->index())});
  auto* element = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, ValueToInt32(id)));

  Call("layer_sprite_index", {id, R(5.5)});
  // The index wraps by the four keys: 5.5 - 4 = 1.5. Key 1 starts at 2 and lasts 2, so half of it
  // gives a frame time of 2 + 0.5 * 2 = 3.
  EXPECT_EQ(Num("layer_sprite_get_index", {id}), 1.5);
  EXPECT_EQ(element->frame_time, 3);  // halfway into the second key
  Call("layer_sprite_index", {id, R(-1)});
  // Negative indices wrap upwards: -1 + 4 = 3, and key 3 starts at frame time 6.
  EXPECT_EQ(Num("layer_sprite_get_index", {id}), 3);
  Call("layer_sprite_index", {id, R(std::numeric_limits<double>::quiet_NaN())});
  // NaN is kept as the index, but the frame time still reads 6, the start of key 3, so no NaN
  // reaches it.
  EXPECT_TRUE(std::isnan(Num("layer_sprite_get_index", {id})));
  EXPECT_EQ(element->frame_time, 6);

  FakeTrack::cast_fails = true;
  EXPECT_EQ(Thrown("layer_sprite_index", {id, R(1)}), "type error");
  // Searching backwards from position 0 can only match at the start, so this tests that the thrown
  // value's text begins with "TypeError".
  EXPECT_EQ(GetThrownValueText().rfind("TypeError", 0), 0u);
  FakeTrack::cast_fails = false;
}

TEST_F(LayerBuiltinsTest, TextureGroupTilesetsNeedTheGroupsExactName) {
  int32_t index = -1;
  TextureGroup_Alloc(&index)->name = "Default";
  // Group names are compared with case, unlike layer names. A known group without tilesets gives
  // an empty list and not an error.
  EXPECT_EQ(Thrown("texturegroup_get_tilesets", {S("default")}), "texturegroup_get_tilesets() - invalid texture group name");
  EXPECT_EQ(Numbers(Call("texturegroup_get_tilesets", {S("Default")})), std::vector<double>{});
  // Frees the slot that Alloc reported through index, so the group does not remain after the test.
  TextureGroup_Delete(index);
}

TEST_F(LayerBuiltinsTest, TextFieldsKeepTheirStoresAndFallBackWhenMissing) {
  const ztval id = Call("layer_text_create", {S("background"), R(1), R(2), I(-1), S("hello")});
  EXPECT_EQ(Num("layer_text_get_font", {id}), -1);
  EXPECT_EQ(Str(Call("layer_text_get_text", {id})), "hello");
  EXPECT_EQ(Num("layer_text_get_blend", {id}), 0xFFFFFF);
  EXPECT_EQ(Num("layer_text_get_framew", {id}), -1);
  EXPECT_EQ(Num("layer_text_get_xorigin", {id}), 1);
  struct Case {
    const char* setter;
    const char* getter;
    ztval value;
    double expected;
  };
  // Each value shows how its field is stored. Alignments keep the low byte: 257 becomes 1 and 258
  // becomes 2. Blend keeps all 32 bits and reads back signed, so 0x80FF0000 is -2130771968. Wrap
  // turns true only above 0.5, and the angle is narrowed to float.
  const Case cases[] = {
      {"layer_text_halign", "layer_text_get_halign", I(257), 1},
      {"layer_text_valign", "layer_text_get_valign", I(258), 2},
      {"layer_text_blend", "layer_text_get_blend", I(static_cast<int32_t>(0x80FF0000u)), -2130771968.0},
      {"layer_text_wrap", "layer_text_get_wrap", R(0.5), 0},
      {"layer_text_wrap", "layer_text_get_wrap", R(0.6), 1},
      {"layer_text_angle", "layer_text_get_angle", R(0.1), 0.100000001490116119384765625},
      {"layer_text_wrapmode", "layer_text_get_wrapmode", I(1), 1},
  };
  for (const Case& c : cases) {
    Call(c.setter, {id, c.value});
    EXPECT_EQ(Num(c.getter, {id}), c.expected) << c.setter;
  }
  // The table compares through Num, which would accept a plain 1, so the Bool kind is checked on
  // its own.
  EXPECT_TRUE(Is(Call("layer_text_get_wrap", {id}), ValueKind::Bool));
  Call("layer_text_text", {id, S("again")});
  EXPECT_EQ(Str(Call("layer_text_get_text", {id})), "again");

  const double sprite = Num("layer_sprite_create", {I(3), R(0), R(0), I(-1)});
  // An unknown id and a sprite's id must behave alike: getters give fallbacks and the setter does
  // nothing. The sprite's x, checked after the loop, is still 0 and not 5.
  for (const ztval missing : {I(999), R(sprite)}) {
    EXPECT_EQ(Num("layer_text_get_xscale", {missing}), 0);
    EXPECT_EQ(Num("layer_text_get_font", {missing}), -1);
    EXPECT_FALSE(ValueToBool(Call("layer_text_get_wrap", {missing})));
    EXPECT_EQ(Str(Call("layer_text_get_text", {missing})), "");
    Call("layer_text_x", {missing, R(5)});
  }
  EXPECT_EQ(Num("layer_sprite_get_x", {R(sprite)}), 0);
  EXPECT_TRUE(ValueToBool(Call("layer_text_exists", {I(9), id})));
  EXPECT_EQ(Num("layer_text_get_id", {I(9), S("nothing")}), -1);
  // The text builtins report nothing about missing or mismatched elements, whereas the background
  // ones log a line.
  EXPECT_EQ(Lines().lines, std::vector<std::string>{});
}

TEST_F(LayerBuiltinsTest, TextOnAUILayerNodeMovesTheNodeNotTheElement) {
  const double ui = Num("layer_create", {I(0), S("x_gui_layer")});
  const ztval id = Call("layer_text_create", {R(ui), R(10), R(20), I(-1), S("t")});
  CLayerElement* element = CLayerManager::GetElementFromID(room, ValueToInt32(id));
  UILayerNode node{1, 2, 3, 4};
  element->set_ui_node(&node);
  Call("layer_text_x", {id, R(15)});
  // The setter turns the new position into a movement: 15 - 10 = 5 is added to the node's offset
  // of 1, giving 6. The element's own x stays 10, and that is what the getter returns.
  EXPECT_EQ(node.x_offset, 6);
  EXPECT_EQ(Num("layer_text_get_x", {id}), 10);
  Call("layer_text_xscale", {id, R(2)});
  // The scale also goes to the node: the getter reads 2 from there while the element keeps 1.
  EXPECT_EQ(Num("layer_text_get_xscale", {id}), 2);
  EXPECT_EQ(AsTextElement(element)->xscale, 1);
  // The node is a local variable, so it is detached before the element could be left pointing at a
  // dead object.
  element->set_ui_node(nullptr);
  // With no UI layer attached, a UI-kind layer keeps its own offsets.
  Call("layer_x", {R(ui), R(7)});
  EXPECT_EQ(Num("layer_get_x", {R(ui)}), 7);
}

// What the text drawing was asked to draw, with the world matrix in effect at the call.
class TextRecorder final : public RoomSystem {
 public:
  // Static so the test can read the calls after handing the recorder over; cleared at the start of
  // the test that uses it.
  static inline std::vector<std::string> calls;
  void DrawSequenceText(const char* text, const TextElementFrame& f) override {
    Matrix44 world;
    // The matrix has to be read during the call, since the drawing restores the old one
    // afterwards. Elements 12 and 13 hold the translation, 0 and 5 the x and y scale.
    GetMatrix(kMatrixWorld, &world);
    char line[256];
    std::snprintf(line, sizeof line, "at %g,%g scale %g,%g %s wrap %d frame %g colour %06x alpha %g halign %d valign %d",
                  static_cast<double>(world.m[12]), static_cast<double>(world.m[13]), static_cast<double>(world.m[0]),
                  static_cast<double>(world.m[5]), text, f.wrap ? 1 : 0, static_cast<double>(f.frame_width), f.colour,
                  static_cast<double>(f.alpha), f.halign, f.valign);
    calls.emplace_back(line);
  }
};

TEST_F(LayerBuiltinsTest, TextElementsDrawWithTheirOwnSettingsWhateverTheLayersOffset) {
  TextRecorder::calls.clear();
  InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<TextRecorder>());
  const Matrix44 identity;  // the renderer's matrices start zeroed until graphics start
  SetMatrix(kMatrixWorld, &identity);
  // The layer is shifted by 5, yet the text is expected at x 8 and not 13, so the offset must not
  // be added to text elements.
  background->x = 5;
  const ztval id = Call("layer_text_create", {I(3), R(10), R(20), I(-1), S("hi")});
  Call("layer_text_halign", {id, I(2)});
  Call("layer_text_valign", {id, I(1)});
  // The top byte is set on purpose: the recorded colour is 123456 without it, and transparency
  // comes only from the separate alpha of 0.5.
  Call("layer_text_blend", {id, I(static_cast<int32_t>(0x80123456u))});
  Call("layer_text_alpha", {id, R(0.5)});
  Call("layer_text_xscale", {id, R(2)});
  Call("layer_text_framew", {id, R(40)});
  Call("layer_text_wrap", {id, B(true)});
  Call("layer_text_create", {I(9), R(0), R(0), I(-1), S("")});  // nothing to draw
  DrawLayers(DrawRect{0, 0, 640, 480}, room);
  // The default origin (1, 1) is taken off before the scale: (0, 0) lands on (10 - 2, 20 - 1).
  EXPECT_EQ(TextRecorder::calls, std::vector<std::string>{
                                     "at 8,19 scale 2,1 hi wrap 1 frame 40 colour 123456 alpha 0.5 halign 2 valign 1"});
  Matrix44 world;
  GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m, kIdentityMatrix);  // put back after the draw
}

// Mostly checks that extreme values pass through without a crash, so few results are compared. It
// is most useful when run with checks for undefined conversions.
TEST_F(LayerBuiltinsTest, HostileNumbersAndLongTextsStayInsideTheirStores) {
  const ztval text = Call("layer_text_create", {I(3), R(0), R(0), I(-1), S("")});
  const ztval sprite = Call("layer_sprite_create", {I(3), R(0), R(0), I(-1)});
  const ztval back = Call("layer_background_create", {I(3), I(-1)});
  // NaN, both infinities and a finite value far beyond the float and int32 ranges, the inputs for
  // which a bare cast has no defined result.
  const double hostile[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300};
  const char* text_reals[] = {"layer_text_x", "layer_text_y", "layer_text_angle", "layer_text_xscale",
                              "layer_text_alpha", "layer_text_framew", "layer_text_charspacing"};
  const char* sprite_reals[] = {"layer_sprite_x", "layer_sprite_index", "layer_sprite_xscale", "layer_sprite_speed"};
  const char* back_reals[] = {"layer_background_index", "layer_background_xscale", "layer_background_speed"};
  for (double v : hostile) {
    for (const char* b : text_reals) Call(b, {text, R(v)});
    for (const char* b : sprite_reals) Call(b, {sprite, R(v)});
    for (const char* b : back_reals) Call(b, {back, R(v)});
    Call("layer_x", {I(3), R(v)});
    Call("layer_hspeed", {I(3), R(v)});
    Thrown("layer_depth", {I(3), R(v)});  // the integer conversion decides; either way nothing overflows
    // Reading back after the writes also sends the stored values through the getters' conversions.
    Num("layer_background_get_index", {back});
    Num("layer_get_forced_depth");
  }
  for (double v : hostile) {
    // These calls may throw or succeed, and both are accepted. The target is reset straight away,
    // so a value that did select a room cannot redirect the calls after it.
    Thrown("layer_set_target_room", {R(v)});
    Call("layer_reset_target_room");
    Thrown("layer_force_draw_depth", {B(true), R(v)});
    Thrown("layer_sprite_create", {I(3), R(v), R(v), R(v)});
    Thrown("layer_text_create", {I(3), R(v), R(v), R(v), S("t")});
    Thrown("layer_get_depth", {R(v)});
  }
  // 1 << 20 is 1048576 characters. The length that comes back must match, so the text is not cut
  // to a fixed buffer.
  const std::string megabyte(1 << 20, 'x');
  Call("layer_text_text", {text, S(megabyte.c_str())});
  EXPECT_EQ(Str(Call("layer_text_get_text", {text})).size(), megabyte.size());
}

}  // namespace
}  // namespace layer_builtins_test
}  // namespace zt
