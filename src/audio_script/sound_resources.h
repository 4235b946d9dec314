// The sound and audio-group resource classes. A sound's engine asset id and a group's engine group id equal
// their resource indexes: the readers register every slot in index order, empty slots as "unused".
#pragma once

#include <cstdint>

#include "archive/resource.h"

namespace zt {

class WADFile;

// The archive readers of sounds and audio groups, and the bridge's hooks.
void RegisterSoundChunks();

class CAudioZT : public ZTResourceImpl<CAudioZT> {
 public:
  static constexpr const char* kTypeName = "ZTAudio";
  static constexpr int32_t kAssetType = kAssetSound;

  CAudioZT() = default;
  ~CAudioZT() override;
  QXObjectBase* MakeScriptWrapper() override;
  // Reads the 40-byte record at the offset (0: an unused slot) and registers the engine asset.
  void Load(WADFile& wad, int32_t record);

  int32_t asset_id = -1;
  bool registered = false;
  int32_t group = -1;
  int32_t index_in_group = -1;
};

class CAudioGroupZT : public ZTResourceImpl<CAudioGroupZT> {
 public:
  static constexpr const char* kTypeName = "ZTAudioGroup";

  CAudioGroupZT() = default;
  ~CAudioGroupZT() override;
  QXObjectBase* MakeScriptWrapper() override;
  // Reads the 8-byte record at the offset (0: an unused slot) and creates the engine group.
  void Load(WADFile& wad, int32_t record);

  int32_t group_id = -1;
  bool registered = false;
};

}  // namespace zt
