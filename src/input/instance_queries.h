// What the instance input events and the gestures ask of instances: hit tests at a room point, and the
// creation serial that keeps instances made during a dispatch out of it. Private to input/.
#pragma once

#include <cstdint>

#include "objects/instance.h"
#include "platform/platform_window.h"

namespace zt {

// The point lies in the instance's box (left and top inclusive, right and bottom exclusive) and, when
// precise testing is asked for and the mask is precise, in the mask; never for an instance marked for removal.
inline bool InstanceContainsPoint(CInstance* instance, float x, float y, bool precise) {
  if ((instance->flags() & kInstanceMarkedForRemoval) != 0) return false;
  return instance->GetCollisionComponent()->TestPoint(x, y, precise);
}

// Takes the creation serial and advances it, so that instances made from now on carry a larger stamp.
inline int64_t TakeCreationSerial() { return StepCounter()++; }

// Live (neither marked for removal nor deactivated) and made no later than the serial was taken.
inline bool TakesEvents(const CInstance* instance, int64_t serial) {
  return instance->IsLiveAndMadeBy(serial);
}

// The DPI of the display the window is on; 96 both ways without a window.
platform::DisplayDPI CurrentDisplayDPI();

}  // namespace zt
