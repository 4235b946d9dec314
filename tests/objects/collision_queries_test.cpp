// The placement and collision query builtins, called as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision_test_support.h"
#include "core/arrays.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

using testing_support::CollisionTest;

ztval Real(double v) { return MakeRealValue(v); }
ztval Bool(bool v) { return MakeBoolValue(v); }

// Every test here runs its builtins through CallBuiltin with a script value as self, so argument
// conversion and error texts are exercised along with the geometry. Both objects use 16 x 16
// sprites, so an instance placed at (x, y) covers x to x + 16 and y to y + 16.
class CollisionQueriesTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    box_ = ObjectWithSprite("obj_box", Sprite(16, 16));
    other_ = ObjectWithSprite("obj_other", Sprite(16, 16));
    // The objects must exist before this call: one made after loading is not tracked in the
    // collision trees until it is loaded in turn.
    Loaded();
    // The caller stands far from the area the tests query, so it turns up in a result only when a
    // test aims at (1000, 1000).
    caller_ = At(other_, 1000, 1000);
  }
  // Without an explicit self the builtin runs as caller_.
  ztval Call(const char* name, std::vector<ztval> args, CInstance* self = nullptr) {
    return CallBuiltin((self ? self : caller_)->GetScriptValue(), name, std::move(args));
  }
  ztval Obj(CObjectZT* o) { return GetObjectAssetValue(o->index()); }
  // Keeps the array's order, so a comparison with a literal vector also checks the sorting.
  std::vector<int32_t> Ids(QXArray* array) {
    std::vector<int32_t> ids;
    for (uint64_t i = 0; i < array->length(); ++i) ids.push_back(IdOf(array->GetElement(i)));
    return ids;
  }

  CObjectZT* box_ = nullptr;
  CObjectZT* other_ = nullptr;
  CInstance* caller_ = nullptr;
};

// The first two queries run while obj_box has no instance at all. A miss must come back as the
// number -4, not as undefined, and the list form reports 0 and adds nothing to the list.
TEST_F(CollisionQueriesTest, AMissIsTheRealNooneAndListFormsLeaveTheListAlone) {
  const ztval miss = Call("collision_point", {Real(5), Real(5), Obj(box_), Bool(false), Bool(false)});
  ASSERT_TRUE(IsNumberValue(miss) || Is(miss, ValueKind::Number));
  EXPECT_EQ(ValueToReal(miss), -4);
  const ztval list = MakeTaggedNativeValue(NewDSList());
  const ztval count = Call("collision_point_list",
                           {Real(5), Real(5), Obj(box_), Bool(false), Bool(false), list, Bool(true)});
  EXPECT_EQ(ValueToInt32(count), 0);
  EXPECT_EQ(ValueToDSList(list)->Size(), 0);
  CInstance* hit = At(box_, 0, 0);
  EXPECT_EQ(IdOf(Call("collision_point", {Real(5), Real(5), Obj(box_), Bool(false), Bool(false)})), hit->id);
}

TEST_F(CollisionQueriesTest, OrderedResultsComeNearestFirstFromEachShapesReferencePoint) {
  // Created in neither ascending nor descending distance, so creation order cannot pass for a
  // sorted result.
  CInstance* far = At(box_, 60, 0);
  CInstance* near = At(box_, 0, 0);
  CInstance* mid = At(box_, 30, 0);
  QXArray* array = NewZTLArray(0);
  const ztval value = array->ToValue();
  Call("collision_line_array", {Real(0), Real(8), Real(70), Real(8), Obj(box_), Bool(false), Bool(false), value,
                                Bool(true)});
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{near->id, mid->id, far->id}));
  QXArray* from_right = NewZTLArray(0);
  // Seen from the centre at x = 80 the order turns round: far at 60 comes before mid at 30. The
  // radius of 60 reaches left to x = 20, so near, which ends at 16, is missed.
  Call("collision_circle_array", {Real(80), Real(8), Real(60), Obj(box_), Bool(false), Bool(false),
                                  from_right->ToValue(), Bool(true)});
  EXPECT_EQ(Ids(from_right), (std::vector<int32_t>{far->id, mid->id}));
  // A target naming the object twice collects every instance twice.
  QXArray* twice = NewZTLArray(0);
  QXArray* target = NewZTLArray(0);
  target->Push(Obj(box_));
  target->Push(Obj(box_));
  // The rectangle covers all three boxes and the target holds two entries, which gives 3 * 2 = 6.
  const ztval n = Call("collision_rectangle_array", {Real(0), Real(0), Real(100), Real(16), target->ToValue(),
                                                     Bool(false), Bool(false), twice->ToValue(), Bool(false)});
  EXPECT_EQ(ValueToInt32(n), 6);
}

