// The structures and the map's table as scripts reach them: casts and their errors, the list's fill, the
// queue's compaction, the map's buckets, keys and order (CRC-32 worked out with Python's zlib), priority
// ties, cycles of owned structures, and what the collector does with a dead list's or map's children.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/gc_heap.h"
#include "ds_test_support.h"

namespace zt {
namespace ds_structures_test {
namespace {

using ::testing::HasSubstr;
using testing::DSTest;
using testing::I;
using testing::R;
using testing::S;
using testing::Show;
using testing::Text;

struct Case {
  const char* name;
  std::function<std::string()> run;
  const char* expected;
};

TEST_F(DSTest, CoreAndMap) {
  const Case cases[] = {
      {"a list handle is no stack",
       [] { return *Thrown("ds_stack_size", {Call("ds_list_create")}); },
       "argument 'stack' was invalid in call to 'ds_stack_size': TypeError: type error\n"},
      {"a number is no map", [] { return *Thrown("ds_map_size", {R(0)}); },
       "argument 'map' was invalid in call to 'ds_map_size': TypeError: type error\n"},
      {"SetAt(5) on an empty list",
       [] {
         CDS_List* list = NewDSList();
         // The leading 0 in the expected text is what SetAt returns. Five filler elements for
         // indexes 0-4 follow, then the value itself at index 5.
         std::string out = Show(list->SetAt(5, S("v")));
         for (int32_t i = 0; i < list->Size(); ++i) {
           const DSElement* e = list->ElementAt(i);
           // Show prints any numeric zero as "0", so the raw bits are compared too: a filler with
           // another representation would gain a "?". The string at index 5 gets one as expected.
           // A "!" would mean a filler had been given a mark.
           out += " " + Show(e->value) + (e->mark == 0 ? "" : "!") + (e->value.bits == 0xC0 ? "" : "?");
         }
         return out;
       },
       "0 0 0 0 0 0 \"v\"?"},
      {"the queue compacts on the 17th dequeue",
       [] {
         CDS_Queue* queue = NewDSQueue();
         for (int i = 0; i < 30; ++i) queue->Enqueue(R(i));
         // Sixteen dequeues only advance the head, so all 30 records are still stored: 30/16.
         for (int i = 0; i < 16; ++i) queue->Dequeue();
         std::string out = std::to_string(queue->stored()) + "/" + std::to_string(queue->head());
         // This dequeue returns 16 and then drops the 17 used slots. 30 - 17 leaves 13 records
         // with the head back at 0, and the front and back values, 17 and 29, must survive the
         // move.
         out += " " + Show(queue->Dequeue());
         out += " " + std::to_string(queue->stored()) + "/" + std::to_string(queue->head()) + "/" +
                std::to_string(queue->count()) + " " + Show(queue->Head()) + " " + Show(queue->Tail());
         return out;
       },
       "30/16 16 13/0/13 17 29"},
      {"with 256 buckets \"b\" iterates before \"a\", 2.0 with \"b\", 1.0 after them",
       [] {
         const ztval map = Call("ds_map_create");
         // The keys go in as "a", 1, "b", 2 but come out by bucket. Within a shared bucket,
         // insertion order holds, which is why "b" precedes 2.
         for (ztval key : {S("a"), R(1), S("b"), R(2)}) Call("ds_map_add", {map, key, R(0)});
         std::string out;
         for (ztval k = Call("ds_map_find_first", {map}); !Is(k, ValueKind::Undefined);
              k = Call("ds_map_find_next", {map, k})) {
           out += Show(k) + " ";
         }
         // Stepping back from the first key gives undefined, just as stepping forward from the
         // last one ends the loop above.
         return out + Show(Call("ds_map_find_last", {map})) + " " + Show(Call("ds_map_find_previous", {map, S("b")}));
       },
       "\"b\" 2 1 \"a\" \"a\" undefined"},
      {"1, 1.0 and true are one key",
       [] {
         CDS_Map* map = NewDSMap();
         std::string out = map->Add(R(1.0), S("real")) ? "added" : "refused";
         // Add refuses a key that is already present and leaves the entry alone, so neither the
         // int32 nor the bool form makes a second entry.
         out += map->Add(I(1), S("int")) ? " added" : " refused";
         out += map->Add(MakeBoolValue(true), S("bool")) ? " added" : " refused";
         // Set on an existing entry replaces the stored key as well as the value, so the key added
         // as a real 1.0 is an int32 afterwards.
         map->Set(I(1), S("set"));
         const DSMapEntry* e = map->FindFirst();
         return out + " " + std::to_string(map->Size()) + (Is(e->key, ValueKind::Int32) ? " int32 " : " ? ") +
                Show(e->value);
       },
       "added refused refused 1 int32 \"set\""},
      {"bucket hints",
       [] {
         std::string out;
         // A hint of zero or less gives the default 256. Others round up to a power of two between
         // 2 and 65536: 3 gives 4, 1000 gives 1024, and 1000000 is cut to the upper limit.
         for (int32_t hint : {0, -5, 1, 2, 3, 4, 1000, 1000000}) out += std::to_string(NewDSMapSized(hint)->bucket_count()) + " ";
         return out;
       },
       "256 256 2 2 4 4 1024 65536 "},
      {"a missing key, deleted in the bucket of a key of the same hash",
       [] {
         CDS_Map* map = NewDSMapSized(2);
         map->Add(S("b"), R(1));
         // Neither deletion names a stored key. Delete has to compare the keys themselves, since
         // removing whatever shares the bucket would lose "b".
         map->Delete(S("a"));
         map->Delete(R(2.0));  // same bucket as "b" with two buckets
         return std::to_string(map->Size()) + Show(map->Find(S("b"))->value);
       },
       "11"},
      // A map keeps its first eight entries in its own block and finds them by walking a bucket; past eight it
      // takes nodes from the heap and an index, and freed inline nodes are taken again. Four buckets: k0 k2 k9
      // k11 k13 in bucket 0, k4 k6 k15 k17 in 1, k1 k3 k8 k10 k12 in 2, k5 k7 k14 k16 in 3.
      {"a map's order and lookups across its eighth entry, deletions, reuse and a clear",
       [] {
         CDS_Map* map = NewDSMapSized(4);
         const auto key = [](int i) { return S(("k" + std::to_string(i)).c_str()); };
         const auto order = [&] {
           std::string out;
           // ForEach walks bucket by bucket, so this text shows both which bucket an entry is in
           // and its place there.
           map->ForEach([&](const DSMapEntry& e) { out += Text(e.key) + "=" + Show(e.value) + " "; });
           return out;
         };
         // Twelve entries go past the eight inline ones, so the map switches from walking buckets
         // to the index partway through this loop.
         for (int i = 0; i < 12; ++i) map->Set(key(i), R(i));
         std::string out = order() + "| ";
         // k1 and k4 are among the first eight entries, so their deletion frees inline nodes while
         // the map is in its larger form, and k12 and k13 are added right after.
         for (int i : {1, 4}) map->Delete(key(i));
         for (int i : {12, 13}) map->Set(key(i), R(i));
         // The rest of the first eight go, leaving k8 to k13. Adding k14 brings the size to 7.
         for (int i : {0, 2, 3, 5, 6, 7}) map->Delete(key(i));
         map->Set(key(14), R(14));
         // Setting an existing key changes its value in place: k13 keeps its position after k11
         // and the size does not grow.
         map->Set(key(13), R(-13));
         out += order() + std::to_string(map->Size()) + (map->Exists(key(4)) || map->Exists(key(0)) ? " stale" : "");
         // After a clear the map must work again from empty: old keys such as k9 are not found,
         // and the three new ones are listed by bucket, k15 and k17 before k16.
         map->Clear();
         for (int i : {15, 16, 17}) map->Set(key(i), R(i));
         return out + " | " + order() + (map->Exists(key(9)) ? "stale" : Show(map->Find(key(16))->value));
       },
       "k0=0 k2=2 k9=9 k11=11 k4=4 k6=6 k1=1 k3=3 k8=8 k10=10 k5=5 k7=7 | "
       "k9=9 k11=11 k13=-13 k8=8 k10=10 k12=12 k14=14 7 | k15=15 k17=17 k16=16 16"},
      {"priority ties keep the lowest index, NaN wins the minimum",
       [] {
         CDS_Priority* queue = NewDSPriority();
         queue->Add(S("x"), R(1));
         // 1.000000001 counts as equal to 1, so all three priorities tie and both the minimum and
         // the maximum are "x", the entry at index 0.
         queue->Add(S("y"), R(1.000000001));
         queue->Add(S("z"), R(1));
         std::string out = Show(queue->FindMin()) + Show(queue->FindMax());
         queue->Add(S("n"), R(NAN));
         out += Show(queue->FindMin());
         out += Show(queue->DeleteMin());
         // With the NaN entry removed, the three-way tie is back and "x" is taken first again. On
         // an empty queue DeleteMin gives 0 while FindMax gives undefined.
         out += Show(queue->DeleteMin());
         CDS_Priority* empty = NewDSPriority();
         return out + Show(empty->DeleteMin()) + Show(empty->FindMax());
       },
       "\"x\"\"x\"\"n\"\"n\"\"x\"0undefined"},
      {"destroying a map added into itself ends",
       [] {
         const ztval map = Call("ds_map_create");
         Call("ds_map_add_map", {map, S("self"), map});
         Call("ds_map_add", {map, S("plain"), R(1)});
         // Destroying the map also destroys what it owns, and through "self" that is the map
         // again. The case finishes only if the second visit stops there.
         Call("ds_map_destroy", {map});
         return Show(Call("ds_exists", {map, R(1)}));
       },
       "false"},
      {"a list marked as a list inside itself, deleted and cleared",
       [] {
         const ztval list = Call("ds_list_create");
         const ztval other = Call("ds_list_create");
         Call("ds_list_add", {list, list, other});
         Call("ds_list_mark_as_list", {list, R(0)});
         Call("ds_list_mark_as_list", {list, R(1)});
         // Index 1 goes first because deleting index 0 destroys the list itself. Deleting a marked
         // element destroys the structure it refers to, so the other list is gone as well.
         Call("ds_list_delete", {list, R(1)});
         std::string out = Show(Call("ds_exists", {other, R(2)}));
         Call("ds_list_delete", {list, R(0)});
         return out + " " + Show(Call("ds_exists", {list, R(2)}));
       },
       "false false"},
      {"two maps owning each other",
       [] {
         const ztval a = Call("ds_map_create");
         const ztval b = Call("ds_map_create");
         Call("ds_map_add_map", {a, S("b"), b});
         Call("ds_map_add_map", {b, S("a"), a});
         // Clearing a destroys b, which in turn owns a. The way back must not destroy the map
         // being cleared: a still exists with size 0, and only b is gone.
         Call("ds_map_clear", {a});
         return Show(Call("ds_exists", {a, R(1)})) + Show(Call("ds_exists", {b, R(1)})) +
                Show(Call("ds_map_size", {a}));
       },
       "truefalse0"},
      {"copying onto itself changes nothing",
       [] {
         const ztval list = Call("ds_list_create");
         Call("ds_list_add", {list, R(1), R(2)});
         // Emptying the target before reading the source would lose everything here, since both
         // are the same list. The sizes must stay 2 and 1.
         Call("ds_list_copy", {list, list});
         const ztval stack = Call("ds_stack_create");
         Call("ds_stack_push", {stack, R(1)});
         Call("ds_stack_copy", {stack, stack});
         return Show(Call("ds_list_size", {list})) + Show(Call("ds_stack_size", {stack}));
       },
       "21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST_F(DSTest, DestroyedHandleNamesItsType) {
  const ztval list = Call("ds_list_create");
  Call("ds_list_destroy", {list});
  // The handle is still a value after the destroy, but using it raises an error that names the
  // type it had.
  EXPECT_THAT(*Thrown("ds_list_size", {list}), HasSubstr("Invalid reference to ds_list"));
  const ztval stack = Call("ds_stack_create");
  Call("ds_stack_destroy", {stack});
  EXPECT_THAT(*Thrown("ds_stack_destroy", {stack}), HasSubstr("argument 'stack'"));
}

// A dead list's owned map is destroyed after the sweep when something else keeps it; when both die
// together nothing is touched twice (the sanitizers watch that).
TEST_F(DSTest, CollectorDestroysWhatDeadStructuresOwned) {
  CDS_Map* kept = NewDSMap();
  // Only the two kept maps are rooted. The structures that own them are left unreachable, so the
  // collection below finds owners dead and children alive.
  AddGCRoot(kept);
  CDS_List* dying = NewDSList();
  // The mark is what makes the entry owned; the owner's death destroys the child because of it.
  dying->Add(MakeTaggedNativeValue(kept), kDSMarkMap);
  CDS_Map* dying_map = NewDSMap();
  dying_map->Add(S("list"), MakeTaggedNativeValue(NewDSList()), kDSMarkList);
  // This map owns itself and a list that nothing else refers to, so owner and children all die in
  // the same collection.
  dying_map->Add(S("self"), MakeTaggedNativeValue(dying_map), kDSMarkMap);
  // A plain entry replaced by an owned map: the owner's death destroys it too.
  CDS_Map* kept_by_map = NewDSMap();
  AddGCRoot(kept_by_map);
  CDS_Map* dying_owner = NewDSMap();
  dying_owner->Set(S("child"), R(0));
  dying_owner->Replace(S("child"), MakeTaggedNativeValue(kept_by_map), kDSMarkMap);
  GCHeap::current()->CollectFull();
  // The roots keep both maps in memory, so their flags can still be read: destroyed means emptied
  // as a structure, not freed.
  EXPECT_TRUE(kept->destroyed());
  EXPECT_TRUE(kept_by_map->destroyed());
  // The roots are dropped only after the flags are read. The second collection then frees maps
  // that are already destroyed, which must not destroy them again.
  RemoveGCRoot(kept);
  RemoveGCRoot(kept_by_map);
  GCHeap::current()->CollectFull();
}

}  // namespace
}  // namespace ds_structures_test
}  // namespace zt
