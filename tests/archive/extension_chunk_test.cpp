// The "EXTN" chunk written from script data and read back into the extension list, and the reader's
// refusals of damaged chunks.
#include "archive/extension_chunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/load_fixture.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/vm.h"
#include "extensions/extensions.h"

namespace zt {
namespace {

// Script data as a game describes its extensions.
struct Field {
  const char* name;
  ztval value;
};
// Fields go in as the object's own values under interned names, in the order given. A field left
// out of the braces is simply absent, which the writer's refusal test uses for its missing
// version.
ztval Object(std::vector<Field> fields) {
  QXObjectBase* object = NewPlainObject();
  for (const Field& f : fields) object->SetOwnValue(InternName(f.name), f.value);
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}
ztval S(const char* text) { return MakeStringValueFromCString(text); }
ztval I(int32_t v) { return MakeInt32Value(v); }
ztval Ints(std::vector<int32_t> values) {
  std::vector<ztval> words;
  for (const int32_t v : values) words.push_back(I(v));
  return Array(words);
}

// The external name is derived from the name, so "f1" must read back as "ext_f1"; a reader that
// swapped the two references would show up in the Describe text.
ztval Function(const char* name, int32_t kind, int32_t result, std::vector<int32_t> args) {
  return Object({{"name", S(name)}, {"externalName", S((std::string("ext_") + name).c_str())}, {"kind", I(kind)},
                 {"returnType", I(result)}, {"args", Ints(std::move(args))}});
}
// The final function is the empty string for every file built here, so Describe shows "init/" with
// nothing after the slash.
ztval File(const char* name, int32_t kind, std::vector<ztval> functions) {
  return Object({{"name", S(name)}, {"initFunction", S("init")}, {"finalFunction", S("")}, {"kind", I(kind)},
                 {"functions", Array(std::move(functions))}});
}
ztval Option(const char* name, const char* value, int32_t type) {
  return Object({{"name", S(name)}, {"value", S(value)}, {"optionType", I(type)}});
}
// Only the name sits on the outer object; version, class name, files and options are nested one
// level down under "data", where the writer looks for them. The class name is "Cls" throughout.
ztval Extension(const char* name, const char* version, std::vector<ztval> files, std::vector<ztval> options) {
  return Object({{"name", S(name)},
                 {"data", Object({{"version", S(version)}, {"className", S("Cls")}, {"files", Array(std::move(files))},
                                  {"options", Array(std::move(options))}})}});
}

// One line per extension: its fields, its files with their functions, its options.
std::string Describe(const std::vector<CExtension>& list) {
  // Empty strings leave their separators behind: an extension with no name and no version prints
  // as two spaces and "Cls". Expected texts must keep those spaces.
  std::string out;
  for (const CExtension& e : list) {
    out += e.name + " " + e.version + " " + e.class_name;
    for (const CExtensionFile& f : e.files) {
      out += " | " + f.name + " " + f.init_function + "/" + f.final_function + " " + std::to_string(f.kind);
      for (const CExtensionFunction& fn : f.functions) {
        out += " [" + fn.name + " " + fn.external_name + " " + std::to_string(fn.kind) + " " +
               std::to_string(fn.return_type) + " (";
        // Reads only the first argument_count codes; the comma goes before each code but the
        // first, so {0, 1} gives "0,1" and no codes give "()".
        for (int32_t i = 0; i < fn.argument_count; ++i) out += (i ? "," : "") + std::to_string(fn.argument_types[i]);
        out += ")]";
      }
    }
    for (const CExtensionOption& o : e.options) out += " ; " + o.name + "=" + o.value + ":" + std::to_string(o.option_type);
    out += "\n";
  }
  return out;
}

class ExtensionChunkTest : public testing::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // Loads append to this list and do not replace it, so extensions left by an earlier test would
    // appear in this one's Describe text.
    ExtensionList().clear();
  }
  void TearDown() override {
    ExtensionList().clear();
    LoadFixture::TearDown();
  }

  // Writes a finished archive holding just the extension chunk and returns its path. A failed
  // Finish is recorded without stopping, so the path comes back even then.
  std::string Write(const std::string& name, ztval list) {
    const std::string path = Path(name);
    WAD wad(path, false);
    WriteExtensionsChunk(wad, list);
    EXPECT_TRUE(wad.Finish());
    return path;
  }
  // Call it in the catch block, while the thrown value is still pending. An exception object
  // yields its message; a thrown value of another kind yields its own text.
  static std::string ThrownMessage() {
    QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return e ? std::string(e->message()->view()) : GetThrownValueText();
  }
};

