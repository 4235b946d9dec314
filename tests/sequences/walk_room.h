// The objects test room for the sequence tests, which also makes the instances of instance keys (the
// start-up walk creates them through the room).
#pragma once

#include <cstdint>

#include "objects/object_test_support.h"

namespace zt::testing {

class WalkRoom : public testing_support::FakeRoom {
 public:
  CInstance* CreateInstanceForScript(int32_t object_index, float x, float y, const InstancePlacement&,
                                     QXObjectBase*) override {
    CInstance* made = Create(ObjectTable::Find(object_index));
    made->SetPosition(x, y);
    return made;
  }
};

}  // namespace zt::testing
