// Shape tests, the tree upkeep and the per-step collision and outside passes, over 16 × 16 sprites of the
// sprite table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "collision_test_support.h"

namespace zt {
namespace {

using testing_support::CollisionTest;

// ---- Shapes

class ShapeTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    box_ = ObjectWithSprite("obj_box", Sprite(16, 16));
    Loaded();
  }
  CObjectZT* box_ = nullptr;
};

TEST_F(ShapeTest, BoxesThatOnlyTouchMissUnlessInCompatibilityMode) {
  struct Row {
    float bx;
    bool compat;
    bool hit;
  };
  for (const Row row : {Row{16, false, false}, Row{16, true, true}, Row{15.4f, false, true}, Row{15.6f, false, false},
                        Row{15.6f, true, true}, Row{17, true, false}}) {
    CInstance* a = At(box_, 0, 0);
    CInstance* b = At(box_, row.bx, 0);
    State().compatibility_mode = row.compat;
    EXPECT_EQ(a->GetCollisionComponent()->TestInstance(b, true), row.hit) << row.bx << " compat " << row.compat;
    a->Destroy();
    b->Destroy();
  }
}

TEST_F(ShapeTest, PointsOnTheLeftAndTopEdgesAreInsideAndOnTheRightAndBottomOutside) {
  CInstance* i = At(box_, 10, 20);
  CollisionComponent& c = *i->GetCollisionComponent();
  EXPECT_TRUE(c.TestPoint(10, 20, false));
  EXPECT_TRUE(c.TestPoint(25.9f, 35.9f, false));
  EXPECT_FALSE(c.TestPoint(26, 20, false));
  EXPECT_FALSE(c.TestPoint(10, 36, false));
  EXPECT_FALSE(c.TestPoint(9.99f, 20, false));
}

TEST_F(ShapeTest, NegativeScaleMirrorsTheBoxAroundTheOrigin) {
  CObjectZT* centred = ObjectWithSprite("obj_centred", Sprite(16, 8, 4, 2));
  CInstance* i = At(centred, 100, 50);
  i->SetImageXScale(-1);
  i->SetImageYScale(2);
  const BBox b = i->GetCollisionComponent()->GetBBox();
  EXPECT_EQ(b.left, 100 - 12);
  EXPECT_EQ(b.right, 104);
  EXPECT_EQ(b.top, 46);
  EXPECT_EQ(b.bottom, 62);
}

TEST_F(ShapeTest, AnInstanceWithoutASpriteIsAPointThatNothingMeets) {
  CObjectZT* bare = Object("obj_bare");
  CInstance* p = At(bare, 8, 8);
  CInstance* b = At(box_, 0, 0);
  const BBox box = p->GetCollisionComponent()->GetBBox();
  EXPECT_EQ(box.left, 8);
  EXPECT_EQ(box.right, 8);
  EXPECT_FALSE(p->GetCollisionComponent()->TestInstance(b, true));
  EXPECT_FALSE(b->GetCollisionComponent()->TestInstance(p, true));
  EXPECT_FALSE(p->GetCollisionComponent()->TestPoint(8, 8, false));
}

// A sprite-less instance's box is computed where it is read, off the dirty list; given a sprite it joins
// the list and its tree again, and a copy onto it keeps its own point rather than the source's box.
TEST_F(ShapeTest, ASpriteLessMoverKeepsItsPointBoxOffTheDirtyListUntilItHasASprite) {
  CObjectZT* bare = Object("obj_bare");
  Collision_OnGameLoaded();  // the new object is tracked as a loaded one is
  CInstance* p = At(bare, 8, 8);
  CollisionTree_FlushDirty();
  p->SetX(20);
  p->SetPosition(30, 40);
  EXPECT_EQ(State().dirty.members, 0u);
  CollisionTree_FlushDirty();
  const BBox point = p->GetCollisionComponent()->GetBBox();
  EXPECT_EQ(std::vector<float>({point.left, point.top, point.right, point.bottom}),
            std::vector<float>({30, 40, 30, 40}));

  CInstance* mover = At(box_, 200, 200);
  CollisionTree_FlushDirty();
  p->SetX(35);  // marked again, and not queued: the sprite must queue it
  p->GetSpriteComponent()->SetSpriteIndex(box_->GetSpriteSettings()->sprite_index);
  EXPECT_EQ(State().dirty.members, 1u);
  CollisionTree_FlushDirty();
  EXPECT_EQ(p->GetCollisionComponent()->in_tree, 1);
  p->SetX(100);
  EXPECT_TRUE(p->bbox_dirty());
  CollisionTree_FlushDirty();
  const ObjectOrInstanceRef bare_ref = ObjectOrInstanceRef::FromObject(bare);
  EXPECT_TRUE(IsPlaceMeeting(mover, bare_ref, 105, 45));
  EXPECT_FALSE(IsPlaceMeeting(mover, bare_ref, 25, 45));

  CInstance* q = At(bare, 0, 0);
  CInstance* source = At(box_, 300, 310);
  CollisionTree_FlushDirty();
  q->CopyFrom(*source);
  const BBox copied = q->GetCollisionComponent()->GetBBox();
  EXPECT_EQ(std::vector<float>({copied.left, copied.top, copied.right, copied.bottom}),
            std::vector<float>({300, 310, 300, 310}));
}

