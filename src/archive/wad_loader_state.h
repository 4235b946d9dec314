// The state one load shares among its archives; released when the load ends.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "archive/wad_loader.h"

namespace zt {

struct WADLoaderState {
  std::filesystem::path bundle_folder;  // where archive lists find their archives by name
  // Names and values of the "RREF" chunks; a resource registering under a name removes it.
  std::unordered_map<std::string, int32_t> reference_names;
};

}  // namespace zt
