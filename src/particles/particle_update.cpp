// The update step of a running system (transform, life, motion, looks, timers), emission from an emitter's
// region and the birth of particles. The order of random draws is part of the behaviour: a seeded game gets
// the same particles every run, so every draw below happens exactly where and when it is written.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/script_errors.h"
#include "draw/draw.h"
#include "gfx/render_state.h"
#include "particles/error_texts.h"
#include "particles/particle_element.h"
#include "particles/particle_system.h"
#include "particles/particles_world.h"
#include "rooms/rooms.h"
#include "timing/game_timer.h"
#include "sprites/sprites.h"
#include "stdlib/stdlib.h"

namespace zt {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kDegreesToRadians); }

// The float range rule: a when b - a is not above 0 (no draw), else a + (b - a) × RandomReal(1) in double.
float FloatRange(double a, double b) {
  if (!(b - a > 0)) return static_cast<float>(a);
  return static_cast<float>(a + (b - a) * RandomReal(1));
}

// A drawn colour component: truncated, at most 255, a negative value keeping its low byte.
uint32_t ComponentByte(float value) {
  if (!(value < 256.0f)) return std::isnan(value) ? 0 : 255;
  return static_cast<uint32_t>(TruncToInt32(value)) & 0xFF;
}

// The blend of two colours by a whole amount, 0 all c1 to 255 all c2.
uint32_t MixByte(int32_t c1, int32_t c2, uint8_t byte) {
  const uint32_t a = static_cast<uint32_t>(c1), b = static_cast<uint32_t>(c2);
  const uint8_t from[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16)};
  const uint8_t to[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b >> 16)};
  uint8_t out[3];
  MixColoursRGB(out, from, to, byte);
  return out[0] | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16;
}

// The blend by a real amount: truncated, at most 255, a negative amount keeping its low byte.
uint32_t Mix(int32_t c1, int32_t c2, float amount) {
  const int32_t whole = TruncToInt32(amount);
  return MixByte(c1, c2, static_cast<uint8_t>(whole > 255 ? 255 : whole));
}

// Seconds follow the game timer's last frame; frames count one per update.
double TimeStep(int32_t unit) {
  if (unit == kUnitFrames) return 1;
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? static_cast<double>(timer->GetDelta()) * 0.000001 : 0;
}

// The number to spawn of a step or death count: a negative count is one particle with a chance of 1 in its
// magnitude.
int32_t SpawnCount(int32_t number) {
  if (number >= 0) return number;
  return -static_cast<double>(number) * RandomReal(1) < 1 ? 1 : 0;
}

float Triangle(float u) { return u <= 2 ? u : 4 - u; }

float Wiggle(int32_t age, int32_t seed, int32_t factor, int32_t period) {
  const int64_t phase = (int64_t{age} + int64_t{factor} * seed) % period;
  return Triangle(static_cast<float>(phase) / static_cast<float>(period / 4)) - 1;
}

// A Gaussian sample in [-3, 3) by rejection.
float Gaussian() {
  for (;;) {
    const float g = static_cast<float>((RandomReal(1) - 0.5) * 6);
    if (std::exp(g * g * -0.5f) > RandomReal(1)) return g;
  }
}

constexpr float kSixth = 0.16666667f;

// The direction, in [0, 360), of a velocity in room axes (y down).
float DirectionOf(float vx, float vy) {
  float turned;
  if (vx != 0) {
    const float a = static_cast<float>(static_cast<double>(std::atan2(vy, vx)) * kRadiansToDegrees);
    turned = a > 0 ? 360 - a : -a;
  } else {
    turned = vy > 0 ? 270.0f : 90.0f;
  }
  return turned - 360 * std::floor(turned / 360);
}

// How a type's particles take their frame each update.
enum class Frames : uint8_t { None, Fixed, Stretch, Step, SkeletonTime };

