// RegisterDSBuiltins, the grid family: single cells with their bounds message, and the set, add and
// multiply forms of the rectangle, disk and grid-to-grid operations, each one body with its operation code.
#include "core/log.h"
#include "script/binding.h"
#include "stdlib/ds_builtins.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

using Op = CDS_Grid::Op;

void LogOutOfBounds(const CDS_Grid* grid, int32_t x, int32_t y) {
  log::GetDefaultLogger()->Log(log::Level::Info, "Grid index out of bounds writing [{},{}] - size is [{},{}]\n", x,
                               y, grid->width(), grid->height());
}

ztval ds_grid_create(int32_t width, int32_t height) { return HandleOf(NewDSGrid(width, height)); }
void ds_grid_resize(CDS_Grid* grid, int32_t width, int32_t height) { grid->Resize(width, height); }
double ds_grid_width(CDS_Grid* grid) { return grid->width(); }
double ds_grid_height(CDS_Grid* grid) { return grid->height(); }
void ds_grid_clear(CDS_Grid* grid, ztval value) { grid->Clear(value); }

void ds_grid_set(CDS_Grid* grid, int32_t x, int32_t y, ztval value) {
  if (!grid->Contains(x, y)) return LogOutOfBounds(grid, x, y);
  grid->Put(x, y, value);
}

// The message says "writing" for reads too.
ztval ds_grid_get(CDS_Grid* grid, int32_t x, int32_t y) {
  if (!grid->Contains(x, y)) {
    LogOutOfBounds(grid, x, y);
    return kUndefinedValue;
  }
  return grid->Get(x, y);
}

template <Op O>
void CellOp(CDS_Grid* grid, int32_t x, int32_t y, ztval value) {
  grid->AddCell(O, x, y, value);
}
template <Op O>
void RegionOp(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ztval value) {
  grid->SetRegion(O, x1, y1, x2, y2, value);
}
template <Op O>
void DiskOp(CDS_Grid* grid, double x, double y, double r, ztval value) {
  grid->SetDisk(O, x, y, r, value);
}
template <Op O>
void GridRegionOp(CDS_Grid* dest, CDS_Grid* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xp,
                  int32_t yp) {
  dest->SetGridRegion(O, src, x1, y1, x2, y2, xp, yp);
}

double ds_grid_get_sum(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return grid->GetSum(x1, y1, x2, y2);
}
ztval ds_grid_get_max(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return grid->GetMax(x1, y1, x2, y2);
}
ztval ds_grid_get_min(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return grid->GetMin(x1, y1, x2, y2);
}
double ds_grid_get_mean(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return grid->GetMean(x1, y1, x2, y2);
}
double ds_grid_get_disk_sum(CDS_Grid* grid, double x, double y, double r) { return grid->GetDiskSum(x, y, r); }
ztval ds_grid_get_disk_max(CDS_Grid* grid, double x, double y, double r) { return grid->GetDiskMax(x, y, r); }
ztval ds_grid_get_disk_min(CDS_Grid* grid, double x, double y, double r) { return grid->GetDiskMin(x, y, r); }
double ds_grid_get_disk_mean(CDS_Grid* grid, double x, double y, double r) { return grid->GetDiskMean(x, y, r); }

bool ds_grid_value_exists(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ztval value) {
  return grid->FindValue(x1, y1, x2, y2, value).has_value();
}
double ds_grid_value_x(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ztval value) {
  const auto found = grid->FindValue(x1, y1, x2, y2, value);
  return found ? found->first : -1;
}
double ds_grid_value_y(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ztval value) {
  const auto found = grid->FindValue(x1, y1, x2, y2, value);
  return found ? found->second : -1;
}
bool ds_grid_value_disk_exists(CDS_Grid* grid, double x, double y, double r, ztval value) {
  return grid->FindValueDisk(x, y, r, value).has_value();
}
double ds_grid_value_disk_x(CDS_Grid* grid, double x, double y, double r, ztval value) {
  const auto found = grid->FindValueDisk(x, y, r, value);
  return found ? found->first : -1;
}
double ds_grid_value_disk_y(CDS_Grid* grid, double x, double y, double r, ztval value) {
  const auto found = grid->FindValueDisk(x, y, r, value);
  return found ? found->second : -1;
}

void ds_grid_shuffle(CDS_Grid* grid) { grid->Shuffle(); }
void ds_grid_sort(CDS_Grid* grid, int32_t column, bool ascending) { grid->Sort(column, ascending ? 1 : -1); }

