// The debug-information reader over files laid out by make_qxdebug.py: display names of event and plain
// scripts, the name map, skipped chunks, the Windows path split, and damaged files refused whole.
#include "debugger/debug_info.h"

#include <gtest/gtest.h>

#include <string>

#include "core/name_table.h"
#include "script/vm.h"

namespace zt {
namespace {

std::string Fixture(const char* name) { return std::string(ZT_QXDEBUG_FIXTURES) + "/" + name; }

class DebugInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScriptVM(0, false, 1); }
  void TearDown() override { ShutdownScriptVM(true); }

  std::unique_ptr<DebugInfo> Read(const char* name) {
    DebugInfoResult result = ReadDebugInfo(Fixture(name));
    // EXPECT, since the ASSERT macros return void and cannot be used in a function that returns a
    // value.
    EXPECT_NE(result.info, nullptr) << result.error;
    return std::move(result.info);
  }
};

TEST_F(DebugInfoTest, EventScriptsTakeTheirObjectsNameAndPlainScriptsKeepTheStem) {
  // Step_0 is the file's stem; an event script is shown as ztl_, its object's name, an underscore
  // and that stem, while source_name keeps the bare stem.
  const auto info = Read("player.qxdebug");
  ASSERT_EQ(info->scripts.size(), 2u);
  const ScriptInfo& step = *info->scripts[0];
  EXPECT_EQ(step.display_name, "ztl_obj_player_Step_0");  // the first user names it; obj_other does not
  EXPECT_EQ(step.script_name, "objects/obj_player/Step_0.ztl");
  EXPECT_EQ(step.extension, "ztl");
  EXPECT_TRUE(step.event_code);
  EXPECT_EQ(step.object_index, 0u);
  EXPECT_EQ(step.source_name, "Step_0");
  EXPECT_EQ(info->scripts[1]->display_name, "helper");
  EXPECT_EQ(info->scripts[1]->index, 1u);
  EXPECT_EQ(info->scripts[1]->source_name, "helper");
  ASSERT_EQ(info->plain_scripts.size(), 1u);
  // The plain list shares the script objects of the full list, so both hold the same pointer.
  EXPECT_EQ(info->plain_scripts[0], info->scripts[1]);
  ASSERT_EQ(info->objects.size(), 2u);
  EXPECT_EQ(info->objects[0].name, "obj_player");
  ASSERT_EQ(info->objects[0].events.size(), 2u);
  EXPECT_EQ(info->objects[0].events[1].type, 0);
  EXPECT_EQ(info->objects[0].events[1].script, info->scripts[0]);
  // The name map is keyed by the full script name, not by the display name.
  EXPECT_EQ(info->FindByName(InternName("scripts/helper/helper.ztl")), info->scripts[1].get());

  const auto unused = Read("unused.qxdebug");
  // The stem looks like an event's, but no object uses this script, so it counts as plain and
  // keeps its stem.
  EXPECT_EQ(unused->scripts[0]->display_name, "Step_0");
  EXPECT_FALSE(unused->scripts[0]->event_code);
  ASSERT_EQ(unused->plain_scripts.size(), 1u);
  EXPECT_EQ(unused->objects.size(), 1u);
}

TEST_F(DebugInfoTest, EdgeFilesReadAsTheyShould) {
  // A header with no chunks is a valid, empty result and not a damaged file.
  const auto empty = Read("header_only.qxdebug");
  EXPECT_TRUE(empty->scripts.empty() && empty->plain_scripts.empty() && empty->objects.empty());
  EXPECT_EQ(empty->names.count(), 0u);

  const auto dup = Read("duplicate.qxdebug");
  ASSERT_EQ(dup->scripts.size(), 2u);
  // Both entries stay in the list; the name map answers with the later one.
  EXPECT_EQ(dup->FindByName(InternName("dup.ztl")), dup->scripts[1].get());

  const auto junk = Read("unknown_chunk.qxdebug");
  ASSERT_EQ(junk->scripts.size(), 1u);
  EXPECT_EQ(junk->scripts[0]->display_name, "ztl_obj_player_Step_0");

  const auto stream = Read("stream.qxdebug");
  // Only the last extension goes from the display name, and ScriptInfo stores it without the dot
  // that SplitWindowsPath keeps.
  EXPECT_EQ(stream->scripts[0]->display_name, "b.c");
  EXPECT_EQ(stream->scripts[0]->extension, "ztl");

  const auto sources = Read("extra_sources.qxdebug");
  EXPECT_EQ(sources->scripts[0]->source_name, "one");
}