// What one update needs of a type, worked out once per update and type rather than per particle: the types
// cannot change while a system updates, since no script runs in it.
struct TypeStep {
  int32_t id = -1;
  const SParticleType* type = nullptr;
  SParticleType* death = nullptr;
  SParticleType* step = nullptr;
  // The speed or direction changes by itself (increments, wiggles): the motion runs in polar form.
  bool polar = false;
  bool gravity = false;
  float grav_cos = 0, grav_sin = 0;
  float gx = 0, gy = 0;  // the gravity's step in room axes, y down
  Frames frames = Frames::None;
  float frame_count = 0;  // of a stretched animation
  double frame_time = 0;  // a skeleton's frame advance, 1 / fps
};

TypeStep WorkOutTypeStep(const ParticleTypeTable& types, int32_t id) {
  TypeStep s;
  s.id = id;
  s.type = types.Get(id);
  if (s.type == nullptr) return s;
  const SParticleType& t = *s.type;
  s.death = types.Get(t.death_type);
  s.step = types.Get(t.step_type);
  s.polar = t.speed_incr != 0 || t.dir_incr != 0 || t.speed_wiggle != 0 || t.dir_wiggle != 0;
  s.gravity = t.grav_amount != 0;
  if (s.gravity) {
    sincosf(Radians(t.grav_dir), &s.grav_sin, &s.grav_cos);
    s.gx = t.grav_amount * s.grav_cos;
    s.gy = -(t.grav_amount * s.grav_sin);
  }
  const CSpriteZT* sprite = t.sprite >= 0 ? FindSprite(t.sprite) : nullptr;
  if (sprite == nullptr || sprite->frameCount < 1) return s;
  const bool skeleton = sprite->spriteType == 2;
  if (!t.animate) {
    s.frames = Frames::Fixed;
  } else if (t.stretch) {
    // A skeleton sprite stretches its first animation's duration over the life (-1 without one).
    s.frames = Frames::Stretch;
    s.frame_count = skeleton ? sprite->GetSkeletonAnimationLength(0) : static_cast<float>(sprite->frameCount);
  } else if (!skeleton) {
    s.frames = Frames::Step;
  } else {
    const GameTimer* timer = GetGameTimer();
    const double fps = timer != nullptr ? timer->GetTargetFPS() : 0;
    s.frames = fps > 0 ? Frames::SkeletonTime : Frames::None;
    s.frame_time = fps > 0 ? 1 / fps : 0;
  }
  return s;
}

// The type steps of one update, by id in a small direct-mapped table: a miss works the entry out again,
// so any number of types works and the usual few cost one lookup each.
class TypeSteps {
 public:
  explicit TypeSteps(const ParticleTypeTable& types) : types_(types) {}
  // Null when the id names no type.
  const TypeStep* Get(int32_t id) {
    TypeStep& slot = slots_[static_cast<uint32_t>(id) % kSlots];
    if (slot.id != id) slot = WorkOutTypeStep(types_, id);
    return slot.type != nullptr ? &slot : nullptr;
  }

 private:
  static constexpr uint32_t kSlots = 64;
  const ParticleTypeTable& types_;
  // An empty slot stands for id -1, which names no type: it is right as it is.
  std::array<TypeStep, kSlots> slots_{};
};

// The polar form's motion: speed and direction change, gravity turns them through a velocity and back, and
// the wiggles act on the step's speed and heading.
void MovePolar(SParticle& p, const TypeStep& s) {
  const SParticleType& t = *s.type;
  if (p.motion == ParticleMotion::Vector) {
    p.polar_speed = p.Speed();
    p.polar_direction = p.Direction();
  }
  p.motion = ParticleMotion::Polar;
  p.polar_speed = std::max(0.0f, p.polar_speed + t.speed_incr);
  p.polar_direction += t.dir_incr;
  if (s.gravity) {
    float sin_d, cos_d;
    sincosf(Radians(p.polar_direction), &sin_d, &cos_d);
    const float g = t.grav_amount;
    const float vx = p.polar_speed * cos_d + g * s.grav_cos;
    const float vy = -(g * s.grav_sin) - p.polar_speed * sin_d;
    p.polar_direction = DirectionOf(vx, vy);
    p.polar_speed = std::sqrt(vx * vx + vy * vy);
  }
  float v = p.polar_speed, heading = p.polar_direction;
  if (t.speed_wiggle != 0 || t.dir_wiggle != 0) {
    v = Wiggle(p.age, p.seed, 4, 20) * t.speed_wiggle + p.polar_speed;
    heading = Wiggle(p.age, p.seed, 3, 24) * t.dir_wiggle + p.polar_direction;
  }
  float sin_theta, cos_theta;
  sincosf(Radians(heading), &sin_theta, &cos_theta);
  p.x += v * cos_theta;
  p.y -= v * sin_theta;
}

