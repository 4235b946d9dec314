// Objects and instances: what other subsystems may use of them.
#pragma once

// The R-tree over instance bounding boxes that the collision spaces search.
#include "objects/rtree.h"

// Object resources, the object table, object handles and the post-load linking.
#include "objects/object_resource.h"

// Event numbering, event globals, dispatch lists and the script lookup of handlers.
#include "objects/events.h"

// Run-time instances, the id map, destruction, activation and the step bookkeeping.
#include "objects/instance.h"

// Target references and the iteration over the instances a target denotes.
#include "objects/targets.h"

// What instances need of the room runtime above.
#include "objects/room_interface.h"

// Start-up, registration, host hooks, OBJT records and alarms.
#include "objects/object_system.h"

// The message texts raised at more than one site.
#include "objects/error_texts.h"
