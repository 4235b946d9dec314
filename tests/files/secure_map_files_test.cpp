// Secured map files: the header against a hashlib model of the rule, saves and loads through the save
// area of a temporary folder and through the buffer table, and the texts a load refuses.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "files/buffer.h"
#include "files/files.h"
#include "files_test_support.h"
#include "stdlib/ds_structures.h"
#include "stdlib/stdlib.h"

namespace zt::testing_files {
namespace {

namespace fs = std::filesystem;
ztval S(const char* text) { return MakeStringValueFromCString(text); }
ztval R(double v) { return MakeRealValue(v); }
ztval I(int32_t v) { return MakeInt32Value(v); }
ztval HandleOf(CDS_Base* ds) { return MakeTaggedNativeValue(ds); }
// A value as a short text: strings quoted, numbers as %g.
std::string Show(ztval v) {
  if (const QXString* s = ValueAsString(v)) return "\"" + s->text() + "\"";
  char text[32];
  snprintf(text, sizeof text, "%g", ValueToReal(v));
  return text;
}

class SecureMapTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    for (const BuiltinFamily* family : {&kDSFamily, &kDSListFamily, &kDSMapFamily, &kSecureMapFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }

  fs::path SaveArea() const { return Save(); }
  std::string ReadSaved(const char* name) const { return Read(Save(name)); }
  void WriteSaved(const char* name, const std::string& bytes) const { Write(Save(name), bytes); }
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return Raised(name, std::move(args));
  }
  // A fixed buffer of `size` zero bytes with its cursor at `cursor`, at table slot `id`: the free slots
  // below are filled with buffers of their own.
  static IBuffer& BufferAt(int32_t id, int32_t size, uint32_t cursor) {
    int32_t made = BufferTable::Create(size, kBufferFixed, 1);
    while (made < id) made = BufferTable::Create(size, kBufferFixed, 1);
    EXPECT_EQ(made, id);
    IBuffer& buffer = *GetBuffer(made);
    buffer.cursor = cursor;
    return buffer;
  }
  static std::string Bytes(const IBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
  }
};

// "id <identity or -> <header>" rows and "machine <header>", from secure_map_oracle.py.
std::map<std::string, std::string> OracleHeaders() {
  std::ifstream in(ZT_SECURE_MAP_CASES);
  std::map<std::string, std::string> headers;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, id, header;
    fields >> kind;
    if (kind == "id") {
      fields >> id >> header;
    } else {
      id = "machine";
      fields >> header;
    }
    headers[id] = header;
  }
  return headers;
}

TEST_F(SecureMapTest, HeaderFollowsTheRuleForAnyIdentity) {
  const std::map<std::string, std::string> headers = OracleHeaders();
  ASSERT_EQ(headers.size(), 5u);
  for (const auto& [id, header] : headers) {
    SCOPED_TRACE(id);
    if (id == "machine") {
      EXPECT_EQ(BuildSecureMapHeader(), header);
      EXPECT_TRUE(VerifySecureMapHeader(header + "rest"));
    } else if (id == "-") {
      EXPECT_EQ(BuildSecureMapHeader(std::nullopt), header);
    } else {
      EXPECT_EQ(BuildSecureMapHeader(id), header);
    }
  }
}

