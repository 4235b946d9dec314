// The path builtins and the motion-planning builtins, one registration step; and wad_write_paths with the
// "PATH" chunk's registration, the path resource class's step.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "archive/asset_args.h"
#include "archive/registries.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "draw/draw.h"
#include "objects/error_texts.h"
#include "objects/instance.h"
#include "objects/motion.h"
#include "objects/motion_planning.h"
#include "objects/objects.h"
#include "objects/path_resource.h"
#include "objects/targets.h"
#include "script/binding.h"
#include "script/registry.h"
#include "stdlib/ds_structures.h"

namespace zt {

// These conversions let a builtin declare a ds grid or a target as a parameter type and receive it
// already converted. The specialisations have to come before the binding tables below, because C++
// requires a specialisation to be declared before the first use that would instantiate it. The
// grid builtins use the CDS_Grid pointer without a null test, so the conversion has to deliver a
// grid or not return.
template <>
struct ArgTo<CDS_Grid*> {
  static CDS_Grid* Convert(ztval v) { return ValueToDSGrid(v); }
};
template <>
struct ArgTo<ObjectOrInstanceRef> {
  static ObjectOrInstanceRef Convert(ztval v) { return ValueToObjectOrInstanceRef(v); }
};

namespace {

using PathArg = AssetIndex<kAssetPath>;

// The red component sits in the lowest byte and green in the next one: 255 is 0x0000FF and 32768
// is 0x008000, a green of 128.
constexpr uint32_t kRed = 255;
constexpr uint32_t kGreen = 32768;

// Callers dereference the result at once, so a call with no self object, or with one that is not
// an instance, has to end here in the TypeError.
CInstance* SelfInstance(Self self) {
  CInstance* instance = self.object == nullptr ? nullptr : ValueAsCInstance(MakeObjectValue(self.object));
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return instance;
}

// Builtins hold ids, not pointers, and resolve them on each call; null means that no path has this
// id now. Read and Edit build on this and differ from the raising builtins only in how they treat
// the null.
CPathZT* Live(PathArg ref) { return ResolvePath(ref.index); }

// A getter's answer: the field of a live path, else the fallback.
template <class R, class Fn>
R Read(PathArg ref, R fallback, Fn&& fn) {
  // R is deduced from the fallback alone, so the fallback must have the getter's own type. With -1
  // in place of -1.0, R would be int and a length of 12.5 would come back as 12.
  const CPathZT* path = Live(ref);
  return path == nullptr ? fallback : fn(*path);
}

// An edit of a live path; nothing for any other id.
template <class Fn>
void Edit(PathArg ref, Fn&& fn) {
  // The lambda runs before Edit returns, which is why callers may capture their parameters by
  // reference.
  if (CPathZT* path = Live(ref)) fn(*path);
}

// ---- Path following

void path_start(Self self, PathArg ref, double speed, int32_t endaction, bool absolute) {
  // The script's absolute flag is passed inverted: true arrives as false. The path id goes on
  // unchecked, while a missing self raises before StartPath is reached.
  SelfInstance(self)->GetMovementComponent()->StartPath(ref.index, static_cast<float>(speed), 1, 0, !absolute,
                                                        endaction);
}

// Ending uses the same entry point as starting, with -1 in place of a path id and a speed of 0.
void path_end(Self self) { SelfInstance(self)->GetMovementComponent()->StartPath(-1, 0, 1, 0, false, 0); }

// ---- Queries

bool path_exists(ztval v) {
  // Takes the raw value instead of a PathArg so that the conversion happens here and a value that
  // gives no index can answer false.
  const std::optional<int32_t> id = ValueToAssetIndex(v, kAssetPath, true);
  // The has_value test must come first, since dereferencing an empty optional is undefined.
  return id.has_value() && ResolvePath(*id) != nullptr;
}

QXString* path_get_name(PathArg ref) {
  const CPathZT* path = Live(ref);
  // There is no fallback name: a missing path raises here, unlike in the numeric getters that go
  // through Read.
  if (path == nullptr) RaiseError(kAssetNotFound);
  return QXString::FromStdString(std::string(path->name()));
}

double path_get_length(PathArg ref) { return Read(ref, -1.0, [](const CPathZT& p) { return double{p.GetLength()}; }); }
// Braces accept only widening, such as float to double. An integer needs the parentheses, because
// int to double counts as narrowing in braces and would not compile.
double path_get_kind(PathArg ref) { return Read(ref, -1.0, [](const CPathZT& p) { return double(p.GetKind()); }); }
bool path_get_closed(PathArg ref) { return Read(ref, false, [](const CPathZT& p) { return p.GetClosed(); }); }
// A missing path answers 0 here, whereas length, kind and number answer -1.
double path_get_precision(PathArg ref) {
  return Read(ref, 0.0, [](const CPathZT& p) { return double(p.GetPrecision()); });
}
double path_get_number(PathArg ref) {
  return Read(ref, -1.0, [](const CPathZT& p) { return double(p.GetNumPoints()); });
}

// The member pointer picks x, y or speed at compile time, so one body serves three builtins. The
// index reaches GetPoint without a range check. The -1 for a missing path can also be a real
// coordinate; path_exists tells the two apart.
template <float PathPoint::*Field>
double PointField(PathArg ref, int32_t index) {
  return Read(ref, -1.0, [index](const CPathZT& p) { return double{p.GetPoint(index).*Field}; });
}

// Same scheme as PointField, but for a position along the path instead of a stored point. The
// position is narrowed to float and not limited here.
template <float PathPoint::*Field>
double PositionField(PathArg ref, double ind) {
  return Read(ref, -1.0, [ind](const CPathZT& p) { return double{p.GetPosition(static_cast<float>(ind)).*Field}; });
}

// ---- Settings and editing

void path_set_kind(PathArg ref, int32_t kind) { Edit(ref, [kind](CPathZT& p) { p.SetKind(kind); }); }
void path_set_closed(PathArg ref, bool closed) { Edit(ref, [closed](CPathZT& p) { p.SetClosed(closed); }); }
// The number is handed over as given; no range is applied at this level.
void path_set_precision(PathArg ref, int32_t prec) { Edit(ref, [prec](CPathZT& p) { p.SetPrecision(prec); }); }

// The script receives the new path's index wrapped as a path value, and later calls find the path
// again through that index.
ztval path_add() { return MakePathValue(NewCPathZT()->index()); }

ztval path_duplicate(PathArg ref) {
  const CPathZT* source = Live(ref);
  // Checked before NewCPathZT runs, so a failed duplicate leaves no empty path behind.
  if (source == nullptr) RaiseError("Trying to duplicate non-existing path.");
  CPathZT* copy = NewCPathZT();
  copy->Assign(*source);
  return MakePathValue(copy->index());
}

void path_assign(PathArg dest, PathArg src) {
  // The ids are compared before either is resolved, so path_assign(7, 7) gives this error even
  // when path 7 does not exist. After that the source is tested first, and its message wins when
  // both paths are missing.
  if (dest.index == src.index) RaiseError("ERROR: Can not assign a path to itself!");
  const CPathZT* source = Live(src);
  if (source == nullptr) RaiseError("Error assigning a path. Source Path does not exist.");
  CPathZT* destination = Live(dest);
  if (destination == nullptr) RaiseError("Error assigning a path. Destination Path does not exist.");
  destination->Assign(*source);
}

void path_append(PathArg ref1, PathArg ref2) {
  CPathZT* path = Live(ref1);
  const CPathZT* source = Live(ref2);
  // One message covers either path missing. Unlike path_assign, equal ids are let through, and
  // Append then receives its own object as the source.
  if (path == nullptr || source == nullptr) RaiseError("Appending with non-existing path.");
  path->Append(source);
}

bool path_delete(PathArg ref) {
  // A missing path raises, so true is the only value a script can get back.
  if (Live(ref) == nullptr) RaiseError("Trying to delete non-existing path.");
  DeletePath(ref.index);
  return true;
}

// Script numbers are doubles and points hold floats, so large values lose precision: 16777217 is
// stored as 16777216.
void path_add_point(PathArg ref, double x, double y, double speed) {
  Edit(ref, [&](CPathZT& p) { p.AddPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed)); });
}
// Index bounds are left to the path's own method, here and in the change and delete builtins
// below.
void path_insert_point(PathArg ref, int32_t index, double x, double y, double speed) {
  Edit(ref, [&](CPathZT& p) {
    p.InsertPoint(index, static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed));
  });
}
void path_change_point(PathArg ref, int32_t index, double x, double y, double speed) {
  Edit(ref, [&](CPathZT& p) {
    p.ChangePoint(index, static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed));
  });
}
void path_delete_point(PathArg ref, int32_t index) { Edit(ref, [index](CPathZT& p) { p.DeletePoint(index); }); }

