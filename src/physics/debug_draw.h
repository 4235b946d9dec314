// Debug drawings of physics state in room pixels: the library's own drawing of a whole world through the
// world's renderer, and an instance's body (its fixtures, then its joints) drawn in the current draw colour.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

namespace zt {

class CPhysicsObject;
class RoomPhysicsWorld;

// Where debug drawings go: the 2D drawing routines with the white texture. Tests put a recorder in its place.
class PhysicsDrawOutput {
 public:
  virtual ~PhysicsDrawOutput() = default;
  // The draw colour (0x00BBGGRR); the draw alpha stays.
  virtual void SetColour(uint32_t colour);
  virtual void Line(float x1, float y1, float x2, float y2);
  virtual void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
  // The ellipse inscribed in the box.
  virtual void Ellipse(float x1, float y1, float x2, float y2, bool outline);
};

// Null puts the drawing routines back.
void SetPhysicsDrawOutput(PhysicsDrawOutput* output);

// The script's debug flags (shapes 1, joints 2, coms 4, aabb 8, obb 16, core shapes 32, collision pairs 64)
// as the library's draw flags; obb and core shapes have no library drawing.
uint32_t LibraryDebugFlags(int32_t flags);

// A library colour as a draw colour: each component × 256, truncated, at most 255.
uint32_t DebugColour(const b2Color& colour);

// The library's drawing callbacks, points in metres drawn at point / scale.
class CPhysicsDebugRender final : public b2Draw {
 public:
  explicit CPhysicsDebugRender(RoomPhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  // The axis is not drawn.
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  // A red line 0.4 m along the transform's x axis, then a blue one along its y axis; the draw colour stays blue.
  void DrawTransform(const b2Transform& transform) override;
  // Points draw nothing.
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override {}

 private:
  float k() const;
  RoomPhysicsWorld* world_;
};

}  // namespace zt
