// Layer-element references: the script values that name a layer element. A reference is a resource
// reference word whose tag is the root tag "LayerElement" and whose index is the element id, so the integer
// conversion reads it as the id wherever an element id is expected.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

class CLayerElement;
class CLayerTilemapElement;

// The "LayerElement" tag, registered once per process on first use.
uint16_t LayerElementTypeTag();
ztval MakeLayerElementRef(int32_t element_id);

// The element a reference names in the layer target room, following objects through their internal values;
// null for anything that is not a reference of that tag (plain numbers included) or names no element.
CLayerElement* ValueToLayerElement(ztval v);
// The same, and null unless the element is a tilemap.
CLayerTilemapElement* ValueToTilemapElement(ztval v);

// Removes the element with that id from the layer target room, whatever its kind; an emptied layer the
// layer manager made by itself goes with it. The body of the layer-element destroy builtins.
void F_LayerElementDestroy(int32_t element_id);

}  // namespace zt