// Fast path: a type without increments or wiggles moves its particles by a kept velocity. The first update
// works it out from the polar form (a negative birth speed stopped at 0, as the polar form does); gravity
// adds its step to it. The sums are those of the polar form's first update, and later ones differ from
// turning the velocity into polar form and back only by that round trip's rounding.
void MoveParticle(SParticle& p, const TypeStep& s) {
  p.angle += s.type->ang_incr;
  if (s.polar) {
    MovePolar(p, s);
    return;
  }
  if (p.motion == ParticleMotion::Polar) {
    p.polar_speed = std::max(0.0f, p.polar_speed + s.type->speed_incr);
    p.polar_direction += s.type->dir_incr;
    float sin_d, cos_d;
    sincosf(Radians(p.polar_direction), &sin_d, &cos_d);
    p.vx = p.polar_speed * cos_d;
    p.vy = -(p.polar_speed * sin_d);
    p.motion = ParticleMotion::Cached;
  }
  if (s.gravity) {
    p.vx += s.gx;
    p.vy += s.gy;
    p.motion = ParticleMotion::Vector;
  }
  p.x += p.vx;
  p.y += p.vy;
}

// An amount of blend known to lie in [0, 255], as the blends over life give: truncation needs no guard.
uint8_t BlendByte(float amount) { return static_cast<uint8_t>(static_cast<int32_t>(amount)); }

// The colour of a living particle (0 < age < lifetime, so 0 < share < 1): the blends over life; other
// modes keep their colour of birth.
void BlendColour(SParticle& p, float share) {
  switch (p.color_mode) {
    case kColourOne:
      p.colour = p.color1;
      break;
    case kColourTwo:
      p.colour = static_cast<int32_t>(MixByte(p.color1, p.color2, BlendByte(std::min(1.0f, share) * 255)));
      break;
    case kColourThree: {
      const float u = std::min(2.0f, 2 * share);
      p.colour = static_cast<int32_t>(u < 1 ? MixByte(p.color1, p.color2, BlendByte(u * 255))
                                            : MixByte(p.color2, p.color3, BlendByte((u - 1) * 255)));
      break;
    }
    default:
      break;
  }
}

void AnimateParticle(SParticle& p, const TypeStep& s) {
  switch (s.frames) {
    case Frames::None:
      break;
    case Frames::Fixed:
      p.image = static_cast<float>(p.start_frame);
      break;
    case Frames::Stretch:
      p.image = static_cast<float>(p.age) * s.frame_count / static_cast<float>(p.lifetime) +
                static_cast<float>(p.start_frame);
      break;
    case Frames::Step:
      p.image += 1;
      break;
    case Frames::SkeletonTime:
      p.image = static_cast<float>(p.image + s.frame_time);
      break;
  }
}

// Size, colour, alpha and frame of a living particle. 2 × age / lifetime is exactly twice the colour's
// share (scaling by 2 is exact), so one division serves both.
void LookParticle(SParticle& p, const TypeStep& s) {
  const SParticleType& t = *s.type;
  p.size_x = std::max(0.0f, p.size_x + t.size_xincr);
  p.size_y = std::max(0.0f, p.size_y + t.size_yincr);
  const float share = static_cast<float>(p.age) / static_cast<float>(p.lifetime);
  BlendColour(p, share);
  const float u = 2 * share;
  p.alpha = u < 1 ? (1 - u) * t.alpha1 + u * t.alpha2 : (2 - u) * t.alpha2 + (u - 1) * t.alpha3;
  AnimateParticle(p, s);
}

