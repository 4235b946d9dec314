// Running particle systems: the table, creation and destruction with their layer elements, placement at a
// layer or depth, the settings and the emitter list.
#include "particles/particle_element.h"
#include "particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/script_object.h"
#include "particles/particles_world.h"
#include "rooms/rooms.h"
#include "script/registry.h"
#include "stdlib/stdlib.h"

namespace zt {

int32_t TruncToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// ---- Emitters

void SEmitter::Reset() {
  // Assigns just the EmitterSettings base part; members declared in SEmitter itself are left as
  // they are.
  static_cast<EmitterSettings&>(*this) = EmitterSettings{};
}

void SEmitter::SetRegion(float x_min, float x_max, float y_min, float y_max, int32_t region_shape, int32_t distr) {
  xmin = x_min, xmax = x_max, ymin = y_min, ymax = y_max;
  shape = region_shape;
  distribution = distr;
}

void SEmitter::SetStream(int32_t type, int32_t count) { parttype = type, number = count; }
void SEmitter::SetEnabled(bool on) { flags = on ? flags | kEmitterEnabled : flags & ~kEmitterEnabled; }
void SEmitter::SetRelative(bool on) { flags = on ? flags | kEmitterRelative : flags & ~kEmitterRelative; }

namespace {

// The timer-range draw: lo when the range is empty, else lo plus whole frames or a real.
double TimerRange(double a, double b, int32_t unit) {
  // The bounds may come in either order: 30 and 10 give lo 10 and range 20.
  const double lo = std::min(a, b), hi = std::max(a, b);
  const double range = hi - lo;
  if (range == 0) return lo;
  // The range loses its fraction here: 10 to 12.5 draws with 2, and a range below 1 frame draws
  // with 0.
  if (unit == kUnitFrames) return lo + static_cast<double>(RandomInt(TruncToInt32(range)));
  return lo + RandomReal(range);
}

}  // namespace

// Changing the range also restarts the countdown, so the new delay applies at once and not after
// the old one runs out.
void SEmitter::SetDelay(float min, float max, int32_t unit) {
  delay_min = min, delay_max = max, delay_unit = unit;
  RestartDelay();
}

void SEmitter::SetInterval(float min, float max, int32_t unit) {
  interval_min = min, interval_max = max, interval_unit = unit;
  RestartInterval();
}

void SEmitter::RestartDelay() { delay_remaining = TimerRange(delay_min, delay_max, delay_unit); }
void SEmitter::RestartInterval() { interval_remaining = TimerRange(interval_min, interval_max, interval_unit); }

// ---- Systems

RParticleSystem::RParticleSystem(int32_t layer_id, bool persistent, int32_t element, float layer_depth) {
  GetParticleSystemTable().Add(this);
  // Clear resets flags and depth, so the persistence flag and the layer's depth must be set after
  // it. It gets false because the element was already made by CreateParticleSystem.
  Clear(false);
  element_id = element;
  SetFlag(kSystemNotPersistent, !persistent);
  if (layer_id != -1) depth = layer_depth;
}

RParticleSystem::~RParticleSystem() {
  for (SEmitter* emitter : emitters) emitter->Release();
}

void RParticleSystem::Destroy() {
  // Must come before Clear, which sets global_key to -1 and would leave the global entry behind.
  if (global_key != -1) GetGlobalObject()->Delete(static_cast<KeyId>(global_key));
  Clear(false);
  RemoveParticleElement(element_id);
  element_id = -1;
  SetFlag(kSystemNotPersistent, false);
  GetParticleSystemTable().Remove(this);
}

void RParticleSystem::Clear(bool rehome) {
  ClearParticles();
  global_key = -1;
  depth = 0;
  xorigin = yorigin = xdraw = ydraw = 0;
  colour = 0xFFFFFF;
  alpha = 1;
  angle = 0;
  transform = Matrix44{};
  flags = kSystemClearedFlags;
  // The constructor and Destroy pass false and look after the element themselves. Otherwise the
  // element has to follow the depth just reset to 0; one already at depth 0 is kept.
  if (!rehome) return;
  ParticleElementView element;
  if (FindParticleElement(element_id, &element) && element.layer_depth == 0) return;
  RemoveParticleElement(element_id);
  element_id = AddParticleElementAtDepth(0, id);
}

// The emitters go too, not just their particles; the list is empty afterwards.
void RParticleSystem::ClearParticles() {
  for (SEmitter* emitter : emitters) emitter->particles.clear();
  DestroyAllEmitters();
}

int32_t RParticleSystem::GetLayer() const {
  ParticleElementView element;
  return FindParticleElement(element_id, &element) ? element.layer_id : -1;
}

void RParticleSystem::MoveToLayer(int32_t layer_id) {
  RemoveParticleElement(element_id);
  // Without a target room the system is left with no element, and GetLayer then reports -1.
  element_id = -1;
  if (!HasLayerTargetRoom()) return;
  ParticleTargetLayer layer;
  if (FindParticleTargetLayer(MakeInt32Value(layer_id), &layer) && layer.in_current_room) {
    element_id = AddParticleElementToLayer(layer.id, id);
    if (element_id != -1) {
      depth = static_cast<float>(layer.depth);
      return;
    }
  }
  // Reached when the layer is not found, lies in another room or takes no element: the system
  // keeps its own depth, truncated, so 150.7 becomes 150.
  element_id = AddParticleElementAtDepth(TruncToInt32(depth), id);
}

// The element is not moved here but in RehomePendingParticleSystems. Setting the depth twice
// before that queues the id once, and the last value counts.
void RParticleSystem::SetDepth(float value) {
  depth = value;
  std::vector<int32_t>& pending = GetParticlesWorld().rehome;
  if (std::find(pending.begin(), pending.end(), id) == pending.end()) pending.push_back(id);
}

int32_t RParticleSystem::CountParticles() const {
  size_t total = 0;
  for (const SEmitter* emitter : emitters) total += emitter->particles.size();
  return static_cast<int32_t>(std::min<size_t>(total, std::numeric_limits<int32_t>::max()));
}

SEmitter* RParticleSystem::AddEmitter() {
  SEmitter* emitter = nullptr;
  // The first dead entry is reused so that indices stay stable: with alive, dead, alive the new
  // emitter gets index 1.
  for (SEmitter* candidate : emitters) {
    if (!candidate->alive()) {
      emitter = candidate;
      break;
    }
  }
  if (emitter == nullptr) {
    emitter = new SEmitter();
    emitter->AddRef();
    // Taken before the push, so id equals the emitter's index. HasEmitter relies on this.
    emitter->id = static_cast<int32_t>(emitters.size());
    emitters.push_back(emitter);
  }
  emitter->Reset();
  emitter->flags = kEmitterAlive | kEmitterEnabled;
  return emitter;
}

SEmitter* RParticleSystem::GetEmitter(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= emitters.size()) return nullptr;
  return emitters[static_cast<size_t>(index)];
}

