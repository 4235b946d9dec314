// The room family through its registered bindings: constants, the room variables, moving between rooms, the
// room order, making and copying rooms, the room description, room and background references, and hostile
// reals everywhere a real is taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../shell/shell_test_support.h"
#include "archive/wad_writer.h"
#include "core/accessors.h"
#include "core/arrays.h"
#include "core/function.h"
#include "rooms/error_texts.h"
#include "rooms/room_world.h"
#include "rooms_test_support.h"
#include "script/script.h"
#include "script/value_helpers.h"
#include "timing/game_timer.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"
#include "ztpack/records.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Both values reach the bindings as ordinary reals. NaN compares unequal to itself, so the tests
// check what a conversion of it stored or returned and never compare against kNaN.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Bool(bool v) { return MakeBoolValue(v); }
ztval Text(const char* s) { return MakeStringValue(QXString::FromStdString(s)); }

// The tests reach the bindings by their registered names, as a script would, and then look at the
// room world directly. Much of what they check depends on the split between a room as loaded and
// its working copy: builtins write to the copy, while a CRoomZT* from NewRoom or GetRoom is the
// loaded entry.
class RoomBuiltinsTest : public RoomsTest {
 protected:
  // The family is registered again for each test. That works because registration reuses the enum
  // objects already on the global, which the constants test checks.
  void SetUp() override {
    RoomsTest::SetUp();
    testing_support::RegisterRoomReadersOnce();
    RegisterBuiltinFamily(kRoomFamily);
    // The process id keeps test processes that run at the same time from overwriting each other's
    // archive.
    path_ = ::testing::TempDir() + "room_builtins_" + std::to_string(::getpid()) + ".wad";
  }
  void TearDown() override {
    // Tests that never call Load have no archive to delete, so the result of remove is ignored.
    std::remove(path_.c_str());
    RoomsTest::TearDown();
  }

  // For a room variable the global's own slot holds the accessor, not the value. Read and Write
  // therefore fetch it here and run its getter or setter themselves.
  static ztval Global(const char* name) { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  static ztval Read(const char* variable) {
    return CallAccessorGetter(GetGlobalObject(), ValueAsAccessor(Global(variable)));
  }
  static void Write(const char* variable, ztval v) {
    CallAccessorSetter(GetGlobalObject(), v, ValueAsAccessor(Global(variable)));
  }
  // A call that must not raise: an error fails the test with its text.
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltinOrFail(name, std::move(args));
  }
  // The message of the error a call (or, with a null name, the action) raises; empty when none.
  static std::string Failure(const std::function<void()>& action) {
    // Just script exceptions are turned into text here; any other exception type passes through
    // and fails the test. The message comes from ThrownMessage, since the caught object itself is
    // not used.
    try {
      action();
    } catch (const ZTScriptException&) {
      return ThrownMessage();
    }
    return {};
  }
  static std::string Failure(const char* name, std::vector<ztval> args) {
    // This uses CallBuiltin rather than Call, because Call would report the raised error as a test
    // failure before its text could be compared.
    return Failure([&] { CallBuiltin(name, args); });
  }

  CRoomZT* Named(const char* name) {
    CRoomZT* room = NewRoom();
    room->SetName(name);
    return room;
  }
  // The value is built from the room's index, so it is the shared reference. A builtin given it
  // works on the working copy even though the caller passed the loaded room.
  static ztval Ref(const CRoomZT* room) { return MakeObjectValue(RoomIndexToRef(room->index())); }
  static std::string Str(ztval v) { return ValueToString(v)->text(); }
  // A value that is no array gives an empty vector, so a wrong result shows up as a failed
  // comparison instead of a null dereference.
  static std::vector<double> Numbers(ztval array) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(array);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(*a->TryGetElement(i)));
    return out;
  }
  // Names are joined with single spaces in the order the struct lists them, so comparing two
  // strings checks the order of the keys as well as their presence.
  static std::string Keys(ztval v) {
    std::string out;
    ZTLArray* names = GetStructKeyNames(ValueAsObject(v));
    for (uint64_t i = 0; i < names->length(); ++i) out += (i ? " " : "") + Str(*names->TryGetElement(i));
    return out;
  }
  static ztval Member(ztval v, const char* key) { return ValueAsObject(v)->GetOwnValue(InternName(key)); }
  // Needed beside Member because a key may be present and hold undefined, as an instance's
  // creation_code does.
  static bool Has(ztval v, const char* key) { return ValueAsObject(v)->HasOwnKey(InternName(key)); }
  // The element of that kind in a layer description's "elements".
  static ztval ElementOfType(ztval layer, int32_t type) {
    const ztval elements = Member(layer, "elements");
    for (uint64_t i = 0; i < ValueAsArray(elements)->length(); ++i) {
      if (Member(At(elements, i), "type") == Real(type)) return At(elements, i);
    }
    // A miss is recorded without stopping the test, and the empty object gives the caller's
    // following Member call something to read.
    ADD_FAILURE() << "no element of type " << type;
    return MakeObjectValue(JS_NewObject());
  }
  // The element pointer is dereferenced unchecked, so the index must lie within the array.
  static ztval At(ztval array, uint64_t i) { return *ValueAsArray(array)->TryGetElement(i); }

  // Writes the archive through the callback, then loads it. The inner block matters: the writer is
  // destroyed at its end, before the loader opens the same path. The string table is written after
  // the callback's chunks, and a failed Finish is reported while the load still goes ahead.
  bool Load(const std::function<void(WAD&)>& write) {
    {
      WAD wad(path_, false);
      write(wad);
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    return WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir());
  }
  // Packs rooms named r0, r1, ... and a project record with this order (ROOM indexes, any value).
  void LoadOrder(int32_t rooms, std::vector<int32_t> order) {
    std::vector<RoomRecord> records(static_cast<size_t>(rooms));
    for (int32_t i = 0; i < rooms; ++i) records[static_cast<size_t>(i)].name = "r" + std::to_string(i);
    ProjectRecord project;
    project.name = "order";
    project.first_room = 0;
    project.room_order = std::move(order);
    ASSERT_TRUE(Load([&](WAD& wad) {
      WriteRoomChunk(wad, records);
      WriteProjectChunk(wad, project);
    }));
  }

  std::string path_;
};

