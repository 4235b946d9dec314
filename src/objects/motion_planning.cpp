// Motion planning: grids and their breadth-first search, and the straight and potential-field planners
// that step an instance toward a goal with collision tests.
#include "objects/motion_planning.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "objects/collision_component.h"
#include "objects/sprite_collision.h"
#include "objects/collision.h"
#include "objects/collision_state.h"
#include "objects/instance.h"
#include "objects/motion.h"
#include "objects/object_world.h"
#include "objects/path_resource.h"

namespace zt {
namespace {

// Finds ways around obstacles by two separate methods. A grid holds 0 in free cells and −1 in
// blocked ones; a search floods distances outward from the start, then walks them back from the
// goal to fill a path. The step planners instead move the instance itself by one tested step, and
// the path planners repeat such steps, record the places and put the instance back. Grids, the
// search queue and the potential settings are shared through the object world's planning state, so
// a search resets the queue first and wipes its distances from the cells last.
constexpr int64_t kMaxGridCells = int64_t{1} << 28;

// A float cell coordinate truncated toward zero, saturated so that no float reaches an int cast out of
// range; NaN counts as far below the grid.
int64_t TruncatedCell(float v) {
  // The upper bound is the largest float below 2 to the 31st; writing 2147483647 as a float would
  // round up past the 32-bit range.
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  return static_cast<int64_t>(std::clamp(std::trunc(v), -2147483648.0f, 2147483520.0f));
}

// The subtraction is done in 64 bits and cannot overflow. Division truncates toward zero, so with
// origin 0 and size 32 the coordinates −31 to 31 all give cell 0, and −32 gives −1.
int64_t CellOf(int64_t coordinate, int32_t origin, int32_t size) { return (coordinate - origin) / size; }

}  // namespace

// ---- Grids

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cell_width, int32_t cell_height)
    : left_(left),
      top_(top),
      cell_width_(cell_width),
      cell_height_(cell_height),
      hcells_(hcells),
      vcells_(vcells),
      cells_(static_cast<size_t>(hcells) * static_cast<size_t>(vcells), 0) {}

// To be asked before constructing a grid, as the constructor checks nothing. Cell sizes must be
// positive because coordinates are divided by them, while a count of zero is accepted and makes an
// empty grid.
bool CGrid::ValidGridSize(int32_t hcells, int32_t vcells, int32_t cell_width, int32_t cell_height) {
  if (hcells < 0 || vcells < 0 || cell_width <= 0 || cell_height <= 0) return false;
  // The product is taken in 64 bits so that large counts cannot wrap around and pass the limit.
  return int64_t{hcells} * vcells <= kMaxGridCells;
}

