// Fuzzes the debugger's two readers of outside bytes. An input whose first byte is even is a debug-information
// file for ParseDebugInfo; otherwise bytes 1-4 are a request type and the rest its payload, dispatched as the
// link does against a VM with a debugger state and the fixed information of requests.qxdebug. Either must
// refuse what it cannot read without reading outside the input, and a reply stays within a bounded multiple
// of its payload (counts are checked before replies are sized).
//
//   seeds: make_qxdebug.py's fixtures and one payload per request type (tests/debugger/fuzz/corpus);
//   build/test/tests/debugger/debugger_fuzz -runs=200000 tests/debugger/fuzz/corpus
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "core/runtime.h"
#include "debugger/debug_info.h"
#include "debugger/debug_requests.h"
#include "script/debug_state.h"
#include "script/interpreter.h"
#include "script/vm.h"

namespace {

zt::RuntimeScope* runtime = nullptr;
std::unique_ptr<zt::DebugInfo> info;
std::vector<uint8_t> reply;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, true, 1);
  zt::log::GetDefaultLogger()->set_threshold(1);
  info = std::make_unique<zt::DebugInfo>();
  // Scripts at 1000 (60 addresses) and at 0xFFFFFFF0 (an end that wraps in 32 bits), one object.
  for (const auto& [name, base, size] : {std::tuple{"dbg.ztl", 1000u, 60u}, std::tuple{"wrap.ztl", 0xFFFFFFF0u, 0x20u}}) {
    auto script = std::make_shared<zt::ScriptInfo>();
    script->script_name = name;
    script->display_name = name;
    script->base_address = base;
    script->size = size;
    script->index = static_cast<uint32_t>(info->scripts.size());
    info->scripts.push_back(script);
    info->plain_scripts.push_back(script);
  }
  info->objects.push_back({"obj", {{3, 1, 0, info->scripts[0]}, {99, 0, 1, info->scripts[1]}}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    zt::ParseDebugInfo(data + 1, size - 1, "fuzz.qxdebug");
    return 0;
  }
  if (size < 5) return 0;
  uint32_t type;
  std::memcpy(&type, data + 1, 4);
  zt::InterpreterDebugState& state = *zt::GetInterpreter().debug_state;
  reply.clear();
  zt::ReplyWriter writer(reply);
  zt::RequestReader reader(std::span<const uint8_t>(data + 5, size - 5));
  zt::RequestContext context{state, *info};
  try {
    zt::DispatchRequest(type, reader, writer, context);
  } catch (const zt::MalformedPayload&) {
  }
  // The largest reply per payload byte is the instance placeholder's: 340 bytes for each 4-byte id.
  if (writer.cursor() > 8 + 16 * 1024 + (size - 5) * 100) std::abort();
  // Undo what the requests did to the state so that every input starts alike.
  state.RemoveAllBreakpoints();
  state.Resume();
  return 0;
}
