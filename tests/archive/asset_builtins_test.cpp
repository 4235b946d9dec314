// The asset, tag and handle builtins through the global object, as scripts call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/script_resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "support/builtin_calls.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "load_fixture.h"
#include "test_families.h"
#include "test_wad.h"

namespace zt {
namespace asset_builtins_test {
namespace {

using testing::TestBackground;
using testing::TestSequence;
using testing::TestSprite;
using testing::TestTimeline;

// Calls the builtins through the test support and compares what they return or throw with values
// built from real resources. The set-up must run first: it registers both builtin families and
// makes four named sprites, whose globals let a builtin find them by name. Arguments and expected
// results are script values, so a handle is compared as the exact wrapper its resource hands out.
// Tags added in a test are read back by later calls with a handle, a name or a number, so the
// order of the calls within a test matters. The last test fills the tag store from a patched
// archive instead of through the builtins.
class AssetBuiltinsTest : public testing::LoadFixture {
 protected:
  // The base set-up comes first, since the registrations and the sprites need the runtime it
  // prepares. The sprites are created in list order, and the tests count on that: spr_d has to be
  // index 3 where a bare number or an archive record names it.
  void SetUp() override {
    LoadFixture::SetUp();
    RegisterBuiltinFamily(kAssetFamily);
    RegisterBuiltinFamily(kAssetTagFamily);
    for (const char* name : {"spr_a", "spr_b", "spr_c", "spr_d"}) sprites_.push_back(Named<TestSprite>(name));
  }

  // A resource of the family whose global of that name holds its wrapper, as the loader binds them.
  template <class T>
  static ZTResource* Named(const char* name) {
    ZTResource* resource = T::Create();
    resource->SetName(name);
    // The global is what makes the resource findable by name. SetName alone gives the resource its
    // own name, while the script-side lookup goes through the global object.
    GetGlobalObject()->DefineOwnValue(InternName(name), Wrapper(resource), 0x70);
    return resource;
  }
  static ztval Wrapper(ZTResource* r) { return MakeObjectValue(r->GetScriptWrapper()); }

  static ztval Call(const char* name, std::vector<ztval> args) { return testing::CallBuiltin(name, std::move(args)); }
  // The thrown text: "Kind: message" for native errors, else the thrown string.
  static std::string Throws(const char* name, std::vector<ztval> args) {
    // An empty text stands for "nothing was thrown". The failure recorded then does not stop the
    // test, and the empty text is returned, so the caller's comparison fails too and shows what
    // was expected.
    std::string thrown = testing::ThrownWithKindBy(name, std::move(args));
    if (thrown.empty()) ADD_FAILURE() << name << " did not throw";
    return thrown;
  }
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  static ztval Array(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }
  // EXPECT_NE lets the function go on, so the loop checks for null again and a non-array comes out
  // as an empty list. A missing element becomes kUnsetValue instead of being dropped, which keeps
  // positions and length comparable.
  static std::vector<ztval> Elements(ztval array) {
    std::vector<ztval> out;
    QXArray* a = ValueAsArray(array);
    EXPECT_NE(a, nullptr);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(a->TryGetElement(i).value_or(kUnsetValue));
    return out;
  }
  // An element that is no string leaves a visible placeholder, so a wrong kind shows up in the
  // comparison instead of shortening the list.
  static std::vector<std::string> Texts(ztval array) {
    std::vector<std::string> out;
    for (ztval v : Elements(array)) {
      const QXString* s = ValueAsString(v);
      out.push_back(s != nullptr ? std::string(s->view()) : "<not a string>");
    }
    return out;
  }
  // The kind is checked as well as the value: a builtin that answered with the number 1 instead of
  // true would fail here.
  static bool Bool(ztval v) {
    EXPECT_TRUE(Is(v, ValueKind::Bool));
    return AsBool(v);
  }