// The colour a particle is born with, drawing its random numbers (modes 3 to 5).
int32_t BirthColour(const SParticleType& t) {
  auto bound = [](int32_t c) { return static_cast<double>(static_cast<uint32_t>(c)); };
  switch (t.color_mode) {
    case kColourOne:
    case kColourTwo:
    case kColourThree:
      return t.color1;
    case kColourRGB:
    case kColourHSV: {
      const float first = FloatRange(bound(t.color1), bound(t.color2));
      const float second = FloatRange(bound(t.color3), bound(t.color4));
      const float third = FloatRange(bound(t.color5), bound(t.color6));
      const uint32_t a = ComponentByte(first), b = ComponentByte(second), c = ComponentByte(third);
      if (t.color_mode == kColourRGB) return static_cast<int32_t>(a | b << 8 | c << 16);
      const RGBBytes rgb = HSVToRGB(static_cast<float>(a) * 360.0f / 255.0f, static_cast<float>(b) / 255.0f,
                                    static_cast<float>(c) / 255.0f);
      return static_cast<int32_t>(PackRGB(rgb));
    }
    case kColourMix:
      return static_cast<int32_t>(Mix(t.color1, t.color2, static_cast<float>(RandomReal(1) * 255)));
    default:
      return 0;
  }
}

}  // namespace

float SParticle::Speed() const {
  return motion == ParticleMotion::Vector ? std::sqrt(vx * vx + vy * vy) : polar_speed;
}

float SParticle::Direction() const {
  return motion == ParticleMotion::Vector ? DirectionOf(vx, vy) : polar_direction;
}

void SpawnParticles(RParticleSystem* system, SEmitter* emitter, float x, float y, SParticleType* type,
                    int32_t count, bool override_colour, int32_t colour) {
  if (type == nullptr) return;
  const bool global = system->flags & kSystemGlobalSpace;
  for (int32_t i = 0; i < count; ++i) {
    SParticle p;
    p.type = type->id;
    p.x = x;
    p.y = y;
    p.polar_speed = FloatRange(type->speed_min, type->speed_max);
    p.polar_direction = FloatRange(type->dir_min, type->dir_max);
    p.angle = FloatRange(type->ang_min, type->ang_max);
    p.lifetime = TruncToInt32(FloatRange(type->life_min, type->life_max));
    // A mode out of the byte's reach blends nothing, as any unknown mode.
    p.color_mode = type->color_mode >= 0 && type->color_mode <= kColourMix ? static_cast<uint8_t>(type->color_mode)
                                                                             : uint8_t{0xFF};
    p.color1 = type->color1, p.color2 = type->color2, p.color3 = type->color3;
    p.colour = BirthColour(*type);
    p.alpha = type->alpha1;
    const float r = static_cast<float>(RandomReal(1));
    p.size_x = type->size_xmin + r * (type->size_xmax - type->size_xmin);
    p.size_y = type->size_ymin + r * (type->size_ymax - type->size_ymin);
    p.start_frame = type->random ? static_cast<int32_t>(RandomInt(10000)) : type->frame;
    p.image = static_cast<float>(p.start_frame);
    if (global) {
      const MatrixFloats& m = system->transform.m;
      p.polar_direction += static_cast<float>(static_cast<double>(std::atan2(m[4], m[0])) * kRadiansToDegrees);
    }
    p.seed = static_cast<int32_t>(RandomInt(100000));
    if (override_colour) {
      p.color_mode = kColourOne;
      p.color1 = colour;
      p.colour = colour;
    }
    emitter->particles.push_back(p);
  }
}