// Wraps a CPathZT method that takes no arguments. Op is a template argument, so the lambda can
// call it without capturing anything.
template <void (CPathZT::*Op)()>
void PathOp(PathArg ref) {
  Edit(ref, [](CPathZT& p) { (p.*Op)(); });
}

void path_rotate(PathArg ref, double angle) { Edit(ref, [angle](CPathZT& p) { p.Rotate(static_cast<float>(angle)); }); }
void path_rescale(PathArg ref, double xscale, double yscale) {
  Edit(ref, [&](CPathZT& p) { p.Scale(static_cast<float>(xscale), static_cast<float>(yscale)); });
}
void path_shift(PathArg ref, double x, double y) {
  Edit(ref, [&](CPathZT& p) { p.Shift(static_cast<float>(x), static_cast<float>(y)); });
}

void draw_path(PathArg ref, double x, double y, bool absolute) {
  const CPathZT* path = Live(ref);
  // Drawing a missing path raises, whereas the edits above ignore one.
  if (path == nullptr) RaiseError("Trying to drawn non-existing path.");
  path->Draw(static_cast<float>(x), static_cast<float>(y), absolute);
}

// ---- Local planners

constexpr ObjectOrInstanceRef kAll{ObjectOrInstanceRef::kSpecial, kAllId};

