// Game flow requests that scripts make and the room flow applies after the step: go to a room, end the
// game with an exit code, restart it. The record is process-wide; the rooms subsystem reads and resets it.
#pragma once

#include <cstdint>
#include <optional>

namespace zt {

enum class RoomChangeKind : int16_t { Goto = 0, EndGame = 1, RestartGame = 2 };

// At rest {Goto, -1, 0}: a change is pending when the kind is not Goto or the target is not negative.
struct PendingRoomChange {
  RoomChangeKind kind = RoomChangeKind::Goto;
  int32_t target = -1;
  int32_t exit_code = 0;
  bool IsPending() const { return kind != RoomChangeKind::Goto || target >= 0; }
};
PendingRoomChange& GetPendingRoomChange();

// Whether a frame loop will apply the requests; without one (no archives, or a single frame) ending the
// game ends the process at once. The program sets it during start-up.
void SetFrameLoopActive(bool active);
bool IsFrameLoopActive();

// game_end([errorCode]) and game_restart(); the VM-facing family registers them.
void game_end(std::optional<int32_t> errorCode);
void game_restart();

}  // namespace zt
