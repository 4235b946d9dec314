// Joints: the table of records by id, making each kind of joint in a world, deleting joints (gear joints
// first), and the values scripts read and write.
#include "physics/joints.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"

namespace zt {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

// Multiplied in double and rounded once to float, which keeps the error of a limit that is written
// in degrees and read back small. 180 gives about 3.1415927.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kDegreesToRadians); }
float Degrees(float radians) { return static_cast<float>(static_cast<double>(radians) * kRadiansToDegrees); }

// False as soon as one value is NaN or infinite. The Create functions run it before they fill a
// definition, because one such number in a joint would spread to the positions of both bodies.
bool Finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// The library does not simulate sleeping bodies. Without this, a new joint or a changed motor
// would show no effect on a resting pair until something else woke it.
void Wake(b2Body* body) { body->SetAwake(true); }

// Goes from a library joint back to its record, or answers null. It is for places that start from
// the library's side, such as the walk over a world's joint list.
CPhysicsJoint* RecordOf(const b2Joint* joint) {
  // Every library joint the runtime makes carries its id; the table decides whether it is live.
  const uintptr_t id = const_cast<b2Joint*>(joint)->GetUserData().pointer;
  // 0 means that no id was stored. The upper bound keeps the cast to int32_t below from cutting a
  // larger value down to some other joint's id.
  if (id == 0 || id > static_cast<uintptr_t>(INT32_MAX)) return nullptr;
  CPhysicsJoint* record = FindPhysicsJoint(static_cast<int32_t>(id));
  // The record must point back at this very joint; a matching number alone is not enough.
  return record != nullptr && record->joint() == joint ? record : nullptr;
}

// The two bodies can carry a joint: two bodies of this world, not one body twice.
bool Joinable(const RoomPhysicsWorld& world, const JointBodies& bodies) {
  // The library asserts that a joint's two bodies differ, and it must never link bodies of two
  // worlds. A failed test ends in -1 from the Create functions instead of an assertion.
  return bodies.a.body() != nullptr && bodies.b.body() != nullptr && bodies.a.body() != bodies.b.body() &&
         bodies.a.world() == &world && bodies.b.world() == &world;
}

// Compares squared lengths, which saves a square root. The axis (0, 0) fails because it gives no
// direction; (0, 1) and (0, 25) both pass, as the length need not be 1.
bool UsableAxis(float x, float y) { return x * x + y * y > FLT_EPSILON * FLT_EPSILON; }

// The last step of every Create function. The definition must be complete, with both bodies set.
// Null means that nothing was made, and callers answer -1 for it.
CPhysicsJoint* MakeJoint(RoomPhysicsWorld& world, b2JointDef& def, JointKind kind) {
  b2World& library = world.world();
  // The world is locked while it steps, for example inside a contact callback, and the library
  // cannot add joints then.
  if (library.IsLocked()) return nullptr;
  Wake(def.bodyA);
  Wake(def.bodyB);
  b2Joint* joint = library.CreateJoint(&def);
  if (joint == nullptr) return nullptr;
  // The library joint has to exist before its record, which stores the pointer, and the record
  // before the user data, which stores its id. Until the next line has run, RecordOf cannot find
  // this joint.
  CPhysicsJoint& record = GetPhysicsState().joints.Add(&world, joint, kind);
  joint->GetUserData().pointer = static_cast<uintptr_t>(record.id());
  return &record;
}

// Gives scripts -1 where no joint was made.
int32_t IdOf(const CPhysicsJoint* record) { return record != nullptr ? record->id() : -1; }

}  // namespace

// ---- The table

CPhysicsJoint* PhysicsJointTable::Find(int32_t id) const {
  const auto at = joints_.find(id);
  return at != joints_.end() ? at->second.get() : nullptr;
}

