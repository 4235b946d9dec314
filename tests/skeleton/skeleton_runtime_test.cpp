// The skeleton runtime against the numpy writer's world vertices, and its loaders, state and geometry on
// small fixtures that show each fault.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "skeleton/skeleton.h"

namespace zt::skeleton {
namespace {

// A file that can't be opened gives an empty string, not an error here; the checks after each load
// in SetUp catch it. Binary mode keeps the bytes as they are.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The value must be an array of numbers; integers are accepted and widened.
std::vector<double> Doubles(const rapidjson::Value& a) {
  std::vector<double> out;
  for (const auto& v : a.GetArray()) out.push_back(v.GetDouble());
  return out;
}

void ExpectNear(const std::vector<float>& got, const std::vector<double>& want, const std::string& what) {
  // The fatal check leaves this helper when the sizes differ, so the loop can't index past the
  // shorter vector. The caller carries on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
}

// A copy of what an event carried, taken inside the listener so that the comparison can wait until
// the end of the test.
struct Recorded {
  std::string name, string;
  float time;
  int i;
  float f;
};

// Loads the atlas, the skeleton and the writer's expected values, then builds one skeleton and one
// animation state on them. Tests move time with state->Update and call Check, which poses the
// skeleton and compares it; events pile up in a vector across those calls.
class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = ZT_SKELETON_ORACLE_DIR;
    std::string error;
    atlas = ReadAtlas(ReadFile(dir + "/skeleton.atlas"), &error);
    ASSERT_TRUE(atlas) << error;
    data = ReadSkeletonData(ReadFile(dir + "/skeleton.json"), *atlas, &error);
    ASSERT_TRUE(data) << error;
    expected.Parse(ReadFile(dir + "/expected.json").c_str());
    // A missing or malformed file leaves the document null, so this stops the test before any
    // lookup by name.
    ASSERT_TRUE(expected.IsObject());
    skeleton = std::make_unique<Skeleton>(*data);
    // The writer's placement is listed as x, y, scale x, scale y. World vertices match only if the
    // skeleton stands in the same place with the same y direction.
    const auto sk = Doubles(expected["skeleton"]);
    skeleton->x = static_cast<float>(sk[0]), skeleton->y = static_cast<float>(sk[1]);
    skeleton->scale_x = static_cast<float>(sk[2]), skeleton->scale_y = static_cast<float>(sk[3]);
    skeleton->y_down = true;
    state_data = std::make_unique<AnimationStateData>(*data);
    state = std::make_unique<AnimationState>(*state_data);
    state->listener = [this](StateEventType type, TrackEntry&, const Event* e) {
      if (type != StateEventType::Event) return;
      // An event without a string of its own reports the one from its definition, so the resolved
      // text is recorded.
      events.push_back({e->data->name, e->has_string ? e->string_value : e->data->string_value, e->time,
                        e->int_value, e->float_value});
    };
  }

