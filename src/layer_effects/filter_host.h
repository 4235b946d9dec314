// The filter host: the native behind a filter's host object. It implements the six methods rooms call on an
// effect's host (step, layer_begin, layer_end, room_start, room_end, cleanup) and draws through the
// filter's shader: a single-layer filter redirects its layer into a temporary surface and composites it
// through the shader; any other filter runs everything drawn so far through the shader. The pool of
// temporary surfaces keeps surfaces by size and frees those nobody took for two effect steps.
#pragma once

#include <cstdint>
#include <vector>

#include "core/zt_instance.h"
#include "core/ztval.h"
#include "maths3d/matrix44.h"

namespace zt {

class CEffectDefZT;
class ShaderProgram;

// The six uniforms every filter shader may declare (members of its zt_Global block).
enum FilterUniform : int32_t {
  kUniformVTime,
  kUniformPTime,
  kUniformSurfaceDimensions,
  kUniformSurfaceTexelSize,
  kUniformCamOffset,
  kUniformPreMultiplyAlpha,
  kFilterUniformCount
};
extern const char* const kFilterUniformNames[kFilterUniformCount];

class FilterHost : public TaggedInherit<FilterHost, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "FilterHost";

  // Looks up the uniform handles of the shader (all -1 without one) and the per-parameter handles.
  FilterHost(ShaderProgram* shader, const CEffectDefZT* def);
  ~FilterHost() override;

  // The host a script value designates (its object or an object wrapping it), or null.
  static FilterHost* FromValue(ztval v);

  // Both act only in the normal Draw pass (event type 8, number 0).
  void LayerBegin(int32_t layer_id, int32_t event_type, int32_t event_number);
  void LayerEnd(int32_t layer_id, int32_t event_type, int32_t event_number);
  // The host's parameter values to the shader's uniforms and samplers at t seconds (LayerEnd's step): floats
  // time-modulated, sprites bound with their size, wrap and filter; a sampler value that is no sprite raises
  // TypeError "type error".
  void SendParameters(double seconds);

  ShaderProgram* shader = nullptr;
  int32_t defIndex = -1;
  int32_t tempSurface = -1;
  int64_t startTime = -1;  // microseconds
  int64_t elapsed = 0;
  int32_t uniforms[kFilterUniformCount];
  // Per definition parameter: its uniform handle (a sampler's slot), and a sampler's "Dimensions" and
  // "TexelSize" uniform handles (-1 for other parameters).
  std::vector<int32_t> parameterHandles, dimensionsHandles, texelSizeHandles;
  Matrix44 savedWorld, savedView, savedProjection;

 protected:
  QXObjectBase* CreateScriptObject() override;

 private:
  // Whether the host's own "ztAffectsSingleLayerOnly" is true.
  bool AffectsSingleLayerOnly();
};

// Time modulation of a float parameter: with c > 0 and x != 0 the value becomes the phase within the period
// c / |x| at t seconds (negated for negative x); otherwise x.
float TimeModulated(float x, float c, double t);

// ---- Temporary surfaces
int32_t AcquireTempSurface(int32_t width, int32_t height);
void ReleaseTempSurface(int32_t surface);
void SweepTempSurfaces();

}  // namespace zt