bool RParticleSystem::HasEmitter(const SEmitter* emitter) const {
  // Ids repeat between systems, so the pointer found at that index is compared, not the id alone.
  return emitter != nullptr && GetEmitter(emitter->id) == emitter;
}

// The entry stays in the list, so the indices of later emitters do not shift.
void RParticleSystem::DestroyEmitter(SEmitter* emitter) { emitter->flags &= ~kEmitterAlive; }

void RParticleSystem::DestroyAllEmitters() {
  std::vector<SEmitter*> released;
  // The list is emptied before any Release runs, so nothing reached from there can find a released
  // emitter in it. A script object may still hold one, hence the particles are freed explicitly.
  released.swap(emitters);
  for (SEmitter* emitter : released) {
    emitter->particles.clear();
    emitter->particles.shrink_to_fit();
    emitter->Release();
  }
}

SEmitter* RParticleSystem::FirstEmitter() { return emitters.empty() ? AddEmitter() : emitters.front(); }

void RParticleSystem::BurstEmitter(SEmitter* emitter, int32_t type, int32_t number) {
  if (!emitter->enabled()) return;
  // Corners become origin and size: xmin 10 and xmax 50 give x 10 and width 40.
  EmitInRegion(this, emitter, emitter->xmin, emitter->ymin, emitter->xmax - emitter->xmin,
               emitter->ymax - emitter->ymin, emitter->shape, emitter->distribution,
               GetParticleTypeTable().Get(type), static_cast<float>(number));
}

void RParticleSystem::CreateParticles(float x, float y, int32_t type, int32_t number) {
  SpawnParticles(this, FirstEmitter(), x, y, GetParticleTypeTable().Get(type), number, false, 0);
}

void RParticleSystem::CreateParticlesColour(float x, float y, int32_t type, int32_t colour_override,
                                            int32_t number) {
  SpawnParticles(this, FirstEmitter(), x, y, GetParticleTypeTable().Get(type), number, true, colour_override);
}

void RParticleSystem::UpdateIfAutomatic() {
  if (flags & kSystemAutoUpdate) Update();
}

// ---- The table

RParticleSystem* GetParticleSystemInstance(int32_t id) { return GetParticleSystemTable().Get(id); }
bool ParticleSystemExists(int32_t id) { return GetParticleSystemInstance(id) != nullptr; }

RParticleSystem* CreateParticleSystem(int32_t layer_id, bool persistent) {
  // The element is made before the system, with -1 as its system, because the id does not exist
  // until the constructor has run. SetParticleElementSystem then links the two.
  int32_t element = -1;
  float layer_depth = 0;
  if (layer_id == -1) {
    if (!HasLayerTargetRoom()) return nullptr;
    element = AddParticleElementAtDepth(0, -1);
  } else {
    ParticleTargetLayer layer;
    if (!FindParticleTargetLayer(MakeInt32Value(layer_id), &layer)) return nullptr;
    if (!layer.in_current_room) {
      element = AddParticleElementAtDepth(0, -1);
    } else {
      element = AddParticleElementToLayer(layer.id, -1);
      if (element == -1) return nullptr;
      layer_depth = static_cast<float>(layer.depth);
    }
  }
  if (element == -1) return nullptr;
  auto* system = new RParticleSystem(layer_id, persistent, element, layer_depth);
  SetParticleElementSystem(element, system->id);
  return system;
}

void DestroyAllParticleSystems() {
  // Destroy removes the system from the table, so the loop runs over a copy.
  for (RParticleSystem* system : GetParticleSystemTable().Snapshot()) {
    if (system != nullptr) system->Destroy();
  }
}

void RehomePendingParticleSystems() {
  std::vector<int32_t> pending;
  // Swapped out first: a depth set during the loop is queued for the next pass and does not
  // disturb this one.
  pending.swap(GetParticlesWorld().rehome);
  for (const int32_t id : pending) {
    RParticleSystem* system = GetParticleSystemInstance(id);
    // The system may have been destroyed since its depth was set.
    if (system == nullptr) continue;
    RemoveParticleElement(system->element_id);
    system->element_id = AddParticleElementAtDepth(TruncToInt32(system->depth), id);
  }
}

RParticleSystem* UnwrapParticleSystem(QXObjectBase* object) { return TaggedCast<RParticleSystem>(object); }
SEmitter* UnwrapEmitter(QXObjectBase* object) { return TaggedCast<SEmitter>(object); }

}  // namespace zt