// Step is the linear or the potential planner, chosen in the table. This form fixes the target to
// kAll and lets the script choose the flag; StepObject does the reverse.
template <bool (*Step)(CInstance*, float, float, float, const ObjectOrInstanceRef&, bool)>
bool StepAll(Self self, double x, double y, double speed, bool checkall) {
  CInstance* instance = SelfInstance(self);
  return Step(instance, static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed), kAll, checkall);
}

template <bool (*Step)(CInstance*, float, float, float, const ObjectOrInstanceRef&, bool)>
bool StepObject(Self self, double x, double y, double speed, ObjectOrInstanceRef objind) {
  CInstance* instance = SelfInstance(self);
  // The flag that StepAll takes from the script is fixed to true here, and the target comes from
  // the script instead.
  return Step(instance, static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed), objind, true);
}

void mp_potential_settings(double maxrot, double stepsize, double ahead, bool onspot) {
  // The settings live in the shared planning state, not on the calling instance, so they stay in
  // force for later calls from any instance.
  PotentialSettings& settings = GetPlanningState().potential;
  // Each of the three numbers is raised to at least 1: (0, 0.5, 3) is stored as 1, 1, 3. The order
  // of the arguments matters for NaN: std::max returns its first argument when the comparison
  // fails, so NaN becomes 1 too.
  settings.max_rotation = std::max(1.0f, static_cast<float>(maxrot));
  settings.rotation_step = std::max(1.0f, static_cast<float>(stepsize));
  settings.ahead = std::max(1.0f, static_cast<float>(ahead));
  settings.on_spot = onspot;
}

// The path of a planner: checked before self.
CPathZT* PlannerPath(PathArg ind) {
  CPathZT* path = Live(ind);
  if (path == nullptr) RaiseError("Trying to assign to a non-existing path.");
  return path;
}

bool mp_linear_path(Self self, PathArg ind, double xg, double yg, double stepsize, bool checkall) {
  // Kept as a separate statement because C++ does not fix the order in which call arguments are
  // evaluated. Inside the call below, the self check could run first and change which error is
  // raised.
  CPathZT* path = PlannerPath(ind);
  return MotionLinearPath(SelfInstance(self), path, static_cast<float>(xg), static_cast<float>(yg),
                          static_cast<float>(stepsize), kAll, checkall);
}
bool mp_potential_path(Self self, PathArg ind, double xg, double yg, double stepsize, double lenfact,
                       bool checkall) {
  CPathZT* path = PlannerPath(ind);
  return MotionPotentialPath(SelfInstance(self), path, static_cast<float>(xg), static_cast<float>(yg),
                             static_cast<float>(stepsize), static_cast<float>(lenfact), kAll, checkall);
}
// Differs from mp_linear_path only in the last two arguments: the script's target replaces kAll
// and the flag is fixed to true.
bool mp_linear_path_object(Self self, PathArg ind, double xg, double yg, double stepsize, ObjectOrInstanceRef objind) {
  CPathZT* path = PlannerPath(ind);
  return MotionLinearPath(SelfInstance(self), path, static_cast<float>(xg), static_cast<float>(yg),
                          static_cast<float>(stepsize), objind, true);
}
bool mp_potential_path_object(Self self, PathArg ind, double xg, double yg, double stepsize, double lenfact,
                              ObjectOrInstanceRef objind) {
  CPathZT* path = PlannerPath(ind);
  return MotionPotentialPath(SelfInstance(self), path, static_cast<float>(xg), static_cast<float>(yg),
                             static_cast<float>(stepsize), static_cast<float>(lenfact), objind, true);
}

