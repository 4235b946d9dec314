// Motion of instances: the movement component every instance embeds (speed, direction, gravity, friction
// and path following) and the rotated-rectangle geometry of collision masks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace zt {

class CInstance;

// ---- Single-precision helpers shared by everything that moves instances

// Degrees to radians: the product is taken in double and rounded to float.
float DegreesToRadians(float degrees);
// A finite value within 0.0001 of an integer becomes that integer (ties to even).
float SnapToInteger(float v);

// ---- Paths as motion sees them

struct PathPoint {
  float x = 0, y = 0;
  float speed = 100;  // the point speed at that position, 100 on a path without internal points
};

class MotionPath {
 public:
  virtual ~MotionPath() = default;
  virtual float GetLength() const = 0;
  // The point at a position 0..1 along the path, with its point speed.
  virtual PathPoint GetPosition(float t) const = 0;
  virtual float GetX(float t) const = 0;
  virtual float GetY(float t) const = 0;
};

// The state of path following, made on first use and kept for the instance's life.
struct PathFollowState {
  int32_t path_index = -1;
  float path_position = 0;
  float path_positionprevious = 0;
  float path_speed = 0;
  float path_scale = 0;
  float path_orientation = 0;
  int32_t path_endaction = 0;
  float path_origin_x = 0;
  float path_origin_y = 0;
};

// ---- The movement component. All values are single precision; angles are degrees counter-clockwise
// with screen y growing downwards, so hspeed = cos(direction)·speed and vspeed = −sin(direction)·speed.

class MovementComponent {
 public:
  // Links the component to the instance that embeds it: until then it moves nothing and marks no box.
  void Init(CInstance* owner);
  // The motion part of the instance's phase-1 component update.
  static void Update(CInstance* instance);
  // Friction, gravity, the path, then the position.
  void Step();
  // The motion values; the path state stays with its instance.
  void Copy(const MovementComponent& source);

  float GetGravity() const { return extras_ ? extras_->gravity : 0.0f; }
  float GetGravityDirection() const { return extras_ ? extras_->gravity_direction : kDefaultGravityDirection; }
  float GetDirection() const { return direction_; }
  float GetSpeed() const { return speed_; }
  float GetHSpeed() const { return hspeed_; }
  float GetVSpeed() const { return vspeed_; }
  float GetFriction() const { return extras_ ? extras_->friction : 0.0f; }
  void SetGravity(float v) { SetExtra(&MotionExtras::gravity, v); }
  void SetGravityDirection(float v) { SetExtra(&MotionExtras::gravity_direction, v); }
  void SetFriction(float v) { SetExtra(&MotionExtras::friction, v); }
  // Each keeps the polar pair (direction, speed) and the Cartesian pair (hspeed, vspeed) consistent.
  void SetHSpeed(float v);
  void SetVSpeed(float v);
  void SetSpeed(float v);
  void SetDirection(float degrees);
  void AddMotion(float direction, float speed);

  // Starts following the path, or ends following when the index names no usable path.
  void StartPath(int32_t index, float speed, float scale, float orientation, bool relative, int32_t end_action);
  // One step along the path; true when an end was reached with a non-zero path speed.
  bool AdvancePath();
  const PathFollowState* path_state() const { return extras_ ? extras_->path.get() : nullptr; }
  PathFollowState& EnsurePathState();
  void SetPathPosition(float v);
  void SetPathPositionPrevious(float v);

 private:
  static constexpr float kDefaultGravityDirection = 270;
  // Gravity, friction and path following: few instances use them, so they live apart, made by the first
  // store of a value other than its default (bit for bit, so -0 and NaN are kept) or the first path.
  struct MotionExtras {
    float gravity = 0;
    float gravity_direction = kDefaultGravityDirection;
    float friction = 0;
    std::unique_ptr<PathFollowState> path;
  };
  MotionExtras& Extras();
  void SetExtra(float MotionExtras::*field, float v);
  // Friction, gravity and the path, for a component that has its extras.
  void StepExtras();
  void UpdateDirectionAndSpeed();
  void UpdateHVSpeed();
  void MarkOwnerBBox();
  // The embedding instance once Init linked it, else null (defined with CInstance).
  CInstance* owner() const;

  // What the step reads comes first, beside the sprite block's animation fields that the same walk reads.
  float hspeed_ = 0;
  float vspeed_ = 0;
  std::unique_ptr<MotionExtras> extras_;
  float direction_ = 1;  // not 0: a new instance set going by speed alone moves slightly upwards
  float speed_ = 0;
};

// ---- Rotated collision rectangles

struct QuadPoint {
  double x = 0, y = 0;
};

// Four corners in ring order (0→1→2→3 goes round the quadrilateral). Every test takes its axes from the
// edges 0→1 and 1→2, and touching counts as apart.
struct Quad {
  std::array<QuadPoint, 4> corners;

  bool ContainsPoint(QuadPoint p) const;
  bool Overlaps(const Quad& other) const;
  bool OverlapsSegment(QuadPoint p1, QuadPoint p2) const;
  // Tested as the square that bounds the circle the ellipse becomes when x is scaled by |ry / rx|; a zero
  // horizontal radius tests the vertical segment through the centre.
  bool OverlapsEllipse(QuadPoint centre, double rx, double ry) const;
};

// What a rotated mask is made of: the sprite's bounding box and origin.
struct MaskRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  int32_t origin_x = 0, origin_y = 0;
};

// The instance's rotated collision rectangle for the mask sprite's box, placed with the instance's
// position, scale and angle.
Quad GetRotatedMaskQuad(const CInstance& instance, const MaskRect& mask);

// ---- Boxes

struct BBox {
  float left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace zt
