// GPU boxes: the casts and their errors, the layout argument, and their lifetime on the recording table
// (every reference a box takes is given back once its script object is collected).
#include <string>
#include <vector>

#include "gpu_test_support.h"

namespace zt::testing {
namespace {

using GpuCasts = GpuApiVM;

// Boxes over no handle need no device: they never call WebGPU.
ztval NullBox(GpuType type) {
  switch (type) {
    case GpuType::Texture: return GpuCalls::Keep(WrapNewHandle<TextureBox>(nullptr, nullptr));
    case GpuType::Buffer: return GpuCalls::Keep(WrapNewHandle<BufferBox>(nullptr, nullptr));
    default: return GpuCalls::Keep(WrapNewHandle<PipelineLayoutBox>(nullptr, nullptr));
  }
}

TEST_F(GpuCasts, WrongValuesNameTheExpectedType) {
  const ztval texture = NullBox(GpuType::Texture);
  for (ztval wrong : {texture, MakeInt32Value(5), Text("x"), kUndefinedValue, Object({})}) {
    EXPECT_EQ(Thrown([&] { BoxArgument<BufferBox>(wrong); }), "Not a GPUBuffer!") << String(wrong);
  }
  EXPECT_NE(BoxArgument<TextureBox>(texture), nullptr);
  // An object standing for a GPU object's script object is taken as that object.
  const ztval stand_in = Object({});
  ValueAsObject(stand_in)->SetInternalValue(texture);
  EXPECT_EQ(BoxArgument<TextureBox>(stand_in), BoxArgument<TextureBox>(texture));
  // Each script type has its prototype and its tag under the instance tag.
  EXPECT_EQ(Get(texture, "createView").bits, Get(Global("[[GPUTexture]]"), "createView").bits);
  EXPECT_TRUE(TypeTagMatches(TextureBox::GetTypeTag(), ZTInstance::GetTypeTag()));
  EXPECT_STREQ(GetTypeTagRecord(GPUExternalTexture::GetTypeTag()).name, "GPUExternalTexture");
  // A receiver of the wrong type.
  EXPECT_EQ(Thrown([&] { Set(NullBox(GpuType::Buffer), "label", Text("a")); }), std::nullopt);
  QXObjectBase* texture_label = ValueAsObject(Global("[[GPUTexture]]"));
  EXPECT_EQ(Thrown([&] { texture_label->Set(InternName("label"), Text("a")); }), "Not a GPUTexture!");
}

TEST_F(GpuCasts, PipelineLayoutArgumentIsAutoOrALayout) {
  EXPECT_FALSE(ReadPipelineLayoutArgument(Text("auto")).explicit_layout);
  const PipelineLayoutArgument layout = ReadPipelineLayoutArgument(NullBox(GpuType::PipelineLayout));
  EXPECT_TRUE(layout.explicit_layout);
  EXPECT_EQ(layout.layout, nullptr);
  EXPECT_EQ(Thrown([&] { ReadPipelineLayoutArgument(Text("Auto")); }),
            "Expected string \"auto\" or a GPUPipelineLayout!");
  for (ztval wrong : {MakeInt32Value(1), NullBox(GpuType::Texture), kUndefinedValue}) {
    EXPECT_EQ(Thrown([&] { ReadPipelineLayoutArgument(wrong); }), "Not a GPUPipelineLayout!");
  }
}

// ---- Lifetime on the recording table

using GpuLifetime = GpuApiOnFake;

TEST_F(GpuLifetime, DroppedBoxesGiveBackEveryReference) {
  const int32_t surface = Surface_Create(16, 8, -1, 6);
  ASSERT_GE(surface, 0);
  const int32_t texture_id = Surface_GetTexture(surface);
  const size_t adapter_refs = fake_.Count("AdapterAddRef");
  std::map<uintptr_t, int> before = fake_.references;
  {
    std::vector<ztval> made;
    const ztval gpu = GPU();
    made.push_back(Call(gpu, "requestAdapter"));
    made.push_back(Call(gpu, "requestAdapter"));
    const ztval device = Call(made[0], "requestDevice");
    made.push_back(Get(device, "queue"));
    made.push_back(Get(device, "queue"));
    const ztval texture = Call(gpu, "getResourceTexture", {MakeInt32Value(texture_id)});
    made.push_back(Call(texture, "createView"));
    made.push_back(Call(gpu, "getResourceTextureView", {MakeInt32Value(texture_id)}));
    made.push_back(Call(gpu, "getCurrentTextureView"));
    EXPECT_EQ(fake_.Count("AdapterAddRef"), adapter_refs + 2);
    EXPECT_NE(fake_.references, before);
    // A box over no handle gives nothing back.
    made.push_back(WrapNewHandle<QueueBox>(&fake_.api(), nullptr));
    for (ztval v : made) RemoveValueRoot(v);
    RemoveValueRoot(device);
    RemoveValueRoot(texture);
  }
  CollectAndDelete();
  EXPECT_EQ(fake_.Count("AdapterRelease"), 2u);
  // The view made by createView is released to nothing; every borrowed handle is back at its count.
  std::map<uintptr_t, int> after = fake_.references;
  for (const auto& [handle, count] : before) EXPECT_EQ(after[handle], count) << fake_.kinds[handle];
  for (const auto& [handle, count] : after) {
    if (!before.count(handle)) {
      EXPECT_EQ(count, 0) << fake_.kinds[handle];
    }
  }
}

TEST_F(GpuLifetime, LabelsReachWebGpuAsText) {
  const int32_t texture_id = Surface_GetTexture(Surface_Create(16, 8, -1, 6));
  const ztval texture = Call(GPU(), "getResourceTexture", {MakeInt32Value(texture_id)});
  Set(texture, "label", MakeInt32Value(5));
  ASSERT_EQ(fake_.Count("SetLabel"), 1u);
  EXPECT_TRUE(fake_.Calls("SetLabel").back().ends_with(" 5"));
  EXPECT_TRUE(Is(Get(texture, "label"), ValueKind::Undefined));
  // The text ends at its first NUL.
  Set(texture, "label", Keep(MakeStringValue(QXString::FromStringView("ab\0cd", 5))));
  EXPECT_TRUE(fake_.Calls("SetLabel").back().ends_with(" ab"));
  // The runtime's textures cannot be destroyed from scripts.
  EXPECT_EQ(Thrown([&] { Call(texture, "destroy"); }), "Cannot destroy a runtime texture!");
  EXPECT_EQ(fake_.Count("DestroyTexture"), 0u);
  EXPECT_EQ(Thrown([&] { Call(GPU(), "getResourceTexture", {MakeInt32Value(987654)}); }),
            "Texture -1 has no GPU texture!");
}

}  // namespace
}  // namespace zt::testing
