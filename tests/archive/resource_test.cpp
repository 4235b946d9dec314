/*
 * Tests how resources are found: by asset type and index, by packed key, by script value and by
 * global name. Test families create resources into handle tables, and a resource's index is its
 * place in its table, so the order of the Create calls decides the indices expected later. Lookups
 * that miss are expected to answer null. Other tests cover lifetime: cleanup empties the tables
 * and detaches script wrappers, and each runtime has tables of its own while the families' type
 * tags are shared by all runtimes.
 */
#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"

#include <gtest/gtest.h>

#include "archive/script_resource.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "script/registry.h"
#include "script/vm.h"
#include "test_families.h"

namespace zt {
namespace {

using testing::TestAudioGroup;
using testing::TestBackground;
using testing::TestRoom;
using testing::TestSequence;
using testing::TestTimeline;

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScriptVM(0, false, 1); }
  void TearDown() override {
    // Runs while the VM still exists, because the cleanup writes to the script wrappers of the
    // resources it drops. CleanupDetachesWrappersAndEmptiesTables has already run it once by this
    // point, so a second run must do no harm.
    RunCleanupCallbacks();
    ShutdownScriptVM(true);
  }
};

// A timeline's tag also matches the sequence tag, yet its asset type is 8 and not the sequence's
// 11: the lookup wants the exact tag. Tags without an asset type, such as the audio group's and
// the resource base's, answer -1.
TEST_F(ResourceTest, AssetTypesFollowTagsExactly) {
  struct Case {
    uint16_t tag;
    int32_t asset_type;
  } cases[] = {
      {TestBackground::GetTypeTag(), 4}, {TestSequence::GetTypeTag(), 11}, {TestTimeline::GetTypeTag(), 8},
      {TestAudioGroup::GetTypeTag(), -1}, {CScriptZT::GetTypeTag(), 6},   {TestRoom::GetTypeTag(), 3},
      {ZTResourceTypeTag(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetTypeTagRecord(c.tag).name);
    EXPECT_EQ(AssetTypeOfTag(c.tag), c.asset_type);
  }
  // Shows that the timeline row above is a real test: matching by family would have accepted 11 as
  // well.
  EXPECT_TRUE(TypeTagMatches(TestTimeline::GetTypeTag(), TestSequence::GetTypeTag()));
}

TEST_F(ResourceTest, GetAssetByTypeReadsTheFamilyTable) {
  ZTResource* background = TestBackground::Create();
  // The sequence has to be created before the timeline. They share one table, and the cases below
  // count on indices 0 and 1.
  ZTResource* sequence = TestSequence::Create();
  ZTResource* timeline = TestTimeline::Create();  // shares the sequence table, index 1
  auto* room = static_cast<TestRoom*>(TestRoom::Create());
  ASSERT_EQ(timeline->index(), 1);
  struct Case {
    int32_t type;
    uint32_t index;
    ZTResource* expected;
  } cases[] = {
      {4, 0, background},
      {4, 1, nullptr},  // index == length
      {9, 0, nullptr},  // no asset type 9
      {-1, 0, nullptr},
      {11, 0, sequence},
      {11, 1, timeline},  // a timeline is a sequence
      {8, 0, nullptr},    // a plain sequence is no timeline
      {8, 1, timeline},
      {8, 2, nullptr},
  };
  // Types 11 and 8 read the same table but filter it differently: index 1 answers the timeline for
  // both, while index 0, a plain sequence, is null when asked for as type 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << ":" << c.index);
    EXPECT_EQ(GetAssetByType(c.type, c.index), c.expected);
  }
  // Rooms answer their working copy, made on first use.
  ZTResource* copy = GetAssetByType(3, static_cast<uint32_t>(room->index()));
  ASSERT_NE(copy, nullptr);
  // The lookup itself makes the copy, so working_copy may only be compared after the call.
  EXPECT_EQ(copy, room->working_copy);
  EXPECT_EQ(GetAssetByKey(MakeAssetKey(0, 4, 0)), background);
  // The first part of the key is 7 here and 0 above, and both keys resolve: the lookup goes by
  // type and index.
  EXPECT_EQ(GetAssetByKey(MakeAssetKey(7, 8, 1)), timeline);
  // The index is judged as a signed number: -15 passed as unsigned is reserved, plain 15 is not.
  EXPECT_TRUE(IsReservedAssetIndex(MakeAssetKey(0, 1, static_cast<uint32_t>(-15))));
  EXPECT_FALSE(IsReservedAssetIndex(MakeAssetKey(0, 1, 15)));
}

