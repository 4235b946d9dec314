// Fixture definitions: a shape in metres with material values, bound to instances to give them bodies and
// fixtures; and the definitions made from objects' physics settings for their new instances.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zt {

class CInstance;
class RoomPhysicsWorld;

enum class FixtureShape : uint8_t { None, Circle, Box, Edge, Polygon, Chain };

inline constexpr int32_t kMaxPolygonPoints = 8;

struct CPhysicsFixture {
  int32_t id = 0;
  float linear_damping = 0, angular_damping = 0;
  bool awake = true;
  bool kinematic = false;
  bool closed_chain = false;
  // Material and filter values of the fixtures made from the definition.
  float friction = 0.2f, restitution = 0, density = 0;
  bool sensor = false;
  int16_t group = 0;
  // The shape, in metres: a circle's radius, a box's half sizes, an edge's two points or the point list of
  // a polygon or a chain.
  FixtureShape shape = FixtureShape::None;
  float radius = 0;
  float half_width = 0, half_height = 0;
  std::vector<std::pair<float, float>> points;

  void SetCircleShape(float r);
  void SetBoxShape(float hw, float hh);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool closed);
  // Appends a point to a polygon or chain: false for a ninth polygon point and for the other shapes. A
  // polygon of three or more points that is no longer convex and clockwise (in room coordinates) raises,
  // keeping the point.
  bool AddPoint(float x, float y);
};

// The table of definitions (ids from 1).
CPhysicsFixture* NewPhysicsFixture();
CPhysicsFixture* FindPhysicsFixture(int32_t id);
bool DeletePhysicsFixture(int32_t id);

// Binds the definition to the instance at an offset in pixels; answers the fixture's index in the
// instance's physics object. From object data, the offset is where the instance's origin sits from the
// body's; otherwise the shape is moved by it. Raises when the shape cannot make a fixture.
int32_t BindFixture(RoomPhysicsWorld* world, const CPhysicsFixture& fixture, CInstance* instance, float offset_x,
                    float offset_y, bool from_object_data);

// The instance of an object that uses physics gets its body from the object's settings, in the world.
void CreatePhysicsObjectFromObjectData(CInstance* instance, RoomPhysicsWorld* world);

}  // namespace zt
