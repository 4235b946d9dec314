// The script face of animation curves: the bodies of the animcurve_* builtins and of the properties of
// curves, channels and points, bound by the sequence registration.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/asset_args.h"
#include "script/binding.h"
#include "sequences/resources/anim_curve.h"

namespace zt {

using CurveId = AssetIndex<kAssetAnimCurve>;

// ---- Builtins
ztval animcurve_get(CurveId curve_id);
ztval animcurve_get_channel(CurveId curve_id, ztval channel);
int32_t animcurve_get_channel_index(CurveId curve_id, std::string_view channel);
double animcurve_channel_evaluate(ztval channel, double x_pos);
ztval animcurve_create();
void animcurve_destroy(CurveId curve_id);
bool animcurve_exists(ztval curve_id);
QXObjectBase* animcurve_channel_new();
QXObjectBase* animcurve_point_new();

// ---- Properties: receivers of the wrong class raise the TypeError "type error"
template <float CCurvePoint::*Field>
double PointFieldGet(This self);
template <float CCurvePoint::*Field>
void PointFieldSet(This self, double v);
QXString* ChannelNameGet(This self);
void ChannelNameSet(This self, QXString* v);
template <int32_t CAnimCurveChannel::*Field>
int32_t ChannelSettingGet(This self);
template <int32_t CAnimCurveChannel::*Field>
void ChannelSettingSet(This self, int32_t v);
// The list accessors read an optional element index themselves and take any value.
ztval ChannelPointsGet(This self, Rest index);
void ChannelPointsSet(This self, ArgOrUndefined v);
QXString* CurveNameGet(This self);
void CurveNameSet(This self, std::string_view v);
ztval CurveChannelsGet(This self, Rest index);
void CurveChannelsSet(This self, ArgOrUndefined v);

}  // namespace zt