// ---- Grids

CGrid* FindGrid(int32_t id) { return GetPlanningState().FindGrid(id); }

int32_t mp_grid_create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh) {
  // Only the cell counts and cell sizes are validated; left and top may be any value, including
  // negative ones. The check runs before the grid is constructed, and ownership then passes to the
  // planning state.
  if (!CGrid::ValidGridSize(hcells, vcells, cellw, cellh)) RaiseError("mp_grid_create() - invalid grid size");
  return GetPlanningState().AddGrid(std::make_unique<CGrid>(left, top, hcells, vcells, cellw, cellh));
}

void mp_grid_destroy(int32_t id) {
  // The lookup has to succeed before the id is used as a subscript. The slot is emptied, not
  // erased, so other ids keep their meaning: destroying grid 1 leaves grid 2 as grid 2.
  if (FindGrid(id) != nullptr) GetPlanningState().grids[static_cast<size_t>(id)].reset();
}

void mp_grid_clear_all(int32_t id) {
  // 0 marks a free cell and -1 a blocked one, throughout the grid builtins.
  if (CGrid* grid = FindGrid(id)) grid->SetAll(0);
}

// Value is 0 for mp_grid_clear_cell and -1 for mp_grid_add_cell. A missing grid or a cell outside
// it is ignored without an error.
template <int32_t Value>
void SetCell(int32_t id, int32_t i, int32_t j) {
  CGrid* grid = FindGrid(id);
  if (grid != nullptr && grid->Contains(i, j)) grid->Set(i, j, Value);
}

double mp_grid_get_cell(int32_t id, int32_t x, int32_t y) {
  const CGrid* grid = FindGrid(id);
  // A missing grid or an outside cell answers -1, the same as a blocked cell, so a script that
  // walks off the edge sees a wall.
  return grid != nullptr && grid->Contains(x, y) ? grid->Get(x, y) : -1;
}

template <int32_t Value>
void SetRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The corners are passed on neither sorted nor clipped, so the grid's own method has to deal
  // with reversed or outside corners.
  if (CGrid* grid = FindGrid(id)) grid->SetRectangle(x1, y1, x2, y2, Value);
}

void mp_grid_add_instances(Self self, int32_t ind, ObjectOrInstanceRef objind, bool prec) {
  CGrid* grid = FindGrid(ind);
  if (grid == nullptr) return;
  // The call may come without a self object; the target search then starts from undefined, and
  // other is undefined as well. Other is taken from the call context only when self is an
  // instance.
  const ztval self_value = self.object == nullptr ? kUndefinedValue : MakeObjectValue(self.object);
  CInstance* calling = ValueAsCInstance(self_value);
  const ztval other = calling != nullptr ? GetVMCallContext().current_other : kUndefinedValue;
  TargetIterator it;
  it.Init(objind, self_value, other, false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    // The iterator can deliver instances flagged as not live; without this test they would still
    // block cells.
    if ((instance->flags() & kInstanceNotLive) == 0) grid->AddInstance(instance, prec);
  }
}

bool mp_grid_path(int32_t id, PathArg ind, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowdiag) {
  CPathZT* path = Live(ind);
  // The path is tested first and raises, while a missing grid merely answers false. False can
  // therefore mean either no grid or a search without success.
  if (path == nullptr) RaiseError(kAssetNotFound);
  CGrid* grid = FindGrid(id);
  return grid != nullptr && grid->FindPath(*path, xs, ys, xg, yg, allowdiag);
}

