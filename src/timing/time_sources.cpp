// The time-source tree: its roots and index map, the per-step advance and expiry passes, firing, and the
// manager operations the builtins call.
#include "timing/time_sources.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/core.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "script/registry.h"
#include "timing/error_texts.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

// The largest double below 2^63: the longest period that still converts to a signed 64-bit count.
constexpr double kLongestPeriod = 9223372036854774784.0;
constexpr double kMicrosPerSecond = 1'000'000.0;

TimeSourceRoots& Roots() { return GetShellWorld().time_sources; }

// Script sources are numbered in creation order and indices are never reused; after 2^32 - 1 the count
// starts again above the roots' indices.
uint32_t TakeNextIndex() {
  uint32_t& next = Roots().next_index;
  if (next < kCallLaterTimeSourceIndex + 1) next = kCallLaterTimeSourceIndex + 1;
  return next++;
}

// A root built with an explicit index moves the counter past it.
template <class Root, class... Args>
Root* NewRoot(TimeSourceKind kind, uint32_t index, Args... args) {
  Roots().next_index = index + 1;
  return new Root(kind, index, args...);
}

log::Logger& Log() { return *log::GetDefaultLogger(); }

CTimeSource* FindInMap(uint32_t index) {
  const TimeSourceRoots& roots = Roots();
  if (!roots.index_map) return nullptr;
  const auto at = roots.index_map->find(index);
  return at == roots.index_map->end() ? nullptr : at->second;
}

// The source under the index, or none after the missing-index message.
CTimeSource* LookUp(uint32_t index) {
  CTimeSource* source = FindInMap(index);
  if (!source) Log().Log(log::Level::Error, kMissingTimeSource, index);
  return source;
}

bool IsStateful(const CTimeSource* s) {
  return s->kind() == TimeSourceKind::Stateful || s->kind() == TimeSourceKind::Configurable;
}
bool IsScriptSource(const CTimeSource* s) {
  return s->kind() == TimeSourceKind::Configurable || s->kind() == TimeSourceKind::SelfDestructing;
}

// Finds the source, then applies the operation when its kind allows; else logs the refusal.
template <class Operation>
void ApplyToStateful(uint32_t index, Operation operation) {
  CTimeSource* source = LookUp(index);
  if (!source) return;
  if (!IsStateful(source)) {
    Log().Log(log::Level::Error, "Cannot change the state of a stateless built-in time source\n");
    return;
  }
  operation(static_cast<CStatefulTimeSource*>(source));
}

template <class Operation>
void ApplyToScriptSource(uint32_t index, std::string_view refusal, Operation operation) {
  CTimeSource* source = LookUp(index);
  if (!source) return;
  if (!IsScriptSource(source)) {
    Log().Log(log::Level::Error, refusal);
    return;
  }
  operation(static_cast<CConfigurableTimeSource*>(source));
}

// A getter over a script source: -1 when the index is missing (logged) or names a built-in source.
template <class Result, class Read>
Result QueryScriptSource(uint32_t index, Read read) {
  CTimeSource* source = LookUp(index);
  if (!source || !IsScriptSource(source)) return Result(-1);
  return read(*static_cast<const CConfigurableTimeSource*>(source));
}

// Removes the map entries of the source and its subtree; the global and game roots keep theirs.
void EraseTimeSourceIndices(const CTimeSource& source) {
  for (const auto& child : source.children()) EraseTimeSourceIndices(*child);
  if (source.index() >= kCallLaterTimeSourceIndex && Roots().index_map) {
    Roots().index_map->erase(source.index());
  }
}

// A source inside its own callback is only marked: the running pass removes it when the callback returns.
void DestroyOrMark(CConfigurableTimeSource* source) {
  if (source->firing()) {
    source->MarkForDestruction(false);
  } else {
    source->GetParent()->RemoveChild(source);
  }
}

