// An instance's physics object: its one body in a room's world, the numbering of the body's fixtures, its
// collision category and what the world's step keeps of it (the origin offset, the previous position).
#pragma once

#include <cstdint>
#include <map>

class b2Body;
class b2Fixture;

namespace zt {

class RoomPhysicsWorld;

class CPhysicsObject {
 public:
  CPhysicsObject(RoomPhysicsWorld* world, b2Body* body, float origin_x, float origin_y, int32_t category);
  // Destroys the body in its world (with the joints on it) while the world lives.
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  b2Body* body() const { return body_; }
  RoomPhysicsWorld* world() const { return world_; }
  // The world is being destroyed with its bodies: the object lets go of its body without touching it.
  void ForgetBody() {
    body_ = nullptr;
    world_ = nullptr;
  }
  float origin_x() const { return origin_x_; }
  float origin_y() const { return origin_y_; }
  int32_t category() const { return category_; }
  float previous_x = 0, previous_y = 0;  // metres

  // The index of a fixture just made on the body: indexes run from 0 per object and are never reused.
  int32_t AddFixture(b2Fixture* fixture);
  // Destroys the fixture of that index (forgotten by the world's waiting contacts first); false when the
  // index holds none.
  bool RemoveFixture(int32_t index);
  b2Fixture* FindFixture(int32_t index) const;
  // 0 when the index holds no fixture.
  float GetFixtureFriction(int32_t index) const;
  float GetFixtureDensity(int32_t index) const;
  float GetFixtureRestitution(int32_t index) const;
  // Nothing when the index holds no fixture. A density change recomputes the body's mass at once; contacts
  // keep the friction and restitution they mixed already.
  void SetFixtureFriction(int32_t index, float value);
  void SetFixtureDensity(int32_t index, float value);
  void SetFixtureRestitution(int32_t index, float value);

  // ---- Body state, in metres, metres a second and degrees. Each wakes the body. A value that is no finite
  // number changes nothing: the library would carry it into every body the body touches.
  void SetMassData(float mass, float centre_x, float centre_y, float inertia);
  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  // A non-zero velocity turns a static body kinematic first.
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degrees_per_second);

  // ---- Forces and impulses (newtons, metres): only dynamic bodies take them, and are woken first. A force
  // acts in the next library step only.
  void ApplyForce(float x, float y, float fx, float fy);
  void ApplyImpulse(float x, float y, float ix, float iy);
  void ApplyLocalForce(float x, float y, float fx, float fy);
  void ApplyLocalImpulse(float x, float y, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);

  // ---- Queries
  // The nearest hit of the ray from (x1, y1) to (x2, y2), pixels converted with the scale s, over every child
  // of every fixture up to the fraction; ties keep the first hit in fixture order. False when nothing is hit.
  bool RayCast(double x1, double y1, double x2, double y2, double max_fraction, double s, double* normal_x,
               double* normal_y, double* fraction) const;

  // ---- Debug drawing in the current draw colour, k pixels a metre: DrawFixtures, then DrawJoints.
  void DebugDraw(float k) const;
  // Polygon outlines and circle outlines, each circle around its own centre; edges and chains are not drawn.
  void DrawFixtures(float k) const;
  // Each joint on the body by kind: a revolute joint a 2-pixel cross at its anchor, a prismatic one a line from
  // its anchor to this body, a distance one a line between its anchors, a pulley this body's side and the line
  // between the ground anchors; other kinds nothing.
  void DrawJoints(float k) const;

 private:
  RoomPhysicsWorld* world_;
  b2Body* body_;
  float origin_x_, origin_y_;  // pixels: where the instance's origin sits from the body's, before rotation
  int32_t category_;
  int32_t next_fixture_index_ = 0;
  std::map<int32_t, b2Fixture*> fixtures_;
};

}  // namespace zt