TEST_F(RoomBuiltinsTest, ConstantsAreInt64WordsOnTheGlobalAndTheirEnumObject) {
  const ztval enum_object = Global("ZTLayerType");
  // The same constant is read by both routes, from the global directly and through the enum
  // object, and must have the same kind and value on each.
  for (const ztval v : {Global("layer_type_room"), Member(enum_object, "layer_type_room")}) {
    EXPECT_TRUE(Is(v, ValueKind::Int64));
    EXPECT_EQ(ValueToInt64(v), 1);
  }
  EXPECT_EQ(ValueToInt64(Member(Global("ZTLayerType"), "layer_type_ui_display")), 4);
  int64_t masks = 0;
  for (const char* name : {"tile_rotate", "tile_flip", "tile_mirror", "tile_index_mask"}) {
    // Collecting the bits of all four constants lets one comparison after the loop cover them
    // together, while the loop checks that the global and the enum object agree on each.
    masks |= ValueToInt64(Member(Global("ZTTileDraw"), name));
    EXPECT_EQ(ValueToInt64(Global(name)), ValueToInt64(Member(Global("ZTTileDraw"), name))) << name;
  }
  EXPECT_EQ(masks, 0x7007FFFF);
  // Registering again reuses the enum objects.
  RegisterBuiltinFamily(kRoomFamily);
  EXPECT_EQ(Global("ZTTileDraw"), Member(MakeObjectValue(GetGlobalObject()), "ZTTileDraw"));
  // Here enum_object was fetched before the second registration, so equal pointers show that the
  // object was kept and not replaced by an equal one.
  EXPECT_EQ(ValueAsObject(Global("ZTLayerType")), ValueAsObject(enum_object));
}

// No room is entered, so the variables answer with their fallbacks, and writes must pass without
// raising or being remembered.
TEST_F(RoomBuiltinsTest, VariablesWithoutACurrentRoom) {
  EXPECT_EQ(Read("room"), Real(-1));
  EXPECT_EQ(Read("room_width"), Real(-1));
  EXPECT_EQ(Read("room_first"), Real(-1));
  EXPECT_EQ(Read("room_last"), Real(-1));
  Write("room_width", Real(50));  // nothing to store it in
  Write("room_persistent", Bool(true));
  EXPECT_EQ(Read("room_persistent"), Bool(false));
}

