// The extensions' state in the runtime: the archive's extension records, the external functions scripts
// defined, and the native libraries they are found in.
#pragma once

#include <memory>
#include <vector>

#include "core/runtime.h"
#include "extensions/extension_records.h"
#include "extensions/external_builtins.h"
#include "extensions/external_libraries.h"
#include "platform/library_loader.h"

namespace zt {

// Members are destroyed in the reverse of this order: the library loader outlasts the tables over it.
struct ExtensionsWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Extensions;

  std::vector<CExtension> extensions;
  std::vector<std::unique_ptr<ExternalFunctionRecord>> external_functions;
  platform::DynamicLibraryLoader library_loader;
  ExternalLibraryTables external_libraries{library_loader};
};

inline ExtensionsWorld& GetExtensionsWorld() { return GetWorld<ExtensionsWorld>(); }

}  // namespace zt
