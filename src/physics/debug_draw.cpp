// Debug drawings: the world's renderer for the library's own drawing, the flag mapping, and an instance's body
// drawn with its joints.
#include "physics/debug_draw.h"

#include <cmath>

#include "draw/draw.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "physics/joints.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"

namespace zt {

// Turns Box2D's debug callbacks and an instance's own body into 2D lines, triangles and ellipses
// in room pixels. Both routes fetch their target through Output(), so one replaced output receives
// the drawings of both. A whole-world drawing starts at DrawDebug, which sets the renderer's
// flags, and Box2D then calls back into CPhysicsDebugRender, where the callbacks set a colour and
// multiply metres by k(). A single body goes through CPhysicsObject::DebugDraw, which takes that
// factor from its caller and leaves the draw colour alone.
void PhysicsDrawOutput::SetColour(uint32_t colour) { SetDrawColour(colour); }
void PhysicsDrawOutput::Line(float x1, float y1, float x2, float y2) { DrawLine(WhiteTextureId(), x1, y1, x2, y2); }
void PhysicsDrawOutput::Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  DrawTriangle(WhiteTextureId(), x1, y1, x2, y2, x3, y3, outline);
}
void PhysicsDrawOutput::Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  DrawEllipse(WhiteTextureId(), x1, y1, x2, y2, outline);
}

// Only the pointer is stored, so the output must stay alive until another one, or null, takes its
// place.
void SetPhysicsDrawOutput(PhysicsDrawOutput* output) { GetPhysicsState().draw_output = output; }

namespace {

PhysicsDrawOutput& Output() {
  PhysicsState& state = GetPhysicsState();
  return state.draw_output != nullptr ? *state.draw_output : state.draw_batcher;
}

}  // namespace

// Shape and joint bits have the same values on both sides and pass straight through; the others
// are moved one by one. Flags 13 (1 + 4 + 8) become shape 1, centre of mass 16 and box 4, so 21.
uint32_t LibraryDebugFlags(int32_t flags) {
  const uint32_t f = static_cast<uint32_t>(flags) & 0xFF;
  uint32_t mapped = f & (b2Draw::e_shapeBit | b2Draw::e_jointBit);
  if ((f & 4) != 0) mapped |= b2Draw::e_centerOfMassBit;
  if ((f & 8) != 0) mapped |= b2Draw::e_aabbBit;
  if ((f & 64) != 0) mapped |= b2Draw::e_pairBit;
  return mapped;
}

// A component of 0.5 gives 128, while 1.0 gives 256, one above the highest channel value, and
// relies on ChannelFromFloat to bring it to 255.
uint32_t DebugColour(const b2Color& colour) {
  return MakeColourRGB(ChannelFromFloat(colour.r * 256.0f), ChannelFromFloat(colour.g * 256.0f),
                       ChannelFromFloat(colour.b * 256.0f));
}

// ---- The world's renderer