CPhysicsJoint& PhysicsJointTable::Add(RoomPhysicsWorld* world, b2Joint* joint, JointKind kind) {
  // The counter just goes up, so the id of a deleted joint is not handed out again, and a script
  // that still holds it cannot reach a newer joint by mistake.
  const int32_t id = ++counter_;
  auto record = std::make_unique<CPhysicsJoint>(world, joint, id, kind);
  // Taken before the move, which leaves record empty. The record itself stays where it is on the
  // heap, so references to it hold while the table grows or shrinks.
  CPhysicsJoint& added = *record;
  joints_.emplace(id, std::move(record));
  return added;
}

// Hands ownership to the caller. The id stops being found at once, yet the record can still be
// read until the caller lets it go; DeletePhysicsJoint relies on that.
std::unique_ptr<CPhysicsJoint> PhysicsJointTable::Take(int32_t id) {
  const auto at = joints_.find(id);
  if (at == joints_.end()) return nullptr;
  std::unique_ptr<CPhysicsJoint> record = std::move(at->second);
  joints_.erase(at);
  return record;
}

// Null as well when no physics state exists yet, so looking up an id does not need a joint to have
// been made before.
CPhysicsJoint* FindPhysicsJoint(int32_t id) {
  PhysicsState* state = GetRuntime().Find<PhysicsState>();
  return state != nullptr ? state->joints.Find(id) : nullptr;
}

// Accepts null, and answers null for a library joint without a live record.
CPhysicsJoint* FindPhysicsJointByLibraryJoint(const b2Joint* joint) {
  return joint != nullptr ? RecordOf(joint) : nullptr;
}

// False, with nothing changed, when the id is unknown or the joint's world is in the middle of a
// step. Otherwise the order is: gears over the joint, the table entry, the links in other records,
// and the library joint last.
bool DeletePhysicsJoint(int32_t id) {
  PhysicsState* state = GetRuntime().Find<PhysicsState>();
  if (state == nullptr) return false;
  CPhysicsJoint* found = state->joints.Find(id);
  if (found == nullptr || found->world()->world().IsLocked()) return false;
  // The library's gear joint keeps pointers into its two joints: the gears over this one go first.
  const std::vector<int32_t> gears = found->gear_users;
  // Walks a copy because each nested call erases its own id from this joint's gear_users. With
  // gear 3 over joints 1 and 2, deleting 1 first deletes 3, which takes 3 out of the lists of both
  // 1 and 2. Then 1 itself goes, and 2 stays as an ordinary joint.
  for (const int32_t gear : gears) DeletePhysicsJoint(gear);
  std::unique_ptr<CPhysicsJoint> record = state->joints.Take(id);
  // For a gear, takes its id off the two joints it was built over, so that deleting those later
  // does not go looking for it.
  for (const int32_t used : record->geared) {
    if (CPhysicsJoint* joint = state->joints.Find(used)) std::erase(joint->gear_users, id);
  }
  // The record has left the table but is still owned here, which keeps its world and joint
  // pointers readable for this call. It is freed on return.
  record->world()->world().DestroyJoint(record->joint());
  return true;
}

void DeleteJointsOfWorld(RoomPhysicsWorld& world) {
  // The ids are gathered first because a deletion takes joints out of the very list being walked,
  // and may take a gear along with the joint it was built over.
  std::vector<int32_t> ids;
  for (b2Joint* j = world.world().GetJointList(); j != nullptr; j = j->GetNext()) {
    if (const CPhysicsJoint* record = RecordOf(j)) ids.push_back(record->id());
  }
  // An id whose joint has already gone together with an earlier one just answers false.
  for (const int32_t id : ids) DeletePhysicsJoint(id);
}

// ---- Making joints

int32_t CreateDistanceJoint(RoomPhysicsWorld& world, JointBodies bodies, float ax, float ay, float bx, float by,
                            bool collide) {
  if (!Joinable(world, bodies) || !Finite({ax, ay, bx, by})) return -1;
  b2DistanceJointDef def;
  // Takes the anchors as world points, stores them in each body's own frame and sets the length to
  // the distance between them. Anchors (1, 1) and (4, 5) give 5 metres.
  def.Initialize(bodies.a.body(), bodies.b.body(), b2Vec2(ax, ay), b2Vec2(bx, by));
  // A rod: the length held both ways, no spring.
  def.minLength = def.length;
  def.maxLength = def.length;
  // With the minimum equal to the maximum the library holds the length rigidly. Zero stiffness
  // therefore means no spring here, not a loose joint.
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return IdOf(MakeJoint(world, def, JointKind::Distance));
}