void EmitInRegion(RParticleSystem* system, SEmitter* emitter, float x, float y, float width, float height,
                  int32_t shape, int32_t distribution, SParticleType* type, float number) {
  if (emitter->flags & kEmitterRelative) number = width * height * number * 0.00003f;
  if (number < 0) {
    const double k = -std::trunc(static_cast<double>(number));
    if (RandomInt(k >= 2 ? TruncToInt32(k) : 1) != 0) return;
    number = 1;
  }
  int32_t n = TruncToInt32(number);
  const float fraction = number - static_cast<float>(n);
  if (fraction > 0 && fraction >= RandomReal(1) && n < INT32_MAX) n += 1;
  if (n <= 0) return;

  float cx = x, cy = y, ux = width, uy = 0, vx = 0, vy = height;
  if (system->flags & kSystemGlobalSpace) {
    const MatrixFloats& m = system->transform.m;
    const float px = x + system->xdraw, py = y + system->ydraw;
    cx = px * m[0] + py * m[4] + m[12];
    cy = px * m[1] + py * m[5] + m[13];
    ux = width * m[0], uy = width * m[1];
    vx = height * m[4], vy = height * m[5];
  }
  for (int32_t made = 0; made < n; ++made) {
    float fx, fy;
    for (;;) {
      if (distribution == 1) {
        const float g1 = Gaussian(), g2 = Gaussian();
        fx = (g1 + 3) * kSixth;
        fy = (g2 + 3) * kSixth;
      } else if (distribution == 2) {
        const float g1 = Gaussian(), g2 = Gaussian();
        const float f1 = (g1 < 0 ? g1 + 6 : g1) * kSixth;
        if (shape == 3) {
          fx = fy = f1;
        } else {
          const float f2 = (g2 < 0 ? g2 + 6 : g2) * kSixth;
          const double m = RandomReal(1);
          const float q = static_cast<float>(RandomReal(1));
          if (m < 0.5) {
            fx = q, fy = f2;
          } else {
            fx = f1, fy = q;
          }
        }
      } else {
        fx = static_cast<float>(RandomReal(1));
        fy = static_cast<float>(RandomReal(1));
      }
      if (shape == 1) {
        if ((fx - 0.5f) * (fx - 0.5f) + (fy - 0.5f) * (fy - 0.5f) <= 0.25f) break;
      } else if (shape == 2) {
        if (std::fabs(fx - 0.5f) + std::fabs(fy - 0.5f) <= 0.5f) break;
      } else {
        if (shape == 3) fy = fx;
        break;
      }
    }
    SpawnParticles(system, emitter, cx + fx * ux + fy * vx, cy + fx * uy + fy * vy, type, 1, false, 0);
  }
}

void RParticleSystem::ComputeTransform() {
  const float origin_x = -(xorigin + xdraw), origin_y = -(yorigin + ydraw);
  Matrix44 rotation;
  ParticleElementView element;
  if (FindParticleElement(element_id, &element)) {
    rotation.SetRotationZ(Radians(element.angle + angle));
    transform = TranslationMatrix(origin_x, origin_y) * ScaleMatrix(element.xscale, element.yscale) * rotation *
                TranslationMatrix(xdraw + element.x, ydraw + element.y);
  } else {
    rotation.SetRotationZ(Radians(angle));
    transform = TranslationMatrix(origin_x, origin_y) * rotation * TranslationMatrix(xdraw, ydraw);
  }
}