void mp_grid_draw(int32_t id) {
  const CGrid* grid = FindGrid(id);
  if (grid == nullptr) return;
  // Widened to 64 bits so that the products below cannot overflow: cell 50000 at width 50000 lies
  // at 2500000000, beyond the int32 limit of 2147483647.
  const int64_t w = grid->cell_width(), h = grid->cell_height();
  for (int32_t i = 0; i < grid->hcells(); ++i) {
    for (int32_t j = 0; j < grid->vcells(); ++j) {
      // The test is on the sign, so any negative cell is drawn as blocked.
      const uint32_t colour = grid->Get(i, j) < 0 ? kRed : kGreen;
      const auto x1 = static_cast<float>(grid->left() + i * w), y1 = static_cast<float>(grid->top() + j * h);
      // The right edge is the left edge of the next column. With left 10 and width 32, column 2
      // runs from 74 to 106.
      const auto x2 = static_cast<float>(grid->left() + (i + 1) * w);
      const auto y2 = static_cast<float>(grid->top() + (j + 1) * h);
      DrawRectangleColour(-1, x1, y1, x2, y2, colour, colour, colour, colour, false);
    }
  }
}

void mp_grid_to_ds_grid(int32_t mpGrid, CDS_Grid* dsGrid) {
  const CGrid* grid = FindGrid(mpGrid);
  if (grid == nullptr) RaiseError("Invalid source or destination grid");
  // Both dimensions must match, not just the number of cells: a 4 by 3 grid does not fit a 3 by 4
  // one. Checking first also keeps the loop below inside the ds grid.
  if (dsGrid->width() != grid->hcells() || dsGrid->height() != grid->vcells()) {
    RaiseError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  }
  for (int32_t y = 0; y < grid->vcells(); ++y) {
    // Cells are copied as real numbers, so blocked arrives as -1 and free as 0.
    for (int32_t x = 0; x < grid->hcells(); ++x) dsGrid->Put(x, y, MakeRealValue(grid->Get(x, y)));
  }
}

// The callback runs with the caller's self: a call without one cannot reach a function's variables.
void ds_grid_to_mp_grid(This self, CDS_Grid* dsGrid, int32_t mpGrid, ztval func) {
  CGrid* grid = FindGrid(mpGrid);
  if (grid == nullptr) RaiseError("ds_grid_to_mp_grid :: Invalid source or destination grid");
  if (dsGrid->width() != grid->hcells() || dsGrid->height() != grid->vcells()) {
    RaiseError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
  }
  const bool plain = Is(func, ValueKind::Undefined);
  // Resolved before the loop, so an argument that is not a function raises while the motion grid
  // is still untouched.
  CScriptRef* function = plain ? nullptr : RequireFunction(func);
  for (int32_t y = 0; y < grid->vcells(); ++y) {
    for (int32_t x = 0; x < grid->hcells(); ++x) {
      bool blocked;
      if (plain) {
        // Any nonzero number blocks: 0.5 and -1 both do. A grid exported by mp_grid_to_ds_grid
        // therefore comes back with the same cells blocked.
        blocked = ValueToReal(dsGrid->Get(x, y)) != 0;
      } else {
        // The callback receives the cell's value, then its column and row.
        const ztval args[3] = {dsGrid->Get(x, y), MakeInt32Value(x), MakeInt32Value(y)};
        // The callback has to return a boolean. An error raised partway leaves the cells already
        // visited with their new values, because each one is written as soon as it is decided.
        blocked = RequireBool(JS_Call(self.value, MakeObjectValue(function), 3, args));
      }
      grid->Set(x, y, blocked ? -1 : 0);
    }
  }
}