int32_t CreateRopeJoint(RoomPhysicsWorld& world, JointBodies bodies, float ax, float ay, float bx, float by,
                        float max_length, bool collide) {
  if (!Joinable(world, bodies) || !Finite({ax, ay, bx, by, max_length})) return -1;
  // A rope: anything up to its length, no spring.
  b2DistanceJointDef def;
  def.bodyA = bodies.a.body();
  def.bodyB = bodies.b.body();
  // Initialize is not used, since it would take the length from the distance between the anchors.
  // The world points are therefore turned into each body's frame by hand.
  def.localAnchorA = def.bodyA->GetLocalPoint(b2Vec2(ax, ay));
  def.localAnchorB = def.bodyB->GetLocalPoint(b2Vec2(bx, by));
  def.length = max_length;
  def.minLength = 0.0f;
  def.maxLength = max_length;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  // The library class is the one the rod uses, but the kind is separate. GetValue and SetValue
  // thus offer the maximum length for a rope and leave the rod's length, frequency and damping
  // alone.
  return IdOf(MakeJoint(world, def, JointKind::Rope));
}

int32_t CreateRevoluteJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float lower_degrees,
                            float upper_degrees, bool use_limits, float max_motor_torque, float motor_speed,
                            bool use_motor, bool collide) {
  const float lower = Radians(lower_degrees), upper = Radians(upper_degrees);
  if (!Joinable(world, bodies) || !Finite({x, y, lower, upper, max_motor_torque, motor_speed})) return -1;
  b2RevoluteJointDef def;
  // Initialize takes the present angle between the bodies as zero, so the limits count from the
  // pose at creation. Limits of -45 and 45 allow an eighth of a turn either way from there.
  def.Initialize(bodies.a.body(), bodies.b.body(), b2Vec2(x, y));
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = use_limits;
  def.maxMotorTorque = max_motor_torque;
  def.motorSpeed = motor_speed;
  def.enableMotor = use_motor;
  def.collideConnected = collide;
  return IdOf(MakeJoint(world, def, JointKind::Revolute));
}

int32_t CreatePrismaticJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float axis_x,
                             float axis_y, float lower, float upper, bool use_limits, float max_motor_force,
                             float motor_speed, bool use_motor, bool collide) {
  // A zero axis is refused along with bad numbers, as the library could make no direction of it.
  if (!Joinable(world, bodies) || !Finite({x, y, axis_x, axis_y, lower, upper, max_motor_force, motor_speed}) ||
      !UsableAxis(axis_x, axis_y)) {
    return -1;
  }
  b2PrismaticJointDef def;
  def.Initialize(bodies.a.body(), bodies.b.body(), b2Vec2(x, y), b2Vec2(axis_x, axis_y));
  // The library takes only ordered limits, even when they are not used; the builtin refuses limits in use
  // that are not.
  def.lowerTranslation = std::min(lower, upper);
  // Translations count from the pose at creation, which is 0. Unused limits of 5 and 2 are stored
  // as 2 and 5.
  def.upperTranslation = std::max(lower, upper);
  def.enableLimit = use_limits;
  def.maxMotorForce = max_motor_force;
  def.motorSpeed = motor_speed;
  def.enableMotor = use_motor;
  def.collideConnected = collide;
  return IdOf(MakeJoint(world, def, JointKind::Prismatic));
}