TEST_F(ResourceTest, ValuesConvertThroughReferencesAndWrappers) {
  ZTResource* background = TestBackground::Create();
  ZTResource* timeline = TestTimeline::Create();
  QXObjectBase* wrapper = background->GetScriptWrapper();
  // An object wrapping the wrapper converts like the wrapper.
  QXObjectBase* outer = NewPlainObject();
  // Gives two levels to unwrap: outer holds the wrapper, and the wrapper holds the reference to
  // the background.
  outer->SetInternalValue(MakeObjectValue(wrapper));
  // The first index past the table's end, where a bound check that is off by one would show.
  const uint32_t past_end = static_cast<uint32_t>(TestBackground::Table().size());
  struct Case {
    const char* name;
    ztval value;
    ZTResource* as_background;
    ZTResource* as_sequence;
    ZTResource* as_any;
  } cases[] = {
      {"reference", background->reference(), background, nullptr, background},
      {"wrapper", MakeObjectValue(wrapper), background, nullptr, background},
      {"wrapper of wrapper", MakeObjectValue(outer), background, nullptr, background},
      {"timeline as sequence", timeline->reference(), nullptr, timeline, timeline},
      {"index == length", MakeResourceRefValue(TestBackground::GetTypeTag(), past_end), nullptr, nullptr, nullptr},
      {"plain number", MakeInt32Value(0), nullptr, nullptr, nullptr},
      {"plain object", MakeObjectValue(NewPlainObject()), nullptr, nullptr, nullptr},
      {"non-resource tag", MakeResourceRefValue(QXObjectBase::GetTypeTag(), 0), nullptr, nullptr, nullptr},
  };
  // Each value goes through all three conversions, so a value of the wrong family must give null
  // for that family and still resolve as a plain resource. The timeline, for instance, is null as
  // a background but found as a sequence.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueToResourceOf<TestBackground>(c.value), c.as_background);
    EXPECT_EQ(ValueToResourceOf<TestSequence>(c.value), c.as_sequence);
    EXPECT_EQ(ValueToResource(c.value), c.as_any);
  }
  GetGlobalObject()->DefineOwnValue(InternName("bg_sky"), MakeObjectValue(wrapper), 0x70);
  // The global holds the wrapper, so this covers the name lookup together with the unwrapping
  // tested above.
  EXPECT_EQ(LookupResourceGlobal("bg_sky"), background);
  EXPECT_EQ(LookupResourceGlobal("bg_absent"), nullptr);
}

// Handle tables belong to the runtime; the families outlive it. A runtime's teardown destroys what its
// tables hold (with no VM, so no wrapper is touched), and the next runtime starts with empty tables.
TEST(ResourceRuntimeTest, EachRuntimeStartsWithEmptyTables) {
  // Declared outside the block so that the reference outlives the runtime that made it.
  ztval reference = kUndefinedValue;
  {
    RuntimeScope first;
    TestSequence::Create();
    ZTResource* timeline = TestTimeline::Create();
    reference = timeline->reference();
    // Shows that the reference works in its own runtime, so the null answers after the block come
    // from the change of runtime.
    ASSERT_EQ(ResolveResourceRef(ResourcePayload(reference)), timeline);
    ASSERT_EQ(GetAssetByType(kAssetTimeline, 1), timeline);
  }
  RuntimeScope second;
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(reference)), nullptr);
  EXPECT_EQ(GetAssetByType(kAssetTimeline, 1), nullptr);
  EXPECT_EQ(AssetTableSize(kAssetSequence), 0u);
  // The link between tag and asset type belongs to the family, so it survives the first runtime
  // although the table contents do not.
  EXPECT_EQ(AssetTypeOfTag(TestTimeline::GetTypeTag()), kAssetTimeline);
  // Numbering starts again at 0, where the first runtime already had indices 0 and 1 in this
  // table.
  EXPECT_EQ(TestSequence::Create()->index(), 0);
}

