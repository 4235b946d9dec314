// Time sources: the script-visible timers. They count seconds or steps in a tree under three roots that
// live from start-up to shutdown; every step the frame loop advances the tree and then walks it once more
// to fire each source whose period is reached, parents before their children. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/ztval.h"

namespace zt {

class CScriptRef;
class CConfigurableTimeSource;

// ---- Values scripts see (the time-source enumerations read these)

enum class TimeSourceKind : int32_t { Stateless = 0, Stateful = 1, Configurable = 2, SelfDestructing = 3 };
enum class TimeSourceState : int32_t { Initial = 0, Active = 1, Paused = 2, Stopped = 3 };
enum class TimeSourceUnits : uint32_t { Seconds = 0, Frames = 1 };
enum class TimeSourceExpiryType : uint32_t { Nearest = 0, After = 1 };

inline constexpr uint32_t kGlobalTimeSourceIndex = 0;     // time_source_global
inline constexpr uint32_t kGameTimeSourceIndex = 1;       // time_source_game
inline constexpr uint32_t kCallLaterTimeSourceIndex = 2;  // no script constant; never in the index map

// ---- A callback's argument words

// Owns its words and keeps each one rooted while it holds it; moving hands the roots over.
class TimeSourceArguments {
 public:
  TimeSourceArguments() = default;
  TimeSourceArguments(TimeSourceArguments&& other) noexcept : words_(std::move(other.words_)) { other.words_.clear(); }
  TimeSourceArguments& operator=(TimeSourceArguments&& other) noexcept;
  TimeSourceArguments(const TimeSourceArguments&) = delete;
  TimeSourceArguments& operator=(const TimeSourceArguments&) = delete;
  ~TimeSourceArguments() { Release(); }

  void Append(ztval word);  // roots it
  // Another list of the same words, rooted once more.
  TimeSourceArguments Copy() const;
  // Unroots every word and empties the list.
  void Release();
  const std::vector<ztval>& words() const { return words_; }

 private:
  std::vector<ztval> words_;
};

// ---- The tree

// The global root (index 0) and the call-later root (index 2): no state of their own.
class CTimeSource {
 public:
  CTimeSource(TimeSourceKind kind, uint32_t index) : kind_(kind), index_(index) {}
  CTimeSource(const CTimeSource&) = delete;
  CTimeSource& operator=(const CTimeSource&) = delete;
  virtual ~CTimeSource();  // deletes the whole subtree

  // A root given itself deletes all its children and stays; otherwise the child goes with its subtree.
  virtual void RemoveChild(CTimeSource* child);
  virtual CTimeSource* GetParent() { return this; }
  virtual void Advance(int64_t delta) { pending_delta_ += delta; }
  // The source of this subtree whose callback is running, if any.
  virtual CConfigurableTimeSource* FindFiring();
  virtual void MarkForDestruction(bool recursive);

  // Advances each child by the pending delta, then clears it.
  void PropagateDelta();
  // The expiry pass over the children: fires what is due, then each child's own children, and removes
  // what was marked for destruction. Callbacks may change the tree while it runs.
  void Dispatch();
  CTimeSource* FindByIndex(uint32_t index);

  TimeSourceKind kind() const { return kind_; }
  uint32_t index() const { return index_; }
  const std::vector<std::unique_ptr<CConfigurableTimeSource>>& children() const { return children_; }
  void AttachChild(std::unique_ptr<CConfigurableTimeSource> child);

 protected:
  // The position of a child that was at `position` when a pass began, if it is still attached.
  std::optional<size_t> FindChildSince(const CConfigurableTimeSource* child, uint32_t index, size_t position) const;
  void DeleteChildAt(size_t position);

  int64_t pending_delta_ = 0;  // microseconds
  // Only script sources are ever children; the roots are owned by the shell's world.
  std::vector<std::unique_ptr<CConfigurableTimeSource>> children_;
  TimeSourceKind kind_;
  uint32_t index_;
};

// The game root (index 1), created active.
class CStatefulTimeSource : public CTimeSource {
 public:
  CStatefulTimeSource(TimeSourceKind kind, uint32_t index, TimeSourceState state)
      : CTimeSource(kind, index), state_(state) {}

  virtual void Start() { SetStateRecursive(TimeSourceState::Active); }
  // These three reach the source and every descendant.
  void Pause();   // active becomes paused
  void Resume();  // paused becomes active
  void SetStateRecursive(TimeSourceState state);

  TimeSourceState state() const { return state_; }

 protected:
  template <class Visit>
  void ForEachInSubtree(Visit&& visit);

  TimeSourceState state_;
};

// A source made by time_source_create.
class CConfigurableTimeSource : public CStatefulTimeSource {
 public:
  CConfigurableTimeSource(uint32_t index, CTimeSource* parent);
  ~CConfigurableTimeSource() override;

