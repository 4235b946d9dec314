// Mesh and clip records and their read-only script classes.
#include <array>
#include <cmath>
#include <vector>

#include "gfx/vertex_buffers.h"
#include "maths3d/maths_records.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// Each test gets its mesh as a pair: the script object it reads through, and a pointer to the pool
// record behind that object. Changing the record and reading the object again shows whether an
// accessor follows the record.
class MeshRecordsTest : public Scene3DTest {
 protected:
  // A script object for a new mesh slot, kept.
  ztval MeshObject(Mesh** record) {
    // Adopt takes over the reference that Acquire already counted. The record has to be looked up
    // while h still names the slot, because the move into NewMeshObject leaves h null.
    MeshHandle h = MeshHandle::Adopt(GetMeshPool().Acquire());
    *record = &GetMeshPool().RecordByIndex(h.value());
    return Keep(MakeObjectValue(NewMeshObject(std::move(h))));
  }
};

TEST_F(MeshRecordsTest, SkinnedOnlyWithABlendElement) {
  struct Case {
    const char* what;
    std::vector<uint32_t> usages;
    bool skinned;
  };
  const Case cases[] = {
      {"no format", {}, false},
      {"position, normal, texture coordinates", {kVertexUsagePosition, kVertexUsageNormal, kVertexUsageTexCoord}, false},
      {"blend weights", {kVertexUsagePosition, kVertexUsageBlendWeight}, true},
      {"blend indices", {kVertexUsagePosition, kVertexUsageBlendIndices}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh* mesh = nullptr;
    const ztval view = MeshObject(&mesh);
    // The case without usages leaves format null, so isSkinned and vertexFormat are also read on a
    // mesh that has no format.
    if (!c.usages.empty()) {
      mesh->format = CreateVertexFormat();
      uint32_t flag = 1;
      for (uint32_t usage : c.usages) {
        // The flag doubles per element, giving 1, 2, 4 for three usages, so no two elements of a
        // format share a bit.
        mesh->format->AddElement(kVertexTypeFloat4, usage, flag);
        flag <<= 1;
      }
    }
    EXPECT_EQ(Read(view, "isSkinned"), MakeBoolValue(c.skinned));
    EXPECT_EQ(Number(Read(view, "vertexFormat")), mesh->format != nullptr ? mesh->format->id : -1);
  }
}

TEST_F(MeshRecordsTest, MeshAccessorsReadTheRecordAndCornersAreFreshCopies) {
  Mesh* mesh = nullptr;
  const ztval view = MeshObject(&mesh);
  EXPECT_EQ(Number(Read(view, "primitiveType")), 4);
  // Without a buffer the handle object wraps -1.
  ZTVertexBufferHandle* none = ZTVertexBufferHandle::FromObject(ValueAsObject(Read(view, "vertexBuffer")));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->vertex_buffer_id, -1);

  mesh->boundsMin = {-1.0f, -2.0f, -3.0f};
  mesh->boundsMax = {0.1f, 2.0f, 3.0f};
  const ztval low = Keep(Call(view, "getBoundingBoxMin"));
  const ztval high = Keep(Call(view, "getBoundingBoxMax"));
  // low is still kept here, so the inequality compares two live objects: each call makes its own
  // vector.
  EXPECT_NE(low, Call(view, "getBoundingBoxMin"));
  ZT3D_Vec3* corner = TaggedCast<ZT3D_Vec3>(ValueAsObject(high));
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->c, (std::array<float, 3>{0.1f, 2.0f, 3.0f}));
  // The write goes into the copy; the record's 0.1f must survive it.
  corner->c[0] = 42.0f;
  EXPECT_EQ(mesh->boundsMax[0], 0.1f);
  EXPECT_EQ(TaggedCast<ZT3D_Vec3>(ValueAsObject(low))->c[2], -3.0f);

  // A receiver of another class: the mesh prototype's method refuses it.
  const ztval not_a_mesh = NewMaterial("m");
  // The method is taken from the prototype so that it can be called on a receiver that would not
  // find it by lookup.
  const ztval corner_method = ValueAsObject(ValueAsObject(view)->GetPrototypeOf())->Get(InternName("getBoundingBoxMin"));
  EXPECT_EQ(Thrown([&] { JS_Call(not_a_mesh, corner_method, 0, nullptr); }),
            "TypeError: Not a Mesh!");
}

TEST_F(MeshRecordsTest, ClipDurationIsSinglePrecisionAndPathIsTheName) {
  AnimationHandle h = AnimationHandle::Adopt(GetAnimationPool().Acquire());
  Animation& clip = GetAnimationPool().RecordByIndex(h.value());
  clip.duration = 0.1f;
  const ztval view = Keep(MakeObjectValue(NewAnimationObject(std::move(h))));
  // The float 0.1f widened to double is 0.10000000149011612; comparing with the double 0.1 would
  // fail. The 1.5 used further down is exact in both types.
  EXPECT_EQ(Number(Read(view, "duration")), 0.10000000149011612);
  EXPECT_EQ(Text(Read(view, "path")), "");
  // Name and duration change after the object was made, so the reads below show that it copies
  // neither.
  clip.name = "walk";
  clip.duration = 1.5f;
  EXPECT_EQ(Text(Read(view, "path")), "walk");
  EXPECT_EQ(Number(Read(view, "duration")), 1.5);
}

// Each channel's values start after every earlier channel's values, which a cubic-spline channel has three
// of per key: the times and values offsets part there.
TEST_F(MeshRecordsTest, ChannelsAfterACubicSplineKeepTheirOwnValueOffset) {
  Animation clip;
  const std::array<float, 2> times = {0.0f, 1.0f};
  // Two keys need 3 x 2 = 6 values in the cubic channel and 2 in the linear one. The linear values
  // start at 100, so they can't be mistaken for the cubic 0 to 5.
  std::vector<std::array<float, 4>> cubic(6), linear(2);
  for (size_t i = 0; i < cubic.size(); ++i) cubic[i] = {static_cast<float>(i), 0, 0, 0};
  linear[0] = {100, 0, 0, 0};
  linear[1] = {101, 0, 0, 0};
  clip.AddChannel(0, ChannelPath::Translation, ChannelInterpolation::CubicSpline, times, cubic);
  clip.AddChannel(1, ChannelPath::Scale, ChannelInterpolation::Linear, times, linear);
  ASSERT_EQ(clip.channels.size(), 2u);
  const AnimationChannel& second = clip.channels[1];
  EXPECT_EQ(second.first, 2u);
  EXPECT_EQ(second.valueFirst, 6u);
  EXPECT_EQ(clip.times[second.first], 0.0f);
  // Using the times offset here would read values[2], which is 2 from the cubic channel, instead
  // of values[6].
  EXPECT_EQ(clip.values[second.valueFirst][0], 100.0f);
  EXPECT_EQ(clip.values[second.valueFirst + second.count - 1][0], 101.0f);
}

}  // namespace
}  // namespace zt::testing