// A family whose tag is first asked for while a second runtime is installed still resolves in the runtime
// that was installed before it.
class LateFamily : public ZTResourceImpl<LateFamily> {
 public:
  static constexpr const char* kTypeName = "ZTTestLateFamily";
};

// The order is the point: the first runtime is already in use when LateFamily gets its tag under
// the second. No other test may touch LateFamily earlier, or the tag would exist too soon and the
// case would no longer be covered.
TEST(ResourceRuntimeTest, AFamilyMadeUnderAnotherRuntimeResolvesInEveryRuntime) {
  RuntimeScope first;
  TestBackground::Create();  // this runtime's archive world exists before the family does
  {
    RuntimeScope second;
    ZTResource* there = LateFamily::Create();
    EXPECT_EQ(ResolveResourceRef(ResourcePayload(there->reference())), there);
  }
  // The second runtime is gone by now, so this resource goes into a table of the first one, which
  // was set up without knowing the family.
  ZTResource* here = LateFamily::Create();
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(here->reference())), here);
  EXPECT_EQ(ValueToResourceOf<LateFamily>(here->reference()), here);
}

TEST_F(ResourceTest, CleanupDetachesWrappersAndEmptiesTables) {
  ZTResource* first = TestBackground::Create();
  TestBackground::Create();
  QXObjectBase* wrapper = first->GetScriptWrapper();
  // Without the root, the collector would be free to take the wrapper once its resource is gone,
  // and the check of its internal value would read a dead object.
  AddGCRoot(wrapper);  // held by the test past the cleanup
  // Copied out now because the resource itself must not be used after the cleanup.
  const ztval reference = first->reference();
  EXPECT_EQ(wrapper->internal_value(), reference);
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(reference)), first);
  EXPECT_EQ(TestBackground::Table().live_count(), 2);
  RunCleanupCallbacks();
  // The wrapper outlives its resource but no longer refers to it, so a script that still holds it
  // gets undefined and not a stale handle.
  EXPECT_EQ(wrapper->internal_value(), kUndefinedValue);
  EXPECT_EQ(TestBackground::Table().size(), 0u);
  EXPECT_EQ(TestBackground::Table().live_count(), 0);
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(reference)), nullptr);
  RemoveGCRoot(wrapper);
}

// Only a name that starts with "::" and has a second "::" after it is cut, right behind that
// second one. So "::a::b::c" gives "b::c", and "::::x", with nothing between the two, gives "x".
// "::ab" has no second separator and "pack::bg_sky" no leading one, so both stay whole.
TEST_F(ResourceTest, NamesKeepTheirDisplayPartAfterTheQualifier) {
  ZTResource* r = TestBackground::Create();
  const struct {
    const char* name;
    const char* display;
  } cases[] = {{"bg_sky", "bg_sky"},   {"pack::bg_sky", "pack::bg_sky"}, {"::a::b", "b"}, {"::a::b::c", "b::c"},
                   {"::ab", "::ab"},       {"::::x", "x"},                   {"", ""},       {"abc", "abc"}};
  for (const auto& c : cases) {
    // The same resource is renamed in each round, so a display part left over from the previous
    // name would be noticed.
    r->SetName(c.name);
    EXPECT_EQ(r->name(), c.name);
    EXPECT_EQ(r->display_name(), c.display);
  }
}

}  // namespace
}  // namespace zt
