// Input recording and playback: the platform input events of each step, stamped with the step number,
// go into a byte buffer that is saved through the save area; playback loads such a file and sends each
// step's events into the same handler lists at the start of the step, while live input is dropped.
// Private to input/.
//
// File layout, little-endian, packed: u32 magic 0x0A0A0101; the generator block (18 u32: seed, index,
// sixteen state words); u64 total frames; u64 total events; then one record per event: u64 frame number,
// u8 kind, the kind's payload (see kinds below).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"

namespace zt {

class IBuffer;

inline constexpr uint32_t kInputRecordingMagic = 0x0A0A0101;
inline constexpr uint64_t kInputRecordingHeaderSize = 92;

// The filter bits scripts pass: the recorder admits mouse kinds under 1, gamepad kinds under 2, key and
// text kinds under 4. Touches are never recorded.
inline constexpr uint32_t kRecordMouse = 1;
inline constexpr uint32_t kRecordGamepad = 2;
inline constexpr uint32_t kRecordKeyboard = 4;

// Record kinds and their payloads (s32 unless named).
enum InputRecordKind : uint8_t {
  kRecordKeyDown = 0,      // key
  kRecordKeyUp = 1,        // key
  kRecordMouseMotion = 2,  // device, x, y, display x, display y, delta x, delta y
  kRecordMouseDown = 3,    // device, button
  kRecordMouseUp = 4,      // device, button
  kRecordMouseWheel = 5,   // device, f32 x, f32 y
  kRecordTextEdit = 6,     // length, start, NUL-terminated text
  kRecordTextInput = 7,    // NUL-terminated text
  kRecordPadConnect = 8,   // pad, buttons, axes, hats
  kRecordPadDisconnect = 9,  // pad
  kRecordPadAxis = 10,     // pad, axis code, f64 value
  kRecordPadDown = 11,     // pad, button code
  kRecordPadUp = 12,       // pad, button code
  kRecordLastKind = kRecordPadUp,
};

class InputRecorder {
 public:
  enum State : uint8_t { kIdle = 0, kPlaying = 1, kRecording = 2 };
  // Results of the core routines; the builtins drop them.
  static constexpr int32_t kNotIdle = -1;
  static constexpr int32_t kNotRecording = -2;
  static constexpr int32_t kBadMagic = -3;
  static constexpr int32_t kDamaged = -4;

  InputRecorder();
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Idle to recording with the filter bits; kNotIdle otherwise.
  int32_t StartRecording(uint32_t filter);
  // Recording: writes the counts and saves the file through the save area, then idle. A refused or
  // failed write is logged and recording goes on, so that another save can succeed.
  int32_t Save(std::string_view file_name);
  // Idle: loads the file (save area, then bundle). kBadMagic leaves it idle; a header that does not fit
  // the file logs the damage and leaves it idle; else playing.
  int32_t StartPlayback(std::string_view file_name);

  // Once per step, before the room update: counts the frame while recording, replays it while playing.
  void OnStep();
  void ReplayFrame(uint64_t frame);

  State state() const { return state_; }
  bool playing() const { return state_ == kPlaying; }
  uint64_t frame_counter() const { return frame_counter_; }
  uint64_t event_counter() const { return event_counter_; }

  // The recording handlers' writer: when recording with the bit set, the stamp, the kind and the
  // payload the callable writes; then the event counts.
  template <class WritePayload>
  void Record(uint32_t family_bit, InputRecordKind kind, WritePayload write_payload) {
    if (state_ != kRecording || (filter_ & family_bit) == 0) return;
    WriteU64(frame_counter_);
    WriteU8(kind);
    write_payload(*this);
    ++event_counter_;
  }
  void WriteU8(uint8_t value);
  void WriteS32(int32_t value);
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);
  void WriteF32(float value);
  void WriteF64(double value);
  void WriteText(std::string_view text);

 private:
  // Bounded reads over the loaded bytes; a read that does not fit marks the file damaged.
  bool ReadBytes(void* out, size_t count);
  template <class T>
  bool Read(T* out) {
    return ReadBytes(out, sizeof(T));
  }
  bool ReadText(std::string* out);
  bool ReplayEvent();
  bool ReadNextFrame();
  // Logs where the file is damaged, frees the buffer and goes idle.
  void Damaged(size_t at);
  void Stop();

  std::unique_ptr<IBuffer> buffer_;
  State state_ = kIdle;
  uint32_t filter_ = 0;
  uint64_t header_end_ = 0;
  uint64_t frame_counter_ = 0;
  uint64_t total_frames_ = 0;
  uint64_t event_counter_ = 0;
  uint64_t total_events_ = 0;
  uint64_t next_event_frame_ = 0;
  size_t read_position_ = 0;
  // The recorder's own generator block: seed 0's state unless a playback loaded another.
  std::array<uint32_t, 18> generator_{};
  std::string file_name_;  // of the playback, for the damage report
};

// The recorder's sixteen recording handlers (first in their lists) and its step hook.
struct InputRecorderHandlers {
  EventHandlerNode<KeyboardEvent> key_down;
  EventHandlerNode<KeyboardEvent> key_up;
  EventHandlerNode<MouseMotionEvent> mouse_motion;
  EventHandlerNode<MouseButtonEvent> mouse_button_down;
  EventHandlerNode<MouseButtonEvent> mouse_button_up;
  EventHandlerNode<MouseWheelEvent> mouse_wheel;
  EventHandlerNode<TouchEvent> touch_down;
  EventHandlerNode<TouchEvent> touch_up;
  EventHandlerNode<TouchMotionEvent> touch_motion;
  EventHandlerNode<TextInputEvent> text_input;
  EventHandlerNode<TextEditEvent> text_edit;
  EventHandlerNode<GamepadConnectEvent> gamepad_connect;
  EventHandlerNode<GamepadDisconnectEvent> gamepad_disconnect;
  EventHandlerNode<GamepadAxisMotionEvent> gamepad_axis;
  EventHandlerNode<GamepadButtonEvent> gamepad_button_down;
  EventHandlerNode<GamepadButtonEvent> gamepad_button_up;
  HookNode step;
};

// Made after the input state's handlers, so that each recording handler runs first in its list.
std::unique_ptr<InputRecorderHandlers> MakeInputRecorderHandlers();

// The installed runtime's recorder.
InputRecorder& GetInputRecorder();

}  // namespace zt