TEST_F(RoomBuiltinsTest, SizeVariablesRoundAndSizeBuiltinsTruncate) {
  CRoomZT* source = Named("rm");
  EnterRoom(source, false);
  // Entering a room runs a separate live copy. Both the variables and the builtins given a
  // reference to the source are expected to change this copy.
  CRoomZT* live = GetCurrentRoom();
  ASSERT_NE(live, source);
  // The variable rounds halves to the even neighbour: 320.5 gives 320, 321.5 gives 322 and -2.5
  // gives -2. The builtin drops the fraction, so 321.5 gives 321. 16777217 is 2^24 + 1, which a
  // float cannot hold, so both routes give 16777216. Huge values stop at the int32 limits.
  struct Case {
    double value;
    int32_t rounded;    // room_width = value
    int32_t truncated;  // room_set_width(room, value)
  } cases[] = {
      {320.5, 320, 320}, {321.5, 322, 321}, {100.9, 101, 100}, {-2.5, -2, -2},
      {16777217.0, 16777216, 16777216},  // through single precision
      {1e300, INT32_MAX, INT32_MAX}, {-1e300, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Write("room_width", Real(c.value));
    EXPECT_EQ(live->width, c.rounded);
    EXPECT_EQ(Read("room_width"), Real(c.rounded));
    // The builtin is tried on the height while the variable sets the width, so neither result
    // overwrites the other.
    Call("room_set_height", {Ref(source), Real(c.value)});
    EXPECT_EQ(live->height, c.truncated);
  }
  // Non-finite values keep the size of the variables; the builtins store 0 for NaN and saturate infinities.
  live->width = 77;
  for (const double v : {kNaN, kInf, -kInf}) Write("room_width", Real(v));
  EXPECT_EQ(live->width, 77);
  Call("room_set_width", {Ref(source), Real(kNaN)});
  EXPECT_EQ(live->width, 0);
  Call("room_set_width", {Ref(source), Real(-kInf)});
  EXPECT_EQ(live->width, INT32_MIN);
  EXPECT_EQ(source->width, 640);  // the room as loaded is untouched
}

TEST_F(RoomBuiltinsTest, RoomSpeedIsTheGameTimersTarget) {
  InitTiming();
  GameTimer* timer = GetGameTimer();
  ASSERT_NE(timer, nullptr);
  // Unlike room_width, the speed drops its fraction: 30.9 becomes 30, not 31.
  Write("room_speed", Real(30.9));
  EXPECT_EQ(timer->GetTargetFPS(), 30);
  EXPECT_EQ(Read("room_speed"), Real(30));
  Write("room_speed", Real(kNaN));  // the integer conversion gives 0: no target, the measured rate answers
  EXPECT_EQ(timer->target_rate(), 0);
  // Leaves the timer with an ordinary target instead of the 0 stored just before.
  Write("room_speed", Int(60));
}

TEST_F(RoomBuiltinsTest, GotoRequestsAndItsErrors) {
  CRoomZT* a = Named("a");
  CRoomZT* b = Named("b");
  EnterRoom(a, false);
  EXPECT_EQ(ValueAsObject(Read("room")), RoomIndexToRef(a->index()));
  // The call merely records the target; the room changes when RoomStepHook runs. The test can
  // therefore inspect the request while the current room is still a.
  Call("room_goto", {Ref(b)});
  EXPECT_EQ(GetPendingRoomChange().target, b->index());

  // A plain number is no room for the variable; for room_goto it is an index, which must name a room.
  const std::string no_room(kNoRoom);
  EXPECT_EQ(Failure([] { Write("room", Int(1)); }), no_room);
  EXPECT_EQ(Failure([] { Write("room", Text("b")); }), no_room);
  EXPECT_EQ(Failure("room_goto", {Int(9)}), no_room);
  EXPECT_EQ(Failure("room_goto", {Int(-1)}), no_room);
  // These fail while the argument is being converted, before any room is looked up, and the
  // message names the parameter. Compare -1 and 9 above: both convert to an index and fail
  // afterwards because no room has it. So -1 and -2 give different errors.
  for (const ztval bad : {Text("b"), Int(-2), Real(kNaN), Real(3e9), Real(kInf), Real(-kInf)}) {
    const std::string failure = Failure("room_goto", {bad});
    EXPECT_NE(failure.find("value was not an asset ref"), std::string::npos) << failure;
    EXPECT_NE(failure.find("'roomRef'"), std::string::npos) << failure;
  }
  Write("room", Ref(a));
  EXPECT_EQ(GetPendingRoomChange().target, a->index());
}

TEST_F(RoomBuiltinsTest, NeighboursInAProjectOrderWithARepeatedRoom) {
  LoadOrder(3, {0, 1, 0, 2});
  // The -100 stands for a value that resolves to no room. It cannot be mistaken for a room index
  // or for the -1 that the table uses.
  const auto index = [](ztval v) { const CRoomZT* r = ValueToRoomResource(v); return r ? r->index() : -100; };
  struct Case {
    const char* builtin;
    int32_t room;
    int32_t want;  // -1: the int32 -1
  } cases[] = {
      {"room_next", 0, 2},      // the last occurrence of 0 counts
      {"room_next", 1, 0},
      {"room_next", 2, -1},     // the last room
      {"room_previous", 0, 1},
      {"room_previous", 1, 0},
      {"room_previous", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.room));
    const ztval got = Call(c.builtin, {Ref(GetRoom(c.room))});
    if (c.want == -1) {
      EXPECT_EQ(got, Int(-1));
    } else {
      EXPECT_EQ(index(got), c.want);
    }
  }
  // This room exists but is not in the project order, so it has no neighbour on either side.
  const CRoomZT* outside = Named("outside");
  EXPECT_EQ(Call("room_next", {Ref(outside)}), Int(-1));
  EXPECT_EQ(Call("room_previous", {Ref(outside)}), Int(-1));
  EXPECT_EQ(index(Read("room_first")), 0);
  EXPECT_EQ(index(Read("room_last")), 2);
}