TEST_F(SecureMapTest, SavedMapLoadsBackOnThisMachine) {
  CDS_Map* map = NewDSMap();
  const ScopedValueRoot keep(HandleOf(map));
  map->Set(S("name"), S("Ada"));
  map->Set(S("score"), R(12.5));
  CDS_List* list = NewDSList();
  list->Add(R(1));
  list->Add(S("two"));
  map->Add(S("list"), HandleOf(list), kDSMarkList);
  EXPECT_EQ(Show(Call("ds_map_secure_save", {HandleOf(map), S("slot/save.dat")})), "0");

  const ztval loaded = Call("ds_map_secure_load", {S("slot/save.dat")});
  CDS_Map* back = FindDS<CDS_Map>(loaded);
  ASSERT_TRUE(back);
  EXPECT_NE(back, map);
  EXPECT_EQ(back->Size(), 3);
  EXPECT_EQ(Show(back->Find(S("name"))->value), "\"Ada\"");
  EXPECT_EQ(Show(back->Find(S("score"))->value), "12.5");
  EXPECT_EQ(back->Find(S("list"))->mark, kDSMarkList);
  EXPECT_EQ(FindDS<CDS_List>(back->Find(S("list"))->value)->Size(), 2);

  // The text: header, then base64 of the compact JSON and a NUL (for an empty map "{}\0").
  EXPECT_EQ(Show(Call("ds_map_secure_save", {HandleOf(NewDSMap()), S("empty.dat")})), "0");
  EXPECT_EQ(ReadSaved("empty.dat"), OracleHeaders().at("machine") + "e30A");
  // No temporary is left beside the saves.
  int32_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SaveArea())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(SecureMapTest, LoadRefusesTextsOfAnotherMachineOrDamaged) {
  const std::string header = BuildSecureMapHeader();
  std::string other_machine = header;
  other_machine[41] = other_machine[41] == '0' ? '1' : '0';
  struct Row {
    const char* what;
    std::string bytes;
    const char* expected;  // "map" for the default-null wrap
  };
  const Row rows[] = {
      {"one header character changed", other_machine + "e30A", "-1"},
      {"79 bytes", header.substr(0, 79), "-1"},
      {"empty", "", "-1"},
      {"header only", header, "map"},
      {"payload not base64", header + "e3*A", "-1"},
      {"payload not JSON", header + "bm90IGpzb24A", "-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteSaved("case.dat", row.bytes);
    const ztval loaded = Call("ds_map_secure_load", {S("case.dat")});
    if (std::string(row.expected) == "map") {
      CDS_Map* map = FindDS<CDS_Map>(loaded);
      ASSERT_TRUE(map);
      ASSERT_TRUE(map->Find(S("default")));
      EXPECT_TRUE(Is(map->Find(S("default"))->value, ValueKind::Null));
    } else {
      EXPECT_EQ(Show(loaded), row.expected);
    }
  }
  EXPECT_EQ(Show(Call("ds_map_secure_load", {S("missing.dat")})), "-1");
}

TEST_F(SecureMapTest, SaveThatCannotWriteReportsAndKeepsTheOldFile) {
  CDS_Map* map = NewDSMap();
  const ScopedValueRoot keep(HandleOf(map));
  map->Set(S("v"), R(1));
  EXPECT_EQ(Show(Call("ds_map_secure_save", {HandleOf(map), S("keep.dat")})), "0");
  const std::string before = ReadSaved("keep.dat");
  // A folder in the way of the temporary's rename.
  fs::create_directories(SaveArea() / "dir.dat" / "inside");
  EXPECT_EQ(Show(Call("ds_map_secure_save", {HandleOf(map), S("dir.dat")})), "-1");
  // Refused by the save area: a path outside it.
  const std::string outside = (root_ / "keep.dat").string();
  EXPECT_EQ(Show(Call("ds_map_secure_save", {HandleOf(map), S(outside.c_str())})), "-1");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(ReadSaved("keep.dat"), before);
}

TEST_F(SecureMapTest, BuffersHoldTheTextAtTheCursor) {
  CDS_Map* map = NewDSMap();
  const ScopedValueRoot keep(HandleOf(map));
  map->Set(S("k"), S("v"));
  IBuffer& three = BufferAt(3, 200, 5);
  EXPECT_EQ(Show(Call("ds_map_secure_save_buffer", {HandleOf(map), I(3)})), "0");
  const std::string bytes = Bytes(three);
  EXPECT_EQ(bytes.substr(5, 80), BuildSecureMapHeader());
  // {"k":"v"} and its NUL, base64: "eyJrIjoidiJ9AA==", then the bytes after it untouched.
  EXPECT_EQ(bytes.substr(85, 17), std::string("eyJrIjoidiJ9AA==") + '\0');
  three.cursor = 5;
  CDS_Map* back = FindDS<CDS_Map>(Call("ds_map_secure_load_buffer", {I(3)}));
  ASSERT_TRUE(back);
  EXPECT_EQ(Show(back->Find(S("k"))->value), "\"v\"");

  BufferAt(4, 20, 0);
  EXPECT_EQ(Show(Call("ds_map_secure_save_buffer", {HandleOf(map), I(4)})), "-2") << "no room";
  EXPECT_EQ(Show(Call("ds_map_secure_load_buffer", {I(-1)})), "-1");
  EXPECT_EQ(Thrown("ds_map_secure_save_buffer", {HandleOf(map), I(-1)}), "Illegal Buffer Index -1");
  // A deleted buffer's index names none.
  BufferTable::Delete(3);
  EXPECT_EQ(Show(Call("ds_map_secure_load_buffer", {I(3)})), "-1");
  EXPECT_EQ(Thrown("ds_map_secure_save_buffer", {HandleOf(map), I(3)}), "Illegal Buffer Index 3");
  EXPECT_EQ(Show(Call("ds_map_secure_load", {S("x.dat")})), "-1");
}

}  // namespace
}  // namespace zt::testing_files
