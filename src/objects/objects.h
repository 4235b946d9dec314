// Objects and instances: what other subsystems may use of them.
#pragma once

// The R-tree over instance bounding boxes that the collision spaces search.
#include "objects/rtree.h"
