// The interpreter's debugger state: it exists only when the VM starts with the debug flag, and owns the
// debugger interface through which a debugger link is served.
#pragma once

#include <memory>
#include <utility>

namespace zt {

// A debugger link as the debugger state holds it; deleted through this destructor.
class DebuggerInterface {
 public:
  virtual ~DebuggerInterface() = default;
};

class InterpreterDebugState {
 public:
  // Takes ownership; the interface installed before, if any, is deleted.
  void SetDebuggerInterface(std::unique_ptr<DebuggerInterface> link) { interface_ = std::move(link); }
  DebuggerInterface* debugger_interface() const { return interface_.get(); }

 private:
  std::unique_ptr<DebuggerInterface> interface_;
};

}  // namespace zt