namespace {

// The rest of a life step when the particle dies or its type spawns each step: the death spawns, else the
// step spawns. Spawns go to the first emitter's list (first), which may be the one walked, so the walks
// index their list and read its length afresh.
[[gnu::noinline]] void EndOrSpawn(RParticleSystem* system, SEmitter* first, std::vector<SParticle>& list, size_t i,
                                  const TypeStep* step) {
  if (list[i].age >= list[i].lifetime) {
    list[i].alive = 0;
    if (step != nullptr && step->death != nullptr) {
      const int32_t n = SpawnCount(step->type->death_number);
      if (n > 0) SpawnParticles(system, first, list[i].x, list[i].y, step->death, n, false, 0);
    }
    return;
  }
  if (step != nullptr && step->step != nullptr) {
    const int32_t n = SpawnCount(step->type->step_number);
    if (n > 0) {
      if (step->type->step_type == list[i].type) RaiseError(kSameTypeSpawn);
      SpawnParticles(system, first, list[i].x, list[i].y, step->step, n, false, 0);
    }
  }
}

// The life step of list[i] (of type step, null when its type has gone): one update older, then the rest.
// Fast path: a particle that lives on without step spawns is done.
void LiveOneUpdate(RParticleSystem* system, SEmitter* first, std::vector<SParticle>& list, size_t i,
                   const TypeStep* step) {
  SParticle& p = list[i];
  p.age += 1;
  if (p.age < p.lifetime && (step == nullptr || step->step == nullptr)) return;
  EndOrSpawn(system, first, list, i, step);
}

// Whether some type spawns its own kind every step, so that a life step may raise an error.
bool AnyTypeSpawnsItself(const ParticleTypeTable& types) {
  for (size_t id = 0; id < types.size(); ++id) {
    const SParticleType* t = types.Get(static_cast<int32_t>(id));
    if (t != nullptr && t->step_type == t->id && t->step_number != 0) return true;
  }
  return false;
}

}  // namespace

// For each live, enabled emitter: the life pass, the removal of the dead, the motion and looks passes and
// the timers. The passes take the particles the emitter had when its turn came: those its life steps spawn
// are born in this update, as are those its timers emit, and wait for the next one whole (updating them at
// once would let a type whose death or step spawns are short-lived feed one update for ever). Motion and
// looks touch one particle alone and draw no random number (every particle they take has 0 < age <
// lifetime, so no colour is drawn at birth), so they run in one walk with the removal, the living keeping
// their order and the newborn staying behind them. Fast path: unless a life step may raise, the life pass
// joins that walk too (a particle's life step reads only itself, before it moves); when one may, the life
// pass runs whole first, so an error leaves every particle unmoved.
void UpdateEmitters(RParticleSystem* system) {
  const ParticleTypeTable& types = GetParticleTypeTable();
  TypeSteps steps(types);
  const bool life_apart = AnyTypeSpawnsItself(types);
  for (size_t e = 0; e < system->emitters.size(); ++e) {
    SEmitter* emitter = system->emitters[e];
    if (!emitter->alive() || !emitter->enabled()) continue;
    std::vector<SParticle>& list = emitter->particles;
    SEmitter* first = system->FirstEmitter();
    const size_t present = list.size();
    if (life_apart) {
      for (size_t i = 0; i < present; ++i) LiveOneUpdate(system, first, list, i, steps.Get(list[i].type));
    }
    size_t kept = 0;
    for (size_t i = 0; i < present; ++i) {
      const TypeStep* step = steps.Get(list[i].type);
      if (!life_apart) LiveOneUpdate(system, first, list, i, step);
      if (list[i].alive == 0) continue;
      if (kept != i) list[kept] = list[i];
      SParticle& p = list[kept++];
      if (step != nullptr) {
        MoveParticle(p, *step);
        LookParticle(p, *step);
      }
    }
    // The newborn, spawned onto this list by the steps above.
    for (size_t i = present; i < list.size(); ++i) list[kept++] = list[i];
    list.resize(kept);
    auto emit_once = [&] {
      SParticleType* type = types.Get(emitter->parttype);
      if (type == nullptr || !emitter->enabled()) return;
      EmitInRegion(system, emitter, emitter->xmin, emitter->ymin, emitter->xmax - emitter->xmin,
                   emitter->ymax - emitter->ymin, emitter->shape, emitter->distribution, type,
                   static_cast<float>(emitter->number));
    };
    if (emitter->delay_remaining > 0) {
      emitter->delay_remaining -= TimeStep(emitter->delay_unit);
      if (emitter->delay_remaining <= 0) emit_once();
    } else if (emitter->mode != 1) {
      emitter->interval_remaining -= TimeStep(emitter->interval_unit);
      if (emitter->interval_remaining <= 0) {
        emit_once();
        emitter->RestartInterval();
      }
    }
  }
}

void RParticleSystem::Update() {
  ComputeTransform();
  UpdateEmitters(this);
}

}  // namespace zt
