// The movement component: the coupling of the polar and Cartesian velocity, the per-step motion with
// friction and gravity, and path following with its end actions.
#include "objects/motion.h"

#include <bit>
#include <cmath>

#include "objects/events.h"
#include "objects/instance.h"
#include "objects/path_resource.h"

namespace zt {
namespace {

constexpr int32_t kEndOfPathSubtype = 8;
// Wide enough to absorb the float residue of the trigonometry below: cos of 90 degrees times a
// speed of 4 comes out near -0.0000002 and snaps to 0.
constexpr float kSnapDistance = 0.0001f;

// StartPath stores the end action as a plain integer, so values outside these four can reach the
// switch in AdvancePath and take its default case.
enum PathEndAction : int32_t { kStop = 0, kRestart = 1, kContinue = 2, kReverse = 3 };

// Into [0, 360) for finite values.
float WrapDegrees(float v) { return std::fmod(std::fmod(v, 360.0f) + 360.0f, 360.0f); }

// NaN reads as 0, so that a clamped position is always a number.
float Clamp01(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }

// The path at the index when it can be followed: present and of positive length.
const MotionPath* FindUsablePath(int32_t index) {
  const MotionPath* path = ResolvePath(index);
  // AdvancePath divides by the length, so a path of length 0 counts as no path.
  return path && path->GetLength() > 0 ? path : nullptr;
}

struct Offset {
  float x, y;
};

// A path offset rotated by the orientation o (radians) and scaled.
Offset Transform(float dx, float dy, float o, float scale) {
  // With y growing downwards, a positive angle turns counter-clockwise on screen: (1, 0) at 90
  // degrees becomes (0, -1), which is up.
  const float c = std::cos(o), s = std::sin(o);
  return {(c * dx + s * dy) * scale, (c * dy - s * dx) * scale};
}

}  // namespace

float DegreesToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
}

// 2.99995 becomes 3, while 2.9995 stays as it is. NaN and the infinities pass through unchanged.
float SnapToInteger(float v) {
  if (!std::isfinite(v)) return v;
  const float n = std::rint(v);
  return std::fabs(v - n) < kSnapDistance ? n : v;
}

// ---- Coupling

void MovementComponent::Init(CInstance* instance) { instance->LinkComponent(CInstance::kMotionLinked); }

void MovementComponent::MarkOwnerBBox() {
  if (CInstance* instance = owner()) instance->SetBBoxDirty(true);
}

// Rebuilds the polar form from hspeed_ and vspeed_. Y grows downwards, so the angle is negated:
// (3, -3) gives 45 degrees and (3, 3) gives 315. When both components are 0 the old direction is
// kept, so an instance that stops still has a heading.
void MovementComponent::UpdateDirectionAndSpeed() {
  if (hspeed_ == 0) {
    if (vspeed_ > 0) {
      direction_ = 270;
    } else if (vspeed_ < 0) {
      direction_ = 90;
    }
  } else {
    const float a = std::atan2(vspeed_, hspeed_);
    const auto degrees = static_cast<float>(static_cast<double>(a) * 57.29577951308232);
    direction_ = degrees <= 0 ? -degrees : 360 - degrees;
  }
  // Snapping comes before wrapping, because it can round 359.99995 up to 360, which the wrap then
  // turns into 0.
  direction_ = WrapDegrees(SnapToInteger(direction_));
  speed_ = SnapToInteger(std::sqrt(hspeed_ * hspeed_ + vspeed_ * vspeed_));
  MarkOwnerBBox();
}

// Rebuilds the Cartesian form from speed_ and direction_. A negative speed keeps its direction and
// flips the components: speed -4 at direction 0 gives hspeed_ -4.
void MovementComponent::UpdateHVSpeed() {
  const float r = DegreesToRadians(direction_);
  hspeed_ = SnapToInteger(std::cos(r) * speed_);
  vspeed_ = SnapToInteger(std::sin(r) * -speed_);
  MarkOwnerBBox();
}

void MovementComponent::SetHSpeed(float v) {
  hspeed_ = v;
  UpdateDirectionAndSpeed();
}

void MovementComponent::SetVSpeed(float v) {
  vspeed_ = v;
  UpdateDirectionAndSpeed();
}