// The first string is the script's name for the function, and the rest name its parameters in
// order. A leading Self or This is not listed, since the script does not pass it. Template
// instances get their separate names only here, so the value and the name must agree: SetCell<0>
// clears and SetCell<-1> adds.
constexpr Builtin kPathBuiltins[] = {
    Bind<path_start, "path_start", "ref", "speed", "endaction", "absolute">(),
    Bind<path_end, "path_end">(),
    Bind<path_exists, "path_exists", "ref">(),
    Bind<path_get_name, "path_get_name", "ref">(),
    Bind<path_get_length, "path_get_length", "ref">(),
    Bind<path_get_kind, "path_get_kind", "ref">(),
    Bind<path_get_closed, "path_get_closed", "ref">(),
    Bind<path_get_precision, "path_get_precision", "ref">(),
    Bind<path_get_number, "path_get_number", "ref">(),
    Bind<PointField<&PathPoint::x>, "path_get_point_x", "ref", "index">(),
    Bind<PointField<&PathPoint::y>, "path_get_point_y", "ref", "index">(),
    Bind<PointField<&PathPoint::speed>, "path_get_point_speed", "ref", "index">(),
    Bind<PositionField<&PathPoint::x>, "path_get_x", "ref", "ind">(),
    Bind<PositionField<&PathPoint::y>, "path_get_y", "ref", "ind">(),
    Bind<PositionField<&PathPoint::speed>, "path_get_speed", "ref", "ind">(),
    Bind<path_set_kind, "path_set_kind", "ref", "kind">(),
    Bind<path_set_closed, "path_set_closed", "ref", "closed">(),
    Bind<path_set_precision, "path_set_precision", "ref", "prec">(),
    Bind<path_add, "path_add">(),
    Bind<path_duplicate, "path_duplicate", "ref">(),
    Bind<path_assign, "path_assign", "dest", "src">(),
    Bind<path_append, "path_append", "ref1", "ref2">(),
    Bind<path_delete, "path_delete", "ref">(),
    Bind<path_add_point, "path_add_point", "ref", "x", "y", "speed">(),
    Bind<path_insert_point, "path_insert_point", "ref", "index", "x", "y", "speed">(),
    Bind<path_change_point, "path_change_point", "ref", "index", "x", "y", "speed">(),
    Bind<path_delete_point, "path_delete_point", "ref", "index">(),
    Bind<PathOp<&CPathZT::Clear>, "path_clear_points", "ref">(),
    Bind<PathOp<&CPathZT::Reverse>, "path_reverse", "ref">(),
    Bind<PathOp<&CPathZT::Mirror>, "path_mirror", "ref">(),
    Bind<PathOp<&CPathZT::Flip>, "path_flip", "ref">(),
    Bind<path_rotate, "path_rotate", "ref", "angle">(),
    Bind<path_rescale, "path_rescale", "ref", "xscale", "yscale">(),
    Bind<path_shift, "path_shift", "ref", "x", "y">(),
    Bind<draw_path, "draw_path", "ref", "x", "y", "absolute">(),

    Bind<StepAll<MotionLinearStep>, "mp_linear_step", "x", "y", "speed", "checkall">(),
    Bind<StepAll<MotionPotentialStep>, "mp_potential_step", "x", "y", "speed", "checkall">(),
    Bind<StepObject<MotionLinearStep>, "mp_linear_step_object", "x", "y", "speed", "objind">(),
    Bind<StepObject<MotionPotentialStep>, "mp_potential_step_object", "x", "y", "speed", "objind">(),
    Bind<mp_potential_settings, "mp_potential_settings", "maxrot", "stepsize", "ahead", "onspot">(),
    Bind<mp_linear_path, "mp_linear_path", "ind", "xg", "yg", "stepsize", "checkall">(),
    Bind<mp_potential_path, "mp_potential_path", "ind", "xg", "yg", "stepsize", "lenfact", "checkall">(),
    Bind<mp_linear_path_object, "mp_linear_path_object", "ind", "xg", "yg", "stepsize", "objind">(),
    Bind<mp_potential_path_object, "mp_potential_path_object", "ind", "xg", "yg", "stepsize", "lenfact",
         "objind">(),
    Bind<mp_grid_create, "mp_grid_create", "left", "top", "hcells", "vcells", "cellw", "cellh">(),
    Bind<mp_grid_destroy, "mp_grid_destroy", "id">(),
    Bind<mp_grid_clear_all, "mp_grid_clear_all", "id">(),
    Bind<SetCell<0>, "mp_grid_clear_cell", "id", "i", "j">(),
    Bind<SetCell<-1>, "mp_grid_add_cell", "id", "i", "j">(),
    Bind<mp_grid_get_cell, "mp_grid_get_cell", "id", "x", "y">(),
    Bind<SetRectangle<0>, "mp_grid_clear_rectangle", "id", "x1", "y1", "x2", "y2">(),
    Bind<SetRectangle<-1>, "mp_grid_add_rectangle", "id", "x1", "y1", "x2", "y2">(),
    Bind<mp_grid_add_instances, "mp_grid_add_instances", "ind", "objind", "prec">(),
    Bind<mp_grid_path, "mp_grid_path", "id", "ind", "xs", "ys", "xg", "yg", "allowdiag">(),
    Bind<mp_grid_draw, "mp_grid_draw", "id">(),
    Bind<mp_grid_to_ds_grid, "mp_grid_to_ds_grid", "mpGrid", "dsGrid">(),
    Bind<ds_grid_to_mp_grid, "ds_grid_to_mp_grid", "dsGrid", "mpGrid", "func">(),
};