TEST_F(RoomBuiltinsTest, OrdersNamingNoRoomGiveMinusOne) {
  LoadOrder(2, {7, 1, -3, 0, 9});
  // With two rooms loaded, 7, -3 and 9 name none. They become -1 but keep their places, so
  // neighbours are still counted over the original positions. The record's first_room is 0, yet
  // room_first gives -1: it follows the order's first entry.
  EXPECT_EQ(GetRoomWorld().room_order, (std::vector<int32_t>{-1, 1, -1, 0, -1}));
  EXPECT_EQ(Read("room_first"), Real(-1));
  EXPECT_EQ(Read("room_last"), Real(-1));
  EXPECT_EQ(Call("room_next", {Ref(GetRoom(1))}), Int(-1));  // follows 1, names no room
  // Room 0 sits at position 3, and the entry before it is -1, so the result resolves to no room.
  EXPECT_EQ(ValueToRoomResource(Call("room_previous", {Ref(GetRoom(0))})), nullptr);
  EnterRoom(GetRoom(1), false);
  // Room 1 has a -1 on each side, so both requests are accepted without an error and come to
  // nothing at the step.
  Call("room_goto_next");
  Call("room_goto_previous");
  RoomStepHook();  // the pending request names no room: nothing changes
  EXPECT_EQ(CurrentRoomIndex(), 1);
}

TEST_F(RoomBuiltinsTest, RoomExistsTakesAnyValue) {
  // Gives the rooms indexes 0 to 3, which makes 3 the highest number that exists in the table and
  // 4 the first that does not.
  for (int32_t i = 0; i < 4; ++i) NewRoom();
  CBackgroundZT* background = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
  testing::LogRecorder log;
  // The notice depends on the number, not on the answer: 4 names no room but is still logged as a
  // numeric id. Negative, non-finite and out-of-range numbers are refused without a notice, and
  // references give none.
  struct Case {
    ztval value;
    bool exists;
    bool notice;
  } cases[] = {
      {Text("x"), false, false}, {Int(-5), false, false}, {Int(-1), false, false}, {Int(3), true, true},
      {Real(2.9), true, true},   {Int(4), false, true},   {Real(kNaN), false, false}, {Real(1e300), false, false},
      {Real(kInf), false, false}, {Ref(GetRoom(1)), true, false},
      {MakeObjectValue(background->GetScriptWrapper()), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Str(c.value));
    const size_t before = log.lines().size();
    EXPECT_EQ(Call("room_exists", {c.value}), Bool(c.exists));
    EXPECT_EQ(log.lines().size() - before, c.notice ? 1u : 0u);
    // The second condition guards back() when the expected line was not logged and the recorder
    // may be empty.
    if (c.notice && log.lines().size() > before) {
      EXPECT_EQ(log.lines().back(),
                "1: Deprecated: using a numeric id as a resource ref will no longer be possible in future updates\n");
    }
  }
  // The table's Int(3) case looked this room up. Asking whether a room exists is thus not a pure
  // read.
  EXPECT_NE(GetRoom(3)->working_copy, nullptr);  // an existing room gets its working copy
}

