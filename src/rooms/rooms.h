// Rooms and layers: what other subsystems and the program may use of them: the room system's start-up,
// registration and shutdown, and the project record. Everything else in rooms/ (layers, the layer
// manager, room resources, the room runtime and its step, room flow) is private.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

class CRoomZT;
struct BuiltinFamily;

// ---- Start-up, registration and shutdown

// Makes the subsystem's state in the installed runtime; the program makes every world at start-up.
void MakeRoomWorld();

// Hooks rooms into the loader (ROOM records, the project record) and the frame loop (the game start
// before the first frame, the room step, the release after the last frame), and makes "[[RoomResource]]";
// the family then puts its toString on it. Once, during builtin registration.
void RegisterRoomSystem();
// Puts the collision passes into phase 1 of the room step, the tree rebuild into room start, and the tree
// upkeep around the removal of marked instances. Once, by the collision module's registration step.
void HookCollisionsIntoRoomPhases();
extern const BuiltinFamily kRoomResourceFamily;
// The room variables (room, room_width, room_height, room_first, room_last, room_persistent), then the
// room-change builtins.
extern const BuiltinFamily kRoomFamily;
// The camera module's start-up: the camera manager's view observer on the renderer. Once, during builtin
// registration.
void InitCameraModule();
// The view variables (view_current, view_enabled, then the seven per-view arrays), then the view_get_ and
// view_set_ builtins.
extern const BuiltinFamily kViewFamily;
// Makes the subsystem's state in the runtime; ShutdownRoomSystem resets the room system and leaves the
// state as a new runtime has it. RegisterRoomSystem makes it when needed.
void InitRoomSystem();
void ShutdownRoomSystem();
// After the frame loop: releases the instances of the id map, the persistent instances and the current
// room's state.
void RoomSystemAfterLoop();
// Destroys every room and forgets the project, the current room and pending changes (shutdown, tests).
void ResetRoomSystem();

// ---- What the input system reads of the current room

// Runs the function with the current room in phase 0 of every step of it: after the begin-step and async
// events, before the step events, and not in a step that a room change has stopped.
void HookInputIntoRoomPhase(void (*dispatch)(CRoomZT* room));
// The indices of the objects that have had instances in the current room, in the set's order; a copy, since
// the events run while it is walked may add to the set. Empty without a current room.
std::vector<int32_t> GetCurrentRoomObjectSet();
// Applies the pending activation and depth changes to the current room's lists.
void UpdateCurrentRoomActiveLists();
// Window positions through the current room's enabled views that draw to the application surface, in whole
// room units on the running program's display: the highest such view whose port holds the point (-1 for
// none); the room position through the view under the point (the window scaled to the room when no view
// qualifies); and the room position through one view (as the former when that view is off).
int32_t FindViewAtWindowPoint(int32_t x, int32_t y);
void WindowToRoomCoords(int32_t x, int32_t y, int32_t* room_x, int32_t* room_y);
void WindowToViewRoomCoords(int32_t view, int32_t x, int32_t y, int32_t* room_x, int32_t* room_y);
// Fills the room side of the shell's pointer services: the current room, its views and their ports, and the
// letterbox of the application surface.
void InstallRoomPointerServices();

// ---- The project record ("PRJT") of the loaded archives: the last record wins.
struct ProjectInfo {
  bool present = false;  // an archive had a project record
  std::string name;
  int32_t first_room = -1;
  int32_t game_width = 0;   // 0 when the archive has no project record
  int32_t game_height = 0;
};
const ProjectInfo& GetProjectInfo();

}  // namespace zt
