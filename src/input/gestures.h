// Touch gestures: pointer histories (the ten mouse devices while their left button is held, and the touches)
// become tap, double-tap, drag, flick, pinch and rotate events for the instances under the gesture and, in
// their global form, for every instance whose object handles it. Private to input/.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zt {

class CDS_Map;
class GestureSystem;

// The thresholds the gesture builtins read and set.
struct GestureSettings {
  int64_t drag_time = 160000;       // microseconds held before a press becomes a drag
  float drag_distance = 0.1f;       // inches moved within one step that make a drag
  float flick_speed = 2.0f;         // inches per second: a faster release ends a drag with a flick
  int64_t double_tap_time = 100000;  // microseconds between a tap and the next press
  float double_tap_distance = 0.1f;  // inches between a tap's start and the next press
  float pinch_distance = 0.1f;      // inches a finger must move to start a pinch
  float pinch_angle_towards = 45;   // degrees around the direction towards the other finger
  float pinch_angle_away = 45;      // degrees around the direction away from it
  float opposing_angle = 45;        // degrees off exactly opposite that two moving fingers may be
  int64_t rotate_time = 160000;     // microseconds of history a rotation is measured over
  float rotate_angle = 5;           // degrees within rotate_time that start a rotation
  bool tap_count = true;            // taps are counted, and a double tap comes with its second tap
};

enum GestureSubtype : int32_t {
  kGestureTap = 0,
  kGestureDoubleTap = 1,
  kGestureDragStart = 2,
  kGestureDragging = 3,
  kGestureDragEnd = 4,
  kGestureFlick = 5,
  kGesturePinchStart = 6,
  kGesturePinchIn = 7,
  kGesturePinchOut = 8,
  kGesturePinchEnd = 9,
  kGestureRotateStart = 10,
  kGestureRotating = 11,
  kGestureRotateEnd = 12,
};
inline constexpr int32_t kGestureSubtypeCount = 13;
inline constexpr int32_t kGlobalGestureOffset = 64;

enum class PointerSource : int32_t { Mouse = 0, Touch = 1 };

struct GestureSample {
  int64_t time = 0;
  int32_t x = 0, y = 0;           // window pixels
  float x_inches = 0, y_inches = 0;
};

// One followed pointer: its first sample and a ring of its latest ones (one slot stays empty, so at most 63
// are kept and the oldest is dropped).
struct GestureTracker {
  static constexpr int32_t kRingSize = 64;

  void AddSample(int64_t time, int32_t x, int32_t y, float hdpi, float vdpi);
  int32_t Count() const { return (head - tail + kRingSize) % kRingSize; }
  // The k-th sample back from the latest (0 is the latest); k < Count().
  const GestureSample& Back(int32_t k) const { return ring[static_cast<size_t>((head - 1 - k + 2 * kRingSize) % kRingSize)]; }

  int32_t pointer_id = 0;
  int32_t key = 0;
  GestureSample start;
  std::array<GestureSample, kRingSize> ring{};
  int32_t head = 0, tail = 0;
  bool ended = false;
  int64_t end_time = -1;
  PointerSource source = PointerSource::Mouse;
};

enum class GestureKind : int32_t { Undecided = 0, Tap = 1, DoubleTap = 2, Drag = 3, Pinch = 4, Rotate = 5 };

class CGesture {
 public:
  virtual ~CGesture() = default;
  virtual void Update(GestureSystem& system, int64_t now) = 0;
  virtual bool UsesPointer(const GestureSystem& system, PointerSource source, int32_t pointer_id) const = 0;
  virtual bool UsesTracker(int32_t key) const = 0;
  virtual int32_t FingerCount() const = 0;

  int32_t id = 0;
  GestureKind kind = GestureKind::Undecided;
  std::vector<int32_t> targets;  // instance ids, collected when the gesture starts
  int32_t state = 0;             // -1: finished
  int64_t start_time = 0;
  int64_t last_update_time = 0;
};

// An event waiting for dispatch at the end of the gesture step, with its payload (rooted while queued).
struct GestureEvent {
  int32_t subtype = 0;
  CDS_Map* payload = nullptr;
  std::vector<int32_t> targets;
};

class GestureSystem {
 public:
  GestureSystem();
  ~GestureSystem();
  GestureSystem(const GestureSystem&) = delete;
  GestureSystem& operator=(const GestureSystem&) = delete;

  // One gesture step; does nothing at all when no object handles a gesture event.
  void ProcessGestures();

  // ---- What the recognisers use
  int32_t NextId() { return next_gesture_id_++; }
  void Append(std::unique_ptr<CGesture> gesture) { active_.push_back(std::move(gesture)); }
  // Queues the event with a copy of the targets; the payload is rooted until the step's events are released.
  void Queue(int32_t subtype, CDS_Map* payload, const std::vector<int32_t>& targets);
  const GestureTracker* FindTracker(int32_t key) const;
  const GestureSettings& settings() const { return settings_; }

  GestureSettings& mutable_settings() { return settings_; }
  const std::vector<std::unique_ptr<CGesture>>& active() const { return active_; }
  const std::vector<GestureTracker>& trackers() const { return trackers_; }
  // The clock the step reads, in microseconds; the game clock unless replaced.
  std::function<int64_t()> clock;

 private:
  void UpdateGestureTrackers(int64_t now);
  void StartSingleFingerGestures(int64_t now);
  void DetectPinches(int64_t now);
  void DetectRotations(int64_t now);
  void DispatchGestureEvents();
  void ReleaseEvents();
  bool AnyGestureUses(PointerSource source, int32_t pointer_id) const;
  bool AnyGestureOfKindUses(GestureKind kind, int32_t key_a, int32_t key_b) const;

  GestureSettings settings_;
  std::vector<GestureTracker> trackers_;
  std::vector<std::unique_ptr<CGesture>> active_;
  std::vector<GestureEvent> queued_;
  int32_t next_tracker_key_ = 0;
  int32_t next_gesture_id_ = 0;
  int32_t handler_count_ = -1;  // objects handling any gesture event; -1 until the first step counts them
};

// Empties the list (unless appending) and adds the ids of the live instances under the window point whose
// objects handle (ev_gesture, subtype), made before this call; when appending, ids already listed are kept once.
void CollectGestureTargets(int32_t subtype, int32_t x, int32_t y, std::vector<int32_t>& targets, bool append);

}  // namespace zt
