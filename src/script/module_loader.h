// Installing ZTIR modules: each function is translated into bytecode, gets its FunctionCode record and a
// function object, and is bound on the global object under its name. Start-up functions run when the
// loader is released at the end of start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/bytecode.h"

namespace zt {

struct ZtirModule;
class CScriptRef;

class IRModuleLoader {
 public:
  static IRModuleLoader& Get();

  // Verifies and installs a module held in memory. A module that fails verification, or whose functions
  // could not all be made, is refused whole with a log line naming `source` and the reason; nothing of it
  // is installed. Answers whether it was installed.
  bool LoadBuffer(std::span<const uint8_t> bytes, std::string_view source);
  // Reads a module file (a regular file, pipe or device, never more than 256 MiB); "Could not open IR
  // file '{}'." when it cannot be opened or is a directory.
  bool LoadFile(const std::string& path);
  // Calls the start-up functions of every installation in order (an exception leaves the rest uncalled
  // and propagates), then forgets them.
  void Release();

  // Every record ever installed, in installation order; never emptied.
  const std::vector<std::unique_ptr<FunctionCode>>& functions() const { return functions_; }
  size_t pending_startup_count() const { return startup_.size(); }

 private:
  bool Install(const ZtirModule& module, std::string_view source);

  std::vector<std::unique_ptr<FunctionCode>> functions_;
  std::vector<CScriptRef*> startup_;  // rooted until run
};

// The bytecode of one validated function: code, constants, caches, try ranges, links, lines and register
// names. Exposed for tests and the disassembler.
std::unique_ptr<FunctionCode> TranslateZtirFunction(const struct ZtirFunction& function);

}  // namespace zt
