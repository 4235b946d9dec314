// Particle types: the templates particles are born from, their table of ids and their setters.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/zt_instance.h"
#include "particles/particles.h"

namespace zt {

// Colour modes of a type and of a particle.
enum ParticleColourMode : int32_t {
  kColourOne = 0,
  kColourTwo = 1,
  kColourThree = 2,
  kColourRGB = 3,
  kColourHSV = 4,
  kColourMix = 5,
};

// The settings of a type, each with the value a new type has. Colours are 0xBBGGRR in the low 24 bits; the
// top byte is kept and ignored.
struct ParticleTypeFields {
  int32_t sprite = -1;
  int32_t frame = 0;
  bool animate = true;
  bool stretch = false;
  bool random = false;
  int32_t shape = 0;
  float size_xmin = 1, size_xmax = 1, size_ymin = 1, size_ymax = 1;
  float size_xincr = 0, size_yincr = 0;
  float size_xwiggle = 0, size_ywiggle = 0;
  float xscale = 1, yscale = 1;
  int32_t life_min = 100, life_max = 100;
  int32_t death_type = -1;
  int32_t death_number = 0;
  int32_t step_type = -1;
  int32_t step_number = 0;
  float speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
  float dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
  float grav_amount = 0;
  float grav_dir = 270;
  float ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
  bool ang_relative = false;
  int32_t color_mode = kColourOne;
  int32_t color1 = 0xFFFFFF, color2 = 0xFFFFFF, color3 = 0xFFFFFF;
  int32_t color4 = 0, color5 = 0, color6 = 0;
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;
  bool additive = false;
};

// ZTInstance stays the first base: a native is found from its type-tag field at offset 0.
class SParticleType : public TaggedInherit<SParticleType, ZTInstance>, public ParticleTypeFields {
 public:
  static constexpr const char* kTypeName = "SParticleType";

  // 1, 2, 3 ... in the order types are made, never given twice in a run: tells a type from a later one that
  // took its freed id.
  uint64_t serial = 0;

  void SetShape(int32_t value);
  void SetSprite(int32_t index, bool animate_frames, bool stretch_frames, bool random_frame);
  void SetSize(float min, float max, float incr, float wiggle);
  void SetSizeX(float min, float max, float incr, float wiggle);
  void SetSizeY(float min, float max, float incr, float wiggle);
  void SetScale(float x, float y);
  void SetSpeed(float min, float max, float incr, float wiggle);
  void SetDirection(float min, float max, float incr, float wiggle);
  void SetGravity(float amount, float direction);
  void SetOrientation(float min, float max, float incr, float wiggle, bool relative);
  void SetColour1(int32_t c1);
  void SetColour2(int32_t c1, int32_t c2);
  void SetColour3(int32_t c1, int32_t c2, int32_t c3);
  void SetColourMix(int32_t c1, int32_t c2);
  void SetColourRGB(int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax);
  void SetColourHSV(int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax);
  void SetAlpha1(float a);
  void SetAlpha2(float a1, float a2);
  void SetAlpha3(float a1, float a2, float a3);
  void SetBlend(bool on);
  void SetLife(int32_t min, int32_t max);
  void SetStep(int32_t number, int32_t type);
  void SetDeath(int32_t number, int32_t type);
  void SetFrame(int32_t value);
};

// Natives by small integer id: a slot holds one reference to its native; freed ids are handed out again,
// the longest-freed first. Shared by the type and the system tables.
template <class T>
class ParticleTable {
 public:
  ParticleTable() = default;
  ParticleTable(const ParticleTable&) = delete;
  ParticleTable& operator=(const ParticleTable&) = delete;

  // Stores the native under the front freed id, else a new one at the end; writes the id into it.
  void Add(T* native) {
    native->AddRef();
    int32_t slot;
    if (!freed_.empty()) {
      slot = freed_.front();
      freed_.pop_front();
      if (T* previous = entries_[static_cast<size_t>(slot)]) previous->Release();
      entries_[static_cast<size_t>(slot)] = native;
    } else {
      slot = static_cast<int32_t>(entries_.size());
      entries_.push_back(native);
    }
    native->id = slot;
  }
  // Null for a negative id, one past the table or an emptied slot.
  T* Get(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return nullptr;
    return entries_[static_cast<size_t>(id)];
  }
  // Empties the native's slot, queues its id and marks the native unregistered (-1).
  void Remove(T* native) {
    const int32_t slot = native->id;
    if (Get(slot) != native) return;
    entries_[static_cast<size_t>(slot)] = nullptr;
    freed_.push_back(slot);
    native->id = -1;
    native->Release();
  }
  size_t size() const { return entries_.size(); }
  // The slots in id order, empty ones null: a copy, since the caller may remove while it walks.
  std::vector<T*> Snapshot() const { return entries_; }
  // For the runtime's teardown, when the heap has gone: forgets every slot without releasing.
  std::vector<T*> TakeAll() {
    freed_.clear();
    return std::move(entries_);
  }

 private:
  std::vector<T*> entries_;
  std::deque<int32_t> freed_;
};

using ParticleTypeTable = ParticleTable<SParticleType>;

ParticleTypeTable& GetParticleTypeTable();
// A new type with the new-type settings, registered in the table.
SParticleType* NewParticleType();
// Every setting back to its new-type value but frame, color4 to color6 and additive.
void ClearParticleType(SParticleType* type);
// ClearParticleType, then out of the table: its handles no longer resolve.
void DestroyParticleType(SParticleType* type);

// The type a script object stands for (following wrapped objects to the native), or null; callers also
// require its id not to be -1.
SParticleType* UnwrapParticleType(QXObjectBase* object);

}  // namespace zt