TEST_F(RoomBuiltinsTest, ViewportAndCameraSlots) {
  CRoomZT* room = Named("rm");
  room->views[2].port_x = 5;
  // The stored values are 10, -20, 0 and INT32_MAX: fractions are dropped toward zero, NaN becomes
  // 0 and 1e300 saturates. The visible flag reads back as 1.
  Call("room_set_viewport", {Ref(room), Int(2), Bool(true), Real(10.9), Real(-20.9), Real(kNaN), Real(1e300)});
  EXPECT_EQ(Numbers(Call("room_get_viewport", {Ref(room), Int(2)})),
            (std::vector<double>{1, 10, -20, 0, INT32_MAX}));
  EXPECT_EQ(room->views[2].port_x, 5);  // only the working copy changed
  // These lie just outside the valid slots 0 to 7. Writes to them are ignored, and reads give the
  // defaults, five zeros or camera -1, without raising. Slot 7 below is the last one that stores.
  for (const int32_t slot : {8, -1}) {
    SCOPED_TRACE(slot);
    Call("room_set_viewport", {Ref(room), Int(slot), Bool(true), Real(1), Real(2), Real(3), Real(4)});
    Call("room_set_camera", {Ref(room), Int(slot), Int(4)});
    EXPECT_EQ(Numbers(Call("room_get_viewport", {Ref(room), Int(slot)})), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Call("room_get_camera", {Ref(room), Int(slot)}), Int(-1));
  }
  Call("room_set_camera", {Ref(room), Int(7), Int(4)});
  EXPECT_EQ(Call("room_get_camera", {Ref(room), Int(7)}), Int(4));
  // A room index of -1 gets the same defaults as a bad slot, where room_goto would raise.
  EXPECT_EQ(Numbers(Call("room_get_viewport", {Int(-1), Int(0)})), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(Call("room_get_camera", {Int(-1), Int(0)}), Int(-1));
  EXPECT_EQ(Str(Call("room_get_name", {Int(-1)})), "<undefined>");
  EXPECT_EQ(Str(Call("room_get_name", {Ref(room)})), "rm");
}

TEST_F(RoomBuiltinsTest, InstanceDefinitionsTakeTheNextIdAndTruncatedPositions) {
  CRoomZT* room = Named("rm");
  CObjectZT* object = Object("obj");
  GetRoomWorld().instance_id_counter = 100010;
  const ztval obj = GetObjectAssetValue(object->index());
  // The counter moves on before the id is taken, so 100010 gives 100011 first and 100012 next.
  // With no room to add to, the call returns -1.
  EXPECT_EQ(Call("room_instance_add", {Ref(room), Real(10.7), Real(-20.2), obj}), Int(100011));
  EXPECT_EQ(Call("room_instance_add", {Ref(room), Real(kNaN), Real(1e300), obj}), Int(100012));
  EXPECT_EQ(Call("room_instance_add", {Int(-1), Real(0), Real(0), obj}), Int(-1));
  const std::vector<InstanceDefinition>& added = room->working_copy->instance_definitions;
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].x, 10);
  EXPECT_EQ(added[0].y, -20);
  EXPECT_EQ(added[0].object_index, object->index());
  EXPECT_EQ(added[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(added[1].x, 0);
  EXPECT_EQ(added[1].y, INT32_MAX);

  // The counter wraps instead of overflowing.
  GetRoomWorld().instance_id_counter = INT32_MAX;
  // The id after INT32_MAX is INT32_MIN.
  EXPECT_EQ(Call("room_instance_add", {Ref(room), Real(0), Real(0), obj}), Int(INT32_MIN));

  // Clearing reaches the entry and its existing copy, and makes no copy for a room without one.
  room->instance_definitions.resize(1);
  Call("room_instance_clear", {Ref(room)});
  EXPECT_TRUE(room->instance_definitions.empty());
  EXPECT_TRUE(room->working_copy->instance_definitions.empty());
  CRoomZT* fresh = Named("fresh");
  fresh->instance_definitions.resize(2);
  // Passing the index of a room nobody has resolved yet shows that clearing edits the loaded entry
  // directly, unlike room_exists, which creates a working copy.
  Call("room_instance_clear", {Int(fresh->index())});
  EXPECT_TRUE(fresh->instance_definitions.empty());
  EXPECT_EQ(fresh->working_copy, nullptr);
}

TEST_F(RoomBuiltinsTest, DuplicateAndAssignCopyContentButNotNameOrPersistence) {
  CRoomZT* a = Named("a");
  a->width = 300;
  a->persistent = true;
  a->views[1].port_w = 99;
  a->views[1].camera_id = 5;
  CObjectZT* object = Object("obj");
  a->AddInstanceDefinition(1, 2, object->index());
  Layer(a, 4, 10)->name = "L";
  GetRoomWorld().room_order = {a->index()};

  // The copy gets an index of its own and goes to the end of the room order, which is why
  // room_last resolves to it.
  const ztval copy = Call("room_duplicate", {Ref(a)});
  CRoomZT* made = ValueToRoomResource(copy);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ValueToRoomResource(Read("room_last")), made);
  EXPECT_EQ(GetRoomWorld().room_order, (std::vector<int32_t>{a->index(), made->index()}));
  EXPECT_EQ(made->width, 300);
  EXPECT_FALSE(made->persistent);
  EXPECT_EQ(made->name(), "");
  EXPECT_EQ(made->views[1].port_w, 99);
  // Views are copied except for the camera: port_w keeps 99, while camera id 5 is reset to -1.
  EXPECT_EQ(made->views[1].camera_id, -1);
  EXPECT_EQ(made->instance_definitions.size(), 1u);
  ASSERT_NE(made->first_layer, nullptr);
  EXPECT_EQ(made->first_layer->name, "L");
  // Neither a -1 nor an index beyond the rooms raises here; both give -1.
  EXPECT_EQ(Call("room_duplicate", {Int(-1)}), Real(-1));
  EXPECT_EQ(Call("room_duplicate", {Int(40)}), Real(-1));

  const ztval added = Call("room_add");
  CRoomZT* empty = ValueToRoomResource(added);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetRoomWorld().room_order.back(), empty->index());
  Call("room_assign", {added, Ref(a)});
  EXPECT_EQ(empty->width, 300);
  EXPECT_EQ(empty->layer_count, 1);
  // Onto itself, and with a missing side, nothing changes.
  Call("room_assign", {added, added});
  EXPECT_EQ(empty->layer_count, 1);
  Call("room_assign", {added, Int(-1)});
  Call("room_assign", {Int(-1), added});
  EXPECT_EQ(empty->width, 300);
}

