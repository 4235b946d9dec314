// ztpack with one more resource kind, for the tests and the benchmark of the asset pipeline: "test_images",
// named resources of one or more PNG frames, written as a "TIMG" chunk: an offset table of records {name,
// frame count, offset of each frame's TPAG entry record}. It plugs into the frame exactly as a real kind.
#include <optional>
#include <span>

#include "archive/texture_pages.h"
#include "archive/wad_writer.h"
#include "ztpack/resource_kinds.h"
#include "ztpack/ztpack_main.h"

namespace {

using zt::FieldSpec;
using zt::FieldType;

constexpr FieldSpec kTestImageFields[] = {
    {"name", FieldType::Name, std::nullopt, "the resource's name"},
    {"frames", FieldType::ImageList, std::nullopt, "the frames, in order"},
    {"texture_group", FieldType::TextureGroup, "Default", "the group whose pages hold the frames"},
    {"trim", FieldType::Bool, "true", "frames may be cropped to their opaque pixels"},
};

void WriteTestImages(zt::WAD& wad, std::span<const zt::KindResource> resources) {
  zt::TexturePageManager& manager = *wad.GetTexturePageManager();
  wad.BeginChunk("TIMG");
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(resources.size()));
  for (size_t i = 0; i < resources.size(); ++i) {
    const zt::KindResource& resource = resources[i];
    manager.AddResource(zt::FindTextureGroup(manager, resource.fields.String("texture_group")), "test",
                        resource.name);
    wad.FillOffsetSlot(slots[i]);
    wad.WriteStringRef(resource.name);
    const auto& frames = resource.fields.ImagesOf("frames");
    wad.WriteInt32(static_cast<int32_t>(frames.size()));
    const uint8_t trim = resource.fields.Bool("trim") ? 1 : 0;
    for (const auto& frame : frames) {
      wad.WritePointerTo(zt::AddImageEntry(manager, *frame, resource.name, {0, 0, trim, 0}));
    }
  }
}

constexpr zt::ResourceKind kTestImages = {
    {"test_images", "Test images: named resources of PNG frames.", kTestImageFields}, nullptr, WriteTestImages};
constexpr const zt::ResourceKind* kKinds[] = {&kTestImages};

}  // namespace

int main(int argc, char** argv) { return zt::RunZtpack(argc, argv, kKinds); }