TEST_F(CollisionQueriesTest, PointSearchesEverySpaceRectangleOnlyTheCallers) {
  // Maps layer 7 to collision space 1, while the caller stays outside that layer.
  room_.layer_spaces = {{7, 1}};
  CInstance* elsewhere = At(box_, 0, 0);
  elsewhere->layer_id = 7;
  // The layer id is written straight into the field, so the box is marked by hand for the tree
  // upkeep to notice the change.
  elsewhere->SetBBoxDirty(true);
  EXPECT_EQ(IdOf(Call("collision_point", {Real(4), Real(4), Obj(box_), Bool(false), Bool(false)})), elsewhere->id);
  EXPECT_EQ(ValueToReal(Call("collision_rectangle", {Real(0), Real(0), Real(8), Real(8), Obj(box_), Bool(false),
                                                     Bool(false)})),
            -4);
  // The ellipse finds the instance over the same area where the rectangle just returned -4, so it
  // too looks beyond the caller's space.
  EXPECT_EQ(IdOf(Call("collision_ellipse", {Real(0), Real(0), Real(8), Real(8), Obj(box_), Bool(false),
                                            Bool(false)})),
            elsewhere->id);
}

TEST_F(CollisionQueriesTest, PlaceMeetingWalksArraysAndHonoursNotme) {
  CInstance* target = At(box_, 100, 100);
  QXArray* empty = NewZTLArray(0);
  EXPECT_FALSE(ValueToBool(Call("place_meeting", {Real(100), Real(100), empty->ToValue()})));
  QXArray* noone_then_box = NewZTLArray(0);
  // The -4 entry matches nothing and must not end the walk before the box behind it is tried.
  noone_then_box->Push(Real(-4));
  noone_then_box->Push(Obj(box_));
  EXPECT_TRUE(ValueToBool(Call("place_meeting", {Real(105), Real(105), noone_then_box->ToValue()})));
  // At x = 116 the caller's left edge only touches the target's right edge (100 + 16), which is no
  // hit outside compatibility mode.
  EXPECT_FALSE(ValueToBool(Call("place_meeting", {Real(116), Real(100), Obj(box_)})));
  EXPECT_TRUE(ValueToBool(Call("place_meeting", {Real(100), Real(100), target->GetScriptValue()})));
  EXPECT_FALSE(ValueToBool(Call("place_empty", {Real(100), Real(100)})));
  EXPECT_TRUE(ValueToBool(Call("place_free", {Real(100), Real(100)})));  // nothing is solid
  // The place queries test the caller at other positions but must leave it where it stood.
  EXPECT_EQ(caller_->x(), 1000);
  // The caller never finds itself with notme; without it, it may.
  EXPECT_EQ(ValueToReal(Call("collision_point", {Real(1001), Real(1001), Real(-3), Bool(false), Bool(true)})), -4);
  EXPECT_EQ(IdOf(Call("collision_point", {Real(1001), Real(1001), Real(-3), Bool(false), Bool(false)})), caller_->id);
}

TEST_F(CollisionQueriesTest, PlaceSnappedToleratesAThousandth) {
  struct Row {
    float x, y;
    double hs, vs;
    bool snapped;
  };
  // With a step of 16, 32.0005 is 0.0005 off the grid and passes, while 32.01 is 0.01 off and
  // fails. A step of 0 leaves its axis unchecked: y = 50 is 2 past 48 and fails with a vertical
  // step of 16, but passes with 0.
  for (const Row row : {Row{32.0005f, 48, 16, 16, true}, Row{32.01f, 48, 16, 16, false},
                        Row{33.7f, 9.1f, 0, 0, true}, Row{32, 50, 16, 16, false}, Row{32, 50, 16, 0, true}}) {
    caller_->SetPosition(row.x, row.y);
    EXPECT_EQ(ValueToBool(Call("place_snapped", {Real(row.hs), Real(row.vs)})), row.snapped) << row.x;
  }
}

