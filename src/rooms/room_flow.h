// Room flow: starting the game in its first room, the room changes requested during a step (goto,
// restart, end game) applied after it, entering and leaving rooms, the project record, and the start-up
// registration that ties rooms, objects and scripts into the loader, the frame loop and the VM.
#pragma once

#include <cstdint>
#include <string>

#include "script/game_flow.h"

namespace zt {

class CRoomZT;
class WADFile;

// Room changes are written into the process's pending room change (script/game_flow.h), which
// game_end and game_restart write too; RoomStepHook applies it after the step.
void RoomGoto(int32_t room_index);
void RoomGotoNext();
void RoomGotoPrevious();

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
  bool present = false;  // an archive had a project record
  std::string name;
  int32_t first_room = -1;
  int32_t game_width = 0;   // 0 when the archive has no project record
  int32_t game_height = 0;
};
const ProjectInfo& GetProjectInfo();

// Hooks rooms into the loader (ROOM records, the project record) and the frame loop (the game start
// before the first frame, the room step, the release after the last frame). Once, during builtin
// registration.
void RegisterRoomSystem();
// The room variables (room, room_width, room_height, room_persistent, room_first, room_last) and the
// room-change builtins.
void RegisterRoomBuiltins();
// Makes and destroys the subsystem's state; RegisterRoomSystem makes it when needed.
void InitRoomSystem();
void ShutdownRoomSystem();
// After the frame loop: releases the instances of the id map, the persistent instances and the current
// room's state.
void RoomSystemAfterLoop();
// Destroys every room and forgets the project, the current room and pending changes (shutdown, tests).
void ResetRoomSystem();

}  // namespace zt
