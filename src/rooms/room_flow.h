// Room flow: starting the game in its first room, the room changes requested during a step (goto,
// restart, end game) applied after it, entering and leaving rooms, the project record, and the start-up
// registration that ties rooms, objects and scripts into the loader, the frame loop and the VM.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

class CRoomZT;
class WADFile;

enum class RoomChangeKind : int16_t { Goto = 0, EndGame = 1, RestartGame = 2 };

// At rest {Goto, -1, 0}: a change is pending when the kind is not Goto or the target is not negative.
struct PendingRoomChange {
  RoomChangeKind kind = RoomChangeKind::Goto;
  int32_t target = -1;
  int32_t exit_code = 0;
  bool IsPending() const { return kind != RoomChangeKind::Goto || target >= 0; }
};

void RoomGoto(int32_t room_index);
void RoomGotoNext();
void RoomGotoPrevious();
// The bodies behind game_end and game_restart. Without a frame loop (--nowad, --noloop) game_end ends the
// process at once.
void RequestGameEnd(int32_t exit_code);
void RequestGameRestart();
const PendingRoomChange& GetPendingRoomChange();

void EnterRoom(CRoomZT* room, bool game_start);
void EndRoom(CRoomZT* room, bool game_end);
void EndGame();
// The frame loop's hooks: the room step with the change applied after it, and the game start before the
// first frame.
void RoomStepHook();
void GameStartHook();

// The project record ("PRJT"): the last record wins.
bool ReadProjectChunk(WADFile& wad, int32_t payload);
struct ProjectInfo {
  std::string name;
  int32_t first_room = -1;
  int32_t game_width = 0;   // 0 when the archive has no project record
  int32_t game_height = 0;
};
const ProjectInfo& GetProjectInfo();

// Hooks rooms, objects and scripts into the loader, the frame loop and the VM. Once, during builtin
// registration.
void RegisterRoomSystem();

}  // namespace zt