// A background or tilemap element read from an archive is named by its layer's name. A copy's element must
// not go on pointing into the source layer, which can go away before the copy does.
TEST_F(RoomBuiltinsTest, CopiedElementNamesOutliveTheSourceLayer) {
  CRoomZT* a = Named("a");
  CLayer* layer = Layer(a, 4, 10);
  layer->name = "Backdrop";
  auto background = NewCLayerBackgroundElement();
  background->settings = std::make_unique<BackgroundSettings>();
  // The raw pointer is taken before the move, because the layer manager owns the element
  // afterwards.
  CLayerElement* element = background.get();
  CLayerManager::AddElement(a, layer, std::move(background), false);
  // Points the element's name into the layer's own string, the state that the archive reader
  // leaves. The copy must not inherit this pointer.
  element->name = layer->name.c_str();
  GetRoomWorld().room_order = {a->index()};

  CRoomZT* made = ValueToRoomResource(Call("room_duplicate", {Ref(a)}));
  ASSERT_NE(made, nullptr);
  // Destroys the source layer and its string before the copy's name is read. A name still pointing
  // there would now dangle.
  CLayerManager::ClearRoom(a);
  ASSERT_NE(made->first_layer, nullptr);
  ASSERT_NE(made->first_layer->first_element, nullptr);
  EXPECT_STREQ(made->first_layer->first_element->name, "Backdrop");
}

TEST_F(RoomBuiltinsTest, ResolvedReferencesShareOneWorkingCopy) {
  CRoomZT* room = Named("rm");
  // Creating the wrapper makes no working copy; the first resolve does. The wrapper and the bare
  // reference must then lead to that same copy, or edits made through one would not be seen
  // through the other.
  const ztval ref = MakeObjectValue(room->GetScriptWrapper());
  ASSERT_EQ(room->working_copy, nullptr);
  CRoomZT* first = ValueToRoomResource(ref);
  EXPECT_EQ(first, room->working_copy.get());
  EXPECT_EQ(ValueToRoomResource(room->reference()), first);

  // A struct wrapping a background reference is no room, but is that background.
  auto* background = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
  QXObjectBase* wrapper = JS_NewObject();
  wrapper->SetInternalValue(background->reference());
  EXPECT_EQ(ValueToRoomResource(MakeObjectValue(wrapper)), nullptr);
  EXPECT_EQ(ValueToBackgroundResource(MakeObjectValue(wrapper)), background);
  EXPECT_EQ(ValueToBackgroundResource(ref), nullptr);
  // The conversion accepts references but not indexes. Builtins that also take numbers handle them
  // separately.
  EXPECT_EQ(ValueToRoomResource(Int(room->index())), nullptr);

  // The shutdown cleanup detaches wrappers: one that outlived its room reads undefined.
  QXObjectBase* held = room->GetScriptWrapper();
  // The root keeps the wrapper alive while its room goes away, so its internal value can still be
  // read after the cleanup.
  ScopedValueRoot root(MakeObjectValue(held));
  RunCleanupCallbacks();
  EXPECT_EQ(RoomCount(), 0);
  EXPECT_EQ(held->internal_value(), kUndefinedValue);
  EXPECT_EQ(ValueToRoomResource(MakeObjectValue(held)), nullptr);
}

// Copying onto, clearing and duplicating the room that is running, then stepping it, leaving it and coming
// back: its live instances and layers stay consistent (the sanitizers watch).
TEST_F(RoomBuiltinsTest, CopiesOntoTheRunningRoomLeaveItConsistent) {
  CObjectZT* object = Object("obj");
  RunObjectPostLoadSteps();
  CRoomZT* running = Named("running");
  CRoomZT* other = Named("other");
  for (CRoomZT* room : {running, other}) {
    CLayer* layer = Layer(room, 5, 0);
    const int32_t id = room->AddInstanceDefinition(1, 2, object->index());
    auto element = NewCLayerInstanceElement();
    // The element carries the id of the definition just added, which ties the placed instance to
    // this layer.
    element->inst_id = id;
    CLayerManager::AddElement(room, layer, std::move(element), false);
  }
  // The second layer tells the rooms apart: after the assignment a layer count of 2 can have come
  // from other alone.
  Layer(other, 6, 50);
  EnterRoom(running, false);
  ASSERT_EQ(GetCurrentRoomRuntime()->ActiveInstances().size(), 1u);
  const ztval here = Ref(running);
  // The target is the room now running, so its layers are replaced while an instance placed on
  // them is still active. The steps that follow run over whatever the copying left behind.
  Call("room_assign", {here, Ref(other)});
  EXPECT_EQ(GetCurrentRoom()->layer_count, 2);
  Call("room_duplicate", {here});
  Call("room_instance_clear", {here});
  Call("room_instance_add", {here, Real(3), Real(4), GetObjectAssetValue(object->index())});
  RoomStepHook();
  RoomStepHook();
  Call("room_goto", {Ref(other)});
  RoomStepHook();
  EXPECT_EQ(CurrentRoomIndex(), other->index());
  Call("room_goto", {here});
  RoomStepHook();
  EXPECT_EQ(CurrentRoomIndex(), running->index());
  // Entered afresh from the room as loaded, whose definitions room_instance_clear emptied too; the one added
  // afterwards went to the working copy, which leaving the room dropped.
  ASSERT_NE(GetCurrentRoomRuntime(), nullptr);
  // An instance found here would mean that the cleared definition or the later addition had
  // survived leaving the room.
  EXPECT_TRUE(GetCurrentRoomRuntime()->ActiveInstances().empty());
}