int32_t CreatePulleyJoint(RoomPhysicsWorld& world, JointBodies bodies, float ground_ax, float ground_ay,
                          float ground_bx, float ground_by, float local_ax, float local_ay, float local_bx,
                          float local_by, float ratio, bool collide) {
  if (!Joinable(world, bodies) ||
      !Finite({ground_ax, ground_ay, ground_bx, ground_by, local_ax, local_ay, local_bx, local_by, ratio})) {
    return -1;
  }
  // The library takes only ratios above its epsilon.
  if (!(ratio > FLT_EPSILON)) return -1;
  b2Body* a = bodies.a.body();
  b2Body* b = bodies.b.body();
  b2PulleyJointDef def;
  // Initialize wants world points and turns them back into local ones, so the local anchors make
  // the trip through GetWorldPoint. It also measures both rope lengths now, and the joint keeps
  // first length + ratio * second length constant. With lengths 3 and 4 and ratio 2 the sum is 11,
  // so when the first side grows to 5 the second shrinks to 3.
  def.Initialize(a, b, b2Vec2(ground_ax, ground_ay), b2Vec2(ground_bx, ground_by),
                 a->GetWorldPoint(b2Vec2(local_ax, local_ay)), b->GetWorldPoint(b2Vec2(local_bx, local_by)), ratio);
  def.collideConnected = collide;
  return IdOf(MakeJoint(world, def, JointKind::Pulley));
}

int32_t CreateWheelJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float axis_x, float axis_y,
                         bool enable_motor, float max_motor_torque, float motor_speed, float frequency,
                         float damping_ratio, bool collide) {
  if (!Joinable(world, bodies) ||
      !Finite({x, y, axis_x, axis_y, max_motor_torque, motor_speed, frequency, damping_ratio}) ||
      !UsableAxis(axis_x, axis_y)) {
    return -1;
  }
  b2WheelJointDef def;
  def.Initialize(bodies.a.body(), bodies.b.body(), b2Vec2(x, y), b2Vec2(axis_x, axis_y));
  def.enableMotor = enable_motor;
  def.maxMotorTorque = max_motor_torque;
  def.motorSpeed = motor_speed;
  // Must follow Initialize, which sets the two bodies whose masses are used here. Two bodies of 2
  // kg count as a mass of 1; at 2 Hz and a damping ratio of 0.5 that gives a stiffness of about
  // 158 and a damping of about 12.6. Frequency 0 gives no spring.
  b2LinearStiffness(def.stiffness, def.damping, frequency, damping_ratio, def.bodyA, def.bodyB);
  def.collideConnected = collide;
  CPhysicsJoint* record = MakeJoint(world, def, JointKind::Wheel);
  if (record == nullptr) return -1;
  // The library joint keeps just the stiffness and damping worked out above. The record holds the
  // numbers they came from, for GetValue to answer and for ApplySpring to work with when one of
  // the two changes.
  record->frequency = frequency;
  record->damping_ratio = damping_ratio;
  return record->id();
}

int32_t CreateWeldJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float ref_degrees,
                        float frequency, float damping_ratio, bool collide) {
  // 30 degrees become about -0.524 radians. Converted ahead of the checks so that Finite tests the
  // value that is really used.
  const float reference = -Radians(ref_degrees);
  if (!Joinable(world, bodies) || !Finite({x, y, reference, frequency, damping_ratio})) return -1;
  b2WeldJointDef def;
  // Also sets the reference angle from the present pose, so the script's angle has to be stored
  // after this call or it would be overwritten.
  def.Initialize(bodies.a.body(), bodies.b.body(), b2Vec2(x, y));
  // Script angles turn the other way round from body angles.
  def.referenceAngle = reference;
  // The angular form works from the bodies' moments of inertia rather than their masses. With
  // frequency 0 the stiffness is 0, which the library treats as a rigid weld, not as a free one.
  b2AngularStiffness(def.stiffness, def.damping, frequency, damping_ratio, def.bodyA, def.bodyB);
  def.collideConnected = collide;
  CPhysicsJoint* record = MakeJoint(world, def, JointKind::Weld);
  if (record == nullptr) return -1;
  record->frequency = frequency;
  record->damping_ratio = damping_ratio;
  return record->id();
}