// A speed of 0 clears both components and leaves direction_ alone, which AdvancePath relies on.
void MovementComponent::SetSpeed(float v) {
  speed_ = v;
  UpdateHVSpeed();
}

void MovementComponent::SetDirection(float degrees) {
  direction_ = WrapDegrees(degrees);
  UpdateHVSpeed();
}

void MovementComponent::AddMotion(float direction, float speed) {
  const float r = DegreesToRadians(direction);
  hspeed_ += std::cos(r) * speed;
  vspeed_ -= std::sin(r) * speed;
  UpdateDirectionAndSpeed();
}

MovementComponent::MotionExtras& MovementComponent::Extras() {
  if (!extras_) extras_ = std::make_unique<MotionExtras>();
  return *extras_;
}

// Writing a default value while there is no extras block allocates nothing, so Step keeps skipping
// StepExtras. Comparing bits instead of values keeps -0 distinct from 0 and lets a NaN match an
// identical NaN.
void MovementComponent::SetExtra(float MotionExtras::*field, float v) {
  if (!extras_) {
    if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(MotionExtras{}.*field)) return;
    Extras();
  }
  extras_.get()->*field = v;
}

void MovementComponent::Copy(const MovementComponent& source) {
  SetGravity(source.GetGravity());
  SetGravityDirection(source.GetGravityDirection());
  // Both forms are copied as stored, since deriving one from the other would turn a negative speed
  // into a positive one with the opposite direction.
  direction_ = source.direction_;
  speed_ = source.speed_;
  hspeed_ = source.hspeed_;
  vspeed_ = source.vspeed_;
  SetFriction(source.GetFriction());
}

// ---- The step

void MovementComponent::Update(CInstance* instance) { instance->GetMovementComponent()->Step(); }

// Friction, gravity and the path act first, so the position moves by the velocity they leave
// behind.
void MovementComponent::Step() {
  if (extras_) StepExtras();
  if (hspeed_ != 0 || vspeed_ != 0) {
    if (CInstance* instance = owner()) instance->SetPosition(instance->x() + hspeed_, instance->y() + vspeed_);
  }
}

void MovementComponent::StepExtras() {
  // Friction brings the speed to 0 and never past it; a negative friction accelerates.
  if (const float friction = extras_->friction; friction != 0 && speed_ != 0) {
    float s;
    if (speed_ > 0) {
      s = speed_ - friction;
      // A speed of 1 with friction 3 gives -2, which is held at 0 so the instance does not start
      // moving backwards.
      if (s < 0) s = 0;
    } else {
      s = speed_ + friction;
      if (s > 0) s = 0;
    }
    speed_ = s;
    UpdateHVSpeed();
  }
  if (const float gravity = extras_->gravity; gravity != 0) {
    const float r = DegreesToRadians(extras_->gravity_direction);
    hspeed_ += std::cos(r) * gravity;
    vspeed_ -= std::sin(r) * gravity;
    UpdateDirectionAndSpeed();
  }
  // Instances made during the pass that runs this step see their end-of-path event from the next one.
  if (AdvancePath() && owner() != nullptr && owner()->creation_stamp() <= StepCounter()) {
    // Step reads hspeed_ and vspeed_ only after this call returns, so a velocity set during the
    // event already moves the instance in this step.
    owner()->PerformEvent(kEventOther, kEndOfPathSubtype, nullptr);
  }
}

// ---- Paths

PathFollowState& MovementComponent::EnsurePathState() {
  std::unique_ptr<PathFollowState>& path = Extras().path;
  if (!path) path = std::make_unique<PathFollowState>();
  return *path;
}

void MovementComponent::SetPathPosition(float v) { EnsurePathState().path_position = Clamp01(v); }

void MovementComponent::SetPathPositionPrevious(float v) { EnsurePathState().path_positionprevious = Clamp01(v); }

