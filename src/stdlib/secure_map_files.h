// The secured map builtins' bodies, whose rows follow ds_map_read in the map family's table.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/binding.h"
#include "stdlib/ds_structures.h"

namespace zt {

double ds_map_secure_save(CDS_Map* map, std::string_view filename);
ztval ds_map_secure_load(Self self, std::string_view filename);
ztval ds_map_secure_load_buffer(Self self, int32_t bufferIndex);
double ds_map_secure_save_buffer(CDS_Map* map, int32_t bufferIndex);

}  // namespace zt
