// What the layer builtins use of two systems that are not part of rooms: the UI layers attached to layers of
// a UI kind, and the sprite-frames tracks of sprites whose frames a sequence times. Each table is empty
// until its system fills it; an empty entry reads as "nothing there".
#pragma once

#include <cstdint>
#include <string_view>

namespace zt {

class CLayer;

// The UI-layer node that places an element on a UI layer (held by the element's UI slot).
struct UILayerNode {
  float x_offset = 0, y_offset = 0;
  float xscale = 1, yscale = 1;
};

struct UILayerServices {
  // The UI layer whose room layer is this layer, or null.
  void* (*find_for_layer)(const CLayer* layer) = nullptr;
  // Its x and y offset.
  float* (*x_offset)(void* ui_layer) = nullptr;
  float* (*y_offset)(void* ui_layer) = nullptr;
  // Re-runs the UI layer's positioning with its stored rectangle and flag.
  void (*reposition)(void* ui_layer) = nullptr;
  // Positions the UI layer of that exact name: within the screen area for kind 2, else within the viewport
  // area of the current room's views.
  void (*position_by_name)(std::string_view name, int32_t ui_kind) = nullptr;
};

// A key of a sprite-frames track: where it starts and how long it lasts, in frames.
struct SpriteFramesTrackKey {
  float start = 0, length = 0;
};

struct SpriteFramesTrackServices {
  // The kind of the track of the sequence (13: sprite frames), -1 when the id names no sequence.
  int32_t (*track_kind)(int32_t sequence_id) = nullptr;
  // False when the track does not cast to a sequence track.
  bool (*is_sequence_track)(int32_t sequence_id) = nullptr;
  // The number of keys, following the track's linked track when it has one.
  int32_t (*key_count)(int32_t sequence_id) = nullptr;
  // The key in effect at that frame; false when there is none.
  bool (*key_at)(int32_t sequence_id, int32_t frame, SpriteFramesTrackKey* out) = nullptr;
};

struct LayerServices {
  UILayerServices ui;
  SpriteFramesTrackServices sprite_frames;
};

}  // namespace zt

namespace zt {

class CLayerElement;

// Sets an element's own x or y, or, for an element a UI-layer node places, re-positions the UI layer and
// moves the node's offset by the change instead (the element's own value stays).
void MoveElementOrNode(CLayerElement* element, CLayer* layer, float& own, float UILayerNode::*offset, float value);

// The UI-layer node placing an element on a layer of a UI kind, or null.
UILayerNode* UINodeOf(const CLayerElement* element, const CLayer* layer);

}  // namespace zt