TEST_F(ExtensionChunkTest, WrittenExtensionsReadBackEqual) {
  const ztval list = Array({
      Extension("Alpha", "1.0.0", {File("a.so", 1, {Function("f1", 2, 1, {0, 1}), Function("f2", 11, 0, {})}),
                                   File("b.js", 5, {})},  // the last file has no functions
                {Option("size", "Mw==", 1), Option("on", "MQ==", 0)}),
      Extension("Bare", "2", {}, {Option("label", "aGk=", 2)}),  // no files: the options follow the file table
      Extension("", "", {}, {}),
  });
  ASSERT_TRUE(TryLoad(Write("extn.wad", list)));
  // Option values are compared as the same text that went in: "Mw==" comes back undecoded. Files
  // keep their order, and so do functions and options.
  EXPECT_EQ(Describe(ExtensionList()),
            "Alpha 1.0.0 Cls | a.so init/ 1 [f1 ext_f1 2 1 (0,1)] [f2 ext_f2 11 0 ()] | b.js init/ 5"
            " ; size=Mw==:1 ; on=MQ==:0\n"
            "Bare 2 Cls ; label=aGk=:2\n"
            "  Cls\n");
}

TEST_F(ExtensionChunkTest, ArchivesAppendInLoadOrderAndAnEmptyChunkAddsNothing) {
  const std::string first = Write("one.wad", Array({Extension("Same", "first", {}, {})}));
  const std::string empty = Write("empty.wad", Array({}));
  const std::string second = Write("two.wad", Array({Extension("Same", "second", {}, {})}));
  // The empty archive stands between the other two, so it must neither end the load nor disturb
  // what the first one added. Both extensions named "Same" are kept, and the lookup by name
  // returns the one loaded first.
  const std::string paths[] = {first, empty, second};
  ASSERT_TRUE(WADLoader::TryLoadAll(paths, folder_));
  EXPECT_EQ(Describe(ExtensionList()), "Same first Cls\nSame second Cls\n");
  EXPECT_EQ(FindExtension("Same")->version, "first");
}

TEST_F(ExtensionChunkTest, AZeroEntrySkipsItsRecordAndABodyOffsetOfZeroReadsNothing) {
  const std::string path =
      Write("gap.wad", Array({Extension("First", "1", {}, {}), Extension("Middle", "2", {}, {}),
                              Extension("Third", "3", {}, {})}));
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  const WadChunk chunk = testing::FindChunk(bytes, "EXTN");
  // The count is the first payload word and the three offsets follow at payload + 4, + 8 and + 12.
  // Checking for 3 first makes sure that the word patched next is the second offset.
  ASSERT_EQ(*reinterpret_cast<const int32_t*>(bytes.data() + chunk.payload), 3);
  testing::PutInt32(bytes, chunk.payload + 8, 0);  // the middle entry
  testing::WriteFile(path, bytes);
  ASSERT_TRUE(TryLoad(path));
  EXPECT_EQ(Describe(ExtensionList()), "First 1 Cls\nThird 3 Cls\n");

  // Calls the reader directly, with no loader around it. The list still holds the two extensions
  // of the load above, so a size of 2 shows that offset 0 succeeds and adds nothing.
  WADFile wad(0, path, {bytes.data(), bytes.size()}, nullptr);
  EXPECT_TRUE(ReadExtensionsChunk(wad, 0));
  EXPECT_EQ(ExtensionList().size(), 2u);
}

TEST_F(ExtensionChunkTest, MoreThanSixteenArgumentCodesKeepSixteenAndTheRecordIsSteppedOver) {
  std::vector<int32_t> codes;
  for (int32_t i = 1; i <= 20; ++i) codes.push_back(i);
  const ztval list = Array({Extension("Wide", "1", {File("w.so", 1, {Function("wide", 0, 0, codes)})},
                                      {Option("after", "MQ==", 0)})});
  // The option list has no offset of its own: it starts right after the last function's codes.
  // Stopping after the sixteenth code would take code 17 for the option count, so the option
  // "after" reads back only if all 20 codes are passed.
  ASSERT_TRUE(TryLoad(Write("wide.wad", list)));
  EXPECT_EQ(Describe(ExtensionList()),
            "Wide 1 Cls | w.so init/ 1 [wide ext_wide 0 0 (1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)] ; after=MQ==:0\n");
  // Level 3, where the refusals log at level 2: the surplus is reported but the load still
  // succeeds.
  EXPECT_NE(LineWith(3, "extension function wide has 20 argument types"), "");
}

