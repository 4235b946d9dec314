// Path resources: an editable polyline of points with relative speeds, the internal polyline every query
// reads (straight, or smoothed by quadratic pieces), the path table and the script values of paths, the
// "PATH" chunk's reader and writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/resource.h"
#include "objects/motion.h"

namespace zt {

class WADFile;
class WAD;

// A point of the internal polyline: its distance along the polyline from the first internal point.
struct PathInternalPoint {
  float x = 0, y = 0, speed = 0, distance = 0;
};

// Every mutation recomputes the internal points and the length before it returns, so that readers never
// see a stale polyline.
class CPathZT : public ZTResourceImpl<CPathZT>, public MotionPath {
 public:
  static constexpr const char* kTypeName = "ZTPath";
  static constexpr int32_t kAssetType = kAssetPath;
  // Subdivision stops at this depth whatever precision an archive stored.
  static constexpr int32_t kMaxSubdivisionDepth = 12;

  QXObjectBase* MakeScriptWrapper() override;

  // The record at record_offset, every field checked against the chunk: damage ends the load.
  static bool LoadFromChunk(WADFile& wad, int32_t record_offset, ZTResource* resource);

  // The point at the index, or {0, 0, 1} outside the points.
  PathPoint GetPoint(int32_t index) const;
  int32_t AddPoint(float x, float y, float speed);
  // Before the point at the index; the point count appends; other indexes do nothing.
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  void Clear();
  // 0 or 1 (tested unsigned), anything else 0.
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  // Clamped to 0..8.
  void SetPrecision(int32_t precision);

  int32_t GetKind() const { return kind_; }
  bool GetClosed() const { return closed_; }
  int32_t GetPrecision() const { return precision_; }
  int32_t GetNumPoints() const { return static_cast<int32_t>(points_.size()); }
  float GetLength() const override { return length_; }
  PathPoint GetPosition(float t) const override;
  float GetX(float t) const override { return GetPosition(t).x; }
  float GetY(float t) const override { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }
  const std::vector<PathPoint>& points() const { return points_; }
  const std::vector<PathInternalPoint>& internal_points() const { return internal_; }

  // Kind, closed, precision and the points of the source.
  void Assign(const CPathZT& source);
  // The source's points after this path's; nothing (no recompute either) for a missing or empty source.
  void Append(const CPathZT* source);
  void Reverse();
  void Shift(float dx, float dy);
  // About the centre of the points' bounding box.
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Scale(float sx, float sy);

  // A line strip of length / 4 vertices (one more closed) at the draw depth and colour; relative drawing
  // puts the path's start at (x, y).
  void Draw(float x, float y, bool absolute) const;

  // The sets that LoadFromChunk makes, without the clamps of the setters.
  void LoadFields(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

 private:
  void Recompute();
  void ComputeLinear();
  void ComputeSmooth();
  void SubdivideCurve(int32_t depth, PathPoint a, PathPoint b, PathPoint c);
  void AddInternal(const PathPoint& p) { internal_.push_back({p.x, p.y, p.speed, 0}); }
  // Shifts the points so that the centre of their bounding box is the origin, applies fn to each, and
  // shifts them back.
  template <class Fn>
  void TransformAboutCentre(Fn&& fn);

  std::vector<PathPoint> points_;
  std::vector<PathInternalPoint> internal_;
  int32_t kind_ = 0;
  bool closed_ = true;
  int32_t precision_ = 4;
  float length_ = 0;
};

// ---- The path table: ids are never given again after a deletion

// A new empty path (straight, closed, precision 4) at the next index.
CPathZT* NewCPathZT();
// The live path at the index, or null.
CPathZT* ResolvePath(int32_t index);
// Empties the slot, detaches the script wrapper, destroys the path.
void DeletePath(int32_t index);
// The number of slots, empty ones included.
int32_t PathSlotCount();

// The path's script wrapper (made, rooted and given the reference on first use), or the int32 -1 when the
// id names no live path.
ztval MakePathValue(int32_t id);
// The path a value designates (an object followed through its internal values to a "ZTPath" reference),
// or null.
CPathZT* ValueToPathResource(ztval v);

// ---- Archives

// One path as a project or a script describes it for the writer.
struct PathDescription {
  std::optional<std::string> name;
  int32_t kind = 0;
  int32_t closed = 1;
  int32_t precision = 4;
  std::vector<PathPoint> points;
};
// The "PATH" chunk with one record per description, in order.
void WritePathChunk(WAD& writer, const std::vector<PathDescription>& paths);

}  // namespace zt