  // Poses and compares every attachment's world vertices with the writer's case.
  void Check(const char* name) {
    SCOPED_TRACE(name);
    // The order matters: Apply sets the bones' local pose and fires the events that are due,
    // UpdateWorldTransform turns that pose into world matrices, and the vertices and bounds below
    // are computed from those.
    state->Apply(*skeleton);
    skeleton->UpdateWorldTransform();
    const rapidjson::Value& c = expected["cases"][name];
    // Four corners of x and y. The last two arguments of the vertex calls are the offset of the
    // first value and the stride between vertices.
    std::vector<float> v(8);
    Slot& body = *skeleton->FindSlot("body");
    ComputeRegionWorldVertices(static_cast<RegionAttachment&>(*body.attachment), *body.bone, v.data(), 0, 2);
    ExpectNear(v, Doubles(c["region"]), "region");
    for (const char* slot_name : {"skin", "hitbox", "clip"}) {
      Slot& slot = *skeleton->FindSlot(slot_name);
      // The casts are unchecked: they rely on the fixture's skeleton keeping a region in "body"
      // and vertex attachments in these three slots.
      auto& va = static_cast<VertexAttachment&>(*slot.attachment);
      v.assign(static_cast<size_t>(va.world_vertices_length), 0);
      ComputeWorldVertices(va, slot, *skeleton, v.data(), 0, 2);
      // The expected file names its results by kind, not by slot: "skin" is compared with "mesh"
      // and "hitbox" with "box", while "clip" is the same in both.
      const char* key = std::string(slot_name) == "skin" ? "mesh" : std::string(slot_name) == "hitbox" ? "box" : "clip";
      ExpectNear(v, Doubles(c[key]), key);
    }
    SkeletonBounds bounds;
    bounds.Update(*skeleton, true);
    ExpectNear({bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y}, Doubles(c["bounds"]), "bounds");
    for (size_t i = 0; i < skeleton->bones.size(); ++i) {
      const Bone& b = skeleton->bones[i];
      // The writer lists a bone as its 2 x 2 matrix a, b, c, d followed by the world position, and
      // in the same bone order as the skeleton.
      ExpectNear({b.a, b.b, b.c, b.d, b.world_x, b.world_y}, Doubles(c["bones"][static_cast<unsigned>(i)]), "bone");
    }
  }

  // Declared in the order they are built. Destruction runs the other way, so the state goes before
  // its state data, and the skeleton before the data it was made from.
  std::unique_ptr<Atlas> atlas;
  std::unique_ptr<SkeletonData> data;
  std::unique_ptr<Skeleton> skeleton;
  std::unique_ptr<AnimationStateData> state_data;
  std::unique_ptr<AnimationState> state;
  rapidjson::Document expected;
  std::vector<Recorded> events;
};

TEST_F(OracleTest, WorldVerticesOverTimeAndEvents) {
  ASSERT_TRUE(state->SetAnimation(0, data->FindAnimation("swing"), true));
  Check("swing@0.0");
  EXPECT_TRUE(events.empty());
  // Update only moves the time on; the Apply inside Check fires the events passed on the way. The
  // comparison below therefore covers the events of all three checks together.
  state->Update(0.25f);
  Check("swing@0.25");
  state->Update(0.25f);
  Check("swing@0.5");
  const auto& want = expected["events"];
  ASSERT_EQ(events.size(), want.Size());
  for (unsigned i = 0; i < want.Size(); ++i) {
    // An expected event is an array of name, time, int, float and string, in that order.
    EXPECT_EQ(events[i].name, want[i][0].GetString());
    EXPECT_FLOAT_EQ(events[i].time, static_cast<float>(want[i][1].GetDouble()));
    EXPECT_EQ(events[i].i, want[i][2].GetInt());
    EXPECT_FLOAT_EQ(events[i].f, static_cast<float>(want[i][3].GetDouble()));
    EXPECT_EQ(events[i].string, want[i][4].GetString());
  }
}

TEST_F(OracleTest, HalfMixedPose) {
  state->SetAnimation(0, data->FindAnimation("stand"), true);
  state->Update(0.3f);
  // The mix time has to be set before the second SetAnimation, which is where the new entry picks
  // it up. At 0.2 s of 0.4 s the ratio is 0.5.
  state_data->SetMix("stand", "swing", 0.4f);
  TrackEntry* e = state->SetAnimation(0, data->FindAnimation("swing"), true);
  ASSERT_TRUE(e->mixing_from);
  state->Update(0.2f);
  EXPECT_FLOAT_EQ(e->MixRatio(), 0.5f);
  Check("mix");
  // Once the mix is over the older entry is let go.
  state->Update(0.25f);
  // 0.2 + 0.25 = 0.45 s is past the 0.4 s mix, and Update alone is enough to drop the entry.
  EXPECT_FALSE(e->mixing_from);
}