TEST_F(ShapeTest, EllipsesOfZeroRoundedWidthAreRectanglesAndSwappedLineEndsAgree) {
  CInstance* i = At(box_, 0, 0);
  CollisionComponent& c = *i->GetCollisionComponent();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-8, 24);
  for (int n = 0; n < 400; ++n) {
    const float x = coord(rng), y1 = coord(rng), y2 = coord(rng), dx = coord(rng) / 100;
    EXPECT_EQ(c.TestEllipse(x, y1, x + dx, y2, false), c.TestRectangle(x, y1, x + dx, y2, false)) << x << " " << y1;
    const float x1 = coord(rng), x2 = coord(rng);
    EXPECT_EQ(c.TestLine(x1, y1, x2, y2, false), c.TestLine(x2, y2, x1, y1, false)) << x1 << " " << x2;
  }
  EXPECT_TRUE(c.TestLine(-10, -10, 30, 30, false));
  EXPECT_FALSE(c.TestLine(-10, 20, 5, 40, false));
  EXPECT_FALSE(c.TestEllipse(-20, -20, 1, 1, false));  // the box's corner lies outside the ellipse
  EXPECT_TRUE(c.TestEllipse(-10, -10, 4, 4, false));
}

TEST_F(ShapeTest, PreciseMasksDecidePixelsOnlyWhenAsked) {
  const int32_t ring = Sprite(4, 4, 0, 0, kCollisionPrecise, {"####", "#..#", "#..#", "####"});
  CInstance* i = At(ObjectWithSprite("obj_ring", ring), 10, 10);
  CollisionComponent& c = *i->GetCollisionComponent();
  EXPECT_TRUE(c.TestPoint(11.4f, 11.4f, false));
  EXPECT_FALSE(c.TestPoint(11.4f, 11.4f, true));
  EXPECT_TRUE(c.TestPoint(10.2f, 11.4f, true));
  EXPECT_EQ(c.precise, 1);
}

TEST_F(ShapeTest, HostileValuesStayOutOfTheTrees) {
  CInstance* i = At(box_, std::numeric_limits<float>::quiet_NaN(), 0);
  CInstance* j = At(box_, 0, std::numeric_limits<float>::infinity());
  CollisionTree_FlushDirty();
  EXPECT_EQ(i->GetCollisionComponent()->in_tree, 0);
  EXPECT_EQ(j->GetCollisionComponent()->in_tree, 0);
  i->GetCollisionComponent()->solid = 7;  // not 1, but any non-zero byte counts as solid
  EXPECT_TRUE(PlaceFree(At(box_, 40, 40), 0, 0));
  CollisionPass_Run();
  OutsideEvents_Run();
}

// ---- Trees

TEST_F(ShapeTest, TreeAnswersEqualABruteForceScan) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(0, 2000);
  std::vector<CInstance*> all;
  for (int n = 0; n < 10000; ++n) all.push_back(At(box_, coord(rng), coord(rng)));
  CObjectZT* probe_object = ObjectWithSprite("obj_probe", Sprite(40, 24));
  CInstance* probe = At(probe_object, 0, 0);
  const ObjectOrInstanceRef target = ObjectOrInstanceRef::FromObject(box_);
  for (int q = 0; q < 60; ++q) {
    const float x = coord(rng), y = coord(rng);
    int expected = 0;
    probe->SetPosition(x, y);
    for (CInstance* i : all) expected += i->GetCollisionComponent()->TestInstance(probe, true) ? 1 : 0;
    probe->SetPosition(0, 0);
    CollisionResults hits;
    PlaceMeeting(probe, x, y, target, &hits);
    EXPECT_EQ(static_cast<int>(hits.size()), expected) << x << "," << y;
    CollisionResults rect;
    CollisionRectangleQuery(probe, x, y, x + 40, y + 24, 0, target, false, true, &rect);
    int rect_expected = 0;
    for (CInstance* i : all) rect_expected += i->GetCollisionComponent()->TestRectangle(x, y, x + 40, y + 24, false);
    EXPECT_EQ(static_cast<int>(rect.size()), rect_expected);
  }
}