void MovementComponent::StartPath(int32_t index, float speed, float scale, float orientation, bool relative,
                                  int32_t end_action) {
  PathFollowState& state = EnsurePathState();
  state.path_index = index;
  const MotionPath* path = FindUsablePath(index);
  if (path == nullptr) {
    // A failed start also ends a path that was being followed, since the index is overwritten
    // either way.
    state.path_index = -1;
    return;
  }
  state.path_speed = speed;
  // A negative speed follows the path backwards, from its end at 1 towards 0.
  state.path_position = speed < 0 ? 1.0f : 0.0f;
  state.path_positionprevious = state.path_position;
  state.path_scale = scale;
  if (scale < 0) {
    state.path_index = -1;
    return;
  }
  state.path_orientation = orientation;
  state.path_endaction = end_action;
  CInstance* instance = owner();
  if (relative) {
    if (instance) {
      state.path_origin_x = instance->x();
      state.path_origin_y = instance->y();
    }
    return;
  }
  // An absolute start puts the instance on the path's own first or last point. The origin is the
  // first point in both cases, because AdvancePath measures offsets from there.
  const float t = state.path_speed >= 0 ? 0.0f : 1.0f;
  if (instance) instance->SetPosition(path->GetX(t), path->GetY(t));
  state.path_origin_x = path->GetX(0);
  state.path_origin_y = path->GetY(0);
}

// Moves the owner along its path and returns true when the position is at either end with a
// nonzero path speed.
bool MovementComponent::AdvancePath() {
  if (!extras_ || !extras_->path) return false;
  PathFollowState& state = *extras_->path;
  const MotionPath* path = FindUsablePath(state.path_index);
  // A scale of 0 would divide by zero: the path is held where it is.
  if (path == nullptr || state.path_scale == 0) return false;
  const float length = path->GetLength();
  const float o = DegreesToRadians(state.path_orientation);
  const float p = path->GetPosition(state.path_position).speed;
  // The position is a fraction of the length. Path speed 4, point speed 100, scale 2 and length
  // 200 give 4 * (100 / 200) / 200 = 0.01, which is 4 units of travel once scaled.
  const float advanced = state.path_position + (state.path_speed * (p / (state.path_scale * 100.0f))) / length;
  if (std::isnan(advanced)) return false;
  // Saved here so that putting a solid instance back restores the position before this advance.
  state.path_positionprevious = state.path_position;
  // Any overshoot past an end is dropped, not carried into the next lap.
  state.path_position = Clamp01(advanced);

  bool reached_end = false;
  if (state.path_position <= 0 || state.path_position >= 1) {
    reached_end = state.path_speed != 0;
    const bool at_start = state.path_position <= 0;
    const float spd = state.path_speed;
    auto shift_origin = [&](float sign) {
      const Offset d = Transform(path->GetX(1) - path->GetX(0), path->GetY(1) - path->GetY(0), o,
                                    state.path_scale);
      state.path_origin_x += sign * d.x;
      state.path_origin_y += sign * d.y;
    };
    switch (state.path_endaction) {
      case kStop:
      case kRestart:
      case kContinue:
      case kReverse: {
        const bool start_reached = at_start && spd < 0;
        const bool end_reached = !at_start && spd > 0;
        if (!start_reached && !end_reached) break;
        if (state.path_endaction == kStop) {
          // The local path pointer stays valid, so the code below still places the instance on the
          // final point.
          state.path_index = -1;
        } else if (state.path_endaction == kRestart) {
          state.path_position = start_reached ? 1.0f : 0.0f;
        } else if (state.path_endaction == kContinue) {
          // Moving the origin by the start-to-end vector makes the next lap begin where this one
          // ended. A path from (0, 0) to (100, 0) at scale 1 and orientation 0 shifts it by 100 in
          // x.
          shift_origin(start_reached ? -1.0f : 1.0f);
          state.path_position = start_reached ? 1.0f : 0.0f;
        } else {
          state.path_speed = start_reached ? std::fabs(spd) : -std::fabs(spd);
        }
        break;
      }
      default:
        state.path_position = 1;
        state.path_index = -1;
        break;
    }
  }

  const PathPoint at = path->GetPosition(state.path_position);
  const Offset offset = Transform(at.x - path->GetX(0), at.y - path->GetY(0), o, state.path_scale);
  const float nx = offset.x + state.path_origin_x;
  const float ny = offset.y + state.path_origin_y;
  if (CInstance* instance = owner()) {
    // The displacement is set as a velocity only to derive the direction: a move of (0, -5) gives
    // 90. SetSpeed(0) must come last, or Step would add the same displacement again.
    SetHSpeed(nx - instance->x());
    SetVSpeed(ny - instance->y());
    SetSpeed(0);
    instance->SetPosition(nx, ny);
  }
  return reached_end;
}

}  // namespace zt
