// Elements that a UI-layer node places on a layer of a UI kind: the node stands in for the element's own
// position.
#pragma once

#include "rooms/layer_element.h"

namespace zt {

class CLayer;
class CLayerElement;

// Sets an element's own x or y, or, for an element a UI-layer node places, re-positions the UI layer and
// moves the node's offset by the change instead (the element's own value stays).
void MoveElementOrNode(CLayerElement* element, CLayer* layer, float& own, float UILayerNode::*offset, float value);

// The UI-layer node placing an element on a layer of a UI kind, or null.
UILayerNode* UINodeOf(const CLayerElement* element, const CLayer* layer);

}  // namespace zt