// A pass without candidates (no object has a collision event here) leaves the moved boxes waiting: the tree
// keeps the old box and further moves only set the mark the box already has. A query then finds every
// instance where it stands, also one that was deactivated while it waited and is active again.
TEST_F(ShapeTest, MovedBoxesWaitForTheNextQueryAndADeactivatedOneIsNotLeftBehind) {
  const ObjectOrInstanceRef boxes = ObjectOrInstanceRef::FromObject(box_);
  CInstance* probe = At(ObjectWithSprite("obj_probe", Sprite(4, 4)), -100, -100);
  std::vector<CInstance*> movers;
  for (int n = 0; n < 40; ++n) movers.push_back(At(box_, static_cast<float>(n) * 20, 0));
  Collision_OnRoomStart();
  CollisionTree_FlushDirty();
  for (int step = 1; step <= 3; ++step) {
    for (CInstance* m : movers) m->SetPosition(m->x(), static_cast<float>(step) * 100);
    Collision_OnStep(false);
  }
  EXPECT_EQ(State().dirty.members, movers.size());
  int at_start = 0;
  CollisionTree_Get(0)->Search({0, 0, 800, 15}, at_start, nullptr, nullptr);
  EXPECT_EQ(at_start, 40);  // the tree still holds the boxes of the room's start

  CInstance* sleeper = movers[7];
  sleeper->Deactivate();
  room_.UpdateAndCollect();
  for (CInstance* m : movers) {
    const bool live = m != sleeper;
    EXPECT_EQ(PlaceMeeting(probe, m->x() + 6, 306, boxes, nullptr), live ? m : nullptr);
    EXPECT_EQ(PlaceMeeting(probe, m->x() + 6, 6, boxes, nullptr), nullptr);
  }
  EXPECT_EQ(State().dirty.members, 0u);
  sleeper->Activate();
  room_.UpdateAndCollect();
  EXPECT_EQ(PlaceMeeting(probe, sleeper->x() + 6, 306, boxes, nullptr), sleeper);
  EXPECT_EQ(PlaceMeeting(probe, sleeper->x() + 6, 6, boxes, nullptr), nullptr);
  std::vector<CInstance*> entries;  // each mover once (the probe's object, made after loading, stays out)
  int counter = 0;
  CollisionTree_Get(0)->Search({-1e6f, -1e6f, 1e6f, 1e6f}, counter, [&](CInstance* i) {
    entries.push_back(i);
    return true;
  });
  std::sort(entries.begin(), entries.end());
  std::sort(movers.begin(), movers.end());
  EXPECT_EQ(entries, movers);
}

TEST_F(ShapeTest, ManyRemovalsRebuildTheTreesWithTheSameAnswers) {
  for (const int removed : {250, 251}) {
    std::vector<CInstance*> doomed;
    for (int n = 0; n < removed; ++n) doomed.push_back(At(box_, static_cast<float>(n % 20) * 20, 100));
    CInstance* kept = At(box_, 500, 500);
    CInstance* mover = At(box_, 0, 0);
    CollisionTree_FlushDirty();
    for (CInstance* i : doomed) i->Destroy();
    Collision_BeforeRemoveMarked(PendingRemovalCount());
    EXPECT_EQ(State().trees[0] == nullptr, removed > 250);
    room_.UpdateAndCollect();
    room_.FreeCollected();
    Collision_AfterRemoveMarked();
    EXPECT_EQ(kept->GetCollisionComponent()->in_tree, 1);
    EXPECT_TRUE(IsPlaceMeeting(mover, ObjectOrInstanceRef::FromObject(box_), 505, 505));
    EXPECT_FALSE(IsPlaceMeeting(mover, ObjectOrInstanceRef::FromObject(box_), 0, 100));
    kept->Destroy();
    mover->Destroy();
    room_.UpdateAndCollect();
    room_.FreeCollected();
  }
}

