// Resource families named and numbered like the runtime's own, standing in for the subsystems that own them.
// One header for the whole test binary: a family registers its tag on first use, and asset-type lookups take
// the first family registered for a number, so two stand-ins for one number would shadow each other.
#pragma once

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"

namespace zt::testing {

// Sprite wrappers name their kind, as the resource prototypes of the runtime's families do.
class TestSprite : public ZTResourceImpl<TestSprite> {
 public:
  static constexpr const char* kTypeName = "ZTSprite";
  static constexpr int32_t kAssetType = kAssetSprite;
  QXObjectBase* MakeScriptWrapper() override {
    QXObjectBase* wrapper = NewPlainObject();
    wrapper->DefineOwnValue(InternName("[[resourceRefName]]"), MakeStringValueFromCString("sprite"), 0x76);
    return wrapper;
  }
};
class TestBackground : public ZTResourceImpl<TestBackground> {
 public:
  static constexpr const char* kTypeName = "ZTBackground";
  static constexpr int32_t kAssetType = kAssetBackground;
};
class TestSequence : public ZTResourceImpl<TestSequence> {
 public:
  static constexpr const char* kTypeName = "ZTSequence";
  static constexpr int32_t kAssetType = kAssetSequence;
};
class TestTimeline : public ZTResourceImpl<TestTimeline, TestSequence> {
 public:
  static constexpr const char* kTypeName = "ZTSequence";
  static constexpr int32_t kAssetType = kAssetTimeline;
};
class TestAudioGroup : public ZTResourceImpl<TestAudioGroup> {
 public:
  static constexpr const char* kTypeName = "ZTAudioGroup";
};
class TestRoom : public ZTResourceImpl<TestRoom> {
 public:
  static constexpr const char* kTypeName = "ZTRoom";
  static constexpr int32_t kAssetType = kAssetRoom;
  ZTResource* GetAssetInstance() override {
    if (working_copy == nullptr) working_copy = Create();
    return working_copy;
  }
  ZTResource* working_copy = nullptr;
};

}  // namespace zt::testing