// move_random takes its margins from the box of the instance's sprite as the collision system finds it, so
// the box stays inside the room: a 10 x 10 box 20 to the right of the origin in a 40 x 40 room.
TEST_F(CollisionQueriesTest, RandomMovesKeepTheSpriteBoxInsideTheRoom) {
  room_.width = 40;
  room_.height = 40;
  CInstance* mover = At(ObjectWithSprite("obj_offset", Sprite(10, 10, -20, 0)), 5, 5);
  // The positions are random, so many draws are checked; a single one could land inside the limits
  // by chance.
  for (int k = 0; k < 50; ++k) {
    Call("move_random", {Real(0), Real(0)}, mover);
    // The box spans x + 20 to x + 30, so staying within 0 to 40 means x from -20 up to 10.
    // Vertically there is no offset, which gives 0 up to 30.
    EXPECT_GE(mover->x(), -20.0f);
    EXPECT_LT(mover->x(), 10.0f);
    EXPECT_GE(mover->y(), 0.0f);
    EXPECT_LT(mover->y(), 30.0f);
  }
}

TEST_F(CollisionQueriesTest, PositionBuiltinsDestroyAndMeetAtPoints) {
  // The point (6, 6) lies in both a (0 to 16) and b (4 to 20), so one call has to destroy
  // instances of two different objects.
  CInstance* a = At(box_, 0, 0);
  CInstance* b = At(other_, 4, 4);
  At(box_, 50, 50);
  EXPECT_FALSE(ValueToBool(Call("position_empty", {Real(6), Real(6)})));
  EXPECT_TRUE(ValueToBool(Call("position_meeting", {Real(6), Real(6), Obj(other_)})));
  Call("position_destroy", {Real(6), Real(6)});
  // Destroying only marks the instances. They are not freed until the room collects them, so their
  // flags can still be read, yet the next query already passes over them.
  EXPECT_TRUE(a->flags() & kInstanceMarkedForRemoval);
  EXPECT_TRUE(b->flags() & kInstanceMarkedForRemoval);
  EXPECT_TRUE(ValueToBool(Call("position_empty", {Real(6), Real(6)})));
  EXPECT_TRUE(Is(Call("position_change", {Real(0), Real(0), Obj(box_), Bool(false)}), ValueKind::Undefined));
}

TEST_F(CollisionQueriesTest, FailuresNameTheirArgumentOrTheMissingInstance) {
  const ztval not_instance = MakeRealValue(1);
  // Returns the error text, or "no error" when nothing was thrown. That text contains none of the
  // fragments searched for, so a call that wrongly succeeds fails its expectation.
  auto thrown = [&](const char* name, std::vector<ztval> args, ztval self) {
    try {
      CallBuiltin(self, name, std::move(args));
    } catch (const ZTScriptException&) {
      return ThrownText();
    }
    return std::string("no error");
  };
  // The real 3 stands where the result array belongs, and the message must name that parameter.
  const std::string bad_array = thrown("collision_rectangle_array",
                                       {Real(0), Real(0), Real(1), Real(1), Obj(box_), Bool(false), Bool(false),
                                        Real(3), Bool(false)},
                                       caller_->GetScriptValue());
  EXPECT_NE(bad_array.find("in_array"), std::string::npos) << bad_array;
  EXPECT_NE(thrown("place_meeting", {Real(0), Real(0), Obj(box_)}, not_instance).find("current self is not an instance"),
            std::string::npos);
  // One argument is too few for this builtin, and the error must carry the builtin's own name.
  EXPECT_NE(thrown("collision_point", {Real(0)}, caller_->GetScriptValue()).find("collision_point"), std::string::npos);
}

}  // namespace
}  // namespace zt
