// The placement and collision query builtins; their rows stand in the motion family's table, around the
// movement builtins, in the registration order.
#pragma once

#include <optional>

#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

// Declares the functions that the script bindings call, along with the conversion that lets a
// binding take a ds_list argument. Each shape comes in three forms: the plain one answers a single
// hit value, while the list and array forms append their hits to a container the script supplies
// and return how many were added.
class CDS_List;

// A ds_list argument.
struct DSListArg {
  // A plain pointer that this struct does not free.
  CDS_List* list;
};
// Must be declared before a binding converts a DSListArg, since an explicit specialization has to
// precede its first use.
template <>
struct ArgTo<DSListArg> {
  static DSListArg Convert(ztval v);
};

// Leaving out the target tests against all instances.
bool place_empty(Self self, double x, double y, std::optional<ztval> target);
bool place_free(Self self, double x, double y);
bool place_meeting(Self self, double x, double y, ztval target);
bool place_snapped(Self self, double hsnap, double vsnap);
// Takes This rather than Self, and works when the caller is not an instance.
bool position_empty(This self, double x, double y);
bool position_meeting(This self, double x, double y, ztval target);
// Only checks obj and logs; x, y and perf have no effect.
void position_change(double x, double y, ztval obj, bool perf);
void position_destroy(double x, double y);

// Answers the noone id as a real when nothing is hit.
ztval collision_point(Self self, double x, double y, ztval target, bool prec, bool notme);
// With ordered false, hits are added in the order they were found; existing list contents are
// kept.
int32_t collision_point_list(Self self, double x, double y, ztval target, bool prec, bool notme, DSListArg list,
                             bool ordered);
int32_t collision_point_array(Self self, double x, double y, ztval target, bool prec, bool notme, QXArray* in_array,
                              bool ordered);
ztval collision_rectangle(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec, bool notme);
int32_t collision_rectangle_list(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                                 bool notme, DSListArg list, bool ordered);
int32_t collision_rectangle_array(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                                  bool notme, QXArray* in_array, bool ordered);
// The centre and a radius, unlike the corner pairs of the rectangle and ellipse.
ztval collision_circle(Self self, double x1, double y1, double rad, ztval target, bool prec, bool notme);
int32_t collision_circle_list(Self self, double x1, double y1, double rad, ztval target, bool prec, bool notme,
                              DSListArg list, bool ordered);
int32_t collision_circle_array(Self self, double x1, double y1, double rad, ztval target, bool prec, bool notme,
                               QXArray* in_array, bool ordered);
ztval collision_ellipse(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec, bool notme);
int32_t collision_ellipse_list(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                               bool notme, DSListArg list, bool ordered);
int32_t collision_ellipse_array(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                                bool notme, QXArray* in_array, bool ordered);
ztval collision_line(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec, bool notme);
int32_t collision_line_list(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                            bool notme, DSListArg list, bool ordered);
// With ordered true, hits are sorted by distance from the line's first end.
int32_t collision_line_array(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                             bool notme, QXArray* in_array, bool ordered);

}  // namespace zt
