// The state one load shares among its archives; released when the load ends.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/wad_loader.h"

namespace zt {

struct WADLoaderState {
  std::filesystem::path bundle_folder;  // where archive lists find their archives by name
  // Names and values of the "RREF" chunks; a resource registering under a name removes it.
  std::unordered_map<std::string, int32_t> reference_names;
  std::vector<SkippedWad>* skipped = nullptr;  // where passed-over inputs are noted, when the caller asks

  void Skip(const std::string& path, std::string reason) const {
    if (skipped != nullptr) skipped->push_back({path, std::move(reason)});
  }
};

}  // namespace zt
