// Game flow requests: the pending room change that game_end and game_restart write.
#include "script/script.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "script/vm.h"

namespace zt {
namespace {

struct GameFlowState {
  PendingRoomChange pending;
  bool frame_loop_active = false;
};
// One record for the whole process: plain data, written by scripts and the program's start-up and read
// by the room flow on the main thread.
GameFlowState g_game_flow;

}  // namespace

PendingRoomChange& GetPendingRoomChange() { return g_game_flow.pending; }
void SetFrameLoopActive(bool active) { g_game_flow.frame_loop_active = active; }
bool IsFrameLoopActive() { return g_game_flow.frame_loop_active; }

void game_end(std::optional<int32_t> errorCode) {
  const int32_t code = errorCode.value_or(0);
  if (code != 0) DebugBreakIfDebuggerPresent();
  if (!IsFrameLoopActive()) {
    // Nothing will apply the request: the process ends here, with what the log holds written out.
    std::fflush(nullptr);
    std::exit(code);
  }
  g_game_flow.pending = {RoomChangeKind::EndGame, -1, code};
}

void game_restart() { g_game_flow.pending = {RoomChangeKind::RestartGame, -1, 0}; }

}  // namespace zt
