// Game flow requests: the pending room change that game_end and game_restart write.
#include "script/script.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "script/script_world.h"
#include "script/vm.h"

namespace zt {

PendingRoomChange& GetPendingRoomChange() { return GetScriptWorld().pending_room_change; }
void SetFrameLoopActive(bool active) { GetScriptWorld().frame_loop_active = active; }
bool IsFrameLoopActive() { return GetScriptWorld().frame_loop_active; }

void game_end(std::optional<int32_t> errorCode) {
  const int32_t code = errorCode.value_or(0);
  if (code != 0) DebugBreakIfDebuggerPresent();
  if (!IsFrameLoopActive()) {
    // Nothing will apply the request: the process ends here, with what the log holds written out.
    std::fflush(nullptr);
    std::exit(code);
  }
  GetPendingRoomChange() = {RoomChangeKind::EndGame, -1, code};
}

void game_restart() { GetPendingRoomChange() = {RoomChangeKind::RestartGame, -1, 0}; }

}  // namespace zt
