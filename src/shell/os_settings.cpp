// The process's operating-system settings.
#include "shell/os_settings.h"

namespace zt {

OsSettings& GetOsSettings() {
  static OsSettings settings;
  return settings;
}

}  // namespace zt
