// Skeleton sprites: the sprite's skeleton data with its textured atlas pages, the state skeleton drawing
// keeps between calls, and the drawing entry points. Private to the sprites subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/skeleton.h"
#include "sprites/skeletal_sprite_instance.h"

namespace zt {

class CDS_List;
class QXObjectBase;
class CSpriteZT;

struct EmbeddedAtlasTexture {
  int32_t textureId = 0;  // 0 until the page that uses it is textured
};

// The renderer record of an atlas page.
struct AtlasPageTexture {
  EmbeddedAtlasTexture* embedded = nullptr;
  int32_t textureId = -1;
  bool borrowed = false;
  int32_t Id() const { return embedded ? embedded->textureId : textureId; }
};

// The texts' scrambling: byte i is raised by k(i), k(0) a seed, k(i+1) = k(i) (k(i) + 1) mod 256.
inline constexpr uint8_t kSkeletonScrambleSeed = 0x5D;
void ScrambleSkeletonText(uint8_t* bytes, size_t count, uint8_t seed);
void UnscrambleSkeletonText(uint8_t* bytes, size_t count, uint8_t seed);

class SkeletonAnimation {
 public:
  SkeletonAnimation();
  ~SkeletonAnimation();
  // Builds from a skeleton tail (its version word first) of `size` bytes. Versions 0 to 3; a tail whose
  // image records run past its end, or whose texts do not parse, leaves skeletonData null (level-2 line).
  static std::unique_ptr<SkeletonAnimation> Load(const uint8_t* tail, size_t size);

  int32_t GetAtlasPageCount() const;
  int32_t GetAtlasPageTexture(int32_t n) const;
  void ListAnimations(CDS_List& list) const;
  void ListSkins(CDS_List& list) const;
  void ListBones(CDS_List& list) const;
  void ListSlots(CDS_List& list) const;
  // For each slot: a map of "name", "bone" and "attachment" (the setup one, or "(none)").
  void ListSlotData(CDS_List& list) const;
  std::vector<std::string> GetSlotAttachmentNames(const std::string& slot) const;
  // The skeleton's keys of sprite_get_info's struct: the atlas pages, their textures and the premultiplied
  // flag, then, with skeleton data, the names of the animations and skins and a struct per bone and slot.
  void FillSpriteInfo(QXObjectBase* info) const;

  // Draws a posed skeleton; every caller passes the skeleton's own position as the pivot.
  void Draw(skeleton::Skeleton& skeleton, uint32_t colour, float alpha, float angle, float px, float py);
  void DrawBounds(const skeleton::SkeletonBounds& bounds) const;

  std::unique_ptr<skeleton::Atlas> atlas;
  std::unique_ptr<skeleton::SkeletonData> skeletonData;
  std::unique_ptr<skeleton::SkeletonClipping> clipper;
  bool premultiplied = false;
  std::vector<std::unique_ptr<EmbeddedAtlasTexture>> embedded;
  std::vector<std::unique_ptr<AtlasPageTexture>> pageTextures;
};

// What skeleton drawing keeps for the whole run.
struct SkeletonSpritesState {
  SkeletonBlendSwitches blend;
  const void* tintShader = nullptr;
  int32_t tintHandle = -1;
  std::array<float, 4> tintSent{};
  std::vector<float> worldVertices;
  CSkeletonInstance* current = nullptr;  // CurrentSkeletonInstance
};
SkeletonSpritesState& GetSkeletonSpritesState();

// Draws the current skeleton instance's pose (updated first) or, with none current, a temporary instance's.
void SkeletonDrawForSprite(CSpriteZT& sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha);

}  // namespace zt
