// Running particle systems: their emitters and particles, the system table, creation and placement in
// rooms, settings and the emitter functions. The update, emission and spawning are in particle_update.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/zt_instance.h"
#include "particles/particle_types.h"
#include "particles/particles.h"
#include "maths3d/matrix44.h"

namespace zt {

// How a particle holds its motion. Types whose speed and direction never change by themselves (no
// increments, no wiggles) move by a velocity kept per particle, worked out once at the first update;
// gravity then only adds to it, and the polar form is derived when something asks for it.
enum class ParticleMotion : uint8_t {
  Polar,   // polar_speed and polar_direction only
  Cached,  // the polar form, with vx, vy its step per update
  Vector,  // vx, vy only: Speed() and Direction() follow from them
};

// One live particle. Kept by value in its emitter's list, in birth order (the draw order relies on it).
// 84 bytes, the fields every update reads and writes first: position and velocity, life, looks; then the
// polar form (read by types that change it) and the frame and wiggle inputs.
struct SParticle {
  float x = 0, y = 0;
  float vx = 0, vy = 0;  // room units per update, y down; not used while motion is Polar
  int32_t age = 0;
  int32_t lifetime = 0;
  int32_t type = -1;
  uint8_t alive = 1;
  ParticleMotion motion = ParticleMotion::Polar;
  uint8_t color_mode = 0;
  float size_x = 1, size_y = 1;
  float alpha = 1;
  int32_t colour = 0;
  int32_t color1 = 0, color2 = 0, color3 = 0;  // the ends of the blends over life (colour modes 0 to 2)
  float angle = 0;
  float image = 0;
  float polar_speed = 0;
  float polar_direction = 0;
  int32_t start_frame = 0;
  int32_t seed = 0;  // 0-99999, the phase of the wiggles

  // The speed and direction (degrees, in [0, 360) once gravity has acted) in whichever form is kept.
  float Speed() const;
  float Direction() const;
};
static_assert(sizeof(SParticle) == 84);

// Emitter flags.
inline constexpr uint32_t kEmitterAlive = 0x1;
inline constexpr uint32_t kEmitterEnabled = 0x4;
inline constexpr uint32_t kEmitterRelative = 0x8;

inline constexpr int32_t kUnitSeconds = 0;
inline constexpr int32_t kUnitFrames = 1;

// An emitter's settings, with their values after SEmitter::Reset.
struct EmitterSettings {
  std::string name;
  int32_t mode = -1;  // 1 burst; any other value streams
  int32_t number = 0;
  uint32_t flags = kEmitterEnabled;
  double delay_min = 0, delay_max = 0, delay_remaining = 0;
  int32_t delay_unit = kUnitFrames;
  double interval_min = 0, interval_max = 0, interval_remaining = 0;
  int32_t interval_unit = kUnitFrames;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t parttype = 0;
};

class SEmitter : public TaggedInherit<SEmitter, ZTInstance>, public EmitterSettings {
 public:
  static constexpr const char* kTypeName = "SEmitter";

  bool alive() const { return flags & kEmitterAlive; }
  bool enabled() const { return flags & kEmitterEnabled; }
  // Name and settings back to their reset values, flags to enabled only; the particles stay.
  void Reset();
  void SetRegion(float x_min, float x_max, float y_min, float y_max, int32_t region_shape, int32_t distr);
  void SetStream(int32_t type, int32_t count);
  void SetEnabled(bool on);
  void SetRelative(bool on);
  // The bounds widened to double and the unit stored, then the remaining time drawn by the timer rule.
  void SetDelay(float min, float max, int32_t unit);
  void SetInterval(float min, float max, int32_t unit);
  // The remaining delay (interval) drawn afresh from its bounds and unit.
  void RestartDelay();
  void RestartInterval();

  std::vector<SParticle> particles;
};

// System flags.
inline constexpr uint32_t kSystemOldToNew = 0x1;
inline constexpr uint32_t kSystemAutoDraw = 0x2;
inline constexpr uint32_t kSystemAutoUpdate = 0x4;
inline constexpr uint32_t kSystemGlobalSpace = 0x8;
inline constexpr uint32_t kSystemNotPersistent = 0x10;
inline constexpr uint32_t kSystemClearedFlags = kSystemOldToNew | kSystemAutoDraw | kSystemAutoUpdate;

class RParticleSystem : public TaggedInherit<RParticleSystem, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "RParticleSystem";

