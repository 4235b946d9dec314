// Rooms and layers: what other subsystems and the program may use of them: the room system's start-up,
// registration and shutdown, and the project record. Everything else in rooms/ (layers, the layer
// manager, room resources, the room runtime and its step, room flow) is private.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ztval.h"

namespace zt {

class CInstance;
class CRoomZT;
struct BuiltinFamily;
class CLayer;
struct Matrix44;

// ---- Start-up, registration and shutdown

// Makes the subsystem's state in the installed runtime; the program makes every world at start-up.
void MakeRoomWorld();

// Hooks rooms into the loader (ROOM records, the project record) and the frame loop (the game start
// before the first frame, the room step, the release after the last frame), and makes "[[RoomResource]]";
// the family then puts its toString on it. Once, during builtin registration.
void RegisterRoomSystem();
// Puts the collision passes into phase 1 of the room step, the tree rebuild into room start, the tree
// upkeep around the removal of marked instances, and tilemaps into the collision queries.
void HookCollisionsIntoRoomPhases();
// The collision module's registration step: its start-up, HookCollisionsIntoRoomPhases, and instances
// taking their sprite's (or mask's) box and colliding through its pixel masks.
void SetUpCollisionModule();
// Lets the collision queries take tilemap elements as targets. Run by HookCollisionsIntoRoomPhases.
void InstallTilemapTargets();
extern const BuiltinFamily kRoomResourceFamily;
// The "ZTLayerType" and "ZTTileDraw" enum objects, the room variables (room, room_width, room_height,
// room_speed, room_first, room_last, room_persistent), then the room builtins: moving between rooms, making,
// copying, inspecting and changing rooms.
extern const BuiltinFamily kRoomFamily;
// The layer builtins (making, finding, changing and destroying layers, instances on layers, layer scripts
// and shaders, the forced draw depth and the layer target room), then the background element builtins.
extern const BuiltinFamily kLayerFamily;
// The layer tilemap, tilemap, tileset and tile word builtins, with draw_tilemap and draw_tile.
extern const BuiltinFamily kTilemapFamily;
// The layer sprite builtins, then texturegroup_get_tilesets.
extern const BuiltinFamily kLayerSpriteFamily;
// The layer text builtins; they join the text family's registration step, after the font builtins.
extern const BuiltinFamily kLayerTextFamily;
// The camera module's start-up: the camera manager's view observer on the renderer. Once, during builtin
// registration.
void InitCameraModule();
// The text module's registration step: the reader and writer of the text elements' layer component
// ("ZT.Resources.text") and its archive-loaded hook. Once, during builtin registration.
void InitTextResourceModule();
// Gives the graphics layer's surfaces the camera manager, the letterbox and the current room's size.
void InstallSurfaceCameraHooks();
// Puts room drawing into phase 2 of the room step, the views' cameras into room start, and the texture-group
// tileset map after loading.
void HookRoomDrawingIntoRoomPhases();
// The camera module's registration step: InitCameraModule, then HookRoomDrawingIntoRoomPhases.
void SetUpCameraModule();
// The view variables (view_current, view_enabled, then the seven per-view arrays), then the view_get_ and
// view_set_ builtins.
extern const BuiltinFamily kViewFamily;
// The camera builtins: make, configure, query, apply and destroy cameras; registered with the drawing
// builtins, between the window and the screen-capture ones.
extern const BuiltinFamily kCameraFamily;
// draw_self and the draw_sprite family, registered with the drawing builtins after the clears.
extern const BuiltinFamily kSpriteDrawFamily;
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

// ---- What the input system reads of the current room

// The indices of the objects that have had instances in the current room, in the set's order; a copy, since
// the events run while it is walked may add to the set. Empty without a current room.
std::vector<int32_t> GetCurrentRoomObjectSet();
// Applies the pending activation and depth changes to the current room's lists.
void UpdateCurrentRoomActiveLists();
// Window positions through the current room's enabled views that draw to the application surface, in whole
// room units on the running program's display: the highest such view whose port holds the point (-1 for
// none); the room position through the view under the point (the window scaled to the room when no view
// qualifies); and the room position through one view, true when that view converts (the position through
// the views as the former gives it when the view is off or has no port area).
int32_t FindViewAtWindowPoint(int32_t x, int32_t y);
void WindowToRoomCoords(int32_t x, int32_t y, int32_t* room_x, int32_t* room_y);
bool WindowToViewRoomCoords(int32_t view, int32_t x, int32_t y, int32_t* room_x, int32_t* room_y);
// Whether the current room has its views enabled (false without a current room).
bool CurrentRoomViewsEnabled();
// A room's views: 0-7.
inline constexpr int32_t kRoomViewCount = 8;
// The port of view 0-7 of the current room when the view is on, visible and draws to the application surface;
// false for any other view.
bool GetCurrentRoomViewPort(int32_t view, float* x, float* y, float* width, float* height);
// The left and top offsets of the application surface's area in the window on the running program's display.
void GetDisplayLetterboxOffset(int32_t* x, int32_t* y);

// ---- What the input system sets in the rooms

// Where the cursor sprite is drawn: the pointer of input device 0 in window pixels, set as it moves.
void SetRoomCursorPosition(int32_t x, int32_t y);

// ---- The project record ("PRJT") of the loaded archives: the last record wins.
struct ProjectInfo {
  bool present = false;  // an archive had a project record
  std::string name;
  int32_t first_room = -1;
  int32_t game_width = 0;   // 0 when the archive has no project record
  int32_t game_height = 0;
};
const ProjectInfo& GetProjectInfo();

// ---- Rooms as the systems above them keep their parts of them

// The rooms of the room table in index order (empty slots left out), and a room's layers in layer order.
std::vector<CRoomZT*> RoomTableRooms();
std::vector<CLayer*> RoomLayers(CRoomZT* room);
// The current room's width and height; false without a current room.
bool GetCurrentRoomSize(int32_t* width, int32_t* height);
// The room components of the effect and sequence systems, null for a room without them: the layer ids of
// the layers that carry a live filter effect, and the ids of the sequence elements that run an instance, in
// the order they got one.
std::vector<int32_t>* RoomEffectLayerList(CRoomZT* room);
std::vector<int32_t>* RoomSequenceElementList(CRoomZT* room);
// The current room (its working copy when it has one), null without one.
CRoomZT* CurrentRoomForEffects();
// The active camera's view position; false (and 0, 0) when no camera is active.
bool ActiveCameraViewPosition(float* x, float* y);
// Gives the active camera (nothing when none is active) or the camera manager's default camera a view and
// a projection matrix and applies it.
void ApplyCameraMatrices(bool default_camera, const Matrix44& view, const Matrix44& projection);

// draw_self's body on an instance.
void DrawInstanceSelf(CInstance* instance);
// While the GUI pass runs: rebuilds the GUI matrix after the GUI size or maximise settings changed.
void RefreshGUITransform();
// The display's refresh rate, 60 when unknown (display_get_frequency).
int32_t GetDisplayFrequency();

}  // namespace zt