int32_t CreateFrictionJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float max_force,
                            float max_torque, bool collide) {
  if (!Joinable(world, bodies) || !Finite({x, y, max_force, max_torque})) return -1;
  b2FrictionJointDef def;
  def.Initialize(bodies.a.body(), bodies.b.body(), b2Vec2(x, y));
  // The library holds both limits to be no less than 0.
  def.maxForce = std::max(max_force, 0.0f);
  // A negative torque such as -5 becomes 0, which is no angular friction. SetValue treats negative
  // values differently and ignores them.
  def.maxTorque = std::max(max_torque, 0.0f);
  def.collideConnected = collide;
  return IdOf(MakeJoint(world, def, JointKind::Friction));
}

int32_t CreateGearJoint(RoomPhysicsWorld& world, JointBodies bodies, CPhysicsJoint& joint1, CPhysicsJoint& joint2,
                        float ratio) {
  // The library gears just these two kinds together. Both joints must also belong to the world the
  // gear is made in, or it would hold pointers into another world.
  const auto gearable = [&](const CPhysicsJoint& j) {
    return (j.kind() == JointKind::Revolute || j.kind() == JointKind::Prismatic) && j.world() == &world;
  };
  // One joint given twice is refused, since a gear ties two separate movements together.
  if (!gearable(joint1) || !gearable(joint2) || &joint1 == &joint2) return -1;
  if (!Joinable(world, bodies) || !Finite({ratio})) return -1;
  // The gear moves body B of each joint: the library asserts that both are dynamic.
  if (joint1.joint()->GetBodyB()->GetType() != b2_dynamicBody ||
      joint2.joint()->GetBodyB()->GetType() != b2_dynamicBody) {
    return -1;
  }
  b2GearJointDef def;
  def.bodyA = bodies.a.body();
  def.bodyB = bodies.b.body();
  def.joint1 = joint1.joint();
  def.joint2 = joint2.joint();
  // The gear keeps first movement + ratio * second movement constant, in radians for a revolute
  // joint and metres for a prismatic one. With ratio 2, a turn of 1 radian in the first moves the
  // second by -0.5.
  def.ratio = ratio;
  def.collideConnected = false;
  CPhysicsJoint* record = MakeJoint(world, def, JointKind::Gear);
  if (record == nullptr) return -1;
  // Linked both ways, and not before the gear exists. The gear's geared lets its deletion clean up
  // the two joints, and their gear_users let the deletion of either one remove the gear first.
  // Losing one direction would leave the library's gear pointing at a destroyed joint, or ids
  // behind in a list.
  record->geared[0] = joint1.id();
  record->geared[1] = joint2.id();
  joint1.gear_users.push_back(record->id());
  joint2.gear_users.push_back(record->id());
  return record->id();
}

// ---- Motor, values

