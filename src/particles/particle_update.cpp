// The update step of a running system (transform, life, motion, looks, timers), emission from an emitter's
// region and the birth of particles. The order of random draws is part of the behaviour: a seeded game gets
// the same particles every run, so every draw below happens exactly where and when it is written.
#include <algorithm>
#include <cmath>

#include "core/script_errors.h"
#include "draw/draw.h"
#include "gfx/render_state.h"
#include "particles/error_texts.h"
#include "particles/particle_system.h"
#include "particles/particles_world.h"
#include "rooms/rooms.h"
#include "shell/game_timer.h"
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

uint32_t Mix(int32_t c1, int32_t c2, float amount) {
  const int32_t whole = TruncToInt32(amount);
  const uint8_t byte = static_cast<uint8_t>(whole > 255 ? 255 : whole);
  const uint32_t a = static_cast<uint32_t>(c1), b = static_cast<uint32_t>(c2);
  const uint8_t from[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16)};
  const uint8_t to[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b >> 16)};
  uint8_t out[3];
  MixColoursRGB(out, from, to, byte);
  return out[0] | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16;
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

// A type's gravity as its two components, worked out once per type and update rather than per particle.
struct Gravity {
  const SParticleType* type = nullptr;
  float cos_e = 0, sin_e = 0;
  void For(const SParticleType& t) {
    if (type == &t) return;
    type = &t;
    sincosf(Radians(t.grav_dir), &sin_e, &cos_e);
  }
};

void MoveParticle(SParticle& p, const SParticleType& t, Gravity& gravity) {
  p.speed = std::max(0.0f, p.speed + t.speed_incr);
  p.direction += t.dir_incr;
  p.angle += t.ang_incr;
  if (t.grav_amount != 0) {
    gravity.For(t);
    float sin_d, cos_d;
    sincosf(Radians(p.direction), &sin_d, &cos_d);
    const float g = t.grav_amount;
    const float vx = p.speed * cos_d + g * gravity.cos_e;
    const float vy = -(g * gravity.sin_e) - p.speed * sin_d;
    float turned;
    if (vx != 0) {
      const float a = static_cast<float>(static_cast<double>(std::atan2(vy, vx)) * kRadiansToDegrees);
      turned = a > 0 ? 360 - a : -a;
    } else {
      turned = vy > 0 ? 270.0f : 90.0f;
    }
    p.direction = turned - 360 * std::floor(turned / 360);
    p.speed = std::sqrt(vx * vx + vy * vy);
  }
  // Fast path: without wiggles the step's speed and direction are the stored ones (0 x w + s is s).
  float v = p.speed, heading = p.direction;
  if (t.speed_wiggle != 0 || t.dir_wiggle != 0) {
    v = Wiggle(p.age, p.seed, 4, 20) * t.speed_wiggle + p.speed;
    heading = Wiggle(p.age, p.seed, 3, 24) * t.dir_wiggle + p.direction;
  }
  float sin_theta, cos_theta;
  sincosf(Radians(heading), &sin_theta, &cos_theta);
  p.x += v * cos_theta;
  p.y -= v * sin_theta;
}

void AnimateParticle(SParticle& p, const SParticleType& t) {
  const CSpriteZT* sprite = t.sprite >= 0 ? FindSprite(t.sprite) : nullptr;
  if (sprite == nullptr || sprite->frameCount < 1) return;
  const bool skeleton = sprite->spriteType == 2;
  if (!t.animate) {
    p.image = static_cast<float>(p.start_frame);
  } else if (t.stretch) {
    // A skeleton sprite's length is its first animation's duration, which the sprites do not expose here.
    const float frames = skeleton ? -1.0f : static_cast<float>(sprite->frameCount);
    p.image = static_cast<float>(p.age) * frames / static_cast<float>(p.lifetime) + static_cast<float>(p.start_frame);
  } else if (!skeleton) {
    p.image += 1;
  } else {
    const GameTimer* timer = GetGameTimer();
    const double fps = timer != nullptr ? timer->GetTargetFPS() : 0;
    if (fps > 0) p.image = static_cast<float>(p.image + 1 / fps);
  }
}

void LookParticle(SParticle& p, const SParticleType& t) {
  p.size_x = std::max(0.0f, p.size_x + t.size_xincr);
  p.size_y = std::max(0.0f, p.size_y + t.size_yincr);
  UpdateParticleColour(p);
  if (p.lifetime <= 0) {
    p.alpha = t.alpha2;
  } else {
    const float u = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    p.alpha = u < 1 ? (1 - u) * t.alpha1 + u * t.alpha2 : (2 - u) * t.alpha2 + (u - 1) * t.alpha3;
  }
  AnimateParticle(p, t);
}

}  // namespace