void CGrid::SetAll(int32_t value) { std::fill(cells_.begin(), cells_.end(), value); }

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  // The corners may come in either order, and the range is cut to the grid; a rectangle wholly
  // beyond it leaves the first index above the last, so nothing is set. With origin 0 and cells of
  // 32, x from 40 to 100 covers columns 1 to 3.
  const int64_t c1 = std::max<int64_t>(0, CellOf(std::min(x1, x2), left_, cell_width_));
  const int64_t c2 = std::min<int64_t>(hcells_ - 1, CellOf(std::max(x1, x2), left_, cell_width_));
  const int64_t r1 = std::max<int64_t>(0, CellOf(std::min(y1, y2), top_, cell_height_));
  const int64_t r2 = std::min<int64_t>(vcells_ - 1, CellOf(std::max(y1, y2), top_, cell_height_));
  for (int64_t i = c1; i <= c2; ++i) {
    for (int64_t j = r1; j <= r2; ++j) Set(static_cast<int32_t>(i), static_cast<int32_t>(j), value);
  }
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
  // Shrinks the box slightly so that an edge lying exactly on a cell border does not claim the
  // next cell. With cells of 32 and a right edge of 64, the last column is 1, where without the
  // margin, as in compatibility mode, it is 2.
  const float e = GetCollisionState().compatibility_mode ? 0.0f : 1e-4f;
  CollisionComponent& collision = *instance->GetCollisionComponent();
  const BBox b = collision.GetBBox();
  const auto cw = static_cast<float>(cell_width_), ch = static_cast<float>(cell_height_);
  const auto fl = static_cast<float>(left_), ft = static_cast<float>(top_);
  const int64_t c1 = std::max<int64_t>(0, TruncatedCell((b.left + e - fl) / cw));
  const int64_t c2 = std::min<int64_t>(hcells_ - 1, TruncatedCell((b.right - e - fl) / cw));
  const int64_t r1 = std::max<int64_t>(0, TruncatedCell((b.top + e - ft) / ch));
  const int64_t r2 = std::min<int64_t>(vcells_ - 1, TruncatedCell((b.bottom - e - ft) / ch));
  if (c1 > c2 || r1 > r2) return;
  bool tested = precise;
  if (!tested) {
    const InstanceSpriteState& sprite = *instance->GetSpriteComponent();
    CollisionSprite found;
    // A rotated rectangle fills only part of its bounding box, so when the instance has no mask of
    // its own and its sprite is of that kind, cells are tested one by one even without precise.
    tested = sprite.GetMaskIndex() < 0 && FindCollisionSprite(sprite.GetSpriteIndex(), &found) &&
             found.kind == kCollisionRotatedRectangle;
  }
  for (int64_t i = c1; i <= c2; ++i) {
    for (int64_t j = r1; j <= r2; ++j) {
      const auto ci = static_cast<int32_t>(i), cj = static_cast<int32_t>(j);
      if (!tested) {
        Set(ci, cj, -1);
        continue;
      }
      // A cell that is already blocked needs no collision test.
      if (Get(ci, cj) < 0) continue;
      const float x1 = static_cast<float>(left_ + i * cell_width_);
      const float y1 = static_cast<float>(top_ + j * cell_height_);
      // Cells are tested as inclusive pixel ranges, hence the −1: with left 0 and width 32, column
      // 1 spans 32 to 63.
      const float x2 = static_cast<float>(left_ + (i + 1) * cell_width_ - 1);
      const float y2 = static_cast<float>(top_ + (j + 1) * cell_height_ - 1);
      if (collision.TestRectangle(x1, y1, x2, y2, true)) Set(ci, cj, -1);
    }
  }
}