// A component's links name only their slots; the list is the collision state's list of that link. A
// component that dies while listed leaves both lists, and one whose list was emptied wholesale keeps a
// stale slot that must not take out the member now in it.
TEST_F(ShapeTest, ListedComponentsLeaveTheirListsWhenTheyDieAndStaleSlotsTakeNothing) {
  constexpr auto kDirty = &CollisionComponent::dirty_link;
  constexpr auto kCandidate = &CollisionComponent::candidate_link;
  CollisionList& dirty = State().dirty;
  CollisionList& candidates = State().candidates;
  CollisionComponent kept;
  {
    CollisionComponent dying;
    CollisionListPushFront(dirty, &kept, kDirty);
    CollisionListPushFront(dirty, &dying, kDirty);
    CollisionListPushFront(candidates, &dying, kCandidate);
    CollisionListPushFront(candidates, &kept, kCandidate);
    EXPECT_EQ(dirty.members, 2u);
    EXPECT_EQ(candidates.members, 2u);
  }
  EXPECT_EQ(dirty.members, 1u);
  EXPECT_EQ(candidates.members, 1u);
  EXPECT_EQ(CollisionListPopFront(dirty, kDirty), &kept);
  EXPECT_EQ(CollisionListPopFront(dirty, kDirty), nullptr);
  EXPECT_FALSE(kept.dirty_link.linked());
  EXPECT_EQ(CollisionListPopFront(candidates, kCandidate), &kept);
  EXPECT_EQ(CollisionListPopFront(candidates, kCandidate), nullptr);

  CollisionComponent stale, fresh;
  CollisionListPushFront(dirty, &stale, kDirty);
  dirty.entries.clear();
  dirty.members = 0;
  CollisionListPushFront(dirty, &fresh, kDirty);
  ASSERT_EQ(stale.dirty_link.slot, fresh.dirty_link.slot);
  CollisionListUnlink(dirty, &stale, kDirty);
  EXPECT_FALSE(stale.dirty_link.linked());
  EXPECT_EQ(dirty.members, 1u);
  EXPECT_EQ(CollisionListPopFront(dirty, kDirty), &fresh);
}

// Members pushed to the front again and again (every moved box, every step) leave a null behind each
// time: the list cuts or compacts them away before its array would grow, so it stays near its member
// count, and every push, removal and pop keeps the front-insertion order a plain list would have; members
// pushed at random, and pushed over and over in one order (the nulls all at the array's start) with a few
// removals among them.
TEST_F(ShapeTest, ListsKeepTheirOrderAndStayNearTheirMemberCountUnderRepeatedPushes) {
  constexpr auto kDirty = &CollisionComponent::dirty_link;
  CollisionList& list = State().dirty;
  constexpr size_t kCount = 800;
  for (const bool in_order : {false, true}) {
    SCOPED_TRACE(in_order);
    std::vector<CollisionComponent> components(kCount);
    std::vector<CollisionComponent*> model;  // front first
    auto push = [&](CollisionComponent* c) {
      CollisionListPushFront(list, c, kDirty);
      model.erase(std::remove(model.begin(), model.end(), c), model.end());
      model.insert(model.begin(), c);
    };
    for (CollisionComponent& c : components) push(&c);
    testing_support::XorShift32 next(2463534242u);
    for (int round = 0; round < 20000; ++round) {
      CollisionComponent* c = in_order ? model.back() : &components[next() % kCount];
      if (next() % 16 != 0 || model.size() < kCount / 2) {
        push(in_order && next() % 4 == 0 ? &components[next() % kCount] : c);
      } else {
        c = &components[next() % kCount];
        CollisionListUnlink(list, c, kDirty);
        model.erase(std::remove(model.begin(), model.end(), c), model.end());
      }
      ASSERT_EQ(list.members, model.size()) << "round " << round;
    }
    EXPECT_LT(list.entries.capacity(), 2 * kCount);
    std::vector<CollisionComponent*> popped;
    while (CollisionComponent* c = CollisionListPopFront(list, kDirty)) popped.push_back(c);
    EXPECT_EQ(popped, model);
  }
}

// ---- The collision pass

class PassTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    const int32_t sprite = Sprite(16, 16);
    parent_ = ObjectWithSprite("obj_parent", sprite);
    a_ = ObjectWithSprite("obj_a", sprite);
    b_ = ObjectWithSprite("obj_b", sprite, parent_->index());
    wall_ = ObjectWithSprite("obj_wall", sprite);
  }
  // The collision handler of `object` for `other`, counting its runs and noting each other's id.
  void OnCollision(CObjectZT* object, CObjectZT* other, std::vector<int32_t>* others) {
    Handle(object, kEventCollision, other->index(), Script([others](ztval self) {
             (void)self;
             others->push_back(IdOf(GetVMCallContext().current_other));
           }));
  }
  CObjectZT *parent_ = nullptr, *a_ = nullptr, *b_ = nullptr, *wall_ = nullptr;
};

TEST_F(PassTest, AnOverlappingPairAtRestFiresEveryStepAndOneSidedHandlersReachParents) {
  std::vector<int32_t> a_hits, b_hits;
  OnCollision(a_, parent_, &a_hits);  // a handles its children's parent: reaches b
  Loaded();
  CInstance* a = At(a_, 0, 0);
  CInstance* b = At(b_, 8, 8);
  Collision_OnRoomStart();
  for (int step = 0; step < 3; ++step) Collision_OnStep(false);
  EXPECT_EQ(a_hits, (std::vector<int32_t>{b->id, b->id, b->id}));
  EXPECT_TRUE(b_hits.empty());
  EXPECT_TRUE(CollisionPairs_Contains(a_->index(), b_->index()));
  EXPECT_TRUE(CollisionPairs_Contains(b_->index(), a_->index()));
  Collision_OnStep(true);
  EXPECT_EQ(a_hits.size(), 3u);
  (void)a;
}

TEST_F(PassTest, BothSidesFireOncePerStepEachWithTheOtherAsOther) {
  std::vector<int32_t> a_hits, b_hits;
  OnCollision(a_, b_, &a_hits);
  OnCollision(b_, a_, &b_hits);
  Loaded();
  CInstance* a = At(a_, 0, 0);
  CInstance* b = At(b_, 8, 8);
  At(a_, 300, 300);
  Collision_OnRoomStart();
  Collision_OnStep(false);
  EXPECT_EQ(a_hits, (std::vector<int32_t>{b->id}));
  EXPECT_EQ(b_hits, (std::vector<int32_t>{a->id}));
}

TEST_F(PassTest, ASolidPairIsBackAtItsPreviousPositionsWhenEventsRun) {
  for (const bool compat : {false, true}) {
    std::vector<int32_t> hits;
    std::vector<float> seen_x;
    Handle(a_, kEventCollision, wall_->index(), Script([&](ztval self) {
             hits.push_back(1);
             seen_x.push_back(ValueAsCInstance(self)->x());
           }));
    wall_->GetCollisionSettings()->SetSolid(1);
    Loaded();
    State().compatibility_mode = compat;
    CInstance* wall = At(wall_, 32, 0);
    CInstance* mover = At(a_, 10, 0);
    Collision_OnRoomStart();
    mover->GetMovementComponent()->SetHSpeed(4);
    mover->SavePreviousPosition();
    mover->SetPosition(20, 0);  // into the wall
    Collision_OnStep(false);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(seen_x[0], 10);
    // In compatibility mode the pair moves once more by its speeds (10 + 4 still misses the wall at 32).
    EXPECT_EQ(mover->x(), compat ? 14 : 10);
    EXPECT_EQ(wall->x(), 32);
    mover->Destroy();
    wall->Destroy();
    room_.UpdateAndCollect();
    room_.FreeCollected();
    a_->own_events().clear();
  }
}