void UpdateParticleColour(SParticle& p) {
  if (p.age > 0 && p.lifetime > 0) {
    const float share = static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    switch (p.color_mode) {
      case kColourOne:
        p.colour = p.color1;
        break;
      case kColourTwo:
        p.colour = static_cast<int32_t>(Mix(p.color1, p.color2, std::min(1.0f, share) * 255));
        break;
      case kColourThree: {
        const float u = std::min(2.0f, 2 * share);
        p.colour = static_cast<int32_t>(u < 1 ? Mix(p.color1, p.color2, u * 255) : Mix(p.color2, p.color3, (u - 1) * 255));
        break;
      }
      default:
        break;
    }
    return;
  }
  auto bound = [](int32_t c) { return static_cast<double>(static_cast<uint32_t>(c)); };
  switch (p.color_mode) {
    case kColourOne:
    case kColourTwo:
    case kColourThree:
      p.colour = p.color1;
      break;
    case kColourRGB:
    case kColourHSV: {
      const float first = FloatRange(bound(p.color1), bound(p.color2));
      const float second = FloatRange(bound(p.color3), bound(p.color4));
      const float third = FloatRange(bound(p.color5), bound(p.color6));
      const uint32_t a = ComponentByte(first), b = ComponentByte(second), c = ComponentByte(third);
      if (p.color_mode == kColourRGB) {
        p.colour = static_cast<int32_t>(a | b << 8 | c << 16);
      } else {
        const RGBBytes rgb = HSVToRGB(static_cast<float>(a) * 360.0f / 255.0f, static_cast<float>(b) / 255.0f,
                                      static_cast<float>(c) / 255.0f);
        p.colour = static_cast<int32_t>(PackRGB(rgb));
      }
      break;
    }
    case kColourMix:
      p.colour = static_cast<int32_t>(Mix(p.color1, p.color2, static_cast<float>(RandomReal(1) * 255)));
      break;
    default:
      break;
  }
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
    p.speed = FloatRange(type->speed_min, type->speed_max);
    p.direction = FloatRange(type->dir_min, type->dir_max);
    p.angle = FloatRange(type->ang_min, type->ang_max);
    p.lifetime = TruncToInt32(FloatRange(type->life_min, type->life_max));
    p.color_mode = type->color_mode;
    p.color1 = type->color1, p.color2 = type->color2, p.color3 = type->color3;
    p.color4 = type->color4, p.color5 = type->color5, p.color6 = type->color6;
    UpdateParticleColour(p);
    p.alpha = type->alpha1;
    const float r = static_cast<float>(RandomReal(1));
    p.size_x = type->size_xmin + r * (type->size_xmax - type->size_xmin);
    p.size_y = type->size_ymin + r * (type->size_ymax - type->size_ymin);
    p.start_frame = type->random ? static_cast<int32_t>(RandomInt(10000)) : type->frame;
    p.image = static_cast<float>(p.start_frame);
    if (global) {
      const MatrixFloats& m = system->transform.m;
      p.direction += static_cast<float>(static_cast<double>(std::atan2(m[4], m[0])) * kRadiansToDegrees);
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

// The life pass, the removal of the dead, the motion and looks passes and the timers of each live, enabled
// emitter. Spawns append to lists being walked: the walks index them and read their lengths afresh.
void UpdateEmitters(RParticleSystem* system) {
  const ParticleTypeTable& types = GetParticleTypeTable();
  for (size_t e = 0; e < system->emitters.size(); ++e) {
    SEmitter* emitter = system->emitters[e];
    if (!emitter->alive() || !emitter->enabled()) continue;
    std::vector<SParticle>& list = emitter->particles;
    for (size_t i = 0; i < list.size(); ++i) {
      const SParticleType* t = types.Get(list[i].type);
      list[i].age += 1;
      if (list[i].age >= list[i].lifetime) {
        list[i].alive = 0;
        if (t != nullptr) {
          if (SParticleType* death = types.Get(t->death_type)) {
            const int32_t n = SpawnCount(t->death_number);
            if (n > 0) SpawnParticles(system, system->FirstEmitter(), list[i].x, list[i].y, death, n, false, 0);
          }
        }
      }
      if (t != nullptr && list[i].alive) {
        if (SParticleType* step = types.Get(t->step_type)) {
          const int32_t n = SpawnCount(t->step_number);
          if (n > 0) {
            if (t->step_type == list[i].type) RaiseError(kSameTypeSpawn);
            SpawnParticles(system, system->FirstEmitter(), list[i].x, list[i].y, step, n, false, 0);
          }
        }
      }
    }
    // The removal of the dead, then the motion and looks passes over the living, in one walk: each touches
    // one particle alone and none draws a random number (every living particle has 0 < age < lifetime, so
    // no colour is drawn at birth here), and the living keep their order.
    Gravity gravity;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].alive == 0) continue;
      if (kept != i) list[kept] = list[i];
      SParticle& p = list[kept++];
      if (const SParticleType* t = types.Get(p.type)) {
        MoveParticle(p, *t, gravity);
        LookParticle(p, *t);
      }
    }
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
