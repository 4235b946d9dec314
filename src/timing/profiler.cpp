// The scope profiler and its text writer.
#include "timing/profiler.h"

#include <algorithm>
#include <cstdint>

#include "timing/game_timer.h"
#include "shell/shell_world.h"

namespace zt {

// Records timing scopes for the current step and two rings of plotting values, and prints scopes
// as indented text. BeginScope takes the next record and pushes it on a stack; EndScope stamps the
// top one and pops it, so the calls must pair up and nest. WriteScopes has to run before
// ResetFrame, which sets the record count back to zero.
template <int32_t N, int32_t Values>
void ProfilerRing<N, Values>::Push(const std::array<float, Values>& v) {
  counter += 1;
  numbers[static_cast<size_t>(write)] = static_cast<float>(counter);
  for (int32_t k = 0; k < Values; ++k) values[static_cast<size_t>(k)][static_cast<size_t>(write)] = v[static_cast<size_t>(k)];
  write = write < N - 1 ? write + 1 : 0;
  // Push 129 on a ring of 128 overwrites slot 0 and moves start to 1, the oldest value kept.
  if (counter > N) start = (start + 1) % N;
}

Profiler::Profiler() : clock(GetTimerMicroseconds) {}

Profiler& Profiler::Get() { return GetShellWorld().profiler; }

void Profiler::BeginScope(const char* name) {
  if (!enabled_) return;
  if (scope_count_ >= kMaxScopes) {
    // Scopes past the limit are the innermost ones open, so EndScope counts these down before it
    // touches the stack.
    overflow_open_ += 1;
    return;
  }
  ScopeRecord& r = records_[static_cast<size_t>(scope_count_++)];
  r.start = clock();
  // Records are reused from frame to frame; -1 replaces the old stop until EndScope runs.
  r.stop = -1;
  r.name = name;
  r.depth = static_cast<int16_t>(std::min<size_t>(open_.size() + static_cast<size_t>(overflow_open_), INT16_MAX));
  open_.push_back(&r);
}

void Profiler::EndScope() {
  if (!enabled_) return;
  if (overflow_open_ > 0) {
    overflow_open_ -= 1;
    return;
  }
  // An end that arrives after ResetFrame, with nothing opened since, changes nothing.
  if (open_.empty()) return;
  open_.back()->stop = clock();
  open_.pop_back();
}

void Profiler::ResetFrame() {
  for (ScopeRecord* r : open_) *r = ScopeRecord{};
  open_.clear();
  overflow_open_ = 0;
  scope_count_ = 0;
}

// Records come out in opening order, so a parent precedes its children and depth alone shows the
// nesting.
void Profiler::WriteScopes(IProfilerWriter& writer) const {
  for (int32_t i = 0; i < scope_count_; ++i) {
    const ScopeRecord& r = records_[static_cast<size_t>(i)];
    writer.BeginBlock(r);
    writer.WriteInt64(r, "Start", r.start);
    writer.WriteInt64(r, "Stop", r.stop);
  }
}

void Profiler::AddFrameTime(float value) {
  if (enabled_) frame_ring_.Push({value});
}

void Profiler::AddSample(float first, float second) {
  if (enabled_) sample_ring_.Push({first, second});
}

// ---- The text writer

namespace {
void Indent(std::ostream& out, int32_t units) {
  for (int32_t i = 0; i < units; ++i) out << "  ";
}
}  // namespace

void StreamProfilerWriter::BeginBlock(const ScopeRecord& record) {
  if (record.depth > 0) Indent(out_, record.depth);
  // Microseconds become milliseconds: 2,500 prints as 2.5ms. A null name must not reach the
  // stream, so it prints as empty text.
  out_ << "Block Start: " << (record.name ? record.name : "") << "\tDuration: "
       << static_cast<double>(record.stop - record.start) / 1000.0 << "ms\n";
}

template <class T>
void StreamProfilerWriter::Value(const ScopeRecord& record, const char* key, const T& value) {
  if (record.depth >= 0) Indent(out_, record.depth + 1);
  out_ << key << ": " << value << "\n";
}

void StreamProfilerWriter::WriteBool(const ScopeRecord& r, const char* key, bool value) { Value(r, key, value ? 1 : 0); }
void StreamProfilerWriter::WriteInt64(const ScopeRecord& r, const char* key, int64_t value) { Value(r, key, value); }
void StreamProfilerWriter::WriteInt(const ScopeRecord& r, const char* key, int32_t value) { Value(r, key, value); }
void StreamProfilerWriter::WriteDouble(const ScopeRecord& r, const char* key, double value) { Value(r, key, value); }
void StreamProfilerWriter::WriteFloat(const ScopeRecord& r, const char* key, float value) {
  Value(r, key, static_cast<double>(value));
}
void StreamProfilerWriter::WriteString(const ScopeRecord& r, const char* key, const char* value) {
  Value(r, key, value ? value : "");
}

}  // namespace zt
