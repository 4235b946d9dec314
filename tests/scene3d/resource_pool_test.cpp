// Counted handles and their pools: acquisition, the copy and move rules, stale and null values, and the
// end-of-frame step that frees what nobody holds and hands its slot out again under a new generation.
#include <cstdint>

#include "gfx/vertex_buffers.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

class ResourcePoolTest : public Scene3DTest {};

TEST_F(ResourcePoolTest, AcquireNumbersSlotsFromZeroAndCopiesCountOnlyLiveValues) {
  ResourcePool<Material>& pool = GetMaterialPool();
  EXPECT_EQ(pool.Acquire(), 0u);  // slot 0, generation 0: valid, not null
  EXPECT_EQ(pool.Acquire(), 1u);
  {
    const MaterialHandle a(0);  // a second holder of slot 0
    const MaterialHandle b = a;
    EXPECT_EQ(pool.count(0), 3);
    EXPECT_EQ(a, b);
  }
  // Destroying queues releases and changes no count until the frame ends.
  EXPECT_EQ(pool.count(0), 3);
  EXPECT_EQ(pool.pending_count(), 2u);

  struct Case {
    const char* what;
    uint32_t value;
  };
  const Case untouched[] = {
      {"canonical null", kNullHandle},
      {"null of another generation", MakeHandleValue(kHandleIndexMask, 9)},
      {"index past the slots", MakeHandleValue(2, 0)},
      {"stale generation", MakeHandleValue(1, 1)},
  };
  for (const Case& c : untouched) {
    SCOPED_TRACE(c.what);
    const MaterialHandle h(c.value);
    EXPECT_EQ(h.value(), c.value);  // the value is kept, though it owns nothing
    EXPECT_EQ(pool.count(0), 3);
    EXPECT_EQ(pool.count(1), 1);
    EXPECT_EQ(pool.slot_count(), 2u);
  }
}

TEST_F(ResourcePoolTest, MovesTransferWithoutCountingAndSelfMoveChangesNothing) {
  ResourcePool<Animation>& pool = GetAnimationPool();
  AnimationHandle a = AnimationHandle::Adopt(pool.Acquire());
  AnimationHandle b = AnimationHandle::Adopt(pool.Acquire());
  AnimationHandle& alias = a;
  a = std::move(alias);
  EXPECT_EQ(a.value(), 0u);
  EXPECT_EQ(pool.pending_count(), 0u);

  a = std::move(b);  // a's old value is queued; b's moves over uncounted
  EXPECT_EQ(a.value(), 1u);
  EXPECT_TRUE(b.is_null());
  EXPECT_EQ(pool.count(1), 1);
  EXPECT_EQ(pool.pending_count(), 1u);
  ProcessResourceReleases();
  EXPECT_EQ(pool.Resolve(0), nullptr);
  EXPECT_NE(pool.Resolve(1), nullptr);
}

// A handle that counted nothing must release nothing: its value may come to name a live slot later (the
// pool grows into its index, or the slot's generation comes round) and that holder's reference is not its own.
TEST_F(ResourcePoolTest, AHandleThatCountedNothingNeverReleasesALaterResource) {
  ResourcePool<Material>& pool = GetMaterialPool();
  MaterialHandle early(MakeHandleValue(1, 0));  // past the slots: owns nothing
  EXPECT_FALSE(early.counted());
  const MaterialHandle first = MaterialHandle::Adopt(pool.Acquire());
  const MaterialHandle second = MaterialHandle::Adopt(pool.Acquire());  // now slot 1, generation 0
  ASSERT_EQ(second.value(), early.value());
  MaterialHandle moved = std::move(early);
  moved = MaterialHandle();  // the uncounted value dropped by assignment
  const MaterialHandle copy = first;  // a copy of a live value counts
  EXPECT_TRUE(copy.counted());
  EndFrame();
  EXPECT_EQ(pool.count(1), 1);
  EXPECT_NE(pool.Resolve(second.value()), nullptr);
  EXPECT_EQ(pool.pending_count(), 0u);
}

