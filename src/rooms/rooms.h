// Rooms and layers: what other subsystems and the program may use of them: the room system's start-up,
// registration and shutdown, and the project record. Everything else in rooms/ (layers, the layer
// manager, room resources, the room runtime and its step, room flow) is private.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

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
// Gives the graphics layer's surfaces the camera manager, the letterbox and the current room's size.
void InstallSurfaceCameraHooks();
// The view variables (view_current, view_enabled, then the seven per-view arrays), then the view_get_ and
// view_set_ builtins.
extern const BuiltinFamily kViewFamily;
// The camera builtins: make, configure, query, apply and destroy cameras; registered with the drawing
// builtins, between the window and the screen-capture ones.
extern const BuiltinFamily kCameraFamily;
// Gives drawing the current view's room-to-window mapping and the displayed part of the window.
void InstallRoomDrawServices();
// Makes the subsystem's state in the runtime; ShutdownRoomSystem resets the room system and leaves the
// state as a new runtime has it. RegisterRoomSystem makes it when needed.
void InitRoomSystem();
void ShutdownRoomSystem();
// After the frame loop: releases the instances of the id map, the persistent instances and the current
// room's state.
void RoomSystemAfterLoop();
// Destroys every room and forgets the project, the current room and pending changes (shutdown, tests).
void ResetRoomSystem();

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