  void RemoveChild(CTimeSource* child) override;
  CTimeSource* GetParent() override { return parent_; }
  void Advance(int64_t delta) override;
  CConfigurableTimeSource* FindFiring() override;
  void MarkForDestruction(bool recursive) override;
  // A source that ran out is rearmed first (its completed count stays).
  void Start() override;

  // Counts the repetition, carries the remainder into the next period, then calls the callback.
  void Fire();
  // Sources that have run and still have repetitions left: stopped, elapsed 0.
  void Stop();
  void Reset();
  // Checks the values first, so a refused configuration leaves the source as it was. Throws the script
  // errors for bad units, a missing callback, bad repetitions or a bad expiry type; warns about periods
  // it clips or truncates.
  void Configure(double period, uint32_t units, CScriptRef* callback, TimeSourceArguments&& arguments,
                 int64_t repetitions, uint32_t expiry_type);

  // What the dispatch pass reads.
  bool IsDue() const;
  bool pending_destruction() const { return pending_destruction_; }
  bool firing() const { return firing_; }
  CTimeSource* parent() const { return parent_; }

  // In seconds for second-based sources, steps for frame-based ones.
  double PeriodInUnits() const;
  double TimeRemainingInUnits() const;
  int64_t repetitions_remaining() const { return repetitions_remaining_; }
  int64_t repetitions_completed() const { return repetitions_completed_; }
  TimeSourceUnits units() const { return units_; }

 protected:
  // The last repetition: a configurable source stops.
  virtual void EndLastRepetition() { state_ = TimeSourceState::Stopped; }

  int64_t elapsed_ = 0;  // microseconds or steps; negative after an early firing
  int64_t period_ = 1;   // same units, at least 1
  bool pending_destruction_ = false;
  CTimeSource* parent_;
  CScriptRef* callback_ = nullptr;  // rooted while stored
  TimeSourceArguments arguments_;
  TimeSourceUnits units_ = TimeSourceUnits::Seconds;
  int64_t repetitions_ = 1;  // -1: without end
  int64_t repetitions_remaining_ = 1;
  int64_t repetitions_completed_ = 0;
  TimeSourceExpiryType expiry_type_ = TimeSourceExpiryType::After;
  bool firing_ = false;  // exactly while the callback runs
};

// A source made by call_later: its last repetition removes it in the same pass.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
 public:
  CSelfDestructingTimeSource(uint32_t index, CTimeSource* parent);

 protected:
  void EndLastRepetition() override { pending_destruction_ = true; }
};

// ---- Lifecycle (run from StartHooks and ShutdownHooks)

// Each root only if absent, in the order global, game, call-later; then the index map.
void CreateTimeSourceRoots();
// The three roots with their trees, then the index map.
void DestroyTimeSourceRoots();

// ---- The step

// Before the step's inline jobs: the global and call-later roots take the frame delta.
void AdvanceTimeSourceRoots(int64_t delta_micros);
// After the frame wait: their pending deltas go down their trees, the game root advances by the budget the
// inline jobs left, then the expiry passes of the global, call-later and game roots, in that order.
void TimeSourceStep(int64_t budget_micros);

// ---- Manager operations behind the builtins
//
// Each finds its source in the index map. A refusal logs its message at level 2 and changes nothing;
// operations with a result then answer -1. Getters answer -1 without a message when the source exists
// but is of another kind.

int64_t TimeSourceCreate(uint32_t parent, double period, uint32_t units, CScriptRef* callback,
                         TimeSourceArguments&& arguments, int64_t repetitions, uint32_t expiry_type);
void TimeSourceDestroy(uint32_t index);
void TimeSourceDestroyTree(uint32_t index);
void TimeSourceStart(uint32_t index);
void TimeSourcePause(uint32_t index);
void TimeSourceResume(uint32_t index);
void TimeSourceStop(uint32_t index);
void TimeSourceReset(uint32_t index);
void TimeSourceReconfigure(uint32_t index, double period, uint32_t units, CScriptRef* callback,
                           TimeSourceArguments&& arguments, int64_t repetitions, uint32_t expiry_type);
double TimeSourceGetPeriod(uint32_t index);
int64_t TimeSourceGetRepsCompleted(uint32_t index);
int64_t TimeSourceGetRepsRemaining(uint32_t index);
int64_t TimeSourceGetUnits(uint32_t index);
double TimeSourceGetTimeRemaining(uint32_t index);
int64_t TimeSourceGetState(uint32_t index);
int64_t TimeSourceGetParent(uint32_t index);
// None when the index is not in the map.
std::optional<std::vector<uint32_t>> TimeSourceGetChildren(uint32_t index);
bool TimeSourceExists(uint32_t index);  // no message
int64_t CallLaterCreate(double period, uint32_t units, CScriptRef* callback, bool repeat);
void CallLaterCancel(uint32_t index);

}  // namespace zt