  // Registers the system, takes the element's id (and the layer's depth when placed on a layer) and
  // stores its own id in the element; element_id is -1 for none.
  RParticleSystem(int32_t layer_id, bool persistent, int32_t element_id, float layer_depth);
  // Releases every emitter.
  ~RParticleSystem() override;

  void Destroy();
  // Particles and emitters gone, settings back to their created values; with rehome the system then moves
  // to a layer of depth 0 unless its element is on one.
  void Clear(bool rehome);
  void ClearParticles();

  int32_t GetLayer() const;
  void MoveToLayer(int32_t layer_id);
  void SetDepth(float value);

  void SetPosition(float x, float y) { xdraw = x, ydraw = y; }
  void SetAngle(float degrees) { angle = degrees; }
  void SetColour(int32_t col, float a) { colour = col, alpha = a; }
  void SetDrawOrder(bool old_to_new) { SetFlag(kSystemOldToNew, old_to_new); }
  void SetAutomaticDraw(bool on) { SetFlag(kSystemAutoDraw, on); }
  void SetAutomaticUpdate(bool on) { SetFlag(kSystemAutoUpdate, on); }
  void SetGlobalSpace(bool on) { SetFlag(kSystemGlobalSpace, on); }
  void SetMatrix(const Matrix44& matrix) { transform = matrix; }
  // Every particle of every emitter, dead or alive, enabled or not.
  int32_t CountParticles() const;

  SEmitter* AddEmitter();
  SEmitter* GetEmitter(int32_t index) const;
  bool HasEmitter(const SEmitter* emitter) const;
  void DestroyEmitter(SEmitter* emitter);
  void DestroyAllEmitters();
  void BurstEmitter(SEmitter* emitter, int32_t type, int32_t number);
  void CreateParticles(float x, float y, int32_t type, int32_t number);
  void CreateParticlesColour(float x, float y, int32_t type, int32_t colour_override, int32_t number);

  void Update();
  void UpdateIfAutomatic();

  // Drawing (particle_draw.cpp): every enabled emitter's particles under the current world matrix (the
  // identity in global space); the element's entry, under the system's transform when automatic draw is on.
  void Draw(uint32_t tint, float alpha_multiplier);
  void DrawForElement(uint32_t blend, float element_alpha);

  int32_t global_key = -1;
  int32_t asset_index = -1;
  std::vector<SEmitter*> emitters;  // each holds one reference
  Matrix44 transform;
  float depth = 0;
  float xorigin = 0, yorigin = 0;
  float xdraw = 0, ydraw = 0;
  int32_t colour = 0xFFFFFF;
  float alpha = 1;
  float angle = 0;
  int32_t element_id = -1;
  uint32_t flags = kSystemClearedFlags;

 private:
  void SetFlag(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
  // The first emitter, added when there is none.
  SEmitter* FirstEmitter();
  void ComputeTransform();
  friend void UpdateEmitters(RParticleSystem* system);
};

using ParticleSystemTable = ParticleTable<RParticleSystem>;

ParticleSystemTable& GetParticleSystemTable();
RParticleSystem* GetParticleSystemInstance(int32_t id);
// A new system with a particle element: with layer id -1 at depth 0 of the current room, else on that layer
// of the layer target room (at depth 0 of the current room when the target room is another room). Null
// when there is no room, no such layer, or the layer refuses the element.
RParticleSystem* CreateParticleSystem(int32_t layer_id, bool persistent);
void DestroyAllParticleSystems();
// Moves every system whose depth changed since the last call to a new element at its depth; once per step.
void RehomePendingParticleSystems();

RParticleSystem* UnwrapParticleSystem(QXObjectBase* object);
SEmitter* UnwrapEmitter(QXObjectBase* object);

// Emission and spawning (particle_update.cpp).
void EmitInRegion(RParticleSystem* system, SEmitter* emitter, float x, float y, float width, float height,
                  int32_t shape, int32_t distribution, SParticleType* type, float number);
void SpawnParticles(RParticleSystem* system, SEmitter* emitter, float x, float y, SParticleType* type,
                    int32_t count, bool override_colour, int32_t colour);

// Saturating truncation toward zero: NaN gives 0, values beyond the range its ends.
int32_t TruncToInt32(double value);

}  // namespace zt
