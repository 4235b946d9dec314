// Keyframe stores: ordered insertion, the keyframes a step of the head passes in each playback mode, the
// keyframe under a time and replacement from a script array.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "sequence_test_support.h"
#include "sequences/model/keyframes.h"

namespace zt {
namespace {

using StoreTest = testing::SequencesTest;
using Store = CKeyFrameStore<CMessageEventKey>;
using Frame = Keyframe<CMessageEventKey>;

// Exercises a keyframe store through small lists of KeyAt values that MakeStore and MakeKeyframe
// turn into real keyframes. Insertion sorts by frame, refuses a frame that is taken and moves the
// stamps on, while replacement from a script array keeps the order it is given and leaves the
// stamp alone. The search tests therefore cover ordered stores in detail, and for an unordered one
// they ask just that the indexes stay below the count. In the searches an index of -1 stands for
// no keyframe.
struct KeyAt {
  float frame;
  float length;
  bool stretch = false;
};

Frame* MakeKeyframe(KeyAt key) {
  auto* keyframe = new Frame();
  keyframe->frame = key.frame;
  keyframe->length = key.length;
  keyframe->stretch = key.stretch;
  return keyframe;
}

// The keys may come in any order, but two with the same frame fail the expectation, since the
// store refuses the second.
Store* MakeStore(std::initializer_list<KeyAt> keys) {
  auto* store = new Store(nullptr);
  for (const KeyAt& key : keys) EXPECT_TRUE(store->InsertKeyframe(MakeKeyframe(key)));
  return store;
}

// Gives the frames in stored order, such as "0 5 10". A NaN frame must not reach it, because
// converting NaN to int is undefined; tests with NaN frames compare pointers or lengths instead.
std::string Frames(IKeyframeStore* store) {
  std::string text;
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
    text += (i ? " " : "") + std::to_string(static_cast<int>(store->KeyframeAt(i)->frame));
  }
  return text;
}

TEST_F(StoreTest, InsertionKeepsFrameOrderAndRefusesAnOccupiedFrame) {
  auto* store = new Store(nullptr);
  const int64_t made = store->modifiedStamp;
  for (float frame : {10.0f, 0.0f, 5.0f}) EXPECT_TRUE(store->InsertKeyframe(MakeKeyframe({frame, 1})));
  EXPECT_EQ(Frames(store), "0 5 10");
  Frame* last = MakeKeyframe({7, 1});
  EXPECT_TRUE(store->InsertKeyframe(last));
  // The keyframe is stamped first and the store right after it, so the store's stamp ends one
  // above that of the keyframe it took last.
  EXPECT_EQ(store->modifiedStamp, last->modifiedStamp + 1);
  EXPECT_GT(last->modifiedStamp, made);
  const int64_t stamp = store->modifiedStamp;
  // Frame 5 is taken, so the keyframe is dropped although its length differs, and neither the
  // order nor the stamp moves.
  EXPECT_FALSE(store->InsertKeyframe(MakeKeyframe({5, 3})));
  EXPECT_EQ(Frames(store), "0 5 7 10");
  EXPECT_EQ(store->modifiedStamp, stamp);
  // A NaN frame equals no frame and is at or after none: it goes first.
  EXPECT_TRUE(store->InsertKeyframe(MakeKeyframe({NAN, 1})));
  EXPECT_TRUE(store->InsertKeyframe(MakeKeyframe({NAN, 1})));
  // Four ordered keyframes and two NaN ones: two NaN frames do not count as the same frame, so the
  // second is not refused. Frame 0 is therefore found at index 2.
  EXPECT_EQ(store->GetKeyframeCount(), 6);
  EXPECT_TRUE(std::isnan(store->KeyframeAt(0)->frame));
  EXPECT_EQ(store->KeyframeAt(2)->frame, 0.0f);
  // Unchanged keyframes leave the store's stamp alone.
  EXPECT_FALSE(store->HasChangedSince(store->modifiedStamp));
  EXPECT_EQ(store->GetKeyframeTypeTag(), Frame::GetTypeTag());
}

// A list inserted at once (as the archive readers do) ends as inserting each keyframe in turn leaves it: the
// same keyframes in the same order, the first of each frame kept, NaN frames and everything after them
// first. Keyframes carry their place in the list in `length`, so that the lists compare keyframe by keyframe.
TEST_F(StoreTest, AListInsertedAtOnceEndsAsInsertingEachInTurn) {
  const float inf = INFINITY;
  struct Row {
    const char* what;
    std::vector<float> stored, added;
    bool reordered;  // the stored keyframes set from a script array in their order, not inserted
  } rows[] = {
      {"descending with repeats", {}, {9, 7, 7, 5, 3, 3, 1}, false},
      {"into a store, repeating its frames", {2, 4, 6}, {6, 5, 4, 3, 2, 1, 0}, false},
      {"signed zeros are one frame", {0}, {-0.0f, 1, -1}, false},
      {"infinities", {}, {inf, -inf, 0, inf}, false},
      {"a NaN in the list", {1, 5}, {3, NAN, 4, 5, 2, NAN, 2}, false},
      {"a NaN first", {}, {NAN, 2, 1, 2}, false},
      {"a store led by a NaN", {NAN, 1}, {0, 1, 3}, false},
      {"a store a script reordered", {8, 2, 8}, {5, 2, 9}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Both stores get the very same keyframe objects, so the comparison below can be by pointer
    // and shows which of two keyframes with one frame was kept.
    auto* one_by_one = new Store(nullptr);
    auto* at_once = new Store(nullptr);
    std::vector<Frame*> stored;
    for (size_t i = 0; i < row.stored.size(); ++i) stored.push_back(MakeKeyframe({row.stored[i], float(i)}));
    // Insertion would sort 8, 2, 8 and drop the second 8, so this order can be set up through a
    // script array alone.
    if (row.reordered) {
      ZTLArray* list = NewZTLArray(0);
      for (Frame* keyframe : stored) list->Push(MakeObjectValue(keyframe));
      ASSERT_TRUE(one_by_one->SetKeyframesFromArray(list));
      ASSERT_TRUE(at_once->SetKeyframesFromArray(list));
    } else {
      for (Frame* keyframe : stored) {
        one_by_one->InsertKeyframe(keyframe);
        at_once->InsertKeyframe(keyframe);
      }
    }
    std::vector<KeyframeBase*> added;
    // Lengths count from 100 here, which keeps the added keyframes apart from the stored ones,
    // counted from 0.
    for (size_t i = 0; i < row.added.size(); ++i) added.push_back(MakeKeyframe({row.added[i], float(100 + i)}));
    for (KeyframeBase* keyframe : added) one_by_one->IKeyframeStore::InsertKeyframe(keyframe);
    at_once->InsertKeyframes(added);
    // The counts must agree before one index is used for both stores. In the first row 9, 7, 7, 5,
    // 3, 3, 1 ends as 1, 3, 5, 7, 9, with lengths 106, 104, 103, 101, 100: the earlier 7 and the
    // earlier 3 stay.
    ASSERT_EQ(at_once->GetKeyframeCount(), one_by_one->GetKeyframeCount());
    for (int32_t i = 0; i < at_once->GetKeyframeCount(); ++i) {
      EXPECT_EQ(at_once->KeyframeAt(i), one_by_one->KeyframeAt(i)) << "at " << i;
    }
  }
  // Worked by hand: 10, 0, 5 go in order, the second 5 is dropped, the NaN goes first and so does the 3 after
  // it; the store's stamp ends above the last keyframe taken.
  auto* store = new Store(nullptr);
  std::vector<KeyframeBase*> list;
  for (float frame : {10.0f, 0.0f, 5.0f, 5.0f, NAN, 3.0f}) list.push_back(MakeKeyframe({frame, float(list.size())}));
  store->InsertKeyframes(list);
  std::string order;
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) order += std::to_string(int(store->KeyframeAt(i)->length));
  // The digits are places in the list: 5 is frame 3, 4 is the NaN, 1 is frame 0, 2 is the first
  // frame 5 and 0 is frame 10. Place 3, the repeated 5, is missing.
  EXPECT_EQ(order, "54120");
  EXPECT_EQ(store->modifiedStamp, list[5]->modifiedStamp + 1);
  EXPECT_GT(list[5]->modifiedStamp, list[0]->modifiedStamp);
}

// Forward steps take in the frame they leave and not the one they reach, so a key at 5 is found by
// 5 to 6 but not by 3 to 5; the next step finds it. The sequence is 10 frames long, and no step
// follows its end, so the inclusive flag decides whether a key at 10 is found by 9 to 10.
TEST_F(StoreTest, KeyframesPassedByOneStep) {
  struct Case {
    const char* what;
    std::initializer_list<KeyAt> keys;
    int32_t mode;
    // In ping-pong mode the inverse step shows a bounce. With 0.2 a step is 5 frames, yet 2 to 3
    // is one frame apart: the head went 2 down to 0 and 3 up again. The key at 0 is then reported
    // in the second range and not in the first.
    float step_inverse, from, to, direction;
    bool inclusive, wrapped, found;
    // A wrapped or bounced step has two ranges. Looping from 8 to 2 gives the key at 9 in the
    // first and the key at 1 in the second. Going backward, first is the higher index: 8 to 1 over
    // four keys gives 3 and 1.
    int32_t first0, last0, first1, last1;
  } cases[] = {
      {"once 4->6", {{0, 1}, {5, 1}}, 0, 1, 4, 6, 1, true, false, true, 1, 1, -1, -1},
      {"once from a key's start", {{0, 1}, {5, 1}}, 0, 1, 5, 6, 1, true, false, true, 1, 1, -1, -1},
      {"once to a key's start", {{0, 1}, {5, 1}}, 0, 1, 3, 5, 1, true, false, false, -1, -1, -1, -1},
      {"once from a key's end", {{0, 1}, {5, 1}}, 0, 1, 6, 7, 1, true, false, true, 1, 1, -1, -1},
      {"once to the end, inclusive", {{0, 1}, {5, 1}, {10, 0}}, 0, 1, 9, 10, 1, true, false, true, 2, 2, -1, -1},
      {"once to the end", {{0, 1}, {5, 1}, {10, 0}}, 0, 1, 9, 10, 1, false, false, false, -1, -1, -1, -1},
      {"once backward", {{0, 1}, {5, 1}}, 0, 1, 6, 4, -1, true, false, true, 1, 1, -1, -1},
      {"once backward onto a key", {{0, 1}, {5, 1}}, 0, 1, 1, 0, -1, true, false, true, 0, 0, -1, -1},
      {"once backward to the start", {{0, 0}, {5, 1}}, 0, 1, 2, 0, -1, false, false, false, -1, -1, -1, -1},
      {"once backward across keys", {{0, 1}, {2, 1}, {5, 1}, {7, 1}}, 0, 1, 8, 1, -1, false, false, true, 3, 1,
       -1, -1},
      {"loop wrapped", {{1, 1}, {9, 1}}, 1, 1, 8, 2, 1, true, true, true, 1, 1, 0, 0},
      {"loop from the very end", {{1, 1}, {9, 1}}, 1, 1, 10, 2, 1, true, true, true, -1, -1, 0, 0},
      {"loop not wrapped", {{1, 1}, {9, 1}}, 1, 1, 0.5f, 2, 1, true, false, true, 0, 0, -1, -1},
      {"loop backward wrapped", {{1, 1}, {9, 1}}, 1, 1, 2, 8, -1, true, true, true, 0, 0, 1, 1},
      {"ping-pong bounce at 0", {{0, 0}, {1, 0}}, 2, 0.2f, 2, 3, 1, true, false, true, 1, 1, 0, 1},
      {"ping-pong no bounce", {{0, 0}, {1, 0}, {4, 1}}, 2, 1, 2, 5, 1, true, false, true, 2, 2, -1, -1},
      {"ping-pong bounce at the end", {{4, 1}, {10, 0}}, 2, 0.2f, 8, 7, -1, true, false, true, -1, -1, 1, 1},
      {"mode 3", {{0, 1}, {5, 1}}, 3, 1, 0, 6, 1, true, false, false, -1, -1, -1, -1},
      {"empty store", {}, 0, 1, 0, 6, 1, true, false, false, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store* store = MakeStore(c.keys);
    // The start value 7 is no index of these stores, so an expected -1 shows that the call wrote
    // it.
    int32_t first[2] = {7, 7};
    int32_t last[2] = {7, 7};
    EXPECT_EQ(store->GetKeyframesBetween(c.mode, c.step_inverse, 10.0f, c.from, c.to, c.direction, first, last,
                                         c.inclusive, c.wrapped),
              c.found);
    EXPECT_EQ(first[0], c.first0);
    EXPECT_EQ(last[0], c.last0);
    EXPECT_EQ(first[1], c.first1);
    EXPECT_EQ(last[1], c.last1);
  }
}

// A keyframe covers its frame up to but not including frame + length, so key 0 with length 5 does
// not cover 5. The end is included where it is also the sequence's end: time 15 finds the key at
// 10 when the length is 15, and nothing when it is 20. A stretched key reaches to the next key, or
// without limit if it is the last. At 12 the stretched key at 8 has already given way to the key
// at 10, which ended at 11.
TEST_F(StoreTest, KeyframeUnderATime) {
  struct Case {
    const char* what;
    std::initializer_list<KeyAt> keys;
    float time, length;
    int32_t expected;
  } cases[] = {
      {"between keys", {{0, 5}, {10, 5}}, 7, 20, -1},
      {"at a span's open end", {{0, 5}, {10, 5}}, 5, 20, -1},
      {"inside the second", {{0, 5}, {10, 5}}, 12, 20, 1},
      {"the sequence's end", {{0, 5}, {10, 5}}, 15, 15, 1},
      {"past the end", {{0, 5}, {10, 5}}, 15, 20, -1},
      {"first stretched", {{0, 5, true}, {10, 5}}, 7, 20, 0},
      {"first stretched, next key", {{0, 5, true}, {10, 5}}, 10, 20, 1},
      {"last stretched", {{0, 5}, {10, 1, true}}, 1000, 20, 1},
      {"stretched up to a later key", {{0, 1}, {4, 1}, {8, 1, true}, {10, 1}}, 12, 20, -1},
      {"stretched, in reach", {{0, 1}, {4, 1}, {8, 1, true}, {10, 1}}, 9.5f, 20, 2},
      {"before the first", {{2, 1}}, 1, 20, -1},
      {"one key", {{2, 1}}, 2.5f, 20, 0},
      {"no keys", {}, 0, 20, -1},
      {"NaN time", {{0, 5}, {10, 5}}, NAN, 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MakeStore(c.keys)->GetKeyframeIndexAt(c.time, c.length), c.expected);
  }
}

TEST_F(StoreTest, ReplacementFromAnArrayTakesOnlyKeyframesOfItsClass) {
  Store* store = MakeStore({{0, 1}, {5, 1}});
  const int64_t stamp = store->modifiedStamp;
  ZTLArray* number = NewZTLArray(0);
  number->Push(MakeRealValue(5));
  EXPECT_FALSE(store->SetKeyframesFromArray(number));
  ZTLArray* other_class = NewZTLArray(0);
  other_class->Push(MakeObjectValue(new Keyframe<CMomentEventKey>()));
  // The array holds keyframes, but of another event type, and it is refused whole: the store keeps
  // its old list.
  EXPECT_FALSE(store->SetKeyframesFromArray(other_class));
  EXPECT_EQ(Frames(store), "0 5");

  // The script's order is kept as it comes, duplicates and all; no stamp changes.
  Frame* a = MakeKeyframe({9, 1});
  Frame* b = MakeKeyframe({3, 1});
  ZTLArray* keyframes = NewZTLArray(0);
  for (Frame* keyframe : {a, b, a}) keyframes->Push(MakeObjectValue(keyframe));
  EXPECT_TRUE(store->SetKeyframesFromArray(keyframes));
  EXPECT_EQ(Frames(store), "9 3 9");
  // The contents changed, yet the stamp did not, so a reader that goes by the store's stamp is not
  // told of the replacement.
  EXPECT_EQ(store->modifiedStamp, stamp);
  // Searches on an unordered list stay within it.
  int32_t first[2], last[2];
  // The arrays are not initialised here, so the call has to write all four entries, also for a
  // range that holds nothing.
  store->GetKeyframesBetween(1, 1, 10, 8, 2, 1, first, last, true, true);
  for (int32_t index : {first[0], last[0], first[1], last[1]}) EXPECT_LT(index, 3);
  EXPECT_LT(store->GetKeyframeIndexAt(4, 10), 3);

  // An empty array is a valid replacement and empties the store, unlike an array with a wrong
  // element.
  EXPECT_TRUE(store->SetKeyframesFromArray(NewZTLArray(0)));
  EXPECT_EQ(store->GetKeyframeCount(), 0);
}

}  // namespace
}  // namespace zt