// Breadth-first search over cell indices. A cell's index is column times v plus row, so ±v changes
// the column and ±1 the row. The start gets distance 1 rather than 0, because 0 marks a free cell
// not yet visited.
bool CGrid::FindPath(CPathZT& path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allow_diagonal) {
  const int64_t cs = CellOf(xs, left_, cell_width_), rs = CellOf(ys, top_, cell_height_);
  const int64_t cg = CellOf(xg, left_, cell_width_), rg = CellOf(yg, top_, cell_height_);
  auto inside = [this](int64_t i, int64_t j) { return i >= 0 && j >= 0 && i < hcells_ && j < vcells_; };
  if (!inside(cs, rs) || !inside(cg, rg)) return false;
  const auto start = static_cast<int32_t>(cs * vcells_ + rs);
  const auto goal = static_cast<int32_t>(cg * vcells_ + rg);
  if (cells_[static_cast<size_t>(start)] == -1 || cells_[static_cast<size_t>(goal)] == -1) return false;

  const int32_t v = vcells_;
  // Whether the cell at (i, j) is inside and holds exactly `value`.
  auto holds = [&](int32_t i, int32_t j, int32_t value) { return Contains(i, j) && Get(i, j) == value; };
  GridSearchQueue& queue = GetPlanningState().queue;
  // The queue is shared, and a search that stops at the goal leaves entries behind.
  queue.Reset();
  cells_[static_cast<size_t>(start)] = 1;
  queue.Push(start);
  bool reached = false;
  int32_t* cells = cells_.data();
  // Fast path: the column of a cell index by a multiplication, corrected by one either way, instead of a
  // division per visited cell.
  const double inverse = 1.0 / v;
  while (!queue.empty()) {
    const int32_t k = queue.Pop();
    if (k == goal) {
      reached = true;
      break;
    }
    int32_t i = static_cast<int32_t>(k * inverse);
    if (i * v > k) --i;
    if ((i + 1) * v <= k) ++i;
    const int32_t j = k - i * v;
    // The border test comes before the array access and keeps the index inside the cells; without
    // it the row tests would also run over into a neighbouring column.
    const bool l = i > 0 && cells[k - v] == 0;
    const bool r = i + 1 < hcells_ && cells[k + v] == 0;
    const bool u = j > 0 && cells[k - 1] == 0;
    const bool d = j + 1 < v && cells[k + 1] == 0;
    const int32_t next = cells[k] + 1;
    auto mark = [&](bool free, int32_t at) {
      if (!free) return;
      // Marking a cell when it is queued, not when it is popped, means it enters the queue at most
      // once.
      cells[at] = next;
      queue.Push(at);
    };
    if (allow_diagonal) {
      // A diagonal needs both cells beside it, so a path never cuts a blocked corner. Since l, r,
      // u and d hold only for cells still at 0, those side cells must also be unvisited at this
      // moment.
      const bool ld = l && d && cells[k - v + 1] == 0;
      const bool lu = l && u && cells[k - v - 1] == 0;
      const bool rd = r && d && cells[k + v + 1] == 0;
      const bool ru = r && u && cells[k + v - 1] == 0;
      mark(l, k - v);
      mark(r, k + v);
      mark(u, k - 1);
      mark(d, k + 1);
      mark(ld, k - v + 1);
      mark(lu, k - v - 1);
      mark(rd, k + v + 1);
      mark(ru, k + v - 1);
    } else {
      mark(l, k - v);
      mark(r, k + v);
      mark(u, k - 1);
      mark(d, k + 1);
    }
  }

  if (reached) {
    // The path is touched only on success; after a failed search it keeps its old points.
    path.Clear();
    path.SetKind(0);
    path.SetClosed(false);
    // The points run from goal to start and are reversed at the end. The two ends use the exact
    // coordinates given, the cells between them their centres.
    path.AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100);
    auto open = [&](int32_t i, int32_t j) { return Contains(i, j) && Get(i, j) >= 0; };
    int32_t i = static_cast<int32_t>(cg), j = static_cast<int32_t>(rg);
    // Every step lowers the distance by one, so the walk ends at the start within that many steps.
    while (i * v + j != start) {
      // From a goal at distance 4 the walk looks for a neighbour holding 3, then 2, then 1, which
      // is the start.
      const int32_t want = Get(i, j) - 1;
      const int32_t moves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
      const int32_t move_count = allow_diagonal ? 8 : 4;
      bool moved = false;
      for (int32_t m = 0; m < move_count && !moved; ++m) {
        const int32_t ni = i + moves[m][0], nj = j + moves[m][1];
        if (!holds(ni, nj, want)) continue;
        // The straight moves come first in the table, so they win over diagonals of equal
        // distance. A diagonal is taken only if both cells beside it are unblocked; visited ones
        // count as open here.
        if (m >= 4 && !(open(ni, j) && open(i, nj))) continue;
        i = ni;
        j = nj;
        moved = true;
      }
      if (!moved) break;
      if (i * v + j != start) {
        path.AddPoint(static_cast<float>(left_ + i * cell_width_) + static_cast<float>(cell_width_) * 0.5f,
                      static_cast<float>(top_ + j * cell_height_) + static_cast<float>(cell_height_) * 0.5f, 100);
      }
    }
    path.AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100);
    path.Reverse();
  }
  // Runs after failed searches too, as a leftover distance would look like a visited cell to the
  // next one. Negative cells keep their value.
  for (int32_t& cell : cells_) {
    if (cell > 0) cell = 0;
  }
  return reached;
}

// ---- The search queue

void GridSearchQueue::Push(int32_t value) {
  // The first push allocates the buffer. The size must stay a power of two, since positions wrap
  // by masking.
  if (buffer_.empty()) buffer_.resize(4096);
  const size_t mask = buffer_.size() - 1;  // the capacity is a power of two
  // Growth happens while one slot is still unused, so the tail never catches up with the head.
  if (((tail_ + 1) & mask) == head_) {
    std::vector<int32_t> grown(buffer_.size() * 2);
    // Copies from the oldest entry on, which unrolls the wrapped ring, so the head restarts at 0
    // and the tail at the count.
    for (size_t k = 0; k < count_; ++k) grown[k] = buffer_[(head_ + k) & mask];
    buffer_ = std::move(grown);
    head_ = 0;
    tail_ = count_;
  }
  buffer_[tail_] = value;
  tail_ = (tail_ + 1) & (buffer_.size() - 1);
  ++count_;
}

// ---- The grid table

int32_t PlanningState::AddGrid(std::unique_ptr<CGrid> grid) {
  // The lowest empty slot is reused, so an id that was given up can later name a different grid.
  for (size_t k = 0; k < grids.size(); ++k) {
    if (grids[k] == nullptr) {
      grids[k] = std::move(grid);
      return static_cast<int32_t>(k);
    }
  }
  grids.push_back(std::move(grid));
  return static_cast<int32_t>(grids.size() - 1);
}

