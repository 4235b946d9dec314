// The tag store's operations, and TAGS chunks written by the writer and read back through the loader.
#include "archive/asset_tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "load_fixture.h"
#include "test_wad.h"

namespace zt {
namespace asset_tags_test {
namespace {

using testing::FindChunk;
using testing::PutInt32;
using testing::ReadFile;
using testing::TestWad;
using testing::WriteFile;

using Texts = std::vector<std::string>;
using Views = std::vector<std::string_view>;

// Exercises tagging at three levels: a local store called directly, archive chunks that are loaded
// into the shared store, and script objects turned into such chunks. For the last two, an archive
// is written to the fixture's folder, in some tests patched byte by byte, and then loaded; the
// store returned by TagManager::Get() shows what arrived. The patches rely on the record layout
// that the first chunk test spells out, so a change to the layout has to be carried into those
// offsets as well. Keys are built from a reserved byte, an asset type and an index.
constexpr uint64_t kSprite3 = MakeAssetKey(0, kAssetSprite, 3);
constexpr uint64_t kObject0 = MakeAssetKey(0, kAssetObject, 0);

// A missing entry and an entry without tags both come out as an empty list. Where the difference
// matters, the tests compare the pointer from GetTags with null instead.
Texts TextsOf(const std::vector<TagText>* tags) {
  Texts texts;
  if (tags != nullptr) texts.assign(tags->begin(), tags->end());
  return texts;
}

TEST(TagStoreTest, AddingKeepsEachTagOnceInOrder) {
  TagManager store;
  // True means at least one tag was new. The second "a" in the list is dropped, and repeating the
  // whole call changes nothing and gives false.
  EXPECT_TRUE(store.AddTags(kSprite3, Views{"a", "b", "a"}));
  EXPECT_EQ(TextsOf(store.GetTags(kSprite3)), (Texts{"a", "b"}));
  EXPECT_FALSE(store.AddTags(kSprite3, Views{"a", "b", "a"}));
  // Case counts: two tags.
  EXPECT_TRUE(store.AddTags(kSprite3, Views{"Enemy", "enemy"}));
  EXPECT_EQ(TextsOf(store.GetTags(kSprite3)), (Texts{"a", "b", "Enemy", "enemy"}));
  // An empty text makes no tag, though the asset's entry is made.
  EXPECT_FALSE(store.AddTags(kObject0, Views{""}));
  // The pointer tells an asset with an empty list from one without an entry. The false above
  // therefore does not mean that the store was left untouched.
  ASSERT_NE(store.GetTags(kObject0), nullptr);
  EXPECT_TRUE(store.GetTags(kObject0)->empty());
  // One text, one tag: the second asset shares the first one's canonical text.
  EXPECT_TRUE(store.AddTags(kObject0, Views{std::string("a")}));
  EXPECT_TRUE(SameTag(store.GetTags(kObject0)->front(), store.GetTags(kSprite3)->front()));
}

TEST(TagStoreTest, QueriesRemovalAndClearing) {
  TagManager store;
  // Four tags make the move on removal visible, and the tag on the other asset gives the queries a
  // text that the store knows but this asset lacks.
  store.AddTags(kSprite3, Views{"a", "b", "c", "d"});
  store.AddTags(kObject0, Views{"e"});
  struct Case {
    Views tags;
    bool all;
    bool expected;
  } cases[] = {
      {{"a", "d"}, true, true},
      {{"a", "zzz"}, true, false},  // zzz was never a tag
      {{"a", "zzz"}, false, true},
      {{"a", "e"}, true, false},    // e is known, but not this asset's
      {{"zzz"}, false, false},
      {{"e"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tags.size() << (c.all ? " all" : " any") << " " << c.tags[0]);
    // With "all", one tag that is missing is enough for false; without it, one that is present is
    // enough for true. So a and zzz together give false, then true.
    EXPECT_EQ(store.HasTags(kSprite3, c.tags, c.all), c.expected);
  }
  // The last tag takes a removed tag's place.
  EXPECT_TRUE(store.RemoveTags(kSprite3, Views{"a", "zzz"}));
  EXPECT_EQ(TextsOf(store.GetTags(kSprite3)), (Texts{"d", "b", "c"}));
  EXPECT_FALSE(store.RemoveTags(kSprite3, Views{"a"}));
  EXPECT_FALSE(store.RemoveTags(MakeAssetKey(0, kAssetSprite, 4), Views{"b"}));  // never tagged
  // Clearing keeps the entry: an asset whose list is empty still has one.
  EXPECT_TRUE(store.ClearTags(kSprite3));
  EXPECT_TRUE(store.ClearTags(kSprite3));
  EXPECT_FALSE(store.ClearTags(MakeAssetKey(0, kAssetSprite, 4)));
  EXPECT_FALSE(store.HasTags(kSprite3, Views{"b"}, false));
  EXPECT_EQ(TextsOf(store.GetTags(kSprite3)), Texts{});
}

TEST(TagStoreTest, ReservedKeysAreRefused) {
  TagManager store;
  // The cast wraps -15 to the index 0xFFFFFFF1. Such a key must be refused by each of the five
  // operations below, as a plain false or null and not as an error.
  const uint64_t reserved = MakeAssetKey(0, kAssetSprite, static_cast<uint32_t>(-15));
  EXPECT_FALSE(store.AddTags(reserved, Views{"a"}));
  EXPECT_EQ(store.GetTags(reserved), nullptr);
  EXPECT_FALSE(store.HasTags(reserved, Views{"a"}, false));
  EXPECT_FALSE(store.RemoveTags(reserved, Views{"a"}));
  EXPECT_FALSE(store.ClearTags(reserved));
}

// ---- TAGS chunks through the loader

class TagsChunkTest : public testing::LoadFixture {
 protected:
  // An archive holding one TAGS chunk written from the records.
  std::string WriteTags(const std::string& name, std::vector<AssetTagRecord> records) {
    const std::string path = Path(name);
    // The lambda holds its own copy of the records, so it does not depend on how long the
    // parameter lives. A failed write is reported here, but the path is returned all the same.
    EXPECT_TRUE(TestWad().Custom([records](WAD& wad) { WriteTagsChunk(wad, records); }).Write(path));
    return path;
  }
  static Texts Tags(uint64_t key) { return TextsOf(TagManager::Get().GetTags(key)); }
  // Reads a little-endian int32 at a position counted from the start of the file. There is no
  // range check, so callers pass positions inside the file.
  static int32_t Int32At(const std::vector<uint8_t>& bytes, int64_t at) {
    int32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[static_cast<size_t>(at + i)];
    return v;
  }
  // The text of the string record a reference at `at` points to.
  static std::string TextAt(const std::vector<uint8_t>& bytes, int64_t at) {
    // Two steps: the reference leads to the record, which is an int32 length followed by the text.
    // For "enemy" the length is 5 and the text fills ref + 4 up to ref + 8.
    const int32_t ref = Int32At(bytes, at);
    const int32_t length = Int32At(bytes, ref);
    return std::string(bytes.begin() + ref + 4, bytes.begin() + ref + 4 + length);
  }
};

TEST_F(TagsChunkTest, WrittenChunkHasTheRecordLayoutAndReadsBackEqual) {
  // The word "flying" is used by two assets but must be written once, and the third record has no
  // tags. The order of the records is also the order of their offsets in the table.
  const std::string path = WriteTags("tags.wad", {{kAssetSprite, 3, {"enemy", "flying"}},
                                                  {kAssetObject, 0, {"flying"}},
                                                  {kAssetRoom, 7, {}}});
  // The layout, decoded by hand: version, the distinct texts, the asset records with their two-step tags.
  const std::vector<uint8_t> bytes = ReadFile(path);
  const WadChunk chunk = FindChunk(bytes, "TAGS");
  const int64_t p = chunk.payload;
  EXPECT_EQ(chunk.payload % 16, 8);  // the chunk's ID starts on a 16-byte boundary
  EXPECT_EQ(Int32At(bytes, p), 1);
  ASSERT_EQ(Int32At(bytes, p + 4), 2);
  EXPECT_EQ((Texts{TextAt(bytes, p + 8), TextAt(bytes, p + 12)}), (Texts{"enemy", "flying"}));
  // With two texts the record count sits at 4 + 4 + 2 * 4 = 16, and the offsets of the three
  // records follow from p + 20.
  ASSERT_EQ(Int32At(bytes, p + 16), 3);
  const int64_t first = Int32At(bytes, p + 20);
  EXPECT_EQ(bytes[static_cast<size_t>(first)], 0);
  EXPECT_EQ(bytes[static_cast<size_t>(first) + 1], kAssetSprite);
  // The index starts at byte 2, right behind the reserved byte and the type byte, so it is not
  // aligned to four bytes. A reader has to put it together from bytes or copy it out.
  EXPECT_EQ(Int32At(bytes, first + 2), 3);
  ASSERT_EQ(Int32At(bytes, first + 6), 2);
  // Each tag offset leads to a slot behind the offset list, and that slot holds the reference to
  // the string. With two tags the offsets lie at 10 and 14 and their slots at 18 and 22.
  for (int64_t i = 0; i < 2; ++i) EXPECT_EQ(Int32At(bytes, first + 10 + 4 * i), first + 18 + 4 * i);
  EXPECT_EQ(TextAt(bytes, first + 22), "flying");
  // A record with two tags takes 1 + 1 + 4 + 4 + 2 * 4 + 2 * 4 = 26 bytes, and no padding follows.
  EXPECT_EQ(Int32At(bytes, p + 24), first + 26);  // records follow each other unaligned

  ASSERT_TRUE(TryLoad(path));
  EXPECT_EQ(Tags(kSprite3), (Texts{"enemy", "flying"}));
  EXPECT_EQ(Tags(kObject0), (Texts{"flying"}));
  // This differs from AddTags with an empty text, which does leave an empty entry behind.
  EXPECT_EQ(TagManager::Get().GetTags(MakeAssetKey(0, kAssetRoom, 7)), nullptr);  // no tags, no entry
  // Archive texts are canonical as they stand: one address per tag across assets.
  EXPECT_TRUE(SameTag(TagManager::Get().GetTags(kSprite3)->back(), TagManager::Get().GetTags(kObject0)->front()));
}

TEST_F(TagsChunkTest, TagsOfSeveralArchivesAndOfScriptsAddUp) {
  TagManager& store = TagManager::Get();
  // The script's tag is stored before the load, so it must stay in front and survive the two
  // archives.
  store.AddTags(kSprite3, Views{"scripted"});
  const std::string first = WriteTags("a.wad", {{kAssetSprite, 3, {"enemy", "flying"}}});
  const std::string second = WriteTags("b.wad", {{kAssetSprite, 3, {"boss", "enemy"}}, {kAssetObject, 0, {"flying"}}});
  const std::string paths[] = {first, second};
  ASSERT_TRUE(WADLoader::TryLoadAll(paths, folder_));
  // The first archive appends enemy and flying behind scripted. The second adds boss and skips
  // enemy, which is already there.
  EXPECT_EQ(Tags(kSprite3), (Texts{"scripted", "enemy", "flying", "boss"}));
  // The left "flying" comes from the first archive and the right one from the second, so both
  // files must share one canonical text. Otherwise the same word would count as two tags.
  EXPECT_TRUE(SameTag(store.GetTags(kSprite3)->at(2), store.GetTags(kObject0)->front()));
  EXPECT_TRUE(store.HasTags(kObject0, Views{"flying"}, true));
}

TEST_F(TagsChunkTest, AnUnknownVersionEndsTheLoadWithALevel2Line) {
  const std::string path = WriteTags("v2.wad", {{kAssetSprite, 3, {"enemy"}}});
  std::vector<uint8_t> bytes = ReadFile(path);
  // The version is the chunk's first field, so this patch changes it and leaves the rest valid.
  // The refusal can come from nothing else.
  PutInt32(bytes, FindChunk(bytes, "TAGS").payload, 2);
  WriteFile(path, bytes);
  EXPECT_FALSE(TryLoad(path));
  EXPECT_EQ(LineWith(2, "TAGS_VERSION"), "unknown TAGS_VERSION:2 expected:1\n");
  // Two lines are expected: the first says what was wrong, the second which chunk ended the load.
  EXPECT_EQ(LineWith(2, "Handler failed"), "Handler failed to parse chunk with ID: TAGS\n");
  EXPECT_EQ(TagManager::Get().GetTags(kSprite3), nullptr);
}

TEST_F(TagsChunkTest, DamagedCountsAndOffsetsEndTheLoadAndChangeNothing) {
  // One record with two tags; positions are relative to the payload (p) and to the record (r).
  struct Case {
    const char* name;
    bool from_record;  // the patch is at r + at, else at p + at
    int64_t at;
    int32_t value;
    const char* line;
  } cases[] = {
      {"negative text count", false, 4, -1, "a table has a negative count"},
      {"text count past the chunk", false, 4, 1000, "TAGS text list lies outside its chunk"},
      {"negative record count", false, 16, -2, "a table has a negative count"},
      {"record count past the chunk", false, 16, 1000, "TAGS asset table lies outside its chunk"},
      {"record outside the chunk", false, 20, 8, "TAGS asset record lies outside its chunk"},
      {"tag count past the chunk", true, 6, 100, "TAGS asset record lies outside its chunk"},
      {"tag offset outside the chunk", true, 10, 8, "TAGS tag reference lies outside its chunk"},
      {"tag offset past the image", true, 10, 1 << 30, "an offset points outside the archive"},
      {"string reference into nothing", true, 18, 12, "a string record is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTags(std::string(c.name) + ".wad", {{kAssetSprite, 3, {"enemy", "flying"}}});
    std::vector<uint8_t> bytes = ReadFile(path);
    const int64_t p = FindChunk(bytes, "TAGS").payload;
    // The record's position is read before the patch, because one case overwrites the very field
    // it comes from.
    const int64_t r = Int32At(bytes, p + 20);
    PutInt32(bytes, (c.from_record ? r : p) + c.at, c.value);
    WriteFile(path, bytes);
    // Without this, a line left by an earlier case could be found again and hide that the present
    // case logged nothing.
    sink_->lines.clear();
    EXPECT_FALSE(TryLoad(path));
    const std::string line = LineWith(2, "chunk TAGS");
    EXPECT_NE(line.find(c.line), std::string::npos) << line;
    // The entry must be absent, not merely empty, so a damaged chunk may not leave a half-filled
    // list. The query below confirms that the tag does not reach the asset either.
    EXPECT_EQ(TagManager::Get().GetTags(kSprite3), nullptr);
    EXPECT_FALSE(TagManager::Get().HasTags(kSprite3, Views{"enemy"}, false));
  }
}

TEST(TagsWriterTest, AFailedWriterIsLeftAlone) {
  // The folder does not exist, so the file cannot be opened and the writer has failed before the
  // first chunk. WriteTagsChunk still has to return normally with records that would need text
  // references and offsets.
  WAD wad((std::filesystem::temp_directory_path() / "no-such-folder" / "tags.wad").string(), false);
  const AssetTagRecord records[] = {{kAssetSprite, 3, {"enemy", "flying"}}, {kAssetObject, 0, {"flying"}}};
  WriteTagsChunk(wad, records);
  EXPECT_FALSE(wad.ok());
  EXPECT_FALSE(wad.Finish());
}

// ---- The script writer

class ResourceTagsWriterTest : public testing::LoadFixture {
 protected:
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  static ztval Array(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }
  // {"data": {"type": type, "value": value, "tags": tags}}
  static ztval Resource(ztval type, ztval value, ztval tags) {
    // The fields are passed as script values and not as numbers or lists, so the error cases can
    // put a wrong kind in any of them.
    QXObjectBase* data = NewPlainObject();
    data->SetOwnValue(InternName("type"), type);
    data->SetOwnValue(InternName("value"), value);
    data->SetOwnValue(InternName("tags"), tags);
    QXObjectBase* element = NewPlainObject();
    element->SetOwnValue(InternName("data"), MakeObjectValue(data));
    return MakeObjectValue(element);
  }
  // Writes an archive whose TAGS chunk comes from the list; "" when it was written, else the error text.
  std::string Write(const std::string& path, ztval list) {
    std::string error;
    TestWad()
        .Custom([&](WAD& wad) {
          // The exception is caught inside the callback, so it does not cut off the writing of the
          // archive around it. The file can then still be read to see what the failed call left in
          // it.
          try {
            WriteResourceTags(wad, list);
          } catch (const ZTScriptException&) {
            // The C++ exception is only the signal; the script error itself is taken from the VM's
            // error state. If that value is no native error, the text becomes "?: ", which still
            // differs from the empty text for success.
            const QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
            error = std::string(e != nullptr ? ErrorKindName(e->kind()) : "?") + ": " +
                    (e != nullptr ? e->message()->text() : "");
          }
        })
        .Write(path);
    return error;
  }
};

TEST_F(ResourceTagsWriterTest, ScriptDescriptionsWriteAChunkTheLoaderReads) {
  const std::string path = Path("scripted.wad");
  // Type and index are given once as an int32 and once as a real, since a script may hold either.
  // Both kinds must lead to the same keys, sprite 3 and object 0.
  const ztval list = Array({Resource(MakeInt32Value(1), MakeRealValue(3), Array({Str("enemy"), Str("boss")})),
                            Resource(MakeRealValue(0), MakeInt32Value(0), Array({Str("enemy")}))});
  ASSERT_EQ(Write(path, list), "");
  ASSERT_TRUE(TryLoad(path));
  EXPECT_EQ(TextsOf(TagManager::Get().GetTags(kSprite3)), (Texts{"enemy", "boss"}));
  EXPECT_EQ(TextsOf(TagManager::Get().GetTags(kObject0)), (Texts{"enemy"}));
}

TEST_F(ResourceTagsWriterTest, BadDescriptionsRaiseBeforeAnythingIsWritten) {
  // This valid element stands in front of the bad one in two cases. A writer that began its chunk
  // while still reading the list would have started it before meeting the error.
  const ztval good = Resource(MakeInt32Value(1), MakeInt32Value(3), Array({Str("enemy")}));
  struct Case {
    const char* name;
    ztval list;
    const char* error;
  } cases[] = {
      {"list not an array", MakeInt32Value(4), "TypeError: type error"},
      {"element not an object", Array({good, Str("x")}), "Error: expected object"},
      {"data not an object", Array({[] {
         QXObjectBase* element = NewPlainObject();
         element->SetOwnValue(InternName("data"), MakeInt32Value(1));
         return MakeObjectValue(element);
       }()}),
       "Error: expected object"},
      {"tags not an array", Array({Resource(MakeInt32Value(1), MakeInt32Value(3), Str("enemy"))}),
       "TypeError: type error"},
      {"tag not a string", Array({good, Resource(MakeInt32Value(1), MakeInt32Value(4), Array({Str("a"), MakeInt32Value(2)}))}),
       "Error: expected string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("bad.wad");
    EXPECT_EQ(Write(path, c.list), c.error);
    const std::vector<uint8_t> bytes = ReadFile(path);
    // The archive is complete although the call failed, so its chunks can be walked. TAGS must be
    // missing altogether; a chunk that was begun and left empty would fail here as well.
    WadChunkWalker walker(WadImage({bytes.data(), bytes.size()}));
    WadChunk chunk;
    while (walker.Next(&chunk)) EXPECT_NE(chunk.id, WadChunkId("TAGS"));
  }
}

}  // namespace
}  // namespace asset_tags_test
}  // namespace zt
