// Room flow: starting the game in its first room, the room changes requested during a step (goto,
// restart, end game) applied after it, entering and leaving rooms, the project record, and the start-up
// registration that ties rooms, objects and scripts into the loader, the frame loop and the VM.
#pragma once

#include <cstdint>
#include <string>

#include "rooms/rooms.h"
#include "script/script.h"

namespace zt {

class CRoomZT;
class WADFile;

// Room changes are written into the process's pending room change (script/script.h), which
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
// The room step's async poll, after the begin-step events: the HTTP client's finished threads are collected
// and the owned buffers that waited deleted first; each event then runs on the current room's instances.
void RunAsyncEvents();
void GameStartHook();

// The project record ("PRJT"): the last record wins; GetProjectInfo (rooms/rooms.h) answers it.
bool ReadProjectChunk(WADFile& wad, int32_t payload);

}  // namespace zt
