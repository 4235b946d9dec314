// Drawing a sequence instance in the room's layer pass: the walk over the track tree in step with the
// evaluation nodes, the drawers of graphic, nested-sequence, clip-mask, instance, particle-system and text
// tracks, the stencil levels that clip masks and wrapped texts open, and the table of calls they draw through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "maths3d/matrix44.h"

namespace zt {

class CInstance;
class CLayer;
class CLayerSequenceElement;
class CSequence;
class CSequenceInstance;
class TextLineList;
struct FontEffectParams;

// Everything the drawers ask of graphics, sprites, fonts, objects and particles. Each default goes to that
// system; a test puts a recorder in its place (SetSequenceDrawBackendForTest). Colours are 24-bit BGR words,
// angles in degrees.
class SequenceDrawBackend {
 public:
  virtual ~SequenceDrawBackend() = default;
  // The world matrix.
  virtual Matrix44 GetWorld();
  virtual void SetWorld(const Matrix44& world);
  // The render state a clip level changes: compare functions and stencil ops in the script constants' codes.
  virtual int32_t GetStencilRef();
  virtual bool GetStencilEnable();
  virtual int32_t GetStencilFunc();
  virtual int32_t GetStencilPass();
  virtual uint32_t GetColourWriteMask();
  virtual bool GetZWriteEnable();
  virtual bool GetAlphaTestEnable();
  virtual int32_t GetAlphaTestRef();
  virtual int32_t GetAlphaTestFunc();
  virtual void SetStencilRef(int32_t ref);
  virtual void SetStencilEnable(bool on);
  virtual void SetStencilFunc(int32_t compare);
  virtual void SetStencilPass(int32_t op);
  virtual void SetColourWriteEnable(uint32_t mask);
  virtual void SetZWriteEnable(bool on);
  virtual void SetAlphaTestEnable(bool on);
  virtual void SetAlphaTestRef(int32_t ref);
  virtual void SetAlphaTestFunc(int32_t compare);
  // Vertices of the default format in the current batch (texture -1: none), and the depth they take.
  virtual uint8_t* AllocVertsDefault(int32_t primitive_type, int32_t texture, int32_t count);
  virtual float GetDrawDepth();
  // Sprite frames (the sprite exists when these are called).
  virtual void DrawSpriteExt(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
  virtual void DrawSpriteSimple(int32_t sprite, float x, float y, float frame);
  // An instance's draw event, with its skeleton (if any) current while it runs.
  virtual bool HasDrawEvent(CInstance* instance);
  virtual void PerformDrawEvent(CInstance* instance);
  // Text: the current font (made the draw font), the draw colour and alpha, the frame layout and its drawing
  // at (0, 0).
  virtual int32_t GetCurrentFont();
  virtual void SetCurrentFont(int32_t font);
  virtual uint32_t GetDrawColourAlpha();
  virtual void SetDrawColour(uint32_t colour);
  virtual float GetDrawAlpha();
  virtual void SetDrawAlpha(float alpha);
  virtual void LayoutText(const char* text, TextLineList& lines, int32_t frame_width, int32_t frame_height,
                          int32_t alignment, bool wrap, int32_t wrap_mode, float char_spacing, float line_spacing,
                          float paragraph_spacing, float* width, float* height);
  virtual void DrawTextLines(const TextLineList& lines, float char_spacing, const FontEffectParams* effects);
  // Whether a running particle system has the id, and its drawing under the world matrix in a colour and alpha.
  virtual bool ParticleSystemExists(int32_t id);
  virtual void DrawParticleSystem(int32_t id, uint32_t colour, float alpha);
};

// The backend in use: the test's, else the one that calls the systems.
SequenceDrawBackend& GetSequenceDrawBackend();
// Test seam: null puts the systems back.
void SetSequenceDrawBackendForTest(std::unique_ptr<SequenceDrawBackend> backend);

// Compare functions and stencil ops as the script constants number them.
inline constexpr int32_t kCmpFuncEqual = 3;
inline constexpr int32_t kCmpFuncLessEqual = 4;
inline constexpr int32_t kCmpFuncGreater = 5;
inline constexpr int32_t kStencilOpZero = 2;
inline constexpr int32_t kStencilOpReplace = 3;
inline constexpr int32_t kStencilOpIncr = 7;

// The nine render-state values a clip level sets.
struct ClipStencilState {
  int32_t stencil_ref = 0;
  bool stencil_enable = false;
  int32_t stencil_func = 8;
  int32_t stencil_pass = 1;
  uint32_t colour_write_mask = 0xF;
  bool z_write_enable = true;
  bool alpha_test_enable = false;
  int32_t alpha_test_ref = 0;
  int32_t alpha_test_func = 5;

  static ClipStencilState Capture(SequenceDrawBackend& backend);
  void Apply(SequenceDrawBackend& backend) const;
  bool operator==(const ClipStencilState&) const = default;
};

// The clip levels open at the moment, shared by clip masks and clipped texts. Each level's record is the
// state its passes run under; the state found when the outermost level opened is saved.
class ClipStencilQueue {
 public:
  int32_t depth() const { return static_cast<int32_t>(records_.size()); }
  const ClipStencilState& saved() const { return saved_; }
  // Opens a level (capturing the saved state first when none is open) in its mask-pass state; its depth.
  // draw_mask draws the level's mask again, for the levels inside it to mark it anew; none for a level that
  // holds no other.
  int32_t Open(SequenceDrawBackend& backend, std::function<void()> draw_mask = {});
  // The passes of the newest level.
  void SubjectPass(SequenceDrawBackend& backend);
  void ClearPass(SequenceDrawBackend& backend);
  // After the newest level's clear pass: the level that holds it marks its own mask again where the clear
  // reset it, so that what its subject draws next still shows there.
  void RemarkEnclosing(SequenceDrawBackend& backend);
  // Closes the newest level: the level below it takes its state back, or the saved state when none is left.
  void Close(SequenceDrawBackend& backend);

 private:
  void ApplyNewest(SequenceDrawBackend& backend) { records_.back().Apply(backend); }
  // The mask pass of the level at that depth.
  ClipStencilState MaskPass(int32_t depth) const;

  std::vector<ClipStencilState> records_;
  std::vector<std::function<void()>> masks_;
  ClipStencilState saved_;
};

// Draws the instance's evaluated tracks under the current world matrix (the element's transform), with the
// sequence (already on the evaluation stack) moved by its origin. The element's tint, alpha and layer offset
// are read once, so a draw event that destroys the element ends nothing early.
void DrawSequenceInstance(CLayer* layer, CLayerSequenceElement* element, CSequenceInstance* instance,
                          CSequence* sequence);

// One text in the current world transform, its top-left at (0, 0); a wrapped text larger than its frame (by
// more than 2 pixels) is clipped to it. A frame side of 0 or less is unbounded. effects: null for the font's own.
struct SequenceTextStyle {
  int32_t font = -1;
  uint32_t colour = 0xFFFFFF;
  float alpha = 1;
  float frame_width = -1, frame_height = -1;
  int32_t alignment = 0;  // horizontal in the low byte, vertical in the next
  bool wrap = false;
  int32_t wrap_mode = 0;
  float char_spacing = 0, line_spacing = 0, paragraph_spacing = 0;
  const FontEffectParams* effects = nullptr;
};
void DrawSequenceText(const char* text, const SequenceTextStyle& style);

}  // namespace zt