// ---- The writer

WAD& WriterOf(QXObjectBase* wad) { return *static_cast<WAD*>(RequirePointer(wad->GetOwnValue(InternName("Ref")))); }

// The value comes back untested; the converter or ObjectOrRaise around each call decides what a
// wrong kind leads to.
ztval FieldOf(QXObjectBase* object, const char* name) { return object->Get(InternName(name)); }

// Also catches gaps in arrays: the callers turn a missing element into undefined, which is no
// object and raises here.
QXObjectBase* ObjectOrRaise(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

// The script's path descriptions as the writer takes them, each field converted where the record has it.
void wad_write_paths(QXObjectBase* wad, QXArray* paths) {
  WAD& writer = WriterOf(wad);
  // Everything is gathered here first, so a bad field in any description raises before
  // WritePathChunk is called.
  std::vector<PathDescription> described;
  for (uint64_t i = 0; i < paths->length(); ++i) {
    QXObjectBase* element = ObjectOrRaise(paths->TryGetElement(i).value_or(kUndefinedValue));
    // The outer name must be a string, but its text is not used; the name written is the one
    // inside data.
    RequireString(FieldOf(element, "name"));
    QXObjectBase* data = ObjectOrRaise(FieldOf(element, "data"));
    // The reference is valid only until the next emplace_back on the vector, which may move the
    // elements. It is used within this pass alone.
    PathDescription& path = described.emplace_back();
    path.name = std::string(RequireString(FieldOf(data, "name"))->view());
    path.kind = ValueToInt32(FieldOf(data, "kind"));
    path.closed = ValueToInt32(FieldOf(data, "closed"));
    path.precision = ValueToInt32(FieldOf(data, "precision"));
    QXArray* points = ValueAsArray(FieldOf(data, "points"));
    // Anything but an array raises, but an empty array is accepted and gives a path without
    // points.
    if (points == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    for (uint64_t k = 0; k < points->length(); ++k) {
      QXObjectBase* point = ObjectOrRaise(points->TryGetElement(k).value_or(kUndefinedValue));
      // The braces fill the point by position, so the order x, y, speed must follow the order of
      // the point's members.
      path.points.push_back({static_cast<float>(ValueToReal(FieldOf(point, "x"))),
                             static_cast<float>(ValueToReal(FieldOf(point, "y"))),
                             static_cast<float>(ValueToReal(FieldOf(point, "speed")))});
    }
  }
  // Called once for the whole list, even when the list is empty.
  WritePathChunk(writer, described);
}

// Kept apart from kPathBuiltins because this table goes into the family that also carries the
// chunk registration.
constexpr Builtin kPathWriterBuiltins[] = {
    Bind<wad_write_paths, "wad_write_paths", "wad", "paths">(),
};

void RegisterPathResource() {
  // Static storage keeps the table valid after this function returns.
  static constexpr ArchiveRegistration kPathArchive[] = {ResourceChunk<CPathZT>("PATH", CPathZT::LoadFromChunk)};
  RegisterArchiveReaders(kPathArchive);
}

}  // namespace

// A const at namespace scope is private to its translation unit by default; extern gives it
// external linkage so that other units can refer to it. The last member is the step that registers
// the "PATH" chunk.
extern const BuiltinFamily kPathWriterFamily = {"Path writer", FunctionLanguage::Script, nullptr,
                                                kPathWriterBuiltins, RegisterPathResource};
// The registration member is left out and so takes its default; the chunk is registered through
// the writer family alone.
extern const BuiltinFamily kPathFamily = {"Paths", FunctionLanguage::Script, nullptr, kPathBuiltins};

}  // namespace zt