// A room with one element of each described kind on one layer, and one placed instance.
class RoomInfoTest : public RoomBuiltinsTest {
 protected:
  CRoomZT* Furnished() {
    CRoomZT* room = Named("rm");
    room->width = 200;
    CLayer* layer = Layer(room, 3, 0);
    layer->name = "Things";
    auto background = NewCLayerBackgroundElement();
    background->settings = std::make_unique<BackgroundSettings>();
    auto instance = NewCLayerInstanceElement();
    instance->inst_id = 100001;
    auto sprite = NewCLayerSpriteElement();
    // With red in the lowest byte, the bytes 0x10, 0x20, 0x30 are reported as the number 0x302010.
    sprite->image_blend[0] = 0x10;  // red lowest
    sprite->image_blend[1] = 0x20;
    sprite->image_blend[2] = 0x30;
    auto tilemap = NewCLayerTilemapElement();
    tilemap->width = 2;
    tilemap->height = 1;
    // The tilemap points at the fixture's array instead of a local one, because the cells must
    // still be there when the test describes the room after this function has returned.
    tilemap->tiles = cells_;
    auto tile = std::make_unique<CLayerTileElement>();
    // Chosen to show a conversion: the description reports 0.9 as 0 for a tile element.
    tile->image_alpha = 0.9f;
    std::vector<std::unique_ptr<CLayerElement>> elements;
    elements.push_back(std::move(background));
    elements.push_back(std::move(instance));
    elements.push_back(std::move(sprite));
    elements.push_back(std::move(tilemap));
    elements.push_back(std::move(tile));
    for (auto& e : elements) {
      e->name = "e";
      CLayerManager::AddElement(room, layer, std::move(e), false);
    }
    room->AddInstanceDefinition(4, 5, Object("obj_thing")->index());
    return room;
  }
  // Reads lines of the form "kind: key key ...", skipping blank ones and those starting with #.
  // The split is at the first ": ". An unreadable file gives an empty map, which the caller
  // asserts against before looking anything up.
  static std::map<std::string, std::string> Golden() {
    std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/room_info_keys.txt");
    std::map<std::string, std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t colon = line.find(": ");
      lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return lines;
  }
  uint32_t cells_[2] = {0x40000001, 0x7};
};

TEST_F(RoomInfoTest, KeysFollowTheCommittedOrder) {
  CRoomZT* room = Furnished();
  const std::map<std::string, std::string> golden = Golden();
  ASSERT_FALSE(golden.empty());
  const ztval info = Call("room_get_info", {Ref(room)});
  EXPECT_EQ(Keys(info), golden.at("room"));
  EXPECT_EQ(Keys(At(Member(info, "views"), 7)), golden.at("view"));
  const ztval layer = At(Member(info, "layers"), 0);
  EXPECT_EQ(Keys(layer), golden.at("layer"));
  const ztval elements = Member(layer, "elements");
  for (uint64_t i = 0; i < 5; ++i) {
    // The expected list is chosen by the type each element reports, so the check does not depend
    // on the order of elements within the layer.
    const std::string kind = "element " + std::to_string(static_cast<int>(ValueToReal(Member(At(elements, i), "type"))));
    EXPECT_EQ(Keys(At(elements, i)), golden.at(kind)) << kind;
  }
  EXPECT_EQ(Keys(At(Member(info, "instances"), 0)), golden.at("instance"));

  // Values worked by hand.
  EXPECT_EQ(Member(info, "width"), Real(200));
  EXPECT_EQ(Member(info, "creationCode"), Real(-1));
  EXPECT_EQ(Member(info, "physicsPixToMeters"), Real(1));
  EXPECT_EQ(Member(layer, "beginScript"), Real(-1));
  EXPECT_EQ(Member(ElementOfType(layer, 4), "image_blend"), Real(0x302010));
  EXPECT_EQ(Member(ElementOfType(layer, 7), "image_alpha"), Real(0));
  // The first cell comes back whole, with its high bits still set.
  EXPECT_EQ(Numbers(Member(ElementOfType(layer, 5), "tiles")), (std::vector<double>{0x40000001, 7}));
  const ztval instance = At(Member(info, "instances"), 0);
  EXPECT_EQ(Str(Member(instance, "object_index")), "obj_thing");
  EXPECT_EQ(Member(instance, "creation_code"), kUndefinedValue);  // present, undefined
  EXPECT_TRUE(Has(instance, "creation_code"));
  // The colour is treated as unsigned, so 0xFFFFFFFF gives 4294967295 and not -1.
  EXPECT_EQ(Member(instance, "colour"), Real(4294967295.0));
}