TEST_F(ResourcePoolTest, WhileShuttingDownReleasesQueueNothing) {
  ResourcePool<Mesh>& pool = GetMeshPool();
  { const MeshHandle h = MeshHandle::Adopt(pool.Acquire()); }
  EXPECT_EQ(pool.pending_count(), 1u);
  pool.BeginShutdown();
  { const MeshHandle h(0); }
  EXPECT_EQ(pool.pending_count(), 1u);
  ProcessResourceReleases();  // ignored as well: the slot stays live
  EXPECT_NE(pool.Resolve(0), nullptr);
}

// A mesh owning a real format and vertex buffer.
uint32_t AcquireMeshWithBuffers(int32_t* format_id, int32_t* buffer_id) {
  ResourcePool<Mesh>& pool = GetMeshPool();
  const uint32_t value = pool.Acquire();
  Mesh& mesh = pool.RecordByIndex(value);
  mesh.format = CreateVertexFormat();
  mesh.format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
  mesh.vertexBuffer = CreateVertexBuffer(64);
  *format_id = mesh.format->id;
  *buffer_id = mesh.vertexBuffer;
  return value;
}

TEST_F(ResourcePoolTest, TheLastReleaseFreesTheMeshAndItsSlotComesBackUnderANewGeneration) {
  ResourcePool<Mesh>& pool = GetMeshPool();
  int32_t format_id = -1, buffer_id = -1;
  MeshHandle held = MeshHandle::Adopt(AcquireMeshWithBuffers(&format_id, &buffer_id));
  const uint32_t old_value = held.value();
  const ztval view = MakeObjectValue(NewMeshObject(held));  // a live script object holds the slot too
  AddValueRoot(view);
  held = MeshHandle();
  EndFrame();
  EXPECT_NE(FindVertexBuffer(buffer_id), nullptr) << "the object still holds the mesh";
  EXPECT_EQ(Number(Read(view, "vertexFormat")), format_id);

  RemoveValueRoot(view);
  EndFrame();
  EXPECT_EQ(FindVertexBuffer(buffer_id), nullptr);
  EXPECT_EQ(FindVertexFormat(format_id), nullptr);
  EXPECT_EQ(pool.Resolve(old_value), nullptr);

  const uint32_t reused = pool.Acquire();
  EXPECT_EQ(HandleIndex(reused), HandleIndex(old_value));
  EXPECT_EQ(HandleGeneration(reused), 1);
  EXPECT_EQ(pool.slot_count(), 1u);
  EXPECT_EQ(pool.RecordByIndex(reused).vertexBuffer, -1);  // handed out in its starting state
  EXPECT_EQ(pool.Resolve(old_value), nullptr);
  // The old value neither counts nor, released, takes the new holder's reference.
  { const MeshHandle stale(old_value); }
  EndFrame();
  EXPECT_EQ(pool.count(HandleIndex(reused)), 1);
}

TEST_F(ResourcePoolTest, GenerationsWrapAfter256Reuses) {
  ResourcePool<Material>& pool = GetMaterialPool();
  uint32_t value = 0;
  for (int i = 0; i < 256; ++i) {
    value = pool.Acquire();
    pool.Release(value);
    ProcessResourceReleases();
  }
  EXPECT_EQ(HandleGeneration(value), 255);
  EXPECT_EQ(HandleGeneration(pool.Acquire()), 0);
  EXPECT_EQ(pool.slot_count(), 1u);
}

// A runtime's pools are its own: one made after another starts empty.
TEST(ResourcePoolWorlds, ASecondRuntimeStartsWithEmptyPools) {
  for (int run = 0; run < 2; ++run) {
    RuntimeScope runtime;
    EXPECT_EQ(GetMaterialPool().slot_count(), 0u);
    EXPECT_EQ(GetMaterialPool().Acquire(), 0u);
  }
}

}  // namespace
}  // namespace zt::testing
