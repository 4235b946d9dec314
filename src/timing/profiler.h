// The scope profiler: named timing scopes of the current step, opened and closed by the main loop and the
// subsystems, written out at the step's end and cleared; and two rings of plotting data (frames per second,
// step times) for the debug overlay. Recording is off until switched on, and then each call is one test.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

namespace zt {

struct ScopeRecord {
  int64_t start = -1;  // microseconds of the profiler's clock
  int64_t stop = -1;
  int16_t depth = 0;   // scopes open when it was opened
  const char* name = nullptr;  // a static text
};

// Receives a frame's scopes: a block per record, then its named values.
class IProfilerWriter {
 public:
  virtual ~IProfilerWriter() = default;
  virtual void BeginBlock(const ScopeRecord& record) = 0;
  virtual void WriteBool(const ScopeRecord& record, const char* key, bool value) = 0;
  virtual void WriteInt64(const ScopeRecord& record, const char* key, int64_t value) = 0;
  virtual void WriteInt(const ScopeRecord& record, const char* key, int32_t value) = 0;
  virtual void WriteDouble(const ScopeRecord& record, const char* key, double value) = 0;
  virtual void WriteFloat(const ScopeRecord& record, const char* key, float value) = 0;
  virtual void WriteString(const ScopeRecord& record, const char* key, const char* value) = 0;
};

// Indented text: "Block Start: NAME\tDuration: Nms" after two spaces per depth, each value "KEY: VALUE" one
// level deeper; numbers in the stream's default formatting.
class StreamProfilerWriter final : public IProfilerWriter {
 public:
  explicit StreamProfilerWriter(std::ostream& out) : out_(out) {}
  void BeginBlock(const ScopeRecord& record) override;
  void WriteBool(const ScopeRecord& record, const char* key, bool value) override;
  void WriteInt64(const ScopeRecord& record, const char* key, int64_t value) override;
  void WriteInt(const ScopeRecord& record, const char* key, int32_t value) override;
  void WriteDouble(const ScopeRecord& record, const char* key, double value) override;
  void WriteFloat(const ScopeRecord& record, const char* key, float value) override;
  void WriteString(const ScopeRecord& record, const char* key, const char* value) override;

 private:
  template <class T>
  void Value(const ScopeRecord& record, const char* key, const T& value);
  std::ostream& out_;
};

// A ring of plotting values: each push gets the next running number; once full, the oldest slot moves on.
template <int32_t N, int32_t Values>
struct ProfilerRing {
  static constexpr int32_t kCapacity = N;
  ProfilerRing() {
    for (int32_t i = 0; i < N; ++i) numbers[static_cast<size_t>(i)] = static_cast<float>(i);
  }
  void Push(const std::array<float, Values>& v);

  int32_t write = 0;
  int32_t start = 0;
  int32_t counter = 0;
  std::array<float, N> numbers{};
  std::array<std::array<float, N>, Values> values{};
};

class Profiler {
 public:
  static constexpr int32_t kMaxScopes = 1024;
  using Clock = int64_t (*)();

  // The runtime's profiler.
  static Profiler& Get();

  void BeginScope(const char* name);
  // Closes the innermost open scope. Scopes past the frame's 1,024 were counted, not recorded: their ends
  // close nothing.
  void EndScope();
  void ResetFrame();
  void WriteScopes(IProfilerWriter& writer) const;
  void AddFrameTime(float value);
  void AddSample(float first, float second);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

  int32_t scope_count() const { return scope_count_; }
  const ScopeRecord& record(int32_t i) const { return records_[static_cast<size_t>(i)]; }
  const ProfilerRing<128, 1>& frame_ring() const { return frame_ring_; }
  const ProfilerRing<1024, 2>& sample_ring() const { return sample_ring_; }

  // The clock scopes read; the game timer's microseconds unless a test sets another.
  Clock clock;

  Profiler();

 private:
  std::vector<ScopeRecord*> open_;
  std::array<ScopeRecord, kMaxScopes> records_{};
  int32_t scope_count_ = 0;
  // Scopes opened past the 1,024 and not yet closed.
  int32_t overflow_open_ = 0;
  ProfilerRing<128, 1> frame_ring_;
  ProfilerRing<1024, 2> sample_ring_;
  bool enabled_ = false;
};

// Opens a scope for the lifetime of the guard.
class ProfilerScope {
 public:
  explicit ProfilerScope(const char* name) { Profiler::Get().BeginScope(name); }
  ~ProfilerScope() { Profiler::Get().EndScope(); }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
};

}  // namespace zt