int64_t StoredPeriod(double period, TimeSourceUnits units) {
  const double minimum = units == TimeSourceUnits::Frames ? 1.0 : 1e-6;
  if (std::isnan(period)) return 1;
  double value = std::max(period, minimum);
  if (units == TimeSourceUnits::Seconds) value *= kMicrosPerSecond;
  return std::max<int64_t>(static_cast<int64_t>(std::min(value, kLongestPeriod)), 1);
}

void WarnAboutPeriod(double period, TimeSourceUnits units) {
  if (units == TimeSourceUnits::Seconds) {
    if (period < 1e-6) {
      Log().Log(log::Level::Warning, "Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
  } else if (period < 1) {
    Log().Log(log::Level::Warning, "Frame-based time source period was too low and will be clipped (min: 1).\n");
  } else if (!(period == std::floor(period))) {  // a period that is not a number is not integral
    Log().Log(log::Level::Warning,
              "Non-integral period for a frame-based time source will be converted to an integer.\n");
  }
}

// Keeps the running callback and its words alive even when the callback reconfigures its own source.
class CallbackCall {
 public:
  CallbackCall(CScriptRef* callback, const TimeSourceArguments& arguments)
      : callback_(callback), arguments_(arguments.Copy()) {
    AddGCRoot(callback_);
  }
  ~CallbackCall() { RemoveGCRoot(callback_); }
  CallbackCall(const CallbackCall&) = delete;
  CallbackCall& operator=(const CallbackCall&) = delete;

  void Run() {
    const std::vector<ztval>& words = arguments_.words();
    JS_CallObject(GetGlobalObject(), callback_, static_cast<int32_t>(words.size()), words.data());
  }

 private:
  CScriptRef* callback_;
  TimeSourceArguments arguments_;
};

}  // namespace

// ---- Argument words

TimeSourceArguments& TimeSourceArguments::operator=(TimeSourceArguments&& other) noexcept {
  if (this != &other) {
    Release();
    words_ = std::move(other.words_);
    other.words_.clear();
  }
  return *this;
}

void TimeSourceArguments::Append(ztval word) {
  AddValueRoot(word);
  words_.push_back(word);
}

TimeSourceArguments TimeSourceArguments::Copy() const {
  TimeSourceArguments copy;
  copy.words_.reserve(words_.size());
  for (ztval word : words_) copy.Append(word);
  return copy;
}

void TimeSourceArguments::Release() {
  for (ztval& word : words_) {
    RemoveValueRoot(word);
    word = kUndefinedValue;
  }
  words_.clear();
}

// ---- CTimeSource

CTimeSource::~CTimeSource() = default;

void CTimeSource::RemoveChild(CTimeSource* child) {
  if (child == this) {
    children_.clear();
    return;
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return DeleteChildAt(i);
  }
}

CConfigurableTimeSource* CTimeSource::FindFiring() {
  for (const auto& child : children_) {
    if (CConfigurableTimeSource* firing = child->FindFiring()) return firing;
  }
  return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive) {
  if (!recursive) return;
  for (const auto& child : children_) child->MarkForDestruction(true);
}

void CTimeSource::PropagateDelta() {
  for (const auto& child : children_) child->Advance(pending_delta_);
  pending_delta_ = 0;
}

CTimeSource* CTimeSource::FindByIndex(uint32_t index) {
  if (index_ == index) return this;
  for (const auto& child : children_) {
    if (CTimeSource* found = child->FindByIndex(index)) return found;
  }
  return nullptr;
}

void CTimeSource::AttachChild(std::unique_ptr<CConfigurableTimeSource> child) {
  children_.push_back(std::move(child));
}

// Children keep their order and new ones are appended, so a child that was at `position` when the pass
// began is at `position` or before it, moved down by the removals ahead of it. The index tells a child
// from a newer source made at the same address after the first one was deleted.
std::optional<size_t> CTimeSource::FindChildSince(const CConfigurableTimeSource* child, uint32_t index,
                                                  size_t position) const {
  for (size_t i = std::min(position + 1, children_.size()); i-- > 0;) {
    if (children_[i].get() == child && children_[i]->index() == index) return i;
  }
  return std::nullopt;
}

void CTimeSource::DeleteChildAt(size_t position) {
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
}

void CTimeSource::Dispatch() {
  if (children_.empty()) return;
  struct PassEntry {
    CConfigurableTimeSource* child;
    uint32_t index;
  };
  std::vector<PassEntry> pass;
  pass.reserve(children_.size());
  for (const auto& child : children_) pass.push_back({child.get(), child->index()});

  for (size_t position = 0; position < pass.size(); ++position) {
    const PassEntry& entry = pass[position];
    if (!FindChildSince(entry.child, entry.index, position)) continue;  // removed by an earlier callback
    // A source is only deleted here or, when it is not on the running pass's path, by a callback; the
    // sources on the path (this child's ancestors while its descendants fire) are marked instead.
    CConfigurableTimeSource* child = entry.child;
    if (!child->pending_destruction()) {
      if (child->IsDue()) child->Fire();
      child->Dispatch();
      if (!child->pending_destruction()) continue;
    }
    if (const std::optional<size_t> at = FindChildSince(child, entry.index, position)) DeleteChildAt(*at);
  }
}

// ---- CStatefulTimeSource

template <class Visit>
void CStatefulTimeSource::ForEachInSubtree(Visit&& visit) {
  visit(*this);
  for (const auto& child : children_) child->ForEachInSubtree(visit);
}

void CStatefulTimeSource::Pause() {
  ForEachInSubtree([](CStatefulTimeSource& s) {
    if (s.state_ == TimeSourceState::Active) s.state_ = TimeSourceState::Paused;
  });
}

void CStatefulTimeSource::Resume() {
  ForEachInSubtree([](CStatefulTimeSource& s) {
    if (s.state_ == TimeSourceState::Paused) s.state_ = TimeSourceState::Active;
  });
}

void CStatefulTimeSource::SetStateRecursive(TimeSourceState state) {
  ForEachInSubtree([state](CStatefulTimeSource& s) { s.state_ = state; });
}

// ---- CConfigurableTimeSource

CConfigurableTimeSource::CConfigurableTimeSource(uint32_t index, CTimeSource* parent)
    : CStatefulTimeSource(TimeSourceKind::Configurable, index, TimeSourceState::Initial), parent_(parent) {}

CConfigurableTimeSource::~CConfigurableTimeSource() {
  parent_ = nullptr;
  if (callback_) RemoveGCRoot(callback_);
  callback_ = nullptr;
  arguments_.Release();
}

void CConfigurableTimeSource::RemoveChild(CTimeSource* child) {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return DeleteChildAt(i);
  }
}