float CPhysicsDebugRender::k() const { return 1.0f / world_->scale(); }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  PhysicsDrawOutput& out = Output();
  out.SetColour(DebugColour(colour));
  const float s = k();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = vertices[i];
    // The last vertex joins back to the first: with count 4, i = 3 pairs vertex 3 with vertex 0.
    const b2Vec2& b = vertices[i + 1 < count ? i + 1 : 0];
    out.Line(a.x * s, a.y * s, b.x * s, b.y * s);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  PhysicsDrawOutput& out = Output();
  out.SetColour(DebugColour(colour));
  const float s = k();
  // A fan around vertex 0, which fills the outline exactly because Box2D's polygons are convex.
  // Four vertices give triangles 0-1-2 and 0-2-3; fewer than three give none.
  for (int32 i = 2; i < count; ++i) {
    const b2Vec2& v0 = vertices[0];
    out.Triangle(v0.x * s, v0.y * s, vertices[i - 1].x * s, vertices[i - 1].y * s, vertices[i].x * s,
                 vertices[i].y * s, false);
  }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
  PhysicsDrawOutput& out = Output();
  out.SetColour(DebugColour(colour));
  const float s = k();
  out.Ellipse((centre.x - radius) * s, (centre.y - radius) * s, (centre.x + radius) * s, (centre.y + radius) * s,
              true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
  PhysicsDrawOutput& out = Output();
  out.SetColour(DebugColour(colour));
  const float s = k();
  out.Ellipse((centre.x - radius) * s, (centre.y - radius) * s, (centre.x + radius) * s, (centre.y + radius) * s,
              false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  PhysicsDrawOutput& out = Output();
  out.SetColour(DebugColour(colour));
  const float s = k();
  out.Line(p1.x * s, p1.y * s, p2.x * s, p2.y * s);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
  constexpr float kAxisLength = 0.4f;  // metres
  PhysicsDrawOutput& out = Output();
  const float s = k();
  const b2Vec2 p = transform.p;
  // q holds the cosine and sine of the angle, so (c, s) is the rotated x axis and (-s, c) the
  // rotated y axis.
  const b2Vec2 x_end = p + kAxisLength * b2Vec2(transform.q.c, transform.q.s);
  const b2Vec2 y_end = p + kAxisLength * b2Vec2(-transform.q.s, transform.q.c);
  out.SetColour(0x0000FF);
  out.Line(p.x * s, p.y * s, x_end.x * s, x_end.y * s);
  out.SetColour(0xFF0000);
  out.Line(p.x * s, p.y * s, y_end.x * s, y_end.y * s);
}

void RoomPhysicsWorld::DrawDebug(int32_t flags) {
  debug_render_->SetFlags(LibraryDebugFlags(flags));
  world_.DebugDraw();
  // With the flags back at 0, a DebugDraw of the world outside this call draws nothing.
  debug_render_->SetFlags(0);
}

// ---- One body

void CPhysicsObject::DebugDraw(float k) const {
  DrawFixtures(k);
  DrawJoints(k);
}

// Draws outlines of polygons and circles; edge and chain fixtures match neither branch and leave
// no mark.
void CPhysicsObject::DrawFixtures(float k) const {
  if (body_ == nullptr) return;
  PhysicsDrawOutput& out = Output();
  const b2Vec2 p = body_->GetPosition();
  const float a = body_->GetAngle();
  const float c = std::cos(a), s = std::sin(a);
  for (const b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      const int32 count = polygon->m_count;
      const auto at = [&](int32 i) {
        const b2Vec2& v = polygon->m_vertices[i];
        // Vertices are relative to the body, so they are rotated and moved in metres first, and
        // only the result is scaled to pixels.
        return b2Vec2((v.x * c - v.y * s + p.x) * k, (v.x * s + v.y * c + p.y) * k);
      };
      for (int32 i = 0; i < count; ++i) {
        const b2Vec2 from = at(i), to = at((i + 1) % count);
        out.Line(from.x, from.y, to.x, to.y);
      }
    } else if (shape->GetType() == b2Shape::e_circle) {
      const float r = shape->m_radius;
      const b2Vec2 centre = body_->GetWorldPoint(static_cast<const b2CircleShape*>(shape)->m_p);
      out.Ellipse((centre.x - r) * k, (centre.y - r) * k, (centre.x + r) * k, (centre.y + r) * k, true);
    }
  }
}

void CPhysicsObject::DrawJoints(float k) const {
  if (body_ == nullptr) return;
  PhysicsDrawOutput& out = Output();
  const auto line = [&](const b2Vec2& from, const b2Vec2& to) { out.Line(from.x * k, from.y * k, to.x * k, to.y * k); };
  for (const b2JointEdge* edge = body_->GetJointList(); edge != nullptr; edge = edge->next) {
    b2Joint* joint = edge->joint;
    // Joints without a record in the physics joint table have no kind to choose a drawing by and
    // are skipped.
    const CPhysicsJoint* record = FindPhysicsJointByLibraryJoint(joint);
    if (record == nullptr) continue;
    const b2Vec2 a = joint->GetAnchorA();
    switch (record->kind()) {
      case JointKind::Revolute:
        // The 2 is added after scaling, so the cross spans 4 pixels at any world scale: an anchor
        // at pixel 100 gives 98 to 102.
        out.Line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
        out.Line(a.x * k - 2, a.y * k + 2, a.x * k + 2, a.y * k - 2);
        break;
      case JointKind::Prismatic:
        line(a, body_->GetPosition());
        break;
      case JointKind::Distance:
        line(a, joint->GetAnchorB());
        break;
      case JointKind::Pulley: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        // The joint is in the lists of both its bodies, so the rope drawn is the one on this
        // body's side.
        if (joint->GetBodyA() == body_) {
          line(a, pulley->GetGroundAnchorA());
        } else {
          line(joint->GetAnchorB(), pulley->GetGroundAnchorB());
        }
        line(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB());
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace zt
