// The engine's one listener: the record the listener calls write, copied into the context on every tick
// (the gain at once).
#pragma once

namespace zt {

struct AudioEngine;

struct AudioListener {
  float position[3] = {};
  float velocity[3] = {};
  float at[3] = {0, 0, 1};
  float up[3] = {0, 1, 0};
  float gain = 1.0f;
  bool changed = true;

  // Keeps the gain even when the context refuses it (a negative gain).
  void SetGain(AudioEngine* engine, float value);
  float GetGain() const { return gain; }
  void Update(AudioEngine* engine);
  // Start-up: back to the origin facing +z; velocity and gain stay.
  void Reset();
};

}  // namespace zt