TEST_F(RoomInfoTest, FlagsLeaveOutPartsAndLiveChoosesTheWorkingCopy) {
  CRoomZT* room = Furnished();
  // These keys are present whatever the flags say. The optional arguments after the room switch,
  // in order, views, instances, layers, elements and tiles, and the last one picks the working
  // copy.
  const std::string leading =
      "width height persistent creationCode clearViewportBackground clearDisplayBuffer physicsWorld "
      "physicsGravityX physicsGravityY physicsPixToMeters enableViews";
  EXPECT_EQ(Keys(Call("room_get_info", {Ref(room), Bool(false), Bool(true), Bool(false)})), leading + " instances");
  EXPECT_EQ(Keys(Call("room_get_info", {Ref(room), Bool(false), Bool(false), Bool(false)})), leading);
  const ztval no_elements = Call("room_get_info", {Ref(room), Bool(false), Bool(false), Bool(true), Bool(false)});
  EXPECT_FALSE(Has(At(Member(no_elements, "layers"), 0), "elements"));
  const ztval no_tiles = Call("room_get_info", {Ref(room), Bool(true), Bool(true), Bool(true), Bool(true), Bool(false)});
  const ztval tilemap = ElementOfType(At(Member(no_tiles, "layers"), 0), 5);
  EXPECT_TRUE(Has(tilemap, "tileset_index"));
  EXPECT_FALSE(Has(tilemap, "tiles"));

  // Makes the two versions differ: the loaded room keeps 200 and the working copy has 500. The
  // description uses the loaded room unless the last flag is true.
  Call("room_set_width", {Ref(room), Real(500)});
  EXPECT_EQ(Member(Call("room_get_info", {Ref(room)}), "width"), Real(200));
  EXPECT_EQ(Member(Call("room_get_info", {Ref(room), Bool(true), Bool(true), Bool(true), Bool(true), Bool(true),
                                          Bool(false)}), "width"), Real(200));
  EXPECT_EQ(Member(Call("room_get_info", {Ref(room), Bool(true), Bool(true), Bool(true), Bool(true), Bool(true),
                                          Bool(true)}), "width"), Real(500));
  EXPECT_EQ(Call("room_get_info", {Int(-1)}), kUndefinedValue);

  // Adding does not check the object index. The error appears when the working copy's instances
  // are described, where the index has to become an asset; leaving instances out avoids it.
  Call("room_instance_add", {Ref(room), Real(0), Real(0), Int(55)});  // no object 55
  EXPECT_EQ(Failure("room_get_info", {Ref(room), Bool(false), Bool(true), Bool(false), Bool(false), Bool(false),
                                      Bool(true)}), "asset not found");
  EXPECT_EQ(Failure("room_get_info", {Ref(room), Bool(false), Bool(false)}), "");
}

// Every real argument and setter under NaN, infinities and huge values; the sanitizers watch.
TEST_F(RoomBuiltinsTest, HostileRealsConvertDefined) {
  CRoomZT* room = Named("rm");
  CObjectZT* object = Object("obj");
  EnterRoom(room, false);
  const ztval r = Ref(room);
  const ztval obj = GetObjectAssetValue(object->index());
  // Besides the non-finite and huge values, the last two are the first whole numbers outside the
  // int32 range on either side, where an unchecked cast would be undefined.
  for (const double v : {kNaN, kInf, -kInf, 1e300, -1e300, 2147483648.0, -2147483649.0}) {
    SCOPED_TRACE(v);
    for (const char* variable : {"room_width", "room_height", "room_speed", "room_persistent"}) {
      Write(variable, Real(v));
    }
    Call("room_set_width", {r, Real(v)});
    Call("room_set_height", {r, Real(v)});
    Call("room_set_persistent", {r, Real(v)});
    Call("room_set_view_enabled", {r, Real(v)});
    Call("room_set_viewport", {r, Real(v), Real(v), Real(v), Real(v), Real(v), Real(v)});
    // Repeated with a valid slot, so that the values reach the conversion and are stored even when
    // the hostile slot number above is turned away.
    Call("room_set_viewport", {r, Int(0), Real(v), Real(v), Real(v), Real(v), Real(v)});
    Call("room_get_viewport", {r, Real(v)});
    Call("room_set_camera", {r, Real(v), Real(v)});
    Call("room_get_camera", {r, Real(v)});
    Call("room_instance_add", {r, Real(v), Real(v), obj});
    Call("room_get_info", {r, Real(v), Real(v), Real(v), Real(v), Real(v), Real(v)});
    for (const char* builtin : {"room_exists"}) Call(builtin, {Real(v)});
    // None of the values converts to a room index, so these builtins must raise the reference
    // error. By contrast, room_exists just above has to answer without raising.
    for (const char* builtin : {"room_next", "room_previous", "room_duplicate", "room_instance_clear",
                                "room_get_name"}) {
      const std::string failure = Failure(builtin, {Real(v)});
      EXPECT_NE(failure.find("value was not an asset ref"), std::string::npos) << builtin << ": " << failure;
    }
  }
  Write("room_speed", Int(60));
}

}  // namespace
}  // namespace zt