TEST_F(ExtensionChunkTest, DamagedChunksEndTheLoad) {
  // One extension with one file with one function: payload N, X; record at X = payload + 8.
  const std::string clean = Write("clean.wad", Array({Extension("E", "1", {File("f", 0, {Function("g", 0, 0, {0})})},
                                                                {Option("o", "MQ==", 0)})}));
  const std::vector<uint8_t> bytes = testing::ReadFile(clean);
  const WadChunk chunk = testing::FindChunk(bytes, "EXTN");
  // One count word and one offset come before the extension record, 4 + 4 bytes.
  const int64_t x = chunk.payload + 8;
  // Three string references (12 bytes), the file count at x + 12 and one file offset at x + 16
  // make 20 bytes.
  const int64_t y = x + 20;       // the file record
  // Three string references and the kind (16 bytes), the function count at y + 16 and one function
  // offset make 24 bytes.
  const int64_t z = y + 24;       // the function record
  // Two string references, kind and return type (16 bytes), the code count at z + 16 and one code
  // make 24 bytes. The option count is here and the first option offset is 4 bytes on.
  const int64_t options = z + 24;  // after the function and its one code
  // Each row overwrites one word and names the log line it must cause. Offset 8 is inside the file
  // but ahead of the payload, and the last row's offset is past the chunk's end, so bounds of the
  // whole image would not catch either. A count of 0x7FFFFFFF times 4 bytes does not fit in 32
  // bits.
  const struct {
    const char* name;
    int64_t at;
    int32_t value;
    const char* line;
  } rows[] = {
      {"negative extension count", chunk.payload, -1, "a table has a negative count"},
      {"extension table past the chunk", chunk.payload, 0x100000, "extension table lies outside its chunk"},
      {"extension offset outside the chunk", chunk.payload + 4, 8, "extension record lies outside its chunk"},
      {"file count past the chunk", x + 12, 0x7FFFFFFF, "extension record lies outside its chunk"},
      {"negative function count", y + 16, -3, "a table has a negative count"},
      {"argument codes past the chunk", z + 16, 0x1000, "extension function record lies outside its chunk"},
      {"option count past the chunk", options, 0x1000, "extension option list lies outside its chunk"},
      {"option offset into the string table", options + 4, chunk.payload + chunk.size + 8,
       "extension option record lies outside its chunk"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row, so that damage does not add up and each refusal has a single
    // cause.
    std::vector<uint8_t> damaged = bytes;
    testing::PutInt32(damaged, row.at, row.value);
    const std::string path = Path("damaged.wad");
    testing::WriteFile(path, damaged);
    // Several rows expect the same text, so a line kept from an earlier row would satisfy this
    // one's check.
    sink_->lines.clear();
    ExtensionList().clear();
    EXPECT_FALSE(TryLoad(path));
    EXPECT_NE(LineWith(2, row.line), "") << (sink_->lines.empty() ? "" : sink_->lines.back().text);
    // A refused chunk must leave no partly read extension behind, even when the damage lies deep
    // in its option list.
    EXPECT_TRUE(ExtensionList().empty());
  }
  // The undamaged archive reads, so the offsets above name the fields they mean.
  ASSERT_TRUE(TryLoad(clean));
  EXPECT_EQ(Describe(ExtensionList()), "E 1 Cls | f init/ 0 [g ext_g 0 0 (0)] ; o=MQ==:0\n");
}

TEST_F(ExtensionChunkTest, RecordsSharedOverAndOverAreRefused) {
  // 64 extensions, each of 64 files, each of 64 functions, all one record each: 262,144 functions from a
  // chunk of under a kilobyte, unless the reader counts them against the chunk's size.
  const std::string path = Path("shared.wad");
  {
    WAD wad(path, false);
    wad.BeginChunk("EXTN");
    const int32_t n = 64;
    const int64_t payload = wad.position();
    // The offsets are worked out before anything is written, so the writes below must follow this
    // layout word for word: 260 bytes of top table, 272 for the extension record, 276 for the file
    // record, 20 for the function record and 4 for the option count, 832 in all.
    const int64_t x = payload + 4 + 4 * n;
    const int64_t y = x + 16 + 4 * n;
    const int64_t z = y + 20 + 4 * n;
    // Writes a count of n and then the same offset n times, so all n entries lead to one record.
    auto table = [&](int64_t target) {
      wad.WriteInt32(n);
      for (int32_t i = 0; i < n; ++i) wad.WriteInt32(static_cast<int32_t>(target));
    };
    table(x);
    for (int i = 0; i < 3; ++i) wad.WriteInt32(0);  // names
    table(y);
    for (int i = 0; i < 4; ++i) wad.WriteInt32(0);  // names, kind
    table(z);
    for (int i = 0; i < 5; ++i) wad.WriteInt32(0);  // names, kind, returnType, no codes
    wad.WriteInt32(0);  // no options
    ASSERT_TRUE(wad.Finish());
  }
  EXPECT_FALSE(TryLoad(path));
  EXPECT_NE(LineWith(2, "more extension records than their chunk can hold"), "");
  EXPECT_TRUE(ExtensionList().empty());
}

TEST_F(ExtensionChunkTest, WriterRefusesDataOfTheWrongKind) {
  // Valid data for the row with the bad name, so that the name is the only thing there to refuse.
  const ztval good_data = Object({{"version", S("1")}, {"className", S("C")}, {"files", Array({})},
                                  {"options", Array({})}});
  // Each row has one fault at a different depth. A value that should be an array gives "type
  // error", while objects and strings have their own messages; a missing version is refused in the
  // same words as a name of the wrong kind.
  const struct {
    const char* name;
    ztval list;
    const char* message;
  } rows[] = {
      {"list not an array", S("nope"), "type error"},
      {"element not an object", Array({I(3)}), "expected object"},
      {"name not a string", Array({Object({{"name", I(1)}, {"data", good_data}})}), "expected string"},
      {"data not an object", Array({Object({{"name", S("E")}, {"data", S("d")}})}), "expected object"},
      {"files not an array", Array({Object({{"name", S("E")},
                                            {"data", Object({{"version", S("1")}, {"className", S("C")},
                                                             {"files", I(0)}, {"options", Array({})}})}})}),
       "type error"},
      {"version missing", Array({Object({{"name", S("E")},
                                         {"data", Object({{"className", S("C")}, {"files", Array({})},
                                                          {"options", Array({})}})}})}),
       "expected string"},
      {"args not an array",
       Array({Extension("E", "1", {File("f", 0, {Object({{"name", S("g")}, {"externalName", S("g")}, {"kind", I(0)},
                                                         {"returnType", I(0)}, {"args", S("0,1")}})})}, {})}),
       "type error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new writer for each row, since a throw can leave the chunk half written. These archives
    // are never finished or loaded.
    WAD wad(Path("bad.wad"), false);
    try {
      WriteExtensionsChunk(wad, row.list);
      ADD_FAILURE() << "no error";
    } catch (const ZTScriptException&) {
      EXPECT_EQ(ThrownMessage(), row.message);
    }
  }
}

TEST_F(ExtensionChunkTest, TheWadObjectLendsItsWriter) {
  const std::string path = Path("ref.wad");
  {
    WAD wad(path, false);
    // Before the loan the pointer is refused like any other that is no writer.
    for (const ztval ref : {I(1), MakeRawPointerValue(&wad)}) {
      try {
        WriteExtensionsToWAD(Object({{"Ref", ref}}), Array({}));
        ADD_FAILURE() << "no error";
      } catch (const ZTScriptException&) {
        EXPECT_EQ(ThrownMessage(), "wad_write_extensions - invalid wad object");
      }
    }
    // Declared after the writer, so it ends before the writer is destroyed. The same pointer that
    // was refused above is now accepted.
    const WadWriterLoan loan(wad);
    WriteExtensionsToWAD(Object({{"Ref", MakeRawPointerValue(&wad)}}), Array({Extension("ByRef", "3", {}, {})}));
    ASSERT_TRUE(wad.Finish());
  }
  // The load comes after the block has closed the writer, and reading the extension back shows
  // that the call wrote into this archive.
  ASSERT_TRUE(TryLoad(path));
  EXPECT_EQ(Describe(ExtensionList()), "ByRef 3 Cls\n");
}

}  // namespace
}  // namespace zt
