// The newer Dear ImGui calls on 1.86.
#include "debugger/overlay/imgui_compat.h"

#include <imgui_internal.h>

namespace {

// Inclusive first-last pairs closed by a single 0, as Dear ImGui reads range tables: Latin
// 0x20-0xFF, then Greek 0x370-0x3FF. The font atlas keeps only the pointer, so the table must have
// static storage.
constexpr ImWchar kGreekRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};

}  // namespace

namespace ImGui {

void SeparatorText(const char* label) {
  const ImGuiStyle& style = GetStyle();
  const float align = style.SelectableTextAlign.x;
  const ImVec2 start = GetCursorScreenPos();
  const float width = GetContentRegionAvail().x;
  const ImVec2 text = CalcTextSize(label, nullptr, true);
  const float gap = style.ItemSpacing.x;
  // The alignment is clamped to 0..1. With width 200, text 40, gap 8 and align 0.5, the text
  // starts 80 in, the left rule ends at 72 and the right one begins at 128. A side with no room
  // for its gap gets no rule.
  const float text_x = start.x + (width - text.x) * (align < 0 ? 0 : align > 1 ? 1 : align);
  const float line_y = start.y + text.y * 0.5f + style.FramePadding.y;
  ImDrawList* list = GetWindowDrawList();
  const ImU32 line = GetColorU32(ImGuiCol_Separator);
  if (text_x - gap > start.x) list->AddLine(ImVec2(start.x, line_y), ImVec2(text_x - gap, line_y), line);
  if (text_x + text.x + gap < start.x + width) {
    list->AddLine(ImVec2(text_x + text.x + gap, line_y), ImVec2(start.x + width, line_y), line);
  }
  list->AddText(ImVec2(text_x, start.y + style.FramePadding.y), GetColorU32(ImGuiCol_Text), label,
                FindRenderedTextEnd(label));
  // Draw-list calls don't move the layout cursor; this item reserves the row's space for what
  // follows.
  Dummy(ImVec2(width, text.y + style.FramePadding.y * 2));
}

bool ImageButton(const char* str_id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                 const ImVec4& bg_col, const ImVec4& tint_col) {
  PushID(str_id);
  // The ImTextureID argument selects the library's overload, which derives its id from the
  // texture; the pushed id keeps two buttons with one texture apart. A padding of -1 means the
  // style's frame padding.
  const bool pressed = ImageButton(texture, size, uv0, uv1, -1, bg_col, tint_col);
  PopID();
  return pressed;
}

}  // namespace ImGui

namespace zt {

const ImWchar* GlyphRangesFor(ImFontAtlas& atlas, int32_t range) {
  switch (range) {
    case 0: return kGreekRanges;
    case 1: return atlas.GetGlyphRangesKorean();
    case 2: return atlas.GetGlyphRangesJapanese();
    case 3: return atlas.GetGlyphRangesChineseFull();
    case 4: return atlas.GetGlyphRangesChineseSimplifiedCommon();
    case 5: return atlas.GetGlyphRangesCyrillic();
    case 6: return atlas.GetGlyphRangesThai();
    case 7: return atlas.GetGlyphRangesVietnamese();
    default: return atlas.GetGlyphRangesDefault();
  }
}

}  // namespace zt
