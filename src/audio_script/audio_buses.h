// Audio buses and effect structs: the script-visible natives over the engine's buses and effects. A bus
// has a bypass flag, a gain and eight effect slots; an effect struct holds its kind's parameters and
// forwards every change to each engine effect made from it (one per bus slot it sits in). Private to
// audio_script/.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/zt_instance.h"

namespace zt {

struct AudioParamDescriptor {
  const char* name;
  double minimum;
  double maximum;
  double default_value;
  uint8_t integer;  // 1: floored after clamping
};

inline constexpr int32_t kAudioEffectKinds = 12;
inline constexpr int32_t kEffectEQ = 10;
inline constexpr int32_t kBusEffectSlots = 8;
inline constexpr int32_t kEQBands = 8;

// The parameter table of a kind (0..11) and of buses.
std::span<const AudioParamDescriptor> EffectParamDescriptors(int32_t kind);
std::span<const AudioParamDescriptor> BusParamDescriptors();
// The script prototype name of a kind, "[[LPF2EffectStruct]]" and the like.
const char* EffectPrototypeName(int32_t kind);

class AudioEffectStruct : public TaggedInherit<AudioEffectStruct, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZTInstance";

  // A struct of the kind with the parameter object's values (the kind's defaults for absent keys); null
  // for a kind outside 0..11. A value that does not convert raises and leaves nothing behind.
  static AudioEffectStruct* Create(int32_t kind, QXObjectBase* params);
  ~AudioEffectStruct() override;

  // Clamps, stores and forwards one parameter; the filter frequencies (index 1 of the filters) take the
  // output rate's bound.
  void SetParam(int32_t index, double value);
  double GetParam(int32_t index) const { return params_[static_cast<size_t>(index)]; }
  std::span<const AudioParamDescriptor> GetParamDescriptors() const { return EffectParamDescriptors(kind_); }
  // A new engine effect from the current parameters, remembered; -1 when the engine refuses.
  virtual int32_t CreateEngineEffect();
  // Releases one engine effect made from this struct; an unknown handle does nothing.
  virtual void RemoveEngineEffect(int32_t handle);

  int32_t kind() const { return kind_; }
  const std::vector<int32_t>& engine_handles() const { return handles_; }

 protected:
  explicit AudioEffectStruct(int32_t kind);
  QXObjectBase* CreateScriptObject() override;
  void StoreGeneric(int32_t index, double value);
  void StoreLiveFrequency(double value);

  int32_t kind_;
  std::vector<double> params_;
  std::vector<int32_t> handles_;
};

// One struct class per kind, each with its own type tag under the effect struct's.
template <int32_t Kind>
class EffectStructOf : public TaggedInherit<EffectStructOf<Kind>, AudioEffectStruct> {
 public:
  static constexpr const char* kTypeName = "ZTInstance";
  EffectStructOf() : TaggedInherit<EffectStructOf<Kind>, AudioEffectStruct>(Kind) {}
};

// The composite EQ: its own bypass and eight band structs of other kinds.
class EQEffectStruct : public TaggedInherit<EQEffectStruct, AudioEffectStruct> {
 public:
  static constexpr const char* kTypeName = "ZTInstance";
  EQEffectStruct();
  ~EQEffectStruct() override;
  // Builds the bands from the parameter object's own band keys (missing ones get the EQ defaults).
  void BuildBands(QXObjectBase* params);
  int32_t CreateEngineEffect() override;
  void RemoveEngineEffect(int32_t handle) override;
  AudioEffectStruct* band(int32_t slot) const { return bands_[static_cast<size_t>(slot)]; }

 private:
  std::array<AudioEffectStruct*, kEQBands> bands_{};
  // Per engine EQ, the band effects made for it, so that removing the EQ releases them too.
  std::vector<std::pair<int32_t, std::array<int32_t, kEQBands>>> band_handles_;
};

class AudioBusStruct : public TaggedInherit<AudioBusStruct, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZTInstance";
  explicit AudioBusStruct(int32_t handle);
  ~AudioBusStruct() override;

  // Made through the engine and held by the bus registry until the after-loop release; null when the
  // engine refuses.
  static AudioBusStruct* Create();
  static AudioBusStruct* FindByHandle(int32_t handle);

  // Places an effect struct (null empties the slot); a placement whose engine effect cannot be made
  // leaves the slot empty. Slots of 8 or more do nothing.
  void SetEffect(int32_t slot, AudioEffectStruct* effect);
  AudioEffectStruct* GetEffect(int32_t slot) const;
  void SetParam(int32_t index, double value);
  double GetEngineParam(int32_t index) const;
  int32_t handle() const { return handle_; }

 protected:
  QXObjectBase* CreateScriptObject() override;

 private:
  int32_t handle_;
  double params_[2] = {0.0, 1.0};
  std::array<AudioEffectStruct*, kBusEffectSlots> effects_{};
};

}  // namespace zt
