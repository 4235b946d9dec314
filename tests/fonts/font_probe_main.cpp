// The runtime with one more registration step, whose framework-start hook runs after the fonts' own and
// reports on standard output, for every font with a texture page entry:
//
//   "font NAME page ID resident 0|1 image 0|1"
//
// The arguments go to the program unchanged.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "fonts/fonts.h"
#include "gfx/texture_table.h"
#include "hooks/hook_lists.h"

namespace {

void ReportFontPages() {
  zt::ResourceHandleTable& table = zt::CFontZT::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    const auto* font = static_cast<const zt::CFontZT*>(table.Get(static_cast<uint32_t>(i)));
    if (font == nullptr || font->GetPageEntry() == nullptr) continue;
    const int32_t id = font->GetPageEntry()->texture_id;
    const zt::TextureSlot* slot = zt::Texture_Find(id);
    const bool resident = slot != nullptr && slot->own() != nullptr && (slot->own()->flags & zt::kTextureResident) != 0;
    const bool image = slot != nullptr && slot->own() != nullptr && slot->own()->image != nullptr;
    std::printf("font %s page %u resident %d image %d\n", font->name().c_str(), static_cast<uint32_t>(id),
                resident ? 1 : 0, image ? 1 : 0);
  }
  std::fflush(stdout);
}

void AddReporter() { zt::GetHookLists().framework_start.Append(ReportFontPages); }

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  const zt::RegistrationStep steps[] = {AddReporter};
  return zt::RunTessalune(argc, argv, steps);
}