TEST_F(OracleTest, TrimmedAndRotatedRegionsTextureCoordinates) {
  const auto& region = static_cast<RegionAttachment&>(*skeleton->FindSlot("body")->attachment);
  ExpectNear(std::vector<float>(region.uvs.begin(), region.uvs.end()), Doubles(expected["uvs"]["region"]), "region");
  const auto& mesh = static_cast<MeshAttachment&>(*skeleton->FindSlot("skin")->attachment);
  ExpectNear(mesh.uvs, Doubles(expected["uvs"]["mesh"]), "mesh");
  EXPECT_TRUE(atlas->pages[1].premultiplied);
  EXPECT_FALSE(atlas->pages[0].premultiplied);
}

// For each transform mode, builds a two-bone skeleton from the writer's parent and child values
// and compares the child's world matrix. The mode is the only thing that changes between rounds.
TEST_F(OracleTest, TransformModes) {
  const auto& modes = expected["modes"];
  for (const auto& m : modes["worlds"].GetObject()) {
    SCOPED_TRACE(m.name.GetString());
    // The parent's object is left open here so that the loop can append its keys, each with a
    // leading comma; the next literal closes it and opens the child the same way.
    std::string json = R"({"bones":[{"name":"p")";
    for (const auto& k : modes["parent"].GetObject())
      json += std::string(",\"") + k.name.GetString() + "\":" + std::to_string(k.value.GetDouble());
    json += R"(},{"name":"c","parent":"p","transform":")" + std::string(m.name.GetString()) + "\"";
    for (const auto& k : modes["child"].GetObject())
      json += std::string(",\"") + k.name.GetString() + "\":" + std::to_string(k.value.GetDouble());
    json += "}]}";
    std::string error;
    auto d = ReadSkeletonData(json, *atlas, &error);
    ASSERT_TRUE(d) << error;
    Skeleton s(*d);
    // The writer's results include the skeleton's own placement, so it is copied from the fixture.
    s.x = skeleton->x, s.y = skeleton->y, s.scale_x = skeleton->scale_x, s.scale_y = skeleton->scale_y;
    s.y_down = true;
    s.UpdateWorldTransform();
    // Bones keep the order of the JSON, so the child is at index 1.
    const Bone& c = s.bones[1];
    ExpectNear({c.a, c.b, c.c, c.d, c.world_x, c.world_y}, Doubles(m.value), "child");
  }
}

// ---- Loaders ------------------------------------------------------------------------------------------------

constexpr const char* kAtlas = "p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 4, 4\n";

TEST(SkeletonAtlas, PagesKeepTheirPathsAndRegionsFollowTheirSize) {
  std::string error;
  auto atlas = ReadAtlas(std::string(kAtlas) + "\nq.png\nsize: 4, 4\nb\n  bounds: 0, 0, 2, 2\n", &error);
  ASSERT_TRUE(atlas) << error;
  ASSERT_EQ(atlas->pages.size(), 2u);
  EXPECT_EQ(atlas->pages[0].name, "p.png");
  EXPECT_EQ(atlas->pages[1].name, "q.png");
  ASSERT_EQ(atlas->regions.size(), 2u);
  EXPECT_EQ(atlas->regions[1].page, 1);
  for (AtlasPage& page : atlas->pages) page.width = 16, page.height = 16;  // the texture decides the page size
  // Has to run after the page sizes are set. The region is 4 wide: on the 8-wide page of the text
  // u2 would be 0.5, on the 16-wide texture it is 0.25.
  FitRegionsToPages(*atlas);
  EXPECT_FLOAT_EQ(atlas->regions[0].u2, 4.0f / 16);  // from the texture's size, not the text's
}

