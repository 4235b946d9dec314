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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

bool ReadNothing(WADFile&, int32_t) { return true; }
bool ReadOtherwise(WADFile&, int32_t) { return false; }
bool ReadOptions(WADFile&, int32_t, COptionsZT*) { return true; }
bool ReadObject(WADFile&, int32_t, ZTResource*) { return true; }
bool WriteComponent(QXObjectBase*, WAD&) { return true; }
bool LoadRecordA(WADFile&, int32_t, ZTResource*) { return true; }
// The replacement test tells this loader from LoadRecordA by its address.
bool LoadRecordB(WADFile&, int32_t, ZTResource*) { return false; }

class Family : public ZTResourceImpl<Family> {
 public:
  static constexpr const char* kTypeName = "ZTRegistryTestFamily";
};

// Each case registers its rows in a fresh process; the second registration of a duplicate must end it.
struct DuplicateCase {
  const char* name;
  // Registered in one call and in this order, so the later row is the one that collides.
  std::vector<ArchiveRegistration> rows;
  const char* line;  // the level-2 line, or null when the rows are accepted
};

TEST(RegistriesDeathTest, DuplicatesEndTheProcessWithTheirLine) {
  // A shorter chunk ID is padded with spaces to four characters, so "AB" and "AB  " collide.
  // Component IDs are compared at full length, so "ZT.A" and "ZT.A " do not. Reader and writer of
  // one component are separate entries, as are the same ID in two registries.
  const DuplicateCase cases[] = {
      {"chunk handler twice", {ChunkReader("TAGS", ReadNothing), ChunkReader("TAGS", ReadOtherwise)},
       "Handler already exists for chunk with ID: TAGS\n"},
      {"short chunk ID", {ChunkReader("AB", ReadNothing), ChunkReader("AB  ", ReadNothing)},
       "Handler already exists for chunk with ID: AB  \n"},
      {"options reader twice",
       {OptionsComponent("ZT.Framework", ReadOptions), OptionsComponent("ZT.Framework", ReadOptions)},
       "Handler already exists for component with ID: ZT.Framework\n"},
      {"options writer twice",
       {OptionsComponent("ZT.Core", nullptr, WriteComponent), OptionsComponent("ZT.Core", nullptr, WriteComponent)},
       "Writer already exists for component with ID: ZT.Core\n"},
      {"writer beside a reader", {OptionsComponent("ZT.Framework", ReadOptions), OptionsComponent("ZT.Framework", nullptr, WriteComponent)},
       nullptr},
      {"one ID in two registries",
       {ObjectComponent("ZT.Systems.collision", ReadObject), OptionsComponent("ZT.Systems.collision", ReadOptions)},
       nullptr},
      {"IDs differing in length", {ObjectComponent("ZT.A", ReadObject), ObjectComponent("ZT.A ", ReadObject)},
       nullptr},
      {"resource type and handler under one ID",
       {ResourceChunk<Family>("OBJT", LoadRecordA), ChunkReader("OBJT", ReadNothing)}, nullptr},
  };
  // In this style each child starts the program anew, so it doesn't inherit registrations made
  // earlier in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&] {
      RegisterArchiveReaders(c.rows);
      // Refusal exits with 1. If a duplicate were wrongly accepted, the child would exit with 0
      // and fail the first check below; 7 shows that an accepted case really got past the
      // registration.
      std::exit(c.line ? 0 : 7);  // reached only when every row was accepted
    };
    if (c.line) {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), ::testing::HasSubstr(c.line));
    } else {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(7), "");
    }
  }
}

// These registrations stay in the test process, so the ID must not be one that another test relies
// on.
TEST(RegistriesTest, ASecondResourceTypeReplacesTheFirst) {
  const int32_t id = WadChunkId("RTRP");
  RegisterResourceType(id, Family::GetTypeTag(), Family::Create, LoadRecordA);
  RegisterResourceType(id, Family::GetTypeTag(), Family::Create, LoadRecordB);
  // Stops the test here on null, since the next line reads through the pointer.
  ASSERT_NE(FindResourceType(id), nullptr);
  EXPECT_EQ(FindResourceType(id)->loader, &LoadRecordB);
  EXPECT_EQ(FindResourceType(WadChunkId("RTNO")), nullptr);
  EXPECT_EQ(FindChunkHandler(WadChunkId("RTNO")), nullptr);
}

}  // namespace
}  // namespace zt