  std::vector<ZTResource*> sprites_;  // spr_a .. spr_d, indexes 0 .. 3
};

using Names = std::vector<std::string>;
using Words = std::vector<ztval>;

TEST_F(AssetBuiltinsTest, AssetGetIdsWalksTheTableOfTheType) {
  ZTResource* bg0 = Named<TestBackground>("bg_sky");
  TestBackground::Create();
  ZTResource* bg2 = TestBackground::Create();
  // Deleting the middle one of three leaves a hole at index 1 with live entries on both sides, so
  // the walk has to pass over an empty slot and not stop there.
  TestBackground::Table().Delete(1);
  // The sequence is made before the timeline because the case for type 11 expects them in that
  // order.
  ZTResource* sequence = TestSequence::Create();
  ZTResource* timeline = TestTimeline::Create();
  struct Case {
    int32_t type;
    Words expected;
  } cases[] = {
      {4, {Wrapper(bg0), Wrapper(bg2)}},  // the empty slot is skipped
      {9, {Wrapper(bg0), Wrapper(bg2)}},  // asset_tiles: the same tilesets
      {1, {Wrapper(sprites_[0]), Wrapper(sprites_[1]), Wrapper(sprites_[2]), Wrapper(sprites_[3])}},
      {11, {Wrapper(sequence), Wrapper(timeline)}},  // timelines are sequences too
      {8, {Wrapper(timeline)}},
      {14, {}},
      {-1, {}},
      {2, {}},  // sounds: no family in this build
  };
  // Types with no table, an out-of-range type among them, must give an empty array and not an
  // error. Elements would report a result that is no array.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(Elements(Call("asset_get_ids", {MakeInt32Value(c.type)})), c.expected);
  }
}

TEST_F(AssetBuiltinsTest, AScriptWithoutItsRecordStillListsWithAWrapper) {
  // An absent SCPT record leaves its resource without a function.
  CScriptZT::Create();
  const Words ids = Elements(Call("asset_get_ids", {MakeInt32Value(kAssetScript)}));
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(ValueAsObject(ids[0]), nullptr);
  // The wrapper has to lead back to the same table entry, so a script can pass the listed value on
  // to other builtins even though the resource has no function.
  EXPECT_EQ(ValueToResource(ids[0]), CScriptZT::Table().Get(0));
}

TEST_F(AssetBuiltinsTest, AssetIndexAndTypeReadNamesAndHandles) {
  ZTResource* timeline = Named<TestTimeline>("tl_intro");
  const ztval first = Call("asset_get_index", {Str("spr_b")});
  EXPECT_EQ(first, Wrapper(sprites_[1]));
  EXPECT_EQ(Call("asset_get_index", {Str("spr_b")}), first);  // one wrapper per resource
  EXPECT_EQ(Call("asset_get_index", {first}), first);
  // The resource's reference is another way to name it, and it is turned into the wrapper. The
  // lookup thus gives one value for a name, a wrapper and a reference, which scripts can compare
  // for equality.
  EXPECT_EQ(Call("asset_get_index", {sprites_[1]->reference()}), first);
  struct Case {
    const char* name;
    ztval asset;
    double type;
  } cases[] = {
      {"sprite by name", Str("spr_b"), 1},
      {"sprite handle", first, 1},
      {"timeline", Wrapper(timeline), 8},
      {"unknown name", Str("spr_none"), -1},
      {"number", MakeInt32Value(1), -1},
      {"plain object", MakeObjectValue(NewPlainObject()), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ztval type = Call("asset_get_type", {c.asset});
    ASSERT_TRUE(IsNumberValue(type));
    // The type is compared as a real, so the test does not fix which number kind the builtin
    // returns. The index of an unknown asset is held to exactly int32 -1 below.
    EXPECT_EQ(RealOf(type), c.type);
    // The two builtins must agree on what is no asset: where the type is -1, the index is -1 too.
    // The bare number 1 is such a case, although a sprite with index 1 exists.
    if (c.type < 0) {
      EXPECT_EQ(Call("asset_get_index", {c.asset}), MakeInt32Value(-1));
    }
  }
  EXPECT_EQ(RealOf(Call("asset_get_type", {Wrapper(Named<TestBackground>("bg_sky"))})), 4);
}

TEST_F(AssetBuiltinsTest, HandleParseReadsRefKindName) {
  const ztval spr_a = Wrapper(sprites_[0]);
  // A text that does not parse, a kind that does not fit and a name that is unknown give the same
  // result, int32 -1, and no error.
  const ztval none = MakeInt32Value(-1);
  struct Case {
    const char* text;
    ztval expected;
  } cases[] = {
      {"ref sprite spr_a", spr_a},
      {"ref sprite spr_a and more words", spr_a},
      {"ref object spr_a", none},
      {"ref sprite", none},
      {"ref sprite ", none},
      {"ref ", none},
      {"ref", none},
      {"reference spr_a", none},
      {"ref sprite spr_none", none},
      {"ref  spr_a", none},  // an empty kind is no sprite's
      {"", none},
  };
  // Parsing splits at single spaces: the first word must be exactly "ref", then come kind and
  // name, and further words are ignored. The kind must fit the resource found, so "ref object
  // spr_a" gives -1 although spr_a exists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Call("handle_parse", {Str(c.text)}), c.expected);
  }
  // A wrapper that does not name its kind is no handle.
  Named<TestBackground>("bg_sky");
  // The name is found this time, so the failure lies in the wrapper and not in the text. That is
  // an error the script sees, unlike the -1 for an unknown name.
  EXPECT_EQ(Throws("handle_parse", {Str("ref tileset bg_sky")}), "Error: invalid resource handle object");
}

TEST_F(AssetBuiltinsTest, AddingAndQueryingTags) {
  const ztval spr = Wrapper(sprites_[0]);
  // The result says whether at least one tag was new. The list a, b, a stores a and b and gives
  // true; the same list again finds both present and gives false.
  EXPECT_TRUE(Bool(Call("asset_add_tags", {spr, Array({Str("a"), Str("b"), Str("a")})})));
  EXPECT_EQ(Texts(Call("asset_get_tags", {spr})), (Names{"a", "b"}));
  EXPECT_FALSE(Bool(Call("asset_add_tags", {spr, Array({Str("a"), Str("b"), Str("a")})})));
  // Non-string elements are skipped; a list with no text, or a number, adds nothing.
  EXPECT_TRUE(Bool(Call("asset_add_tags", {Str("spr_a"), Array({MakeInt32Value(1), Str("enemy")})})));
  EXPECT_EQ(Texts(Call("asset_get_tags", {Str("spr_a")})), (Names{"a", "b", "enemy"}));
  // An empty string makes no tag, so the call reports no change.
  EXPECT_FALSE(Bool(Call("asset_add_tags", {spr, Array({Str("")})})));
  EXPECT_FALSE(Bool(Call("asset_add_tags", {spr, MakeInt32Value(7)})));
  EXPECT_FALSE(Bool(Call("asset_add_tags", {spr, Array({})})));

  struct Case {
    const char* builtin;
    ztval tags;
    bool expected;
  } cases[] = {
      {"asset_has_tags", Array({Str("a"), Str("enemy")}), true},
      {"asset_has_tags", Array({Str("a"), Str("zzz")}), false},  // zzz was never a tag
      {"asset_has_any_tag", Array({Str("a"), Str("zzz")}), true},
      {"asset_has_tags", Array({}), false},
      {"asset_has_any_tag", Array({}), false},
      {"asset_has_tags", Str("Enemy"), false},  // tags are case-sensitive
      {"asset_has_any_tag", MakeRealValue(1), false},
  };
  // An empty list gives false for both questions. Asking for all tags of an empty list is
  // therefore not true by default, which a plain loop over the list would make it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    EXPECT_EQ(Bool(Call(c.builtin, {spr, c.tags})), c.expected);
  }
}

TEST_F(AssetBuiltinsTest, RemovingAndClearingTags) {
  const ztval spr = Wrapper(sprites_[0]);
  Call("asset_add_tags", {spr, Array({Str("a"), Str("b"), Str("c")})});
  // The result is true because a tag was taken off. Order is not kept on removal: from a, b, c the
  // last tag c moves into slot 0, leaving c, b.
  EXPECT_TRUE(Bool(Call("asset_remove_tags", {spr, Str("a")})));
  EXPECT_EQ(Texts(Call("asset_get_tags", {spr})), (Names{"c", "b"}));  // the last tag took a's place
  EXPECT_FALSE(Bool(Call("asset_remove_tags", {spr, Array({})})));
  EXPECT_FALSE(Bool(Call("asset_remove_tags", {Wrapper(sprites_[1]), Str("b")})));  // never had tags
  // The result tells whether the asset has an entry, not whether tags were dropped. That is why a
  // second clear is still true, while a sprite that was never tagged gives false.
  EXPECT_TRUE(Bool(Call("asset_clear_tags", {spr})));
  EXPECT_EQ(Texts(Call("asset_get_tags", {spr})), Names{});
  EXPECT_TRUE(Bool(Call("asset_clear_tags", {spr})));  // the empty entry is still there
  EXPECT_FALSE(Bool(Call("asset_clear_tags", {Wrapper(sprites_[2])})));
}

TEST_F(AssetBuiltinsTest, NumbersAreIndexesOfTheGivenTypeOrOfNone) {
  // Without asset_type the key's type is 0xFFFF: nothing the sprite's own key finds.
  EXPECT_TRUE(Bool(Call("asset_add_tags", {MakeInt32Value(3), Str("untyped")})));
  // An int32 3 and a real 3 make the same key, so the tag added with one is read back with the
  // other.
  EXPECT_EQ(Texts(Call("asset_get_tags", {MakeRealValue(3)})), (Names{"untyped"}));
  EXPECT_EQ(Texts(Call("asset_get_tags", {MakeInt32Value(3), MakeInt32Value(kAssetSprite)})), Names{});
  // The untyped entry does carry the tag, but its type has no resource table, so there is no asset
  // name to list.
  EXPECT_EQ(Texts(Call("tag_get_assets", {Str("untyped")})), Names{});

  EXPECT_TRUE(Bool(Call("asset_add_tags", {Wrapper(sprites_[3]), Str("boss")})));
  EXPECT_EQ(Texts(Call("asset_get_tags", {MakeInt32Value(3)})), (Names{"untyped"}));
  // Index 3 now has two separate entries, one without a type and one for sprites. Adding "boss"
  // through the handle must not touch the untyped list.
  EXPECT_EQ(Texts(Call("asset_get_tags", {MakeInt32Value(3), MakeInt32Value(kAssetSprite)})), (Names{"boss"}));
  // With the type given, index 3 reaches the entry of the handle and the name: "big" lands behind
  // "boss", and reading by name shows both.
  EXPECT_TRUE(Bool(Call("asset_add_tags", {MakeRealValue(3.0), Str("big"), MakeRealValue(1)})));
  EXPECT_EQ(Texts(Call("asset_get_tags", {Str("spr_d")})), (Names{"boss", "big"}));
}

TEST_F(AssetBuiltinsTest, FindingAssetsByTag) {
  ZTResource* bg = Named<TestBackground>("bg_sky");
  Call("asset_add_tags", {Wrapper(sprites_[0]), Array({Str("enemy"), Str("flying")})});
  Call("asset_add_tags", {Wrapper(sprites_[2]), Str("flying")});
  Call("asset_add_tags", {Wrapper(bg), Str("enemy")});
  // A number with a type whose index holds no resource is never found.
  Call("asset_add_tags", {MakeInt32Value(40), Str("enemy"), MakeInt32Value(kAssetSprite)});

  Names names = Texts(Call("tag_get_assets", {Array({Str("enemy"), Str("flying"), MakeInt32Value(2)})}));
  std::sort(names.begin(), names.end());  // store order is not sorted
  EXPECT_EQ(names, (Names{"bg_sky", "spr_a", "spr_c"}));  // spr_a once, though it carries both
  EXPECT_EQ(Texts(Call("tag_get_assets", {Array({Str("nothing")})})), Names{});
  EXPECT_EQ(Texts(Call("tag_get_assets", {Array({})})), Names{});

  Words sprites = Elements(Call("tag_get_asset_ids", {Str("enemy"), MakeInt32Value(kAssetSprite)}));
  EXPECT_EQ(sprites, (Words{Wrapper(sprites_[0])}));
  // Type 9 finds a tileset here just as it does in asset_get_ids, although the tag was added
  // through the background's wrapper.
  EXPECT_EQ(Elements(Call("tag_get_asset_ids", {Str("enemy"), MakeInt32Value(9)})), (Words{Wrapper(bg)}));
  EXPECT_EQ(Elements(Call("tag_get_asset_ids", {Str("enemy"), MakeInt32Value(kAssetObject)})), Words{});
  // A type of -1 sets no filter. The two hits are spr_a and bg_sky; sprite 40 carries the tag too
  // but has no resource to return.
  EXPECT_EQ(Elements(Call("tag_get_asset_ids", {Str("enemy"), MakeInt32Value(-1)})).size(), 2u);
}

TEST_F(AssetBuiltinsTest, ArgumentErrors) {
  struct Case {
    const char* builtin;
    std::vector<ztval> args;
    std::string expected;  // a prefix of the thrown text
  } cases[] = {
      {"asset_add_tags", {Str("spr_a")}, "at least 2 arguments required in call to 'asset_add_tags', got 1"},
      {"tag_get_asset_ids", {Str("a")}, "at least 2 arguments required in call to 'tag_get_asset_ids', got 1"},
      {"asset_get_tags", {}, "at least 1 argument required in call to 'asset_get_tags', got 0"},
      {"asset_add_tags", {MakeObjectValue(NewPlainObject()), Str("a")}, "TypeError: type error"},
      {"asset_get_tags", {Str("spr_none")}, "TypeError: type error"},
      {"asset_clear_tags", {kUndefinedValue}, "TypeError: type error"},
      {"asset_has_tags", {MakeInt64Value(3), Str("a")}, "TypeError: type error"},  // int64 is no index
      {"asset_get_tags", {Str("spr_a"), Str("sprite")}, "argument 'asset_type' was invalid in call to 'asset_get_tags'"},
      {"asset_get_ids", {Str("x")}, "argument 'type' was invalid in call to 'asset_get_ids'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Cutting the thrown text to the expected length compares a prefix, so whatever follows it may
    // change without breaking the test. If nothing is thrown, the empty text still fails the
    // comparison.
    EXPECT_EQ(Throws(c.builtin, c.args).substr(0, c.expected.size()), c.expected);
  }
  // The asset's key comes first: a bad asset raises even when the tag list is empty.
  EXPECT_EQ(Throws("asset_add_tags", {Str("spr_none"), Array({})}), "TypeError: type error");
}

TEST_F(AssetBuiltinsTest, ARecordWithAReservedByteIsFoundButNotReachedByKey) {
  const std::string path = Path("reserved.wad");
  // Index 3 is spr_d, so the loaded record describes a sprite that exists and can be looked up by
  // name.
  const std::vector<AssetTagRecord> records = {{kAssetSprite, 3, {"hidden"}}};
  ASSERT_TRUE(testing::TestWad().Custom([&](WAD& wad) { WriteTagsChunk(wad, records); }).Write(path));
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  const WadChunk chunk = testing::FindChunk(bytes, "TAGS");
  // The record's offset follows the version, the one text and the record count.
  const int64_t record_at = chunk.payload + 16;
  int32_t record = 0;
  // The bytes are joined from the highest down because the file is little-endian: 10 02 00 00
  // gives 0x210. The result is a position in the whole file, not in the chunk, so it can index the
  // bytes directly.
  for (int i = 3; i >= 0; --i) record = record << 8 | bytes[static_cast<size_t>(record_at + i)];
  // This is the record's first byte, which the writer leaves at 0. Type and index keep their
  // values, so the stored key differs from the sprite's usual key in this byte alone.
  bytes[static_cast<size_t>(record)] = 7;
  testing::WriteFile(path, bytes);
  ASSERT_TRUE(TryLoad(path));
  // A search by tag starts from the stored entries and takes type and index from them, so the
  // changed byte does not hide the sprite.
  EXPECT_EQ(Texts(Call("tag_get_assets", {Str("hidden")})), (Names{"spr_d"}));
  EXPECT_EQ(Elements(Call("tag_get_asset_ids", {Str("hidden"), MakeInt32Value(kAssetSprite)})),
            (Words{Wrapper(sprites_[3])}));
  // Going from the asset to its tags builds a key with 0 in that byte. It does not match the
  // stored one, so the sprite appears to have no tags.
  EXPECT_EQ(Texts(Call("asset_get_tags", {Str("spr_d")})), Names{});
  EXPECT_FALSE(Bool(Call("asset_has_tags", {Str("spr_d"), Str("hidden")})));
}

}  // namespace
}  // namespace asset_builtins_test
}  // namespace zt