CGrid* PlanningState::FindGrid(int32_t id) const {
  // Null both for an id outside the table and for an empty slot.
  return id >= 0 && static_cast<size_t>(id) < grids.size() ? grids[static_cast<size_t>(id)].get() : nullptr;
}

PlanningState& GetPlanningState() { return GetObjectWorld().planning; }

// ---- The local planners

namespace {

// checkall matters only when the target is all instances: it then chooses between testing every
// instance and testing solid ones. Any other target is tested as it is.
bool FreeAt(CInstance* instance, float x, float y, const ObjectOrInstanceRef& target, bool checkall) {
  const bool all = target.kind == ObjectOrInstanceRef::kSpecial && target.value == kAllId;
  if (!all) return !PlaceMeetingAny(instance, x, y, target.ToValue());
  if (checkall) return PlaceEmpty(instance, x, y, target);
  return PlaceFree(instance, x, y);
}

float DirectionTo(float x, float y, float tx, float ty) {
  const float dx = tx - x, dy = ty - y;
  // Handles vertical moves exactly and gives 0 when both points coincide.
  if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
  const auto a = static_cast<float>(static_cast<double>(std::atan2(dy, dx)) * 57.29577951308232);
  // With y downwards atan2 grows clockwise, so the sign is turned: toward (1, −1) it gives −45 and
  // the result is 45, toward (1, 1) it gives 45 and the result is 315.
  return a <= 0 ? -a : 360 - a;
}

MovementComponent& Motion(CInstance* instance) { return *instance->GetMovementComponent(); }

// Moves one step along the heading if the turn from the current direction is small enough and both
// the look-ahead point and the step's end are free. On failure nothing about the instance has
// changed.
bool TryDirection(float a, CInstance* instance, float step, const ObjectOrInstanceRef& target, bool checkall) {
  const PotentialSettings& settings = GetPlanningState().potential;
  float g = a;
  if (!std::isfinite(g)) return false;
  // Reducing first leaves the loops at most one turn to correct; on a huge value, adding 360 might
  // not change the float at all.
  g = std::fmod(g, 360.0f);
  while (g <= 0) g += 360;
  while (g >= 360) g -= 360;
  float c = Motion(instance).GetDirection();
  if (!std::isfinite(c)) return false;
  c = std::fmod(c, 360.0f);
  while (c < 0) c += 360;
  while (c >= 360) c -= 360;
  const float m = std::fabs(c - g);
  // Takes the shorter way round: headings 350 and 10 differ by 340, which is a turn of 20.
  const float turn = m > 180 ? 360 - m : m;
  if (turn > settings.max_rotation) return false;
  const float r = DegreesToRadians(a);
  const float cr = std::cos(r), sr = std::sin(r);
  const float x = instance->x(), y = instance->y();
  const float look = settings.ahead * step;
  if (!FreeAt(instance, x + cr * look, y - sr * look, target, checkall)) return false;
  const float nx = x + cr * step, ny = y - sr * step;
  if (!FreeAt(instance, nx, ny, target, checkall)) return false;
  Motion(instance).SetDirection(a);
  instance->SetPosition(nx, ny);
  return true;
}

}  // namespace

bool MotionLinearStep(CInstance* instance, float xg, float yg, float speed, const ObjectOrInstanceRef& target,
                      bool checkall) {
  const float x = instance->x(), y = instance->y();
  if (x == xg && y == yg) return true;
  const float dist = std::sqrt((x - xg) * (x - xg) + (y - yg) * (y - yg));
  const bool reached = speed >= dist;
  // Within one step the goal itself is used, so arrival is exact. Otherwise the step is scaled:
  // from (0, 0) toward (30, 40) at speed 5 the distance is 50 and the next place is (3, 4).
  const float nx = reached ? xg : x + speed * (xg - x) / dist;
  const float ny = reached ? yg : y + speed * (yg - y) / dist;
  // A blocked step leaves position and direction alone. The result says only whether the goal was
  // within one step, so it can be true without a move.
  if (!FreeAt(instance, nx, ny, target, checkall)) return reached;
  Motion(instance).SetDirection(DirectionTo(x, y, nx, ny));
  instance->SetPosition(nx, ny);
  return reached;
}

