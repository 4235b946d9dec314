// What the glTF fuzz targets set up once: a runtime and VM for the fuzzer's life, the logger quiet (every
// refusal logs), the sandbox lifted (inputs are named by absolute path) and a temporary folder of their own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/runtime.h"
#include "script/vm.h"
#include "system_builtins/system_builtins.h"

namespace zt::testing {

// The folder the inputs are written to; empty when none could be made.
inline std::filesystem::path StartGltfFuzz(const char* name) {
  static RuntimeScope* const runtime = new RuntimeScope();  // lives as long as the fuzzer, reachable
  (void)runtime;
  InitScriptVM(1, false, 1);
  log::GetDefaultLogger()->set_threshold(1);
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  GetOsSettings().path_sandbox_lifted = true;
  return pattern;
}

}  // namespace zt::testing
