// Motion planning: the potential-field settings, grids of free and blocked cells with their table, and
// the breadth-first search that turns a start and a goal into a path through free cells.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objects/targets.h"

namespace zt {

class CInstance;
class CPathZT;

struct PotentialSettings {
  float max_rotation = 30;
  float rotation_step = 10;
  float ahead = 3;
  bool on_spot = true;
};

// A room rectangle cut into hcells × vcells cells, column by column: cell (i, j) is entry i · vcells + j.
// Cells hold 0 (free) or -1 (blocked); a search writes distances into free cells and sets them back to 0
// before it returns.
class CGrid {
 public:
  // The size must have passed ValidGridSize.
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cell_width, int32_t cell_height);
  virtual ~CGrid() = default;

  // Counts of 0 make an empty grid; negative counts, cell sizes of 0 or less, and more than 2^28 cells do
  // not make a grid.
  static bool ValidGridSize(int32_t hcells, int32_t vcells, int32_t cell_width, int32_t cell_height);

  int32_t left() const { return left_; }
  int32_t top() const { return top_; }
  int32_t cell_width() const { return cell_width_; }
  int32_t cell_height() const { return cell_height_; }
  int32_t hcells() const { return hcells_; }
  int32_t vcells() const { return vcells_; }

  bool Contains(int32_t i, int32_t j) const { return i >= 0 && j >= 0 && i < hcells_ && j < vcells_; }
  int32_t Get(int32_t i, int32_t j) const { return cells_[Index(i, j)]; }
  void Set(int32_t i, int32_t j, int32_t value) { cells_[Index(i, j)] = value; }
  void SetAll(int32_t value);
  // Cells under the rectangle (any corner order) := value.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Blocks the cells the instance's box covers: at once, or, when tested, where its shape meets the cell.
  void AddInstance(CInstance* instance, bool precise);
  // The search; true fills the path with the route, false leaves the path untouched.
  bool FindPath(CPathZT& path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allow_diagonal);

 private:
  size_t Index(int32_t i, int32_t j) const {
    return static_cast<size_t>(i) * static_cast<size_t>(vcells_) + static_cast<size_t>(j);
  }

  int32_t left_, top_, cell_width_, cell_height_, hcells_, vcells_;
  std::vector<int32_t> cells_;
};

// A first-in-first-out ring of cell indexes that keeps its buffer between searches: a power of two
// entries, 4096 at the first push, doubled when full (one slot always stays free).
class GridSearchQueue {
 public:
  void Reset() { head_ = tail_ = count_ = 0; }
  bool empty() const { return count_ == 0; }
  void Push(int32_t value);
  int32_t Pop() {
    const int32_t value = buffer_[head_];
    head_ = (head_ + 1) & (buffer_.size() - 1);
    --count_;
    return value;
  }

 private:
  std::vector<int32_t> buffer_;
  size_t head_ = 0, tail_ = 0, count_ = 0;
};

// The grid ids are slot indexes; a destroyed grid's slot is reused by the next grid made.
struct PlanningState {
  PotentialSettings potential;
  std::vector<std::unique_ptr<CGrid>> grids;
  GridSearchQueue queue;

  int32_t AddGrid(std::unique_ptr<CGrid> grid);
  // The live grid with that id, or null.
  CGrid* FindGrid(int32_t id) const;
};

PlanningState& GetPlanningState();

// ---- The local planners on an instance: the steps move it, the _path planners leave it as it was.
// target is -3 (all) or another object or instance reference; checkall tests every instance instead of the
// solid ones when the target is all.

bool MotionLinearStep(CInstance* instance, float xg, float yg, float speed, const ObjectOrInstanceRef& target,
                      bool checkall);
bool MotionLinearPath(CInstance* instance, CPathZT* path, float xg, float yg, float stepsize, const ObjectOrInstanceRef& target,
                      bool checkall);
bool MotionPotentialStep(CInstance* instance, float xg, float yg, float step, const ObjectOrInstanceRef& target,
                         bool checkall);
bool MotionPotentialPath(CInstance* instance, CPathZT* path, float xg, float yg, float step, float factor,
                         const ObjectOrInstanceRef& target, bool checkall);

}  // namespace zt