void CConfigurableTimeSource::Advance(int64_t delta) {
  pending_delta_ = delta;
  if (state_ == TimeSourceState::Active) elapsed_ += units_ == TimeSourceUnits::Frames ? 1 : delta;
  // A parent that is not active does not hold its children back: pausing and stopping reach them anyway.
  for (const auto& child : children_) child->Advance(delta);
}

CConfigurableTimeSource* CConfigurableTimeSource::FindFiring() {
  return firing_ ? this : CTimeSource::FindFiring();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive) {
  pending_destruction_ = true;
  CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start() {
  if (repetitions_remaining_ == 0) {
    state_ = TimeSourceState::Initial;
    elapsed_ = 0;
    repetitions_remaining_ = repetitions_;
  }
  SetStateRecursive(TimeSourceState::Active);
}

// Due when the period is reached, or, with nearest expiry, when firing now misses the target by less than
// waiting one more step of this step's length would overshoot it.
bool CConfigurableTimeSource::IsDue() const {
  if (state_ != TimeSourceState::Active) return false;
  if (elapsed_ >= period_) return true;
  if (units_ != TimeSourceUnits::Seconds || expiry_type_ != TimeSourceExpiryType::Nearest) return false;
  const int64_t remaining = period_ - elapsed_;
  const int64_t delta = pending_delta_;
  return remaining <= delta && remaining < delta - remaining;
}

void CConfigurableTimeSource::Fire() {
  ++repetitions_completed_;
  if (repetitions_remaining_ > 0) --repetitions_remaining_;
  if (repetitions_remaining_ != 0) {
    // One firing per step: whole periods beyond the first are dropped, only the remainder carries over.
    // An early (nearest) firing leaves elapsed negative, so the next period counts from the target time.
    elapsed_ = elapsed_ < period_ ? elapsed_ - period_ : elapsed_ % period_;
  } else {
    elapsed_ = period_;
    EndLastRepetition();
  }
  ZT_ASSERT(callback_ != nullptr);
  CallbackCall call(callback_, arguments_);
  // The flag drops when the call ends, thrown out of or not.
  struct FiringScope {
    bool& firing;
    explicit FiringScope(bool& flag) : firing(flag) { firing = true; }
    ~FiringScope() { firing = false; }
  } scope(firing_);
  call.Run();
}

void CConfigurableTimeSource::Stop() {
  ForEachInSubtree([](CStatefulTimeSource& s) {
    auto& source = static_cast<CConfigurableTimeSource&>(s);
    if (source.state_ != TimeSourceState::Initial && source.repetitions_remaining_ != 0) {
      source.state_ = TimeSourceState::Stopped;
      source.elapsed_ = 0;
    }
  });
}

void CConfigurableTimeSource::Reset() {
  SetStateRecursive(TimeSourceState::Initial);
  elapsed_ = 0;
  repetitions_remaining_ = repetitions_;
  repetitions_completed_ = 0;
}

void CConfigurableTimeSource::Configure(double period, uint32_t units, CScriptRef* callback,
                                        TimeSourceArguments&& arguments, int64_t repetitions,
                                        uint32_t expiry_type) {
  if (units > 1) RaiseErrorFormat("Illegal time source unit type: %d", static_cast<int32_t>(units));
  const auto unit = static_cast<TimeSourceUnits>(units);
  WarnAboutPeriod(period, unit);
  if (!callback) RaiseError("Time source callback must be a method or function");
  if (repetitions == 0 || repetitions < -1) {
    RaiseErrorFormat("Illegal time source repetition value: %" PRId64, repetitions);
  }
  if (expiry_type > 1) RaiseErrorFormat("Illegal time source expiry type: %d", static_cast<int32_t>(expiry_type));

  period_ = StoredPeriod(period, unit);
  units_ = unit;
  repetitions_ = repetitions;
  expiry_type_ = static_cast<TimeSourceExpiryType>(expiry_type);
  AddGCRoot(callback);
  if (callback_) RemoveGCRoot(callback_);
  callback_ = callback;
  arguments_ = std::move(arguments);
  SetStateRecursive(TimeSourceState::Initial);
  elapsed_ = 0;
  repetitions_remaining_ = repetitions;
  repetitions_completed_ = 0;
}

double CConfigurableTimeSource::PeriodInUnits() const {
  const double period = static_cast<double>(period_);
  return units_ == TimeSourceUnits::Seconds ? period / kMicrosPerSecond : period;
}

double CConfigurableTimeSource::TimeRemainingInUnits() const {
  const double remaining = static_cast<double>(std::max<int64_t>(0, period_ - elapsed_));
  return units_ == TimeSourceUnits::Seconds ? remaining / kMicrosPerSecond : remaining;
}

CSelfDestructingTimeSource::CSelfDestructingTimeSource(uint32_t index, CTimeSource* parent)
    : CConfigurableTimeSource(index, parent) {
  kind_ = TimeSourceKind::SelfDestructing;
}

// ---- Lifecycle

void CreateTimeSourceRoots() {
  TimeSourceRoots& w = Roots();
  if (!w.global) w.global = NewRoot<CTimeSource>(TimeSourceKind::Stateless, kGlobalTimeSourceIndex);
  if (!w.game) {
    w.game = NewRoot<CStatefulTimeSource>(TimeSourceKind::Stateful, kGameTimeSourceIndex, TimeSourceState::Active);
  }
  if (!w.call_later) w.call_later = NewRoot<CTimeSource>(TimeSourceKind::Stateless, kCallLaterTimeSourceIndex);
  if (!w.index_map) {
    w.index_map = new std::unordered_map<uint32_t, CTimeSource*>{{kGlobalTimeSourceIndex, w.global},
                                                                 {kGameTimeSourceIndex, w.game}};
  }
}

void DestroyTimeSourceRoots() { Roots().Destroy(); }

void TimeSourceRoots::Destroy() {
  delete std::exchange(global, nullptr);
  delete std::exchange(game, nullptr);
  delete std::exchange(call_later, nullptr);
  delete std::exchange(index_map, nullptr);
}

// ---- The step

void AdvanceTimeSourceRoots(int64_t delta_micros) {
  const TimeSourceRoots& w = Roots();
  if (w.global) w.global->Advance(delta_micros);
  if (w.call_later) w.call_later->Advance(delta_micros);
}

void TimeSourceStep(int64_t budget_micros) {
  const TimeSourceRoots& w = Roots();
  if (w.global) w.global->PropagateDelta();
  if (w.call_later) w.call_later->PropagateDelta();
  if (w.game) {
    w.game->Advance(budget_micros);
    w.game->PropagateDelta();
  }
  // Callbacks run from here on: each pass reads its root again.
  if (w.global) w.global->Dispatch();
  if (w.call_later) w.call_later->Dispatch();
  if (w.game) w.game->Dispatch();
}

// ---- Manager operations

int64_t TimeSourceCreate(uint32_t parent, double period, uint32_t units, CScriptRef* callback,
                         TimeSourceArguments&& arguments, int64_t repetitions, uint32_t expiry_type) {
  CTimeSource* parent_source = LookUp(parent);
  if (!parent_source) return -1;
  std::unique_ptr<CConfigurableTimeSource> source;
  try {
    source = std::make_unique<CConfigurableTimeSource>(TakeNextIndex(), parent_source);
  } catch (const std::bad_alloc&) {
    Log().Log(log::Level::Error, kFailedToCreateSource);
    return -1;
  }
  // A refused configuration throws here and the new source goes with the unwinding.
  source->Configure(period, units, callback, std::move(arguments), repetitions, expiry_type);
  const uint32_t index = source->index();
  Roots().index_map->emplace(index, source.get());
  parent_source->AttachChild(std::move(source));
  return index;
}

int64_t CallLaterCreate(double period, uint32_t units, CScriptRef* callback, bool repeat) {
  CTimeSource* root = Roots().call_later;
  if (!root) {
    Log().Log(log::Level::Error, kNoCallLaterRoot);
    return -1;
  }
  std::unique_ptr<CSelfDestructingTimeSource> source;
  try {
    source = std::make_unique<CSelfDestructingTimeSource>(TakeNextIndex(), root);
  } catch (const std::bad_alloc&) {
    Log().Log(log::Level::Error, kFailedToCreateSource);
    return -1;
  }
  source->Configure(period, units, callback, TimeSourceArguments(), repeat ? -1 : 1,
                    static_cast<uint32_t>(TimeSourceExpiryType::After));
  source->SetStateRecursive(TimeSourceState::Active);
  const uint32_t index = source->index();
  root->AttachChild(std::move(source));
  return index;
}

void TimeSourceDestroy(uint32_t index) {
  CTimeSource* source = LookUp(index);
  if (!source) return;
  if (!IsScriptSource(source)) {
    Log().Log(log::Level::Error, kCannotDestroyBuiltInSource);
    return;
  }
  if (!source->children().empty()) {
    Log().Log(log::Level::Error, "Cannot destroy the time source (index {}) until its children have been destroyed\n",
              index);
    return;
  }
  EraseTimeSourceIndices(*source);
  DestroyOrMark(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSourceDestroyTree(uint32_t index) {
  CTimeSource* source = LookUp(index);
  if (!source) return;
  EraseTimeSourceIndices(*source);
  if (source->FindFiring()) {
    // A root carries no mark itself: only its descendants go.
    source->MarkForDestruction(true);
  } else {
    // A root is its own parent: it deletes all its children and stays.
    source->GetParent()->RemoveChild(source);
  }
}

void CallLaterCancel(uint32_t index) {
  CTimeSource* root = Roots().call_later;
  if (!root) {
    Log().Log(log::Level::Error, kNoCallLaterRoot);
    return;
  }
  CTimeSource* source = root->FindByIndex(index);
  if (!source) {
    Log().Log(log::Level::Error, kMissingTimeSource, index);
    return;
  }
  if (!IsScriptSource(source)) {
    Log().Log(log::Level::Error, kCannotDestroyBuiltInSource);
    return;
  }
  DestroyOrMark(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSourceStart(uint32_t index) {
  ApplyToStateful(index, [](CStatefulTimeSource* s) { s->Start(); });
}

void TimeSourcePause(uint32_t index) {
  ApplyToStateful(index, [](CStatefulTimeSource* s) { s->Pause(); });
}

void TimeSourceResume(uint32_t index) {
  ApplyToStateful(index, [](CStatefulTimeSource* s) { s->Resume(); });
}

void TimeSourceStop(uint32_t index) {
  ApplyToScriptSource(index, "Cannot stop a built-in time source\n", [](CConfigurableTimeSource* s) { s->Stop(); });
}

void TimeSourceReset(uint32_t index) {
  ApplyToScriptSource(index, kCannotResetBuiltInSource, [](CConfigurableTimeSource* s) { s->Reset(); });
}

void TimeSourceReconfigure(uint32_t index, double period, uint32_t units, CScriptRef* callback,
                           TimeSourceArguments&& arguments, int64_t repetitions, uint32_t expiry_type) {
  ApplyToScriptSource(index, kCannotResetBuiltInSource, [&](CConfigurableTimeSource* s) {
    s->Configure(period, units, callback, std::move(arguments), repetitions, expiry_type);
  });
}

double TimeSourceGetPeriod(uint32_t index) {
  return QueryScriptSource<double>(index, [](const CConfigurableTimeSource& s) { return s.PeriodInUnits(); });
}

double TimeSourceGetTimeRemaining(uint32_t index) {
  return QueryScriptSource<double>(index, [](const CConfigurableTimeSource& s) { return s.TimeRemainingInUnits(); });
}

int64_t TimeSourceGetRepsCompleted(uint32_t index) {
  return QueryScriptSource<int64_t>(index, [](const CConfigurableTimeSource& s) { return s.repetitions_completed(); });
}

int64_t TimeSourceGetRepsRemaining(uint32_t index) {
  return QueryScriptSource<int64_t>(index, [](const CConfigurableTimeSource& s) { return s.repetitions_remaining(); });
}

int64_t TimeSourceGetUnits(uint32_t index) {
  return QueryScriptSource<int64_t>(index,
                                    [](const CConfigurableTimeSource& s) { return static_cast<int64_t>(s.units()); });
}

int64_t TimeSourceGetParent(uint32_t index) {
  return QueryScriptSource<int64_t>(index, [](const CConfigurableTimeSource& s) {
    return static_cast<int64_t>(s.parent()->index());
  });
}

int64_t TimeSourceGetState(uint32_t index) {
  CTimeSource* source = LookUp(index);
  if (!source || !IsStateful(source)) return -1;
  return static_cast<int64_t>(static_cast<CStatefulTimeSource*>(source)->state());
}

std::optional<std::vector<uint32_t>> TimeSourceGetChildren(uint32_t index) {
  CTimeSource* source = LookUp(index);
  if (!source) return std::nullopt;
  std::vector<uint32_t> indices;
  indices.reserve(source->children().size());
  for (const auto& child : source->children()) indices.push_back(child->index());
  return indices;
}

bool TimeSourceExists(uint32_t index) { return FindInMap(index) != nullptr; }

}  // namespace zt
