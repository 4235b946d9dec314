// Joints between the bodies of two instances: the records scripts hold by id, the table of all of them, the
// nine ways of making one, and the values scripts read and write. Positions and lengths cross in pixels one
// way and metres the other as each value says; angles of limits are degrees to scripts. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class b2Joint;

namespace zt {

class CPhysicsObject;
class RoomPhysicsWorld;

// The library has one distance joint for both distance and rope joints: the kind says which one a script made.
enum class JointKind : uint8_t { Distance, Rope, Revolute, Prismatic, Pulley, Wheel, Gear, Weld, Friction };

class CPhysicsJoint {
 public:
  CPhysicsJoint(RoomPhysicsWorld* world, b2Joint* joint, int32_t id, JointKind kind)
      : world_(world), joint_(joint), id_(id), kind_(kind) {}

  RoomPhysicsWorld* world() const { return world_; }
  b2Joint* joint() const { return joint_; }
  int32_t id() const { return id_; }
  JointKind kind() const { return kind_; }

  // Revolute, prismatic and wheel joints: wakes both bodies and switches the motor; other kinds ignore it.
  void EnableMotor(bool enable);
  // A value by id (0 to 24); 0 for another id or a kind the value does not apply to.
  float GetValue(int32_t value_id) const;
  // Nothing for another id, a kind the value does not apply to, or a value that is no finite number.
  void SetValue(int32_t value_id, float value);

  // The spring of distance, wheel and weld joints as scripts gave it: the library keeps a stiffness and a
  // damping worked out from these and the bodies' masses. A distance joint of frequency 0 is a rigid rod.
  float frequency = 0;
  float damping_ratio = 0;
  // The gear joints made over this one: they go first when it goes (a gear joint must not outlive its joints).
  std::vector<int32_t> gear_users;
  // A gear joint's two joints.
  int32_t geared[2] = {0, 0};

 private:
  // The library's stiffness and damping from the frequency and damping ratio.
  void ApplySpring();

  RoomPhysicsWorld* world_;
  b2Joint* joint_;
  int32_t id_;
  JointKind kind_;
};

// Every live joint of every world by id. Ids run from 1 for the whole run and are never given twice; a record's
// library joint carries the id as its user data, so the lookup by library joint costs no walk.
class PhysicsJointTable {
 public:
  CPhysicsJoint* Find(int32_t id) const;
  // Takes the next id.
  CPhysicsJoint& Add(RoomPhysicsWorld* world, b2Joint* joint, JointKind kind);
  // Unlinks the record and hands it over; null when the id is not in the table.
  std::unique_ptr<CPhysicsJoint> Take(int32_t id);
  size_t size() const { return joints_.size(); }

 private:
  std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> joints_;
  int32_t counter_ = 0;
};

CPhysicsJoint* FindPhysicsJoint(int32_t id);
CPhysicsJoint* FindPhysicsJointByLibraryJoint(const b2Joint* joint);
// Destroys the joint in the world that owns it, after the gear joints over it; false when the id is not in the
// table (or its world is stepping).
bool DeletePhysicsJoint(int32_t id);
// Deletes every joint of the world from the table, destroying each in the library.
void DeleteJointsOfWorld(RoomPhysicsWorld& world);

// ---- Making joints. Anchors and lengths arrive in metres, axes unscaled, angles in degrees, the rest as
// scripts gave them. Each wakes both bodies and returns the new id, or -1 when no joint can be made: the two
// bodies are one, a number is not finite, an axis has no length, a pulley's ratio is not above 0, or the
// world is stepping.
struct JointBodies {
  CPhysicsObject& a;
  CPhysicsObject& b;
};
int32_t CreateDistanceJoint(RoomPhysicsWorld& world, JointBodies bodies, float ax, float ay, float bx, float by,
                            bool collide);
int32_t CreateRopeJoint(RoomPhysicsWorld& world, JointBodies bodies, float ax, float ay, float bx, float by,
                        float max_length, bool collide);
int32_t CreateRevoluteJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float lower_degrees,
                            float upper_degrees, bool use_limits, float max_motor_torque, float motor_speed,
                            bool use_motor, bool collide);
int32_t CreatePrismaticJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float axis_x,
                             float axis_y, float lower, float upper, bool use_limits, float max_motor_force,
                             float motor_speed, bool use_motor, bool collide);
// Ground anchors in metres; the body anchors in metres in each body's own frame.
int32_t CreatePulleyJoint(RoomPhysicsWorld& world, JointBodies bodies, float ground_ax, float ground_ay,
                          float ground_bx, float ground_by, float local_ax, float local_ay, float local_bx,
                          float local_by, float ratio, bool collide);
int32_t CreateWheelJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float axis_x, float axis_y,
                         bool enable_motor, float max_motor_torque, float motor_speed, float frequency,
                         float damping_ratio, bool collide);
int32_t CreateWeldJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float ref_degrees,
                        float frequency, float damping_ratio, bool collide);
int32_t CreateFrictionJoint(RoomPhysicsWorld& world, JointBodies bodies, float x, float y, float max_force,
                            float max_torque, bool collide);
// Both joints must be revolute or prismatic joints of this world.
int32_t CreateGearJoint(RoomPhysicsWorld& world, JointBodies bodies, CPhysicsJoint& joint1, CPhysicsJoint& joint2,
                        float ratio);

}  // namespace zt
