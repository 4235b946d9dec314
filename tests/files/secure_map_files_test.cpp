// Secured map files: the header against a hashlib model of the rule, saves and loads through a save area
// in a temporary folder and through a small buffer table, and the texts a load refuses.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "stdlib/json.h"
#include "stdlib/ds_builtins.h"
#include "ds_test_support.h"

namespace zt::testing {
namespace {

namespace fs = std::filesystem;

// The save area of the running test, and a buffer table of byte strings with cursors.
fs::path& SaveArea() {
  static fs::path folder;
  return folder;
}
struct FakeBuffer {
  std::string bytes;
  size_t cursor = 0;
};
std::map<int32_t, FakeBuffer>& Buffers() {
  static std::map<int32_t, FakeBuffer> buffers;
  return buffers;
}

SecureMapHooks TestHooks() {
  SecureMapHooks hooks;
  hooks.save_path = [](std::string_view name) { return (SaveArea() / name).string(); };
  hooks.buffer_size = [](int32_t id) -> int64_t {
    const auto found = Buffers().find(id);
    return found == Buffers().end() ? -1 : static_cast<int64_t>(found->second.bytes.size());
  };
  hooks.buffer_read = [](int32_t id, void* out, int64_t count) -> int64_t {
    FakeBuffer& b = Buffers().at(id);
    const size_t n = std::min(static_cast<size_t>(count), b.bytes.size() - b.cursor);
    b.bytes.copy(static_cast<char*>(out), n, b.cursor);
    b.cursor += n;
    return static_cast<int64_t>(n);
  };
  hooks.buffer_write_text = [](int32_t id, std::string_view text) -> int32_t {
    const auto found = Buffers().find(id);
    if (found == Buffers().end()) RaiseErrorFormat("Illegal Buffer Index %d", id);
    FakeBuffer& b = found->second;
    if (b.cursor + text.size() > b.bytes.size()) return -2;
    b.bytes.replace(b.cursor, text.size(), text);
    b.cursor += text.size();
    return 0;
  };
  return hooks;
}

class SecureMapTest : public DSTest {
 protected:
  void SetUp() override {
    DSTest::SetUp();
    SaveArea() = fs::temp_directory_path() /
                 ("secure_maps_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(SaveArea());
    fs::create_directories(SaveArea());
    Buffers().clear();
    SetSecureMapHooks(TestHooks());
  }
  void TearDown() override {
    fs::remove_all(SaveArea());
    DSTest::TearDown();
  }

  static std::string ReadSaved(const char* name) {
    std::ifstream in(SaveArea() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteSaved(const char* name, const std::string& bytes) {
    std::ofstream(SaveArea() / name, std::ios::binary) << bytes;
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
  // Refused by the save area.
  SecureMapHooks refusing = TestHooks();
  refusing.save_path = [](std::string_view) { return std::string(); };
  SetSecureMapHooks(refusing);
  EXPECT_EQ(Show(Call("ds_map_secure_save", {HandleOf(map), S("keep.dat")})), "-1");
  EXPECT_EQ(ReadSaved("keep.dat"), before);
}

TEST_F(SecureMapTest, BuffersHoldTheTextAtTheCursor) {
  CDS_Map* map = NewDSMap();
  const ScopedValueRoot keep(HandleOf(map));
  map->Set(S("k"), S("v"));
  Buffers()[3] = FakeBuffer{std::string(200, '\0'), 5};
  EXPECT_EQ(Show(Call("ds_map_secure_save_buffer", {HandleOf(map), I(3)})), "0");
  const std::string& bytes = Buffers()[3].bytes;
  EXPECT_EQ(bytes.substr(5, 80), BuildSecureMapHeader());
  // {"k":"v"} and its NUL, base64: "eyJrIjoidiJ9AA==", then the bytes after it untouched.
  EXPECT_EQ(bytes.substr(85, 17), std::string("eyJrIjoidiJ9AA==") + '\0');
  Buffers()[3].cursor = 5;
  CDS_Map* back = FindDS<CDS_Map>(Call("ds_map_secure_load_buffer", {I(3)}));
  ASSERT_TRUE(back);
  EXPECT_EQ(Show(back->Find(S("k"))->value), "\"v\"");

  Buffers()[4] = FakeBuffer{std::string(20, '\0'), 0};
  EXPECT_EQ(Show(Call("ds_map_secure_save_buffer", {HandleOf(map), I(4)})), "-2") << "no room";
  EXPECT_EQ(Show(Call("ds_map_secure_load_buffer", {I(-1)})), "-1");
  EXPECT_EQ(Thrown("ds_map_secure_save_buffer", {HandleOf(map), I(-1)}), "Illegal Buffer Index -1");
  // Without a buffer table no index names a buffer.
  SetSecureMapHooks(SecureMapHooks{});
  EXPECT_EQ(Show(Call("ds_map_secure_load_buffer", {I(3)})), "-1");
  EXPECT_EQ(Thrown("ds_map_secure_save_buffer", {HandleOf(map), I(3)}), "Illegal Buffer Index 3");
  EXPECT_EQ(Show(Call("ds_map_secure_load", {S("x.dat")})), "-1");
}

}  // namespace
}  // namespace zt::testing
