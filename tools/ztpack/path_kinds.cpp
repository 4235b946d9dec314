// The paths kind: each resource becomes a record of the "PATH" chunk through the path chunk writer that
// wad_write_paths uses.
#include "ztpack/path_kinds.h"

#include <vector>

#include "objects/path_resource.h"

namespace zt {
namespace {

constexpr FieldSpec kPathFields[] = {
    {"name", FieldType::Name, std::nullopt, "the path's resource name"},
    {"kind", FieldType::Integer, "0", "0 straight segments between the points, 1 a smooth curve through them"},
    {"closed", FieldType::Bool, "true", "the path returns from its last point to its first"},
    {"precision", FieldType::Integer, "4", "how finely a smooth path is subdivided, 0 to 8"},
    {"points", FieldType::PointList, std::nullopt,
     "the points in order; `speed` is a percentage of the follower's path speed"},
};

// Builds every path before the single call of the chunk writer, in the order of `resources`.
// `path` refers into the vector and is not used after the next emplace_back, which may move the
// elements.
void WritePathKind(WAD& wad, std::span<const KindResource> resources) {
  std::vector<PathDescription> paths;
  for (const KindResource& resource : resources) {
    PathDescription& path = paths.emplace_back();
    path.name = resource.name;
    path.kind = resource.fields.Int("kind");
    path.closed = resource.fields.Bool("closed") ? 1 : 0;
    path.precision = resource.fields.Int("precision");
    // Points are copied in list order, which is the order the path runs through them; a closed
    // path does not need its first point repeated at the end.
    for (const PointValue& p : resource.fields.PointsOf("points")) path.points.push_back({p.x, p.y, p.speed});
  }
  WritePathChunk(wad, paths);
}

}  // namespace

// Declared extern because a const object at namespace scope is otherwise private to this file.
extern const ResourceKind kPathKind = {
    {"paths", "Paths: polylines that instances follow with path_start; each name becomes a global.", kPathFields},
    nullptr, WritePathKind};

}  // namespace zt