// The candidates are walked from the most recently marked: an instance marked again after a flush (a
// query's or the pass's) moves to the front, and freed instances leave the walk. Many re-marks and frees
// between two passes; the events must come in the order of a plain move-to-front list.
TEST_F(PassTest, PairsFollowTheOrderTheirInstancesLastBecameCandidates) {
  std::vector<int32_t> others;
  OnCollision(a_, wall_, &others);
  Loaded();
  constexpr int kCount = 100;
  std::vector<CInstance*> movers, walls;
  for (int i = 0; i < kCount; ++i) {
    walls.push_back(At(wall_, static_cast<float>(i) * 100, 0));
    movers.push_back(At(a_, static_cast<float>(i) * 100, 1000));  // apart from its wall
  }
  CInstance* probe = At(b_, -500, -500);
  Collision_OnRoomStart();
  Collision_OnStep(false);
  ASSERT_TRUE(others.empty());

  std::vector<int> expected;  // mover indices, the list's front first
  std::vector<bool> freed(kCount, false);
  std::mt19937 rng(11);
  for (int op = 0; op < 900; ++op) {
    const auto i = static_cast<int>(rng() % kCount);
    if (freed[static_cast<size_t>(i)]) continue;
    CInstance* m = movers[static_cast<size_t>(i)];
    if (op % 97 == 0) {
      m->Destroy();
      room_.UpdateAndCollect();
      room_.FreeCollected();
      freed[static_cast<size_t>(i)] = true;
      std::erase(expected, i);
      continue;
    }
    const bool marks = !m->bbox_dirty();
    m->SetPosition(static_cast<float>(i) * 100 + static_cast<float>(op % 5), static_cast<float>(op % 3));
    if (marks) {
      std::erase(expected, i);
      expected.insert(expected.begin(), i);
    }
    if (op % 7 == 0) {
      // A query right after the move sees the moved box (the probe's object is in no event).
      EXPECT_EQ(PlaceMeeting(probe, m->x() + 8, m->y() + 8, ObjectOrInstanceRef::FromObject(a_), nullptr), m);
    }
    if (op % 3 == 0 || op % 7 == 0) CollisionTree_FlushDirty();
  }
  ASSERT_GT(expected.size(), 50u);
  Collision_OnStep(false);
  std::vector<int32_t> want;
  for (const int i : expected) want.push_back(walls[static_cast<size_t>(i)]->id);
  EXPECT_EQ(others, want);
}

// Only objects whose chain has or is named by a collision event can pair. Their children pair through the
// chain on either side, bystanders that move every step change nothing, and a game whose first instance of
// such an object is made mid-game finds its pairs from then on.
TEST_F(PassTest, ChildrenOnEitherSideOfAnEventPairAndBystandersDoNot) {
  std::vector<int32_t> a_hits;
  OnCollision(a_, wall_, &a_hits);  // a_ and wall_ are in the event; b_ and parent_ are not
  const int32_t sprite = Sprite(16, 16);
  CObjectZT* a_child = ObjectWithSprite("obj_a_child", sprite, a_->index());
  CObjectZT* wall_child = ObjectWithSprite("obj_wall_child", sprite, wall_->index());
  Loaded();
  struct Row {
    CObjectZT* object;
    bool may_pair;
  };
  for (const Row row : {Row{a_, true}, Row{wall_, true}, Row{a_child, true}, Row{wall_child, true},
                        Row{b_, false}, Row{parent_, false}}) {
    EXPECT_EQ(CollisionPairs_MayPair(row.object), row.may_pair) << row.object->index();
  }
  std::vector<CInstance*> bystanders;
  for (int i = 0; i < 20; ++i) bystanders.push_back(At(b_, static_cast<float>(i), 0));
  CInstance* wall = At(wall_, 0, 0);
  Collision_OnRoomStart();
  Collision_OnStep(false);
  for (int step = 1; step < 4; ++step) {
    for (CInstance* i : bystanders) i->SetPosition(i->x(), static_cast<float>(step));
    EXPECT_TRUE(State().candidates.empty()) << "bystanders are never candidates";
    Collision_OnStep(false);
  }
  EXPECT_TRUE(a_hits.empty());

  CInstance* child = At(a_child, 4, 4);  // the first instance that can pair, made mid-game
  Collision_OnStep(false);
  EXPECT_EQ(a_hits, (std::vector<int32_t>{wall->id}));
  child->Destroy();
  room_.UpdateAndCollect();
  room_.FreeCollected();

  a_hits.clear();
  CInstance* a = At(a_, 300, 300);
  CInstance* wall_kid = At(wall_child, 304, 304);
  Collision_OnStep(false);
  Collision_OnStep(false);  // at rest, the pair keeps firing
  EXPECT_EQ(a_hits, (std::vector<int32_t>{wall_kid->id, wall_kid->id}));
  (void)a;
}

