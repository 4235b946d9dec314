// Everything the drawing subsystem keeps between calls, owned by the runtime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"

namespace zt {

struct HighscoreEntry {
  std::string name;
  int32_t score = 0;
};

inline constexpr size_t kHighscorePlaces = 10;

struct DrawWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Draw;

  // By descending score, older entries first among equal scores; at most kHighscorePlaces.
  std::vector<HighscoreEntry> highscores;
  TextDrawer* text_drawer = nullptr;
};

DrawWorld& GetDrawWorld();

// The lighting state's own operations, for the builtins: each stores a differing value, raises the
// lighting bit, and marks the colours changed where the effective colours depend on it.
void DefineAmbientLight(uint32_t colour);
void EnableLight(uint32_t index, bool enable);
void SetLighting(bool enabled);

}  // namespace zt
