// The runtime with one more registration step, which appends hooks that run after the texture hooks and
// report on standard output what they left:
//
//   after-load:      "group NAME format EXTENSION load MODE loaded 0|1 textures N categories C"
//                    "texture ID WxH image 0|1 group G position J qx 0|1 flags F"   (per texture of a group)
//                    "embedded NAME key KEY at X,Y WxH crop CX,CY CWxCH of OWxOH"   (per embedded image)
//   framework-start: "default white|normal WxH resident 0|1 image 0|1" and "after start KEY image 0|1
//                    resident 0|1" per embedded image.
// Keys print as the unsigned page keys of the archive.
// The arguments go to the program unchanged.
#include <cstdio>
#include <span>
#include <vector>

#include "app/app.h"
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
#include "gfx/texture_table.h"
#include "hooks/hook_lists.h"

namespace {

bool HasImage(const zt::TextureSlot& slot) { return slot.own() != nullptr && slot.own()->image != nullptr; }
bool Resident(const zt::TextureSlot& slot) {
  return slot.own() != nullptr && (slot.own()->flags & zt::kTextureResident) != 0;
}

void ReportAfterLoad() {
  for (int32_t g = 0; g < zt::TextureGroup_Count(); ++g) {
    const zt::TextureGroupInfo* group = zt::TextureGroup_Get(g);
    if (group == nullptr) continue;
    std::printf("group %s format %s load %d loaded %d textures %zu categories %zu\n", group->name.c_str(),
                group->extension.c_str(), group->mode, group->loaded ? 1 : 0, group->texture_ids.size(),
                group->asset_lists.size());
    for (const int32_t id : group->texture_ids) {
      const zt::TextureSlot* slot = zt::Texture_Find(id);
      if (slot == nullptr) {
        std::printf("texture %u missing\n", static_cast<uint32_t>(id));
        continue;
      }
      std::printf("texture %u %dx%d image %d group %d position %d qx %d flags %u\n", static_cast<uint32_t>(id), slot->width, slot->height,
                  HasImage(*slot) ? 1 : 0, slot->group_index, slot->index_in_group, slot->internal_group,
                  slot->own() != nullptr ? slot->own()->flags : 0u);
    }
  }
  for (const zt::EmbeddedImage& image : zt::EmbeddedImages()) {
    if (image.entry == nullptr) continue;
    const zt::TexturePageEntryRecord e = zt::ReadTexturePageEntry(image.entry);
    std::printf("embedded %.*s key %u at %d,%d %dx%d crop %d,%d %dx%d of %dx%d\n", static_cast<int>(image.name.size()),
                image.name.data(), e.page_key, e.x, e.y, e.w, e.h, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight,
                e.ow, e.oh);
  }
  std::fflush(stdout);
}

void ReportFrameworkStart() {
  const std::pair<const char*, int32_t> named[] = {{"white", zt::WhiteTextureId()},
                                                   {"normal", zt::FlatNormalTextureId()}};
  for (const auto& [name, id] : named) {
    const zt::TextureSlot* slot = zt::Texture_Find(id);
    if (slot == nullptr) {
      std::printf("default %s missing\n", name);
      continue;
    }
    std::printf("default %s %dx%d resident %d image %d\n", name, slot->width, slot->height, Resident(*slot) ? 1 : 0,
                HasImage(*slot) ? 1 : 0);
  }
  for (const zt::EmbeddedImage& image : zt::EmbeddedImages()) {
    if (image.entry == nullptr) continue;
    const auto key = static_cast<int32_t>(zt::ReadTexturePageEntry(image.entry).page_key);
    const zt::TextureSlot* slot = zt::Texture_Find(key);
    if (slot == nullptr) continue;
    std::printf("after start %u image %d resident %d\n", static_cast<uint32_t>(key), HasImage(*slot) ? 1 : 0, Resident(*slot) ? 1 : 0);
  }
  std::fflush(stdout);
}

void AddReporters() {
  zt::GetHookLists().after_load.Append(ReportAfterLoad);
  zt::GetHookLists().framework_start.Append(ReportFrameworkStart);
}

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  const zt::RegistrationStep steps[] = {AddReporters};
  return zt::RunTessalune(argc, argv, steps);
}