bool MotionLinearPath(CInstance* instance, CPathZT* path, float xg, float yg, float stepsize,
                      const ObjectOrInstanceRef& target, bool checkall) {
  // A step of zero would never advance; the negated comparison turns away NaN as well.
  if (path == nullptr || !(stepsize > 0)) return false;
  // The steps below really move and turn the instance, so its state is kept here and put back at
  // the end whatever the result.
  const float x0 = instance->x(), y0 = instance->y();
  const float direction = Motion(instance).GetDirection();
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(x0, y0, 100);
  bool result = false;
  for (;;) {
    const float px = instance->x(), py = instance->y();
    if (MotionLinearStep(instance, xg, yg, stepsize, target, checkall)) {
      path->AddPoint(xg, yg, 100);
      result = true;
      break;
    }
    // An unchanged position means the step was blocked or too small to register, and every further
    // one would repeat it.
    if (instance->x() == px && instance->y() == py) break;
    // A position that is no number never compares equal, so the stall test above would never end it.
    if (!std::isfinite(instance->x()) || !std::isfinite(instance->y())) break;
    path->AddPoint(instance->x(), instance->y(), 100);
  }
  instance->SetPosition(x0, y0);
  Motion(instance).SetDirection(direction);
  return result;
}

bool MotionPotentialStep(CInstance* instance, float xg, float yg, float step, const ObjectOrInstanceRef& target,
                         bool checkall) {
  const float x = instance->x(), y = instance->y();
  if (x == xg && y == yg) return true;
  if (step >= std::sqrt((x - xg) * (x - xg) + (y - yg) * (y - yg))) {
    // Within one step of the goal the answer is true even if the goal is taken; the instance then
    // stays where it is.
    if (FreeAt(instance, xg, yg, target, checkall)) {
      Motion(instance).SetDirection(DirectionTo(x, y, xg, yg));
      instance->SetPosition(xg, yg);
    }
    return true;
  }
  const PotentialSettings& settings = GetPlanningState().potential;
  const float a = DirectionTo(x, y, xg, yg);
  // Fans out from the direct heading, trying the lower angle first: with a rotation step of 30 it
  // tries a, then a − 30, a + 30, a − 60 and so on up to 150 either way. The loop ends only if the
  // rotation step is positive.
  for (float off = 0; off < 180; off += settings.rotation_step) {
    if (TryDirection(a - off, instance, step, target, checkall)) return false;
    if (TryDirection(a + off, instance, step, target, checkall)) return false;
  }
  // With no heading usable, turning on the spot shifts the range of turns allowed, so the next
  // call can reach headings this one had to refuse.
  if (settings.on_spot) Motion(instance).SetDirection(Motion(instance).GetDirection() + settings.max_rotation);
  return false;
}

bool MotionPotentialPath(CInstance* instance, CPathZT* path, float xg, float yg, float step, float factor,
                         const ObjectOrInstanceRef& target, bool checkall) {
  if (!(step > 0) || path == nullptr || !(factor >= 1)) return false;
  const float x0 = instance->x(), y0 = instance->y();
  const float direction = Motion(instance).GetDirection();
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(x0, y0, 100);
  bool result = false;
  if (MotionPotentialStep(instance, xg, yg, step, target, checkall)) {
    path->AddPoint(xg, yg, 100);
    result = true;
  } else {
    // Bounds the detour: with a factor of 4 and a goal 100 away, the search gives up once the path
    // is longer than 400.
    const float limit = factor * std::sqrt((xg - x0) * (xg - x0) + (yg - y0) * (yg - y0));
    float previous = 0;
    int32_t stall = 0;
    for (;;) {
      path->AddPoint(instance->x(), instance->y(), 100);
      const float length = path->GetLength();
      if (!(length <= limit)) break;  // NaN too: a goal or start that is no number is never reached
      // A step that only turned the instance adds no length but may open the way, so up to 100
      // such rounds in a row are tolerated before giving up.
      if (length == previous) {
        if (stall > 99) break;
        ++stall;
      } else {
        stall = 0;
      }
      previous = length;
      if (MotionPotentialStep(instance, xg, yg, step, target, checkall)) {
        path->AddPoint(xg, yg, 100);
        result = true;
        break;
      }
    }
  }
  instance->SetPosition(x0, y0);
  Motion(instance).SetDirection(direction);
  return result;
}

}  // namespace zt
