// Paths: the internal polyline, length and positions against numpy float32, edits and transformations,
// the path builtins' argument rule and errors, and PATH records read back, hostile ones included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "archive/wad_writer.h"
#include "core/boxes.h"
#include "object_test_support.h"
#include "objects/object_world.h"
#include "objects/path_resource.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// Checks path resources at three levels: CPathZT called directly, the path builtins called by
// name, and PATH records written to a temporary WAD and loaded back. Geometry is compared with
// stored single-precision results that ReadPathCases parses into OracleCase; the remaining
// expectations are small shapes worked by hand. PathTest registers the builtin families before
// each test and supplies Path, Call and Failure, and PathReaderTest adds the file round trip on
// top. Several tests rely on ids being handed out in creation order, so creating an extra path
// early in a test can shift what later lines look up.
ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }

struct OracleCase {
  std::string name;
  int32_t kind = 0, closed = 0, precision = 0;
  std::vector<PathPoint> points;
  std::vector<PathInternalPoint> internal;
  float length = 0;
  struct Position {
    // Fraction of the whole length, as passed to GetPosition.
    float t;
    PathPoint at;
  };
  std::vector<Position> positions;
};

// A case is one line of blank-separated words: path, name, kind, closed, precision, then a count
// and x y speed per point, a bar, a count and x y speed distance per polyline point, a bar, the
// length, a bar, a count and t x y speed per sample. A file that cannot be opened yields an empty
// list, which the caller has to reject.
std::vector<OracleCase> ReadPathCases() {
  std::vector<OracleCase> cases;
  std::ifstream in(ZT_PATH_CASES);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, bar;
    words >> tag;
    // An empty line leaves the tag empty, so it is skipped like any other line that is not a case.
    if (tag != "path") continue;
    OracleCase c;
    size_t n = 0;
    words >> c.name >> c.kind >> c.closed >> c.precision >> n;
    c.points.resize(n);
    for (PathPoint& p : c.points) words >> p.x >> p.y >> p.speed;
    // The bar is read only to step over it; n is reused for the size of each list in turn.
    words >> bar >> n;
    c.internal.resize(n);
    for (PathInternalPoint& p : c.internal) words >> p.x >> p.y >> p.speed >> p.distance;
    words >> bar >> c.length >> bar >> n;
    c.positions.resize(n);
    for (auto& p : c.positions) words >> p.t >> p.at.x >> p.at.y >> p.at.speed;
    cases.push_back(std::move(c));
  }
  return cases;
}

class PathTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterBuiltinFamily(kPathResourceFamily);
    RegisterBuiltinFamily(kPathWriterFamily);
    RegisterBuiltinFamily(kPathFamily);
  }
  // The defaults give an open path, whereas a bare NewCPathZT starts out closed.
  static CPathZT* Path(std::vector<PathPoint> points, int32_t kind = 0, bool closed = false, int32_t precision = 4) {
    CPathZT* path = NewCPathZT();
    path->LoadFields(kind, closed, precision, std::move(points));
    return path;
  }
  // A call that raises nothing yields "(no error)", so a missing error shows up as a readable
  // mismatch.
  static std::string Failure(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args)).value_or("(no error)");
  }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltinOrFail(name, std::move(args));
  }
};

TEST_F(PathTest, GeometryMatchesSinglePrecisionOracle) {
  const std::vector<OracleCase> cases = ReadPathCases();
  // Without this floor a missing case file would leave the loop empty and the test would pass
  // having compared nothing.
  ASSERT_GT(cases.size(), 20u);
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CPathZT* path = Path(c.points, c.kind, c.closed != 0, c.precision);
    const auto& got = path->internal_points();
    // Must stop the test here, since the loop below indexes the expected list by the actual size.
    ASSERT_EQ(got.size(), c.internal.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      // Exact comparison on purpose: a wider intermediate or a reordered sum that changes the last
      // bit counts as a failure.
      EXPECT_EQ(got[k].x, c.internal[k].x);
      EXPECT_EQ(got[k].y, c.internal[k].y);
      EXPECT_EQ(got[k].speed, c.internal[k].speed);
      EXPECT_EQ(got[k].distance, c.internal[k].distance);
    }
    EXPECT_EQ(path->GetLength(), c.length);
    for (const auto& p : c.positions) {
      SCOPED_TRACE(p.t);
      const PathPoint at = path->GetPosition(p.t);
      EXPECT_EQ(at.x, p.at.x);
      EXPECT_EQ(at.y, p.at.y);
      EXPECT_EQ(at.speed, p.at.speed);
    }
  }
}

