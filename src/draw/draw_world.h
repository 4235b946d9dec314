// Everything the drawing subsystem keeps between calls, owned by the runtime.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "draw/texture_access.h"
#include "gfx/render_batch.h"
#include "gfx/vertex_buffers.h"
#include "gfx/surfaces.h"

namespace zt {

struct HighscoreEntry {
  std::string name;
  int32_t score = 0;
};

inline constexpr size_t kHighscorePlaces = 10;

// Cosine and sine of i × 2π / segments for i = 0 … segments (entry `segments` is 2π again).
struct CircleTable {
  int32_t segments = 0;
  std::array<float, 65> cos{};
  std::array<float, 65> sin{};
};

inline constexpr int32_t kPrimitiveStoreSize = 1001;

struct PrimitiveBuilder {
  int32_t kind = -1;
  int32_t count = 0;
  std::array<DefaultVertex, kPrimitiveStoreSize> store{};
  std::optional<DrawTexture> texture;
  // Texture units: xtex maps to u_origin + u_scale × xtex.
  double u_origin = 0.0, v_origin = 0.0;
  double u_scale = 1.0, v_scale = 1.0;
};

// The vertex format scripts are building: the next element bit is 1 after a begin, doubles with every
// append and is 0 when no format is being built or 32 elements filled it.
struct VertexFormatBuilder {
  VertexFormat* format = nullptr;
  uint32_t next_bit = 0;
  // Formats begun and never ended (the one being built and any abandoned by a second begin): vertex
  // buffers refuse them, so appends can never change the stride of stored vertices.
  std::vector<int32_t> unfinished;
};

struct DrawWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Draw;

  DrawServices services;
  // While off, the room's drawing pass returns at once.
  bool draw_event_enabled = true;
  bool swf_aa_enabled = false;
  float swf_aa_level = 1.0f;
  int32_t cursor_sprite = -1;

  // Timing method 0 (tm_sleep) while set, 1 (tm_countvsyncs) while clear.
  bool timing_method_sleep = true;
  // Window size limits as stored, -1 for none; the pair a setter belongs to is applied whole.
  int32_t min_width = -1, min_height = -1, max_width = -1, max_height = -1;
  // window_set_fullscreen uses desktop full screen while set.
  bool borderless_fullscreen = false;
  // The mouse-lock and cursor requests when no input subsystem holds them.
  bool mouse_lock = false;
  int32_t window_cursor = 0;

  // By descending score, older entries first among equal scores; at most kHighscorePlaces.
  std::vector<HighscoreEntry> highscores;
  TextDrawer* text_drawer = nullptr;
  CircleTable circle;
  PrimitiveBuilder primitive;
  VertexFormatBuilder vertex_format_builder;
  int32_t current_shader = -1;  // the shader resource shader_set chose
};

DrawWorld& GetDrawWorld();

// A format vertex buffers may use: in the table and ended (the renderer's own formats always are).
const VertexFormat* FindFinishedVertexFormat(int32_t id);

// Whether shapes may write vertices: rendering is on and the device has made the default vertex format.
bool CanDrawShapes();
// Room for `count` default-format vertices, or null when nothing may be drawn.
uint8_t* AllocShapeVerts(int32_t primitive_type, int32_t texture, int32_t count);
// The colour's low 24 bits with the draw alpha on top.
uint32_t WithDrawAlpha(uint32_t colour);

// Writes default-format vertices one after another at the draw depth.
class VertexWriter {
 public:
  explicit VertexWriter(uint8_t* at);
  void Put(float x, float y, uint32_t colour, float u = 0.0f, float v = 0.0f);

 private:
  uint8_t* at_;
  float z_;
};

}  // namespace zt
