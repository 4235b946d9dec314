// The debugger's requests: their types and names, and the dispatch that answers each.
#pragma once

#include <cstdint>
#include <string_view>

#include "debugger/debug_info.h"
#include "debugger/request_wire.h"

namespace zt {

class InterpreterDebugState;

enum class DebugRequestType : uint32_t {
  eNone = 0,
  ePing = 1,
  eGetGameData = 2,
  eStopTarget = 3,
  eStartTarget = 4,
  eSingleStep = 5,
  eSingleStepLine = 6,
  eGetInstanceData = 7,
  eGetJSInstanceData = 8,
  eStartBreakpoint = 9,
  eGetWatches = 10,
  eGetUpdate = 11,
  eGetArrays = 12,
  eGetStructures = 13,
  eRestartTarget = 14,
  eGetSelectedInstance = 15,
  eGetBuffers = 16,
  ePokeStructure = 17,
  eGetTextures = 18,
  eBatchCommand = 19,
  eQuitDebugger = 20,
  eGetQXDebug = 21,
};
inline constexpr uint32_t kDebugRequestTypeCount = 22;

// The type's name ("eGetUpdate"), or empty outside the table.
std::string_view DebugRequestName(uint32_t type);

// What a request may reach besides its payload.
struct RequestContext {
  InterpreterDebugState& state;
  const DebugInfo& info;
  bool in_batch = false;
};

// Answers one request: reads its payload from the reader, writes any reply through the writer and
// returns whether it wrote one. Throws MalformedPayload for a payload it cannot read.
bool DispatchRequest(uint32_t type, RequestReader& reader, ReplyWriter& writer, RequestContext& context);

}  // namespace zt
