// The collision system: the three collision trees and their upkeep, the per-step collision and outside
// passes, and the placement, point and shape queries over the trees. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/ztval.h"
#include "objects/collision_component.h"
#include "objects/tilemap_targets.h"
#include "objects/objects.h"
#include "objects/collision_state.h"
#include "objects/sprite_collision.h"

namespace zt {

class CInstance;
class CObjectZT;
struct ObjectOrInstanceRef;

CollisionState& GetCollisionState();

// ---- Trees

CollisionTree* CollisionTree_Get(int32_t space);
void CollisionTree_RemoveInstance(CInstance* instance);
void CollisionTree_UpdateInstance(CInstance* instance, const BBox& old_bbox);
void CollisionTree_FlushDirty();
void CollisionTree_RebuildAll(bool clear_on_demand_marks);
// −1 nothing to search, 1 search the tree, 2 scan the candidates one by one; *object names the target's
// object when it is one.
int32_t CollisionTree_PrepareForTarget(const ObjectOrInstanceRef& target, CObjectZT** object);
// The solid flag's rule, at creation and when the solid variable changes.
void Collision_SetSolid(CInstance* instance, bool solid);

// ---- Passes and hooks

void CollisionPass_Run();
void OutsideEvents_Run();
void Collision_OnGameLoaded();
void CollisionPairs_Build();
bool CollisionPairs_Contains(int32_t object_a, int32_t object_b);
// Whether instances of the object can be in a pair the collision pass gathers (true for objects made after
// the pairs were built).
bool CollisionPairs_MayPair(const CObjectZT* object);

// ---- Queries. A result list collects every hit, in the order found; without one the first hit is the
// answer.

// An instance, or (no instance) a tilemap element as its hit value and its own position.
struct CollisionHit {
  CInstance* instance = nullptr;
  ztval tilemap = kUndefinedValue;
  float x = 0, y = 0;
};
using CollisionResults = std::vector<CollisionHit>;

bool PlaceFree(CInstance* instance, float x, float y);
bool PlaceEmpty(CInstance* instance, float x, float y, const ObjectOrInstanceRef& target);
CInstance* PlaceMeeting(CInstance* instance, float x, float y, const ObjectOrInstanceRef& target,
                        CollisionResults* results);
bool IsPlaceMeeting(CInstance* instance, const ObjectOrInstanceRef& target, float x, float y);
// The first element of a target value (an array is walked in index order) that meets the instance at
// (x, y), as its hit value.
std::optional<ztval> PlaceMeetingAny(CInstance* instance, float x, float y, ztval target);
CInstance* FindInstanceAtPoint(float x, float y, int32_t space, const ObjectOrInstanceRef& target,
                               CollisionResults* results);
CInstance* CollisionPointQuery(CInstance* query, float x, float y, const ObjectOrInstanceRef& target, bool precise,
                               bool notme, CollisionResults* results);
CInstance* CollisionRectangleQuery(CInstance* query, float x1, float y1, float x2, float y2, int32_t space,
                                   const ObjectOrInstanceRef& target, bool precise, bool notme,
                                   CollisionResults* results);
CInstance* CollisionEllipseQuery(CInstance* query, float x1, float y1, float x2, float y2,
                                 const ObjectOrInstanceRef& target, bool precise, bool notme,
                                 CollisionResults* results);
CInstance* CollisionLineQuery(CInstance* query, float x1, float y1, float x2, float y2, int32_t space,
                              const ObjectOrInstanceRef& target, bool precise, bool notme, CollisionResults* results);
// ---- Tilemaps as targets. Each answers whether the shape meets a solid tile and, on a hit, appends the
// element to the results (at most once). A tilemap whose tileset is gone raises a script error.

// One solid tile a query tries with a tile test: the tile's corners, the box or the segment tried against it
// (a segment's ends ordered by x, clipped to the tile's column when the mask decides) and whether the
// tileset's mask decides (else the whole tile is solid).
struct TileTrial {
  const TileCorners& tile;
  float x1, y1, x2, y2;
  bool use_mask;
};
// Answers a trial in place of the sprites' tile tests, for a caller that watches which tiles a query tries.
using TileProbe = std::function<bool(const TileTrial&)>;

// The tilemap element a target value names, described for the tests.
std::optional<CollisionTilemap> ValueToCollisionTilemap(ztval value);
// The instance is tried at (x, y) and left with the position and box it had.
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, const CollisionTilemap& map,
                           CollisionResults* results, bool precise, const TileProbe& probe = {});
bool Tilemap_PointPlace(float x, float y, const CollisionTilemap& map, CollisionResults* results);
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, const CollisionTilemap& map,
                           CollisionResults* results, bool precise, const TileProbe& probe = {});
// The ellipse inscribed in the rectangle.
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, const CollisionTilemap& map,
                              CollisionResults* results, bool precise, const TileProbe& probe = {});
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, const CollisionTilemap& map,
                           CollisionResults* results, bool precise, const TileProbe& probe = {});

// The collected hits' values (instances, and tilemap elements as their references), nearest the reference
// point first when ordered.
std::vector<ztval> CollisionResultValues(const CollisionResults& results, float ref_x, float ref_y, bool ordered);

// The value's target, or noone when it does not convert.
ObjectOrInstanceRef CoerceToTargetOrNoone(ztval value);

// The collision component's instance hooks: the part of the module's start-up that each runtime needs
// (the archive reader and the post-load hook are the process's).
void InstallCollisionComponentHooks();

}  // namespace zt
