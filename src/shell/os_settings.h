// Process-wide values the archive's options set and the operating-system builtins and the file layer
// read: the build configuration name and the two sandbox switches. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace zt {

struct OsSettings {
  // The active configuration name; absent until an archive names one ("os_get_config" then answers "").
  std::optional<std::string> configuration_name;
  // Set when the archive lifts the file sandbox: one switch for the save and bundle path resolvers, one for
  // buffer saves and the file sources.
  bool path_sandbox_lifted = false;
  bool source_sandbox_lifted = false;
};

OsSettings& GetOsSettings();

}  // namespace zt
