// The overlay's frame: its Dear ImGui context, the hooks through which the frame asks it to take part,
// the menu bar and the pass over every view, the display size, font glyph requests and the drawing of
// Dear ImGui's triangles through the render batch. Private to debugger/.
#pragma once

#include <cstdint>

#include "debugger/debugger.h"

namespace zt {

// Makes the Dear ImGui context with its font atlas, once; the overlay's state works without it.
void EnsureOverlayContext();

// The three hooks: whether the overlay takes part in this frame; its frame (display size, new frame, the
// pass, the draw data); its drawing onto the bound swap-chain target.
bool OverlayActive();
void OverlayFrame();
void OverlayRender();

// The display size of a w x h surface at the overlay's scale.
void SetOverlayDisplaySize(int32_t width, int32_t height);
// The pass: menu bar, built-in views, script views, capture flags. Deletions asked for during it wait for
// its end.
void RunOverlayPass();
// Merges the pending font glyph requests into the atlas and uploads it again; how many were merged.
int32_t ProcessFontGlyphRequests();

}  // namespace zt