void CPhysicsJoint::EnableMotor(bool enable) {
  // Sorts out the kinds first, so a joint without a motor returns before its bodies are woken for
  // nothing.
  switch (kind_) {
    case JointKind::Revolute:
    case JointKind::Prismatic:
    case JointKind::Wheel:
      Wake(joint_->GetBodyA());
      Wake(joint_->GetBodyB());
      break;
    default:
      return;
  }
  if (kind_ == JointKind::Revolute) static_cast<b2RevoluteJoint*>(joint_)->EnableMotor(enable);
  if (kind_ == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(joint_)->EnableMotor(enable);
  if (kind_ == JointKind::Wheel) static_cast<b2WheelJoint*>(joint_)->EnableMotor(enable);
}

// Works out stiffness and damping again from the record's frequency and damping ratio and the
// bodies as they are now. Run it after changing either number; kinds other than the three below
// are left as they are.
void CPhysicsJoint::ApplySpring() {
  b2Body* a = joint_->GetBodyA();
  b2Body* b = joint_->GetBodyB();
  float stiffness = 0, damping = 0;
  if (kind_ == JointKind::Distance) {
    auto* d = static_cast<b2DistanceJoint*>(joint_);
    if (frequency > 0.0f) {
      b2LinearStiffness(stiffness, damping, frequency, damping_ratio, a, b);
      // The library lets a distance joint act as a spring only while its minimum is below its
      // maximum, so the rod's fixed range is opened wide. The maximum goes first.
      d->SetMaxLength(FLT_MAX);
      d->SetMinLength(0.0f);
    } else {
      // Frequency 0 is a rod of the current length. Each setter holds the other end's bound, so min, max, min
      // reaches min = max = length from any range.
      d->SetMinLength(d->GetLength());
      // Going from a range of 5 to 5 to a length of 8, the first call is held at 5 by the old
      // maximum, this one raises the maximum to 8, and the last brings the minimum up to 8.
      d->SetMaxLength(d->GetLength());
      d->SetMinLength(d->GetLength());
    }
    // Both are still 0 in the rod case, which clears any spring the joint had before.
    d->SetStiffness(stiffness);
    d->SetDamping(damping);
  } else if (kind_ == JointKind::Wheel) {
    b2LinearStiffness(stiffness, damping, frequency, damping_ratio, a, b);
    static_cast<b2WheelJoint*>(joint_)->SetStiffness(stiffness);
    static_cast<b2WheelJoint*>(joint_)->SetDamping(damping);
  } else if (kind_ == JointKind::Weld) {
    b2AngularStiffness(stiffness, damping, frequency, damping_ratio, a, b);
    static_cast<b2WeldJoint*>(joint_)->SetStiffness(stiffness);
    static_cast<b2WeldJoint*>(joint_)->SetDamping(damping);
  }
}

namespace {

// The library joint as its own class: called only for the kind that has that class.
template <typename T>
T* As(b2Joint* joint) {
  return static_cast<T*>(joint);
}

// These numbers are what scripts pass as the value id, counted from 0: kMotorSpeed is 7, kLength1
// is 15 and kMaxForce is 24. The order is therefore part of the script interface, and a new value
// belongs at the end.
enum ValueId : int32_t {
  kAnchor1X, kAnchor1Y, kAnchor2X, kAnchor2Y, kReactionForceX, kReactionForceY, kReactionTorque, kMotorSpeed,
  kAngle, kMotorTorque, kMaxMotorTorque, kTranslation, kSpeed, kMotorForce, kMaxMotorForce, kLength1, kLength2,
  kDampingRatio, kFrequency, kLowerAngleLimit, kUpperAngleLimit, kAngleLimits, kMaxLength, kMaxTorque, kMaxForce,
};

}  // namespace

// Reads one value, and answers 0 when the id is unknown or does not apply to the joint's kind. The
// kind is tested before each cast to a library class, because those casts are unchecked.
float CPhysicsJoint::GetValue(int32_t value_id) const {
  // Metres per pixel, so positions and lengths are divided by it on the way out. At a scale of
  // 0.1, an anchor at 5 metres reads as 50 pixels.
  const float s = world_->scale();
  // Forces and torques are the last library step's impulses over its time step: 1 / update speed for a whole
  // step, more for a frame's shorter last one (before any step, the update speed).
  const std::vector<float>& steps = world_->last_step_times();
  // A last step of 1/60 second gives 60, and a shorter one of 0.005 gives 200. The library
  // multiplies its stored impulse by this number, so a wrong step time would misstate each force
  // and torque.
  const float inv_dt = !steps.empty() ? 1.0f / steps.back() : static_cast<float>(std::max(world_->update_speed, 0));
  const auto revolute = [this] { return As<b2RevoluteJoint>(joint_); };
  const auto prismatic = [this] { return As<b2PrismaticJoint>(joint_); };
  const auto wheel = [this] { return As<b2WheelJoint>(joint_); };
  const auto distance = [this] { return As<b2DistanceJoint>(joint_); };
  const auto pulley = [this] { return As<b2PulleyJoint>(joint_); };
  const auto friction = [this] { return As<b2FrictionJoint>(joint_); };
  const JointKind k = kind_;
  switch (value_id) {
    case kAnchor1X: return joint_->GetAnchorA().x / s;
    case kAnchor1Y: return joint_->GetAnchorA().y / s;
    case kAnchor2X: return joint_->GetAnchorB().x / s;
    case kAnchor2Y: return joint_->GetAnchorB().y / s;
    case kReactionForceX: return joint_->GetReactionForce(inv_dt).x;
    case kReactionForceY: return joint_->GetReactionForce(inv_dt).y;
    case kReactionTorque: return joint_->GetReactionTorque(inv_dt);
    case kMotorSpeed:
      if (k == JointKind::Revolute) return revolute()->GetMotorSpeed();
      if (k == JointKind::Prismatic) return prismatic()->GetMotorSpeed();
      if (k == JointKind::Wheel) return wheel()->GetMotorSpeed();
      return 0;
    // Radians in both cases, unlike the angle limits further down. A weld has no angle of its own
    // to report, so it answers the reference angle it was made with.
    case kAngle:
      if (k == JointKind::Revolute) return revolute()->GetJointAngle();
      if (k == JointKind::Weld) return static_cast<b2WeldJoint*>(joint_)->GetReferenceAngle();
      return 0;
    case kMotorTorque:
      if (k == JointKind::Revolute) return revolute()->GetMotorTorque(inv_dt);
      if (k == JointKind::Wheel) return wheel()->GetMotorTorque(inv_dt);
      return 0;
    case kMaxMotorTorque:
      if (k == JointKind::Revolute) return revolute()->GetMaxMotorTorque();
      if (k == JointKind::Wheel) return wheel()->GetMaxMotorTorque();
      return 0;
    case kTranslation:
      if (k == JointKind::Prismatic) return prismatic()->GetJointTranslation() / s;
      if (k == JointKind::Wheel) return wheel()->GetJointTranslation() / s;
      return 0;
    // Not divided by the scale, so this is metres per second, while the translation above is in
    // pixels.
    case kSpeed:
      if (k == JointKind::Prismatic) return prismatic()->GetJointSpeed();
      if (k == JointKind::Wheel) return wheel()->GetJointLinearSpeed();
      return 0;
    case kMotorForce: return k == JointKind::Prismatic ? prismatic()->GetMotorForce(inv_dt) : 0.0f;
    case kMaxMotorForce: return k == JointKind::Prismatic ? prismatic()->GetMaxMotorForce() : 0.0f;
    // The distance joint's set length, not how far apart its anchors happen to be. The pulley
    // answers the length measured at creation, not the present one.
    case kLength1:
      if (k == JointKind::Distance) return distance()->GetLength() / s;
      if (k == JointKind::Pulley) return pulley()->GetLengthA() / s;
      return 0;
    case kLength2: return k == JointKind::Pulley ? pulley()->GetLengthB() / s : 0.0f;
    case kDampingRatio:
    case kFrequency:
      // Answered from the record, for the three kinds whose springs ApplySpring can set.
      if (k != JointKind::Distance && k != JointKind::Wheel && k != JointKind::Weld) return 0;
      return value_id == kFrequency ? frequency : damping_ratio;
    case kLowerAngleLimit: return k == JointKind::Revolute ? Degrees(revolute()->GetLowerLimit()) : 0.0f;
    case kUpperAngleLimit: return k == JointKind::Revolute ? Degrees(revolute()->GetUpperLimit()) : 0.0f;
    case kAngleLimits: return k == JointKind::Revolute && revolute()->IsLimitEnabled() ? 1.0f : 0.0f;
    case kMaxLength: return k == JointKind::Rope ? distance()->GetMaxLength() / s : 0.0f;
    case kMaxTorque: return k == JointKind::Friction ? friction()->GetMaxTorque() : 0.0f;
    case kMaxForce: return k == JointKind::Friction ? friction()->GetMaxForce() : 0.0f;
    default: return 0;
  }
}

// Writes one value. Ids that can just be read, ids that do not apply to the joint's kind and
// unknown ids leave the joint untouched, without an error.
void CPhysicsJoint::SetValue(int32_t value_id, float value) {
  // A value that is no number would spread to every body the joint holds.
  if (!std::isfinite(value)) return;
  const auto revolute = [this] { return As<b2RevoluteJoint>(joint_); };
  const auto distance = [this] { return As<b2DistanceJoint>(joint_); };
  const auto friction = [this] { return As<b2FrictionJoint>(joint_); };
  const JointKind k = kind_;
  switch (value_id) {
    case kMotorSpeed:
      // Tested before the waking, so that a write to a joint without a motor does not disturb
      // resting bodies.
      if (k != JointKind::Revolute && k != JointKind::Prismatic && k != JointKind::Wheel) return;
      Wake(joint_->GetBodyA());
      Wake(joint_->GetBodyB());
      if (k == JointKind::Revolute) revolute()->SetMotorSpeed(value);
      if (k == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(joint_)->SetMotorSpeed(value);
      if (k == JointKind::Wheel) static_cast<b2WheelJoint*>(joint_)->SetMotorSpeed(value);
      return;
    case kMaxMotorTorque:
      if (k == JointKind::Revolute) revolute()->SetMaxMotorTorque(value);
      if (k == JointKind::Wheel) static_cast<b2WheelJoint*>(joint_)->SetMaxMotorTorque(value);
      return;
    case kMaxMotorForce:
      if (k == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(joint_)->SetMaxMotorForce(value);
      return;
    case kLength1:
      // Metres, as written.
      if (k != JointKind::Distance) return;
      distance()->SetLength(value);
      // A rod is held by its minimum and maximum, so both have to follow the new length: a rod of
      // 5 set to 8 would otherwise stay at 5. With a spring the range is already wide open and the
      // length alone is enough.
      if (!(frequency > 0.0f)) ApplySpring();
      return;
    case kDampingRatio:
    case kFrequency:
      if (k != JointKind::Distance && k != JointKind::Wheel && k != JointKind::Weld) return;
      (value_id == kFrequency ? frequency : damping_ratio) = value;
      // Stiffness and damping both depend on the frequency, and the damping on the ratio too, so
      // either write needs the pair worked out again. Setting a distance joint's frequency to 0
      // makes it a rod once more.
      ApplySpring();
      return;
    case kLowerAngleLimit:
    case kUpperAngleLimit: {
      if (k != JointKind::Revolute) return;
      // The library takes only ordered limits: the other end moves along when the written one passes it.
      const float angle = Radians(value);
      // With limits of -30 and 30 degrees, writing 45 as the lower one gives 45 to 45. Writing 60
      // as the upper one after that opens the range to 45 to 60.
      float lower = revolute()->GetLowerLimit(), upper = revolute()->GetUpperLimit();
      if (value_id == kLowerAngleLimit) {
        lower = angle;
        upper = std::max(upper, angle);
      } else {
        upper = angle;
        lower = std::min(lower, angle);
      }
      revolute()->SetLimits(lower, upper);
      return;
    }
    case kAngleLimits:
      // The switch arrives as a number: 1 turns the limits on and 0 turns them off, with the cut
      // at 0.5.
      if (k == JointKind::Revolute) revolute()->EnableLimit(value > 0.5f);
      return;
    case kMaxLength:
      // Metres, as written.
      if (k == JointKind::Rope) distance()->SetMaxLength(value);
      return;
    case kMaxTorque:
      // Negative values are dropped and the old limit stays, because the library asserts that it
      // is never below 0.
      if (k == JointKind::Friction && value >= 0.0f) friction()->SetMaxTorque(value);
      return;
    case kMaxForce:
      if (k == JointKind::Friction && value >= 0.0f) friction()->SetMaxForce(value);
      return;
    default:
      return;
  }
}

}  // namespace zt