TEST_F(PathTest, NamedShapes) {
  // Length 200 open; the closing diagonal adds sqrt(20000).
  CPathZT* tri = Path({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
  EXPECT_EQ(tri->GetLength(), 200.0f);
  // Half of 200 is 100 units along, exactly the corner; 0.75 is 150 units, 50 up the second leg.
  EXPECT_EQ(tri->GetPosition(0.5f).x, 100.0f);
  EXPECT_EQ(tri->GetPosition(0.5f).y, 0.0f);
  EXPECT_EQ(tri->GetPosition(0.75f).x, 100.0f);
  EXPECT_EQ(tri->GetPosition(0.75f).y, 50.0f);
  // The length has to be recomputed by the setter: it goes from 200 to about 341.42.
  tri->SetClosed(true);
  EXPECT_FLOAT_EQ(tri->GetLength(), 200.0f + std::sqrt(20000.0f));

  CPathZT* empty = NewCPathZT();
  EXPECT_EQ(empty->GetNumPoints(), 0);
  EXPECT_TRUE(empty->GetClosed());
  EXPECT_EQ(empty->GetPrecision(), 4);
  // With no points to interpolate, the position falls back to the origin at speed 100, unlike
  // GetPoint out of range, which reports speed 1.
  const PathPoint none = empty->GetPosition(0.3f);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  EXPECT_EQ(none.speed, 100);
}

TEST_F(PathTest, EditsAndSetters) {
  CPathZT* p = Path({{0, 0, 100}, {10, 0, 50}});
  // The setter clamps to 0..8, while a precision loaded from a record is kept as stored.
  p->SetPrecision(12);
  EXPECT_EQ(p->GetPrecision(), 8);
  p->SetPrecision(-3);
  EXPECT_EQ(p->GetPrecision(), 0);
  p->SetKind(2);
  EXPECT_EQ(p->GetKind(), 0);
  p->SetKind(1);
  EXPECT_EQ(p->GetKind(), 1);
  // Back to straight segments, so that the lengths below are plain sums.
  p->SetKind(0);

  p->InsertPoint(3, 99, 99, 1);  // past the count: nothing
  EXPECT_EQ(p->GetNumPoints(), 2);
  p->InsertPoint(2, 10, 10, 1);  // at the count: appends
  p->InsertPoint(0, -5, 0, 1);
  EXPECT_EQ(p->GetPoint(0).x, -5);
  EXPECT_EQ(p->GetPoint(3).y, 10);
  // The points are now (-5,0), (0,0), (10,0), (10,10): 5 + 10 + 10.
  EXPECT_EQ(p->GetLength(), 25.0f);
  p->ChangePoint(0, 0, 0, 7);
  p->DeletePoint(4);  // out of range
  // Removes the original (0,0) at speed 100, leaving (0,0), (10,0), (10,10) and a length of 20.
  p->DeletePoint(1);
  EXPECT_EQ(p->GetNumPoints(), 3);
  EXPECT_EQ(p->GetPoint(99).speed, 1);  // the default point
  EXPECT_EQ(p->GetPoint(-1).x, 0);
  EXPECT_EQ(p->GetLength(), 20.0f);

  // Source and destination are the same list here, so appending must not be upset by the list
  // growing while it is read.
  p->Append(p);  // doubles
  EXPECT_EQ(p->GetNumPoints(), 6);
  p->Reverse();
  EXPECT_EQ(p->GetPoint(0).x, 10);
  EXPECT_EQ(p->GetPoint(0).y, 10);
  // Speed 7 marks the first point; after doubling and reversing, it comes last.
  EXPECT_EQ(p->GetPoint(5).speed, 7);
  p->Clear();
  EXPECT_EQ(p->GetNumPoints(), 0);
  EXPECT_EQ(p->GetLength(), 0);
}

TEST_F(PathTest, TransformationsAboutTheCentre) {
  // Both points lie on y = 0, so the centre is (50, 0). Rotating by 90 takes the offset (-50, 0)
  // to (0, 50), which is counterclockwise with y pointing down. Scaling by 2 takes the offset -50
  // to -100, giving x = -50; the y factor has nothing to act on.
  struct Case {
    const char* name;
    void (*apply)(CPathZT&);
    PathPoint a, b;
  } cases[] = {
      {"rotate 90", [](CPathZT& p) { p.Rotate(90); }, {50, 50, 100}, {50, -50, 20}},
      {"mirror", [](CPathZT& p) { p.Mirror(); }, {100, 0, 100}, {0, 0, 20}},
      {"flip", [](CPathZT& p) { p.Flip(); }, {0, 0, 100}, {100, 0, 20}},
      {"scale", [](CPathZT& p) { p.Scale(2, 3); }, {-50, 0, 100}, {150, 0, 20}},
      {"shift", [](CPathZT& p) { p.Shift(5, -5); }, {5, -5, 100}, {105, -5, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The differing speeds identify the points: mirroring must move the coordinates but keep the
    // point order.
    CPathZT* p = Path({{0, 0, 100}, {100, 0, 20}});
    c.apply(*p);
    EXPECT_NEAR(p->GetPoint(0).x, c.a.x, 1e-4);
    EXPECT_NEAR(p->GetPoint(0).y, c.a.y, 1e-4);
    EXPECT_EQ(p->GetPoint(0).speed, c.a.speed);
    EXPECT_NEAR(p->GetPoint(1).x, c.b.x, 1e-4);
    EXPECT_NEAR(p->GetPoint(1).y, c.b.y, 1e-4);
    EXPECT_EQ(p->GetPoint(1).speed, c.b.speed);
  }
}

TEST_F(PathTest, PathArgumentRule) {
  // Path k has id k and length k, so the length returned tells which path an argument resolved to.
  for (int k = 0; k < 6; ++k) Path({{0, 0, 100}, {0, static_cast<float>(k), 100}});
  testing::LogRecorder log;
  const std::string notice =
      "1: Deprecated: using a numeric id as a resource ref will no longer be possible in future updates\n";
  // Counts over the whole log so far, so the expected number accumulates from check to check.
  auto notices = [&] {
    size_t n = 0;
    for (const std::string& line : log.lines()) n += line == notice;
    return n;
  };
  // -1 is answered with -1, without a notice or an error, while -2 below raises.
  EXPECT_EQ(ValueToReal(Call("path_get_length", {Int(-1)})), -1);
  EXPECT_EQ(notices(), 0u);
  EXPECT_EQ(ValueToReal(Call("path_get_length", {Int(5)})), 5);
  // The fraction is dropped: rounding 5.7 would give id 6, which does not exist.
  EXPECT_EQ(ValueToReal(Call("path_get_length", {Real(5.7)})), 5);
  EXPECT_EQ(notices(), 2u);
  for (ztval bad : {Int(-2), MakeStringValueFromCString("a"), kUndefinedValue}) {
    const std::string failure = Failure("path_get_length", {bad});
    EXPECT_NE(failure.find("ref"), std::string::npos) << failure;
    EXPECT_NE(failure.find("value was not an asset ref"), std::string::npos) << failure;
  }
  // path_exists never raises.
  EXPECT_FALSE(ValueToBool(Call("path_exists", {MakeStringValueFromCString("a")})));
  EXPECT_FALSE(ValueToBool(Call("path_exists", {Int(-2)})));
  EXPECT_TRUE(ValueToBool(Call("path_exists", {Int(3)})));
}

TEST_F(PathTest, DeletedPathsAndErrors) {
  const ztval p = Call("path_add");
  Call("path_add_point", {p, Real(0), Real(0), Real(100)});
  Call("path_add_point", {p, Real(30), Real(40), Real(100)});
  // 50 out to (30, 40) and 50 back.
  EXPECT_EQ(ValueToReal(Call("path_get_length", {p})), 100);  // new paths are closed
  EXPECT_EQ(ValueToReal(Call("path_get_point_speed", {p, Int(99)})), 1);
  EXPECT_EQ(ValueToReal(Call("path_get_point_x", {p, Int(99)})), 0);

  // Taken before the deletion, so the copy must own its points to survive it.
  const ztval copy = Call("path_duplicate", {p});
  EXPECT_EQ(ValueToReal(Call("path_get_number", {copy})), 2);
  EXPECT_TRUE(ValueToBool(Call("path_delete", {p})));
  // These getters answer a deleted path with fixed values instead of raising; path_get_name in the
  // table below does raise.
  EXPECT_EQ(ValueToReal(Call("path_get_length", {p})), -1);
  EXPECT_EQ(ValueToReal(Call("path_get_precision", {p})), 0);
  EXPECT_FALSE(ValueToBool(Call("path_get_closed", {p})));
  EXPECT_FALSE(ValueToBool(Call("path_exists", {p})));
  EXPECT_EQ(Failure("path_delete", {p}), "Trying to delete non-existing path.");
  // Ids are not reused.
  const ztval next = Call("path_add");
  // The freed id is lower than the copy's and is still passed over, so p keeps referring to a
  // deleted path in the table below.
  EXPECT_EQ(ValueToPathResource(next)->index(), ValueToPathResource(copy)->index() + 1);

  // The first row passes the same deleted path twice and still expects the self-assignment
  // message, so that check has to come before the existence checks. The next two rows show the
  // argument order: destination first, then source.
  struct Case {
    const char* builtin;
    std::vector<ztval> args;
    const char* message;
  } cases[] = {
      {"path_assign", {p, p}, "ERROR: Can not assign a path to itself!"},
      {"path_assign", {copy, p}, "Error assigning a path. Source Path does not exist."},
      {"path_assign", {p, copy}, "Error assigning a path. Destination Path does not exist."},
      {"path_append", {copy, p}, "Appending with non-existing path."},
      {"path_duplicate", {p}, "Trying to duplicate non-existing path."},
      {"path_get_name", {p}, "asset not found"},
      {"draw_path", {p, Real(0), Real(0), MakeBoolValue(true)}, "Trying to drawn non-existing path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    EXPECT_EQ(Failure(c.builtin, c.args), c.message);
  }
  EXPECT_EQ(ValueToReal(Call("path_get_number", {copy})), 2);  // untouched by the failures
}

// ---- PATH records

class PathReaderTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    // The process id keeps test processes running in parallel from overwriting each other's file.
    path_ = ::testing::TempDir() + "path_test_" + std::to_string(::getpid()) + ".wad";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    PathTest::TearDown();
  }
  // One PATH chunk of records, each given as its words after the name.
  bool Load(const std::vector<std::vector<uint32_t>>& records) {
    {
      // The inner scope destroys the writer before the loader opens the same path.
      WAD wad(path_, false);
      wad.BeginChunk("PATH");
      const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(records.size()));
      for (size_t k = 0; k < records.size(); ++k) {
        // Has to run just before the record's first word, because the slot receives the position
        // where the record starts.
        wad.FillOffsetSlot(slots[k]);
        wad.WriteStringRef("pth_" + std::to_string(k));
        // The words are kind, closed, precision and point count, then x, y and speed per point as
        // float bits. The cast to signed keeps the bit pattern.
        for (uint32_t w : records[k]) wad.WriteInt32(static_cast<int32_t>(w));
      }
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    return WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir());
  }
  std::string path_;
};

// Carries a float through the integer words bit for bit, so F(1.0f) is 0x3F800000 and a NaN stays
// a NaN.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

TEST_F(PathReaderTest, RecordsLoadAsStored) {
  // closed 7 is closed; precision 12 is kept; the smooth path still subdivides no deeper than 12 levels.
  ASSERT_TRUE(Load({{1, 7, 12, 3, F(0), F(0), F(100), F(4096), F(0), F(50), F(4096), F(4096), F(100)},
                    {0, 0, 4, 2, F(0), F(0), F(100), F(3), F(4), F(100)}}));
  // Looks the path up by name on the global object, so this also checks that loading publishes it
  // there; the second record is fetched by id instead.
  const CPathZT* smooth = ValueToPathResource(GetGlobalObject()->GetOwnValue(InternName("pth_0")));
  ASSERT_NE(smooth, nullptr);
  EXPECT_TRUE(smooth->GetClosed());
  EXPECT_EQ(smooth->GetPrecision(), 12);
  // Three pieces of at most 2^12 - 1 points each, and the closing point.
  EXPECT_LE(smooth->internal_points().size(), 3u * 4095 + 1);
  // The lower bound shows that the curve really is subdivided far beyond its three stored points.
  EXPECT_GT(smooth->internal_points().size(), 3u * 1000);
  const CPathZT* straight = ResolvePath(1);
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight->name(), "pth_1");
  EXPECT_EQ(straight->GetLength(), 5.0f);
}

TEST_F(PathReaderTest, HostileRecordsAreRefusedOrDefined) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Counts that run past the chunk or are negative end the load.
  EXPECT_FALSE(Load({{0, 1, 4, 0x7fffffff, F(0), F(0), F(100)}}));
  EXPECT_FALSE(Load({{0, 1, 4, static_cast<uint32_t>(-1)}}));
  EXPECT_FALSE(Load({{0, 1, 4}}));  // the record itself is cut short
  // A precision of 2^31 and points that are not numbers load with a defined result.
  ASSERT_TRUE(Load({{1, 1, 0x80000000u, 3, F(nan), F(0), F(100), F(10), F(nan), F(100), F(1e38f), F(-1e38f), F(1)}}));
  // Takes the newest slot rather than a fixed id, so the check does not depend on what the refused
  // loads above left behind.
  const CPathZT* odd = ResolvePath(PathSlotCount() - 1);
  ASSERT_NE(odd, nullptr);
  // Read as signed, the stored word is -2147483648, and it is kept rather than clamped.
  EXPECT_EQ(odd->GetPrecision(), static_cast<int32_t>(0x80000000u));
  EXPECT_TRUE(odd->internal_points().empty());  // depth below 0 subdivides nothing
  (void)odd->GetPosition(0.5f);
}

}  // namespace
}  // namespace zt