// Each text has one fault, and a refusal must come with a message. In the fourth, x 6 plus width 4
// reaches 10 on a page 8 wide.
TEST(SkeletonAtlas, MalformedTextsAreRefused) {
  const char* cases[] = {
      "",                                                      // no pages
      "size: 4, 4\n",                                          // a key outside any page
      "p.png\nsize: 8, 8\nr\n  xy: 0\n  size: 4, 4\n",         // xy needs two numbers
      "p.png\nsize: 8, 8\nr\n  xy: 6, 0\n  size: 4, 4\n",      // outside its page
      "p.png\nsize: 8, 8\nr\n  size: 4, 4\n",                  // no position
      "p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 4, x\n",      // not a number
      "p.png\nsize: 8, 8\nr\n  rotate: 45\n  bounds: 0, 0, 1, 1\n",  // only quarter turns
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ReadAtlas(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SkeletonJson, BadReferencesDropTheData) {
  // The error pointer is optional: null is accepted when the message isn't wanted.
  auto atlas = ReadAtlas(kAtlas, nullptr);
  ASSERT_TRUE(atlas);
  const std::string bones = R"("bones":[{"name":"root"},{"name":"b","parent":"root"}])";
  const std::string slot = R"("slots":[{"name":"s","bone":"b"}])";
  // Builds a skeleton with one mesh of three vertices. Six numbers are plain x, y pairs. The
  // longer lists are weighted: a count of bones, then bone index, x, y and weight for each. So
  // 2,0,1,1,0.5,1,1,1,0.5 is one vertex shared half and half by bones 0 and 1.
  auto mesh = [&](const std::string& vertices, const std::string& triangles) {
    return "{" + bones + "," + slot + R"(,"skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh",)" +
           R"("path":"r","uvs":[0,0,1,0,1,1],"triangles":)" + triangles + R"(,"vertices":)" + vertices + "}}}}]}";
  };
  const std::string good_mesh = mesh("[0,0,1,0,1,1]", "[0,1,2]");
  std::string error;
  // The plain and the weighted form must load first; otherwise the mesh cases below could fail
  // because of the template and prove nothing about their own fault.
  ASSERT_TRUE(ReadSkeletonData(good_mesh, *atlas, &error)) << error;
  ASSERT_TRUE(ReadSkeletonData(mesh("[1,0,0,0,1, 1,1,1,0,1, 2,0,1,1,0.5,1,1,1,0.5]", "[0,1,2]"), *atlas, &error))
      << error;
  // Where a case cuts two characters off bones, it removes the closing brace and bracket, leaving
  // the second bone open for one more key.
  const std::string cases[] = {
      "{\"bones\":[",                                                          // not JSON
      R"({"bones":[{"name":"a","parent":"nobody"}]})",                         // unknown parent
      R"({"bones":[{"name":"a"},{"name":"b"}]})",                              // two roots
      "{" + bones + R"(,"slots":[{"name":"s","bone":"x"}]})",                  // slot on no bone
      "{" + bones + R"(,"slots":[{"name":"s","bone":"b","attachment":"none"}]})",  // setup attachment no skin has
      mesh("[0,0,1,0,1,1]", "[0,1,3]"),                                        // triangle index past the vertices
      mesh("[1,5,0,0,1, 1,1,1,0,1, 1,0,1,1,1]", "[0,1,2]"),                    // weight on bone 5 of 2
      mesh("[1,0,0,0,1, 1,1,1,0,1]", "[0,1,2]"),                               // weights end early
      // Numbers past int's or float's range (undefined to convert: UBSan reports them).
      mesh("[1,1e23,0,0,1, 1,1,1,0,1, 1,0,1,1,1]", "[0,1,2]"),                // bone index 1e23
      mesh("[1e23,0,0,0,1, 1,1,1,0,1, 1,0,1,1,1]", "[0,1,2]"),                // weight count 1e23
      mesh("[0,0,1e300,0,1,1]", "[0,1,2]"),                                    // a vertex past float
      "{" + bones.substr(0, bones.size() - 2) + R"(,"x":1e39}]})",             // a bone's x past float
      "{" + bones + R"(,"skins":[{"name":"default","attachments":{"s":{"x":{"path":"missing"}}}}]})",  // no region
      "{" + bones + R"(,"animations":{"a":{"bones":{"nobody":{"rotate":[{"time":0}]}}}}})",  // timeline bone
      "{" + bones + R"(,"animations":{"a":{"events":[{"time":0,"name":"nothing"}]}}})",      // unknown event
      "{" + bones + R"(,"animations":{"a":{"bones":{"b":{"rotate":[{"time":1},{"time":0.5}]}}}}})",  // time order
      "{" + bones + R"(,"skins":[{"name":"default","ik":["nope"]}]})",         // skin constraint not declared
      "{" + bones + "," + slot + R"(,"animations":{"a":{"deform":{"default":{"s":{"m":[{"time":0}]}}}}}})",  // no skin
  };
  for (const std::string& json : cases) {
    // Cleared so that a message left by the previous case can't pass for this one.
    error.clear();
    EXPECT_FALSE(ReadSkeletonData(json, *atlas, &error)) << json;
    EXPECT_FALSE(error.empty()) << json;
  }
}

// ---- Animation state --------------------------------------------------------------------------------------

struct StateFixture {
  // The argument is a whole JSON object of animations, spliced into a fixed skeleton. Bone b has a
  // setup rotation of 10, s1 starts with r and can switch to q, s2 and s3 stay empty, and event e
  // carries the default string "data".
  explicit StateFixture(const std::string& animations) {
    atlas = ReadAtlas(kAtlas, nullptr);
    std::string error;
    const std::string json =
        R"({"bones":[{"name":"root"},{"name":"b","parent":"root","rotation":10}],)"
        R"("slots":[{"name":"s1","bone":"b","attachment":"r"},{"name":"s2","bone":"b"},{"name":"s3","bone":"b"}],)"
        R"("skins":[{"name":"default","attachments":{"s1":{"r":{},"q":{"path":"r"}}}}],)"
        R"("events":{"e":{"string":"data"}},"animations":)" + animations + "}";
    data = ReadSkeletonData(json, *atlas, &error);
    EXPECT_TRUE(data) << error;
    skeleton = std::make_unique<Skeleton>(*data);
    state_data = std::make_unique<AnimationStateData>(*data);
    state = std::make_unique<AnimationState>(*state_data);
    state->listener = [this](StateEventType type, TrackEntry&, const Event* e) {
      // Anything that isn't an event is written as "<complete>", so the vector shows the order of
      // both kinds. The event pointer is read only for the Event type.
      fired.push_back(type == StateEventType::Event ? (e->has_string ? e->string_value : e->data->string_value)
                                                    : std::string("<complete>"));
    };
  }
  std::unique_ptr<Atlas> atlas;
  std::unique_ptr<SkeletonData> data;
  std::unique_ptr<Skeleton> skeleton;
  std::unique_ptr<AnimationStateData> state_data;
  std::unique_ptr<AnimationState> state;
  std::vector<std::string> fired;
};

TEST(SkeletonState, LoopWrapsFireTheRestThenTheStartAndRewindsFireNothing) {
  StateFixture f(R"({"a":{"events":[{"time":0,"name":"e","string":"zero"},{"time":0.5,"name":"e"},)"
                 R"({"time":1,"name":"e","string":""}]}})");
  auto* e = f.state->SetAnimation(0, f.data->FindAnimation("a"), true);
  f.state->Apply(*f.skeleton);
  // The first Apply fires the key at time 0 even though no time has passed.
  EXPECT_EQ(f.fired, (std::vector<std::string>{"zero"}));
  f.fired.clear();
  f.state->Update(1.2f);  // past the end: the rest of the loop, the wrap, the start again
  f.state->Apply(*f.skeleton);
  // The event without a string of its own takes the data's; an own empty string stays empty.
  EXPECT_EQ(f.fired, (std::vector<std::string>{"data", "", "<complete>", "zero"}));
  f.fired.clear();
  // Sets the time back from 1.2 by hand. The keys between the two times must not fire again,
  // neither backwards nor as a new loop.
  e->track_time = 0.1f;
  f.state->Apply(*f.skeleton);
  EXPECT_TRUE(f.fired.empty());
}

TEST(SkeletonState, ZeroLengthAndNonLoopingTimes) {
  StateFixture f(R"({"still":{"bones":{"b":{"rotate":[{"time":0,"value":30}]}}},)"
                 R"("once":{"bones":{"b":{"rotate":[{"time":0,"value":0},{"time":2,"value":90}]}}}})");
  auto* still = f.state->SetAnimation(0, f.data->FindAnimation("still"), true);
  f.state->Update(0.7f);
  // The animation's length is 0, so a looping entry has nothing to wrap around: its time stays 0
  // while the track's time runs on.
  EXPECT_EQ(still->AnimationTime(), 0.0f);
  f.state->Apply(*f.skeleton);
  EXPECT_FLOAT_EQ(f.skeleton->bones[1].rotation, 40.0f);  // setup 10 plus 30
  auto* once = f.state->SetAnimation(0, f.data->FindAnimation("once"), false);
  f.state->Update(5.0f);
  // Without looping the time stops at the last key, 2, although 5 s have passed. The pose is then
  // setup 10 plus 90, with nothing left of the earlier animation because no mix was set.
  EXPECT_FLOAT_EQ(once->AnimationTime(), 2.0f);
  f.state->Apply(*f.skeleton);
  EXPECT_FLOAT_EQ(f.skeleton->bones[1].rotation, 100.0f);
}

TEST(SkeletonState, MixingToTheEmptyAnimationReturnsTowardsSetup) {
  StateFixture f(R"({"a":{"bones":{"b":{"rotate":[{"time":0,"value":170}],"translate":[{"time":0,"x":8}]}}}})");
  f.state->SetAnimation(0, f.data->FindAnimation("a"), true);
  f.state->Apply(*f.skeleton);
  EXPECT_FLOAT_EQ(f.skeleton->bones[1].x, 8.0f);
  // Fades the track out over 1 s. After 0.5 s half of the animation's offset remains, so x goes
  // from 8 to 4, the setup value being 0.
  f.state->SetEmptyAnimation(0, 1.0f);
  f.state->Update(0.5f);
  f.state->Apply(*f.skeleton);
  EXPECT_FLOAT_EQ(f.skeleton->bones[1].x, 4.0f);
  // 180 degrees from setup 10: half-way by the shorter way round is 10 + 85.
  EXPECT_NEAR(f.skeleton->bones[1].rotation, 95.0f, 1e-4);
}

TEST(SkeletonState, AttachmentAndDrawOrderTimelines) {
  StateFixture f(R"({"a":{"slots":{"s1":{"attachment":[{"time":0,"name":"q"},{"time":1,"name":null}]}},)"
                 R"("drawOrder":[{"time":0.5,"offsets":[{"slot":"s1","offset":2}]},{"time":1}]}})");
  f.state->SetAnimation(0, f.data->FindAnimation("a"), false);
  // Reads the draw order at the moment of the call, so the same lambda serves after each Apply.
  auto names = [&] {
    std::string s;
    for (Slot* slot : f.skeleton->draw_order) s += slot->data->name + " ";
    return s;
  };
  f.state->Apply(*f.skeleton);
  EXPECT_EQ(f.skeleton->slots[0].attachment->name, "q");
  // The first draw order key is at 0.5, so until then the setup order holds.
  EXPECT_EQ(names(), "s1 s2 s3 ");
  f.state->Update(0.5f);
  f.state->Apply(*f.skeleton);
  // An offset of 2 moves s1 from place 0 to place 2; the slots without an offset close up in their
  // old order.
  EXPECT_EQ(names(), "s2 s3 s1 ");
  f.state->Update(0.5f);
  f.state->Apply(*f.skeleton);
  // A null name in an attachment key empties the slot, and a draw order key without offsets brings
  // back the setup order.
  EXPECT_EQ(f.skeleton->slots[0].attachment, nullptr);
  EXPECT_EQ(names(), "s1 s2 s3 ");
}

// ---- Bounds and clipping ----------------------------------------------------------------------------------

double Area(const std::vector<float>& p) {
  // The shoelace sum, which is signed: the winding decides the sign. The square 0,0 1,0 1,1 0,1
  // gives 1, and the same points in reverse give -1.
  double a = 0;
  const size_t n = p.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    a += static_cast<double>(p[2 * i]) * p[2 * j + 1] - static_cast<double>(p[2 * j]) * p[2 * i + 1];
  }
  return a / 2;
}

bool InPolygon(const std::vector<float>& p, double x, double y) {
  // Counts the edges crossed by a ray towards larger x; an odd number means inside, which also
  // holds for concave shapes. Comparing both ends with the same > counts a shared corner once and
  // skips horizontal edges, so the division never has a zero divisor.
  bool in = false;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    if ((p[2 * i + 1] > y) != (p[2 * j + 1] > y) &&
        x < (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) / (p[2 * j + 1] - p[2 * i + 1]) + p[2 * i])
      in = !in;
  return in;
}

TEST(SkeletonClipping, ConcavePolygonsSplitIntoConvexPartsOfTheSameArea) {
  const std::vector<std::vector<float>> polygons = {
      {-30, -20, 40, -20, 10, 0, 40, 25, -30, 25},           // a notch, clockwise on screen
      {0, 0, 0, 10, 3, 3, 10, 0},                            // reversed winding, a dent
      {0, 0, 10, 0, 10, 10, 6, 10, 6, 4, 4, 4, 4, 10, 0, 10},  // a U
  };
  for (const auto& poly : polygons) {
    const auto parts = DecomposeConvex(poly);
    double total = 0;
    for (const auto& part : parts) {
      const size_t n = part.size() / 2;
      for (size_t i = 0; i < n; ++i) {
        const float* a = &part[2 * i];
        const float* b = &part[2 * ((i + 1) % n)];
        const float* c = &part[2 * ((i + 2) % n)];
        // The cross product of two successive edges. If none is negative, the part turns one way
        // at every corner; the small tolerance lets points on a straight line through.
        EXPECT_GE((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), -1e-4f) << "not convex";
      }
      total += Area(part);
    }
    // The parts are summed with their sign and the input without it, so they must come out with
    // positive winding even for a polygon given in reverse. A gap or an overlap would change the
    // sum.
    EXPECT_NEAR(total, std::fabs(Area(poly)), 1e-3);
    EXPECT_LT(parts.size(), poly.size() - 2);  // merged: fewer parts than ear triangles
  }
}

// Clipped triangles cover exactly the points inside both the clip polygon and the input triangles, measured
// by sampling a fine grid.
TEST(SkeletonClipping, ClippedTrianglesCoverTheIntersection) {
  auto atlas = ReadAtlas(kAtlas, nullptr);
  const std::string json =
      R"({"bones":[{"name":"root"}],"slots":[{"name":"c","bone":"root","attachment":"c"},{"name":"m","bone":"root"}],)"
      R"("skins":[{"name":"default","attachments":{"c":{"c":{"type":"clipping","end":"m","vertexCount":8,)"
      R"("vertices":[0,0,10,0,10,10,6,10,6,4,4,4,4,10,0,10]}}}}]})";
  std::string error;
  auto data = ReadSkeletonData(json, *atlas, &error);
  ASSERT_TRUE(data) << error;
  Skeleton skeleton(*data);
  // The clip polygon is placed by its bone, so the world transform comes before ClipStart. The
  // root has no offset, rotation or scale, which keeps the world coordinates equal to those in the
  // JSON.
  skeleton.UpdateWorldTransform();
  SkeletonClipping clipper;
  clipper.ClipStart(skeleton, skeleton.slots[0], static_cast<ClippingAttachment&>(*skeleton.slots[0].attachment));
  ASSERT_TRUE(clipper.IsClipping());
  // A quad from (-2, 2) to (12, 8), 14 wide and 6 high, with texture coordinates running from 0 to
  // 1 across it. That is where the 14 and the 6 in the checks below come from.
  const float verts[] = {-2, 2, 12, 2, 12, 8, -2, 8};
  const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const uint16_t tris[] = {0, 1, 2, 2, 3, 0};
  // The 6 is the number of indices, not of triangles or vertices.
  clipper.ClipTriangles(verts, tris, 6, uvs);
  ASSERT_FALSE(clipper.clipped_triangles.empty());
  double clipped_area = 0;
  const auto& cv = clipper.clipped_vertices;
  const auto& cu = clipper.clipped_uvs;
  for (size_t t = 0; t < clipper.clipped_triangles.size(); t += 3) {
    std::vector<float> tri;
    for (int k = 0; k < 3; ++k) {
      const size_t i = clipper.clipped_triangles[t + static_cast<size_t>(k)];
      tri.insert(tri.end(), {cv[2 * i], cv[2 * i + 1]});
      // Texture coordinates follow the position across the input quad.
      EXPECT_NEAR(cu[2 * i], (cv[2 * i] + 2) / 14, 1e-5);
      EXPECT_NEAR(cu[2 * i + 1], (cv[2 * i + 1] - 2) / 6, 1e-5);
    }
    // Taken without sign, so the winding of the output doesn't matter. Overlapping output
    // triangles would be counted twice and push the sum above the sampled area.
    clipped_area += std::fabs(Area(tri));
  }
  const std::vector<float> clip = {0, 0, 10, 0, 10, 10, 6, 10, 6, 4, 4, 4, 4, 10, 0, 10};
  const std::vector<float> quad(verts, verts + 8);
  double sampled = 0;
  // Samples lie in the middle of 0.02-wide cells, so none falls on the polygons' whole-number
  // edges. The expected area can be checked by hand: 10 x 6 for the band from y 2 to 8, less 2 x 4
  // for the notch, is 52.
  const double step = 0.02;
  for (double y = -5 + step / 2; y < 15; y += step)
    for (double x = -5 + step / 2; x < 15; x += step)
      if (InPolygon(clip, x, y) && InPolygon(quad, x, y)) sampled += step * step;
  EXPECT_NEAR(clipped_area, sampled, 0.05);
  // Slot 1 is "m", the slot that the clipping attachment names as its end, so passing it finishes
  // the clipping.
  clipper.ClipEnd(skeleton.slots[1]);
  EXPECT_FALSE(clipper.IsClipping());
}

TEST(SkeletonBounds, PointAndSegmentTestsOnAConcavePolygon) {
  SkeletonBounds bounds;
  BoundingBoxAttachment box("box");
  // Filled by hand instead of by Update, so no skeleton is needed. A polygon and its box share the
  // same index, and ContainsPoint answers with that box or null.
  bounds.polygons = {{0, 0, 10, 0, 10, 10, 6, 10, 6, 4, 4, 4, 4, 10, 0, 10}};
  bounds.boxes = {&box};
  struct { float x, y; bool in; } points[] = {{2, 5, true}, {5, 7, false}, {5, 2, true}, {11, 5, false}};
  for (const auto& p : points) EXPECT_EQ(bounds.ContainsPoint(p.x, p.y) != nullptr, p.in) << p.x << "," << p.y;
  // The segment test looks for crossed edges, not for overlap. This one crosses the floor of the
  // notch at (5, 4); the last one crosses nothing although both its ends are inside.
  EXPECT_TRUE(bounds.IntersectsSegment(5, 7, 5, 2));    // leaves the notch downwards
  EXPECT_FALSE(bounds.IntersectsSegment(5, 5, 5, 12));  // stays in the notch and above
  EXPECT_FALSE(bounds.IntersectsSegment(1, 1, 3, 3));   // wholly inside: no edge crossed
}

}  // namespace
}  // namespace zt::skeleton