constexpr Builtin kDSGridBuiltins[] = {
    Bind<ds_grid_create, "ds_grid_create", "width", "height">(),
    Bind<DSDestroy<CDS_Grid>, "ds_grid_destroy", "grid">(),
    Bind<DSCopy<CDS_Grid>, "ds_grid_copy", "dest", "src">(),
    Bind<ds_grid_resize, "ds_grid_resize", "grid", "width", "height">(),
    Bind<ds_grid_width, "ds_grid_width", "grid">(),
    Bind<ds_grid_height, "ds_grid_height", "grid">(),
    Bind<ds_grid_clear, "ds_grid_clear", "grid", "value">(),
    Bind<ds_grid_set, "ds_grid_set", "grid", "x", "y", "value">(),
    Bind<CellOp<Op::kAdd>, "ds_grid_add", "grid", "x", "y", "value">(),
    Bind<CellOp<Op::kMultiply>, "ds_grid_multiply", "grid", "x", "y", "value">(),
    Bind<RegionOp<Op::kSet>, "ds_grid_set_region", "grid", "x1", "y1", "x2", "y2", "value">(),
    Bind<RegionOp<Op::kAdd>, "ds_grid_add_region", "grid", "x1", "y1", "x2", "y2", "value">(),
    Bind<RegionOp<Op::kMultiply>, "ds_grid_multiply_region", "grid", "x1", "y1", "x2", "y2", "value">(),
    Bind<DiskOp<Op::kSet>, "ds_grid_set_disk", "grid", "x", "y", "r", "value">(),
    Bind<DiskOp<Op::kAdd>, "ds_grid_add_disk", "grid", "x", "y", "r", "value">(),
    Bind<DiskOp<Op::kMultiply>, "ds_grid_multiply_disk", "grid", "x", "y", "r", "value">(),
    Bind<GridRegionOp<Op::kSet>, "ds_grid_set_grid_region", "dest", "src", "x1", "y1", "x2", "y2", "xp", "yp">(),
    Bind<GridRegionOp<Op::kAdd>, "ds_grid_add_grid_region", "dest", "src", "x1", "y1", "x2", "y2", "xp", "yp">(),
    Bind<GridRegionOp<Op::kMultiply>, "ds_grid_multiply_grid_region", "dest", "src", "x1", "y1", "x2", "y2", "xp",
         "yp">(),
    Bind<ds_grid_get, "ds_grid_get", "grid", "x", "y">(),
    Bind<ds_grid_get_sum, "ds_grid_get_sum", "grid", "x1", "y1", "x2", "y2">(),
    Bind<ds_grid_get_max, "ds_grid_get_max", "grid", "x1", "y1", "x2", "y2">(),
    Bind<ds_grid_get_min, "ds_grid_get_min", "grid", "x1", "y1", "x2", "y2">(),
    Bind<ds_grid_get_mean, "ds_grid_get_mean", "grid", "x1", "y1", "x2", "y2">(),
    Bind<ds_grid_get_disk_sum, "ds_grid_get_disk_sum", "grid", "x", "y", "r">(),
    Bind<ds_grid_get_disk_max, "ds_grid_get_disk_max", "grid", "x", "y", "r">(),
    Bind<ds_grid_get_disk_min, "ds_grid_get_disk_min", "grid", "x", "y", "r">(),
    Bind<ds_grid_get_disk_mean, "ds_grid_get_disk_mean", "grid", "x", "y", "r">(),
    Bind<ds_grid_value_exists, "ds_grid_value_exists", "grid", "x1", "y1", "x2", "y2", "value">(),
    Bind<ds_grid_value_x, "ds_grid_value_x", "grid", "x1", "y1", "x2", "y2", "value">(),
    Bind<ds_grid_value_y, "ds_grid_value_y", "grid", "x1", "y1", "x2", "y2", "value">(),
    Bind<ds_grid_value_disk_exists, "ds_grid_value_disk_exists", "grid", "x", "y", "r", "value">(),
    Bind<ds_grid_value_disk_x, "ds_grid_value_disk_x", "grid", "x", "y", "r", "value">(),
    Bind<ds_grid_value_disk_y, "ds_grid_value_disk_y", "grid", "x", "y", "r", "value">(),
    Bind<ds_grid_shuffle, "ds_grid_shuffle", "grid">(),
    Bind<DSWrite<CDS_Grid>, "ds_grid_write", "grid">(),
    Bind<DSRead<CDS_Grid>, "ds_grid_read", "grid", "str", "legacy">(),
    Bind<ds_grid_sort, "ds_grid_sort", "grid", "column", "ascending">(),
};
static_assert(std::size(kDSGridBuiltins) == 38);

}  // namespace

extern const BuiltinFamily kDSGridFamily = {"DataStructureGrids", FunctionLanguage::Script, nullptr, kDSGridBuiltins};

}  // namespace zt