TEST_F(PassTest, OutsideRoomFiresOncePerExitAndBoundaryEveryStepWhileStraddling) {
  std::vector<int32_t> outside, boundary;
  Handle(a_, kEventOther, 0, Script([&](ztval self) { outside.push_back(IdOf(self)); }));
  Handle(a_, kEventOther, 1, Script([&](ztval self) { boundary.push_back(IdOf(self)); }));
  CObjectZT* bare = Object("obj_bare");
  Handle(bare, kEventOther, 0, Script([&](ztval self) { outside.push_back(IdOf(self)); }));
  Loaded();
  room_.width = 100;
  room_.height = 100;
  CInstance* boxed = At(a_, 90, 10);  // straddles the right edge
  CInstance* point = At(bare, 50, 50);
  const int64_t before = StepCounter();
  for (int step = 0; step < 3; ++step) OutsideEvents_Run();
  EXPECT_EQ(StepCounter() - before, 12);
  EXPECT_TRUE(outside.empty());
  EXPECT_EQ(boundary.size(), 3u);
  point->SetPosition(101, 50);
  boxed->SetPosition(101, 10);
  OutsideEvents_Run();
  OutsideEvents_Run();
  EXPECT_EQ(outside, (std::vector<int32_t>{boxed->id, point->id}));
  point->SetPosition(100, 50);  // on the edge is inside
  OutsideEvents_Run();
  point->SetPosition(-0.5f, 50);
  OutsideEvents_Run();
  EXPECT_EQ(outside, (std::vector<int32_t>{boxed->id, point->id, point->id}));
  EXPECT_EQ(boundary.size(), 7u);  // also while wholly outside
}

TEST_F(PassTest, ViewEventsFollowTheViewQuadrilateral) {
  std::vector<std::pair<int32_t, int32_t>> fired;  // (subtype, id)
  for (const int32_t subtype : {40, 41, 42, 50, 51, 52}) {
    for (CObjectZT* o : {a_, wall_}) {
      Handle(o, kEventOther, subtype, Script([&fired, subtype](ztval self) { fired.emplace_back(subtype, IdOf(self)); }));
    }
  }
  CObjectZT* bare = Object("obj_bare");
  Handle(bare, kEventOther, 40, Script([&](ztval self) { fired.emplace_back(40, IdOf(self)); }));
  Handle(bare, kEventOther, 41, Script([&](ztval self) { fired.emplace_back(41, IdOf(self)); }));
  Handle(bare, kEventOther, 42, Script([&](ztval self) { fired.emplace_back(42, IdOf(self)); }));
  Loaded();
  room_.width = room_.height = 1000;
  using Quad = InstanceRoom::ViewQuad;
  const float h = 50 * std::sqrt(0.5f);
  room_.views[0].quad = Quad{50, 50, 50, 0, 0, 50};     // the square 0-100
  room_.views[1].quad = Quad{50, 50, h, h, -h, h};      // the same square turned 45° about its centre
  room_.views[2] = {};                                  // enabled, without a camera
  struct Case {
    CObjectZT* object;
    float x, y;
    std::vector<int32_t> subtypes;  // what fires, in sub-pass order
  } cases[] = {
      {a_, 42, 42, {42}},              // inside views 0 and 1; view 2 has an empty area
      {a_, 92, 42, {42, 50}},          // straddles view 0's right edge, inside the diamond
      {a_, 95, 40, {42, 50, 51}},      // straddles both
      {a_, 100, 42, {40, 42, 51}},     // touching view 0 from outside
      {a_, 130, 42, {40, 41, 42}},     // wholly outside view 0 and the diamond's bounds
      {wall_, 0, 0, {51, 52}},         // touching view 0's corner is inside; meets view 2's empty area
      {bare, 50, 50, {42}},            // a point inside views 0 and 1
      {bare, 5, 5, {41, 42}},          // inside view 0's square, outside the diamond
      {bare, 100, 50, {40, 42}},       // a point on an edge is not in the view
  };
  for (const Case& c : cases) {
    CInstance* i = At(c.object, c.x, c.y);
    fired.clear();
    OutsideEvents_Run();
    std::vector<int32_t> subtypes;
    for (const auto& [subtype, id] : fired) {
      EXPECT_EQ(id, i->id);
      subtypes.push_back(subtype);
    }
    EXPECT_EQ(subtypes, c.subtypes) << c.x << "," << c.y;
    i->Destroy();
    room_.UpdateAndCollect();
    room_.FreeCollected();
  }
  // Views off: nothing, and the four stamps are still taken.
  room_.views.clear();
  At(a_, 130, 42);
  fired.clear();
  const int64_t before = StepCounter();
  OutsideEvents_Run();
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(StepCounter() - before, 4);
}

}  // namespace
}  // namespace zt
