// The runtime with one more registration step, which installs an uploader standing in for the graphics
// device and appends hooks that run after the texture hooks and report on standard output what they left:
//
//   after-load:      "group NAME format FORMAT load TYPE loaded 0|1 textures N categories C"
//                    "texture KEY WxH image 0|1 group G position J qx 0|1 flags F"   (per texture of a group)
//                    "embedded NAME key KEY at X,Y WxH crop CX,CY CWxCH of OWxOH"     (per embedded image)
//   framework-start: "upload KEY WxH first RRGGBBAA" from the uploader, then "default white|normal WxH
//                    resident 0|1"
//                    and "after start KEY image 0|1 resident 0|1" per embedded image.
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
#include "shell/hook_lists.h"

namespace {

bool PrintUpload(zt::TextureSlot& slot) {
  const uint8_t* p = slot.image->pixels();
  std::printf("upload %u %dx%d first %02x%02x%02x%02x\n", slot.id, slot.width, slot.height, p[0], p[1], p[2], p[3]);
  return true;
}

void ReportAfterLoad() {
  for (int32_t g = 0; g < zt::TextureGroupCount(); ++g) {
    const zt::TextureGroupInfo& group = *zt::GetTextureGroupInfo(g);
    std::printf("group %.*s format %.*s load %d loaded %d textures %zu categories %zu\n",
                static_cast<int>(group.name.size()), group.name.data(), static_cast<int>(group.format.size()),
                group.format.data(), group.loadType, group.loaded ? 1 : 0, group.textures.size(),
                group.categories.size());
    for (const uint32_t id : group.textures) {
      const zt::TextureSlot* slot = zt::FindTexture(id);
      if (slot == nullptr) {
        std::printf("texture %u missing\n", id);
        continue;
      }
      std::printf("texture %u %dx%d image %d group %d position %d qx %d flags %u\n", id, slot->width, slot->height,
                  slot->image ? 1 : 0, slot->group, slot->group_position, slot->qx_group ? 1 : 0,
                  slot->create_flags);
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
  const zt::DefaultTextures& defaults = zt::GetDefaultTextures();
  const std::pair<const char*, uint32_t> named[] = {{"white", defaults.white}, {"normal", defaults.flat_normal}};
  for (const auto& [name, id] : named) {
    const zt::TextureSlot* slot = zt::FindTexture(id);
    if (slot == nullptr) {
      std::printf("default %s missing\n", name);
      continue;
    }
    std::printf("default %s %dx%d resident %d\n", name, slot->width, slot->height, slot->resident ? 1 : 0);
  }
  for (const zt::EmbeddedImage& image : zt::EmbeddedImages()) {
    if (image.entry == nullptr) continue;
    const zt::TextureSlot* slot = zt::FindTexture(zt::ReadTexturePageEntry(image.entry).page_key);
    if (slot == nullptr) continue;
    std::printf("after start %u image %d resident %d\n", slot->id, slot->image ? 1 : 0, slot->resident ? 1 : 0);
  }
  std::fflush(stdout);
}

void AddReporters() {
  zt::SetTextureUploader(PrintUpload);
  zt::GetHookLists().after_load.Append(ReportAfterLoad);
  zt::GetHookLists().framework_start.Append(ReportFrameworkStart);
}

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  const zt::RegistrationStep steps[] = {AddReporters};
  return zt::RunTessalune(argc, argv, steps);
}