TEST_F(DebugInfoTest, AddressesResolveToTheFirstScriptWhoseRangeHoldsThem) {
  const auto dup = Read("duplicate.qxdebug");  // [0, 10) and [50, 60)
  EXPECT_EQ(dup->FindByAddress(0), dup->scripts[0].get());
  EXPECT_EQ(dup->FindByAddress(9), dup->scripts[0].get());
  // Ranges are half-open: the first script ends at 9, and address 10, its base plus size, belongs
  // to none.
  EXPECT_EQ(dup->FindByAddress(10), nullptr);
  EXPECT_EQ(dup->FindByAddress(59), dup->scripts[1].get());
  EXPECT_EQ(dup->FindByAddress(60), nullptr);
}

TEST_F(DebugInfoTest, MissingAndDamagedFilesAreRefusedWithTheirTexts) {
  const std::string missing = Fixture("absent.qxdebug");
  DebugInfoResult none = ReadDebugInfo(missing);
  EXPECT_EQ(none.info, nullptr);
  // A file that cannot be opened and one that cannot be parsed give different texts, and both
  // carry the path as it was passed in.
  EXPECT_EQ(none.error, "Couldn't open qxdebug file: '" + missing + "'");
  for (const char* name :
       {"malformed_short_header.qxdebug", "malformed_chunk_past_end.qxdebug",
        "malformed_truncated_chunk_header.qxdebug", "malformed_script_index_out_of_range.qxdebug",
        "malformed_huge_count.qxdebug", "malformed_record_offset_outside.qxdebug",
        "malformed_objects_before_scripts.qxdebug", "malformed_name_without_nul.qxdebug",
        "malformed_two_script_chunks.qxdebug"}) {
    SCOPED_TRACE(name);
    DebugInfoResult result = ReadDebugInfo(Fixture(name));
    // A damaged file yields no partial result, only the error.
    EXPECT_EQ(result.info, nullptr);
    EXPECT_EQ(result.error, "Malformed qxdebug file: '" + Fixture(name) + "'");
  }
}

TEST(WindowsPathTest, SplitsAsAWindowsPath) {
  struct Case {
    const char* path;
    const char* file_name;
    const char* stem;
    const char* extension;
  };
  // Worked out by hand from the path rules.
  const Case cases[] = {
      {"C:\\a\\b.c.ztl:x", "b.c.ztl", "b.c", ".ztl"},
      {"objects/obj_player/Step_0.ztl", "Step_0.ztl", "Step_0", ".ztl"},
      {"C:b.ztl", "b.ztl", "b", ".ztl"},
      {"a/b\\c.d", "c.d", "c", ".d"},
      {".gitignore", ".gitignore", ".gitignore", ""},
      {"dir/..", "..", "..", ""},
      {"dir/.", ".", ".", ""},
      {"x", "x", "x", ""},
      {"name.", "name.", "name", "."},
      {"..a.b", "..a.b", "..a", ".b"},
      {"noext", "noext", "noext", ""},
      {"dir/", "", "", ""},
      {"", "", "", ""},
      {"d:\\s.ztl:stream:$DATA", "s.ztl", "s", ".ztl"},
  };
  // Both slashes separate, a drive prefix and a stream suffix are dropped, and the last dot starts
  // the extension, dot included. C:\a\b.c.ztl:x gives b.c.ztl, then b.c and .ztl. A leading dot
  // starts none, so .gitignore is all stem, and . and .. have none either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const WindowsPathName split = SplitWindowsPath(c.path);
    EXPECT_EQ(split.file_name, c.file_name);
    EXPECT_EQ(split.stem, c.stem);
    EXPECT_EQ(split.extension, c.extension);
  }
}

}  // namespace
}  // namespace zt
