// The input recorder: recording handlers at the front of every platform event list write each admitted
// event into a grow buffer; playback reads the loaded file back one step at a time and sends the events
// into the same lists. Reads never pass the loaded bytes: a file that ends early or holds an unknown kind
// is reported as damaged, and playback stops with the events already replayed kept.
#include <bit>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "files/buffer.h"
#include "input/input_recorder.h"
#include "input/input_world.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// Works as a small state machine of idle, recording and playing, where both starts are refused
// unless it is idle. A file is a header (magic, 18 generator words, step total, event total) and
// then records that playback reads as a 64-bit step number, a kind byte and that kind's payload.
// The handler lambdas write payloads and ReplayEvent reads them, so the two must agree on fields,
// types and order. OnStep is the clock of both modes: it counts steps while recording and replays
// the events that are due while playing.
constexpr int32_t kGrowBufferSize = 1024;

log::Logger& Log() { return *log::GetDefaultLogger(); }

template <class Event>
void Dispatch(EventSignal<Event>& signal, Event& event) {
  signal.Run(event);
}

}  // namespace

// Lays out a default generator state as the header stores it: the seed at 0, the index at 1 and
// the sixteen state words at 2 to 17.
InputRecorder::InputRecorder() {
  const RandomState seed_zero;
  generator_[0] = seed_zero.seed();
  generator_[1] = seed_zero.index();
  for (size_t i = 0; i < 16; ++i) generator_[2 + i] = seed_zero.words()[i];
}

InputRecorder::~InputRecorder() = default;

// ---- Writing

void InputRecorder::WriteU8(uint8_t value) { buffer_->Write(BufferValue{kBufferU8, 0, value, nullptr}); }
void InputRecorder::WriteS32(int32_t value) {
  // The cast to 32 unsigned bits stops a negative number from being sign-extended into the wider
  // payload: -1 is passed as 0xFFFFFFFF.
  buffer_->Write(BufferValue{kBufferS32, 0, static_cast<uint32_t>(value), nullptr});
}
void InputRecorder::WriteU32(uint32_t value) { buffer_->Write(BufferValue{kBufferU32, 0, value, nullptr}); }
void InputRecorder::WriteU64(uint64_t value) { buffer_->Write(BufferValue{kBufferU64, 0, value, nullptr}); }
void InputRecorder::WriteF32(float value) {
  // Passes the bit pattern, not a converted number, so the float reads back exactly.
  buffer_->Write(BufferValue{kBufferF32, 0, std::bit_cast<uint32_t>(value), nullptr});
}
void InputRecorder::WriteF64(double value) {
  buffer_->Write(BufferValue{kBufferF64, 0, std::bit_cast<uint64_t>(value), nullptr});
}
// Up to the first NUL, so that the record reads back as one text.
void InputRecorder::WriteText(std::string_view text) {
  // With no NUL, find returns npos and the whole text is kept. "ab", NUL, "cd" is cut to "ab";
  // otherwise ReadText would stop at the inner NUL and take "cd" for the next record.
  text = text.substr(0, text.find('\0'));
  buffer_->Write(BufferValue{kBufferString, static_cast<int32_t>(text.size()), 0, text.data()});
}

int32_t InputRecorder::StartRecording(uint32_t filter) {
  if (state_ != kIdle) return kNotIdle;
  // A fresh buffer: the bytes of a file an earlier playback refused must not trail the recording.
  buffer_ = std::make_unique<IBuffer>(kGrowBufferSize, kBufferGrow, 1);
  filter_ = filter;
  frame_counter_ = 0;
  event_counter_ = 0;
  state_ = kRecording;
  buffer_->Seek(kBufferSeekStart, 0);
  WriteU32(kInputRecordingMagic);
  for (uint32_t word : generator_) WriteU32(word);
  // The magic and 18 words of 4 bytes each put this at byte 76. Save comes back here to fill in
  // the totals.
  header_end_ = buffer_->cursor;
  // Two zeros hold the place of the step and event totals, which are known only when the recording
  // is saved.
  WriteU64(0);
  WriteU64(0);
  return 0;
}

int32_t InputRecorder::Save(std::string_view file_name) {
  if (state_ != kRecording) return kNotRecording;
  // Kept so that a failed save can return to the place where the next event belongs.
  const uint32_t end = buffer_->cursor;
  buffer_->Seek(kBufferSeekStart, static_cast<int32_t>(header_end_));
  WriteU64(frame_counter_);
  WriteU64(event_counter_);
  // Cleared first, so that an error left by some earlier call isn't reported as the reason for
  // this one.
  errno = 0;
  if (!buffer_->Save(file_name, 0, -1)) {
    const char* reason = errno != 0 ? std::strerror(errno) : "the save area refused the name";
    Log().Log(log::Level::Error, "Input recording: {} was not saved: {}\n", file_name, reason);
    // A failed save is logged and the recording goes on. Without this seek the next event would
    // overwrite the first records after the totals. The totals just written do no harm, as the
    // next Save replaces them.
    buffer_->Seek(kBufferSeekStart, static_cast<int32_t>(end));
    return 0;
  }
  state_ = kIdle;
  buffer_.reset();
  return 0;
}

// ---- Reading

bool InputRecorder::ReadBytes(void* out, size_t count) {
  const size_t used = buffer_ ? buffer_->used_size : 0;
  // The first test keeps the subtraction from wrapping, and comparing with what is left avoids an
  // overflowing sum. With 100 bytes used and position 96, a read of 8 fails because only 4 remain.
  // A dropped buffer counts as 0 bytes.
  if (read_position_ > used || count > used - read_position_) {
    Damaged(read_position_);
    return false;
  }
  std::memcpy(out, buffer_->data + read_position_, count);
  read_position_ += count;
  return true;
}

// Needs a loaded buffer, which holds because its callers have just read the kind byte with
// success. The search for the NUL is limited to the loaded bytes.
bool InputRecorder::ReadText(std::string* out) {
  const size_t used = buffer_->used_size;
  const void* nul = read_position_ < used
                        ? std::memchr(buffer_->data + read_position_, 0, used - read_position_)
                        : nullptr;
  if (nul == nullptr) {
    Damaged(read_position_);
    return false;
  }
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (buffer_->data + read_position_));
  out->assign(reinterpret_cast<const char*>(buffer_->data + read_position_), length);
  // Steps over the text and its NUL: for "ab" the position moves by 3.
  read_position_ += length + 1;
  return true;
}

// Also ends the playback, so after a failed read the state is idle and the buffer is gone. Callers
// must return without touching either.
void InputRecorder::Damaged(size_t at) {
  Log().Log(log::Level::Error, "Input playback: {} is damaged at byte {}\n", file_name_, at);
  Stop();
}

void InputRecorder::Stop() {
  state_ = kIdle;
  buffer_.reset();
}

int32_t InputRecorder::StartPlayback(std::string_view file_name) {
  if (state_ != kIdle) return kNotIdle;
  // A fresh buffer each time: nothing of an earlier file can pass for this one.
  buffer_ = std::make_unique<IBuffer>(kGrowBufferSize, kBufferGrow, 1);
  buffer_->Load(file_name, 0, -1, 0);
  file_name_ = std::string(file_name);
  read_position_ = 0;
  uint32_t magic = 0;
  // Checked before the copy, since a file that is missing or shorter than the magic has no 4 bytes
  // to compare. The state is still idle at this point, so a refusal needs no Stop.
  if (buffer_->used_size < sizeof magic) return kBadMagic;
  std::memcpy(&magic, buffer_->data, sizeof magic);
  if (magic != kInputRecordingMagic) return kBadMagic;
  read_position_ = sizeof magic;
  // The header goes into locals first, so a damaged one leaves the recorder's generator words and
  // totals as they were.
  std::array<uint32_t, 18> generator{};
  uint64_t total_frames = 0, total_events = 0, first_frame = 0;
  state_ = kPlaying;  // so that a damaged header leaves it idle
  for (uint32_t& word : generator) {
    if (!Read(&word)) return kDamaged;
  }
  if (!Read(&total_frames) || !Read(&total_events)) return kDamaged;
  // A file without events ends after the totals, and reading a step number there would report it
  // as damaged.
  if (total_events > 0 && !Read(&first_frame)) return kDamaged;
  generator_ = generator;
  total_frames_ = total_frames;
  total_events_ = total_events;
  next_event_frame_ = first_frame;
  frame_counter_ = 0;
  event_counter_ = 0;
  return 0;
}

void InputRecorder::OnStep() {
  switch (state_) {
    case kIdle:
      return;
    case kRecording:
      ++frame_counter_;
      return;
    case kPlaying:
      // With a total of 3, steps 0, 1 and 2 can replay events, step 3 passes this test but replays
      // nothing, and step 4 stops. Playback goes on through steps after the last event, and live
      // input stays dropped for that time.
      if (total_frames_ < frame_counter_) {
        Stop();
        return;
      }
      ReplayFrame(frame_counter_);
      // A damaged record has stopped playback: nothing left to count.
      if (state_ == kPlaying) ++frame_counter_;
      return;
  }
}

bool InputRecorder::ReadNextFrame() { return Read(&next_event_frame_); }

void InputRecorder::ReplayFrame(uint64_t frame) {
  // The usual way out: the next record's step number has been read ahead, so a step with no event
  // due costs one comparison and reads nothing.
  if (frame >= total_frames_ || event_counter_ >= total_events_ || next_event_frame_ > frame) return;
  // Events stamped with an earlier step than this one go first, in file order, then this step's own.
  while (state_ == kPlaying && next_event_frame_ < frame) {
    // The order of the tests matters. After the last event no step number follows, so the count is
    // checked before ReadNextFrame, which would otherwise run off the end and report damage.
    if (!ReplayEvent() || event_counter_ >= total_events_ || !ReadNextFrame()) return;
  }
  // If stamps 5, 3 follow each other, step 5 replays the first and leaves this loop at 3; step 6
  // then picks that one up in the loop above.
  while (state_ == kPlaying && next_event_frame_ == frame) {
    if (!ReplayEvent() || event_counter_ >= total_events_ || !ReadNextFrame()) return;
  }
}

// One record: the kind, its payload, then the event through its list. False when the record is damaged.
bool InputRecorder::ReplayEvent() {
  PlatformEventSignals& events = GetPlatformEvents();
  // Remembered so that an unknown kind is reported at its own byte and not at the one after it.
  const size_t record_start = read_position_;
  uint8_t kind = 0;
  if (!Read(&kind)) return false;
  switch (kind) {
    case kRecordKeyDown:
    case kRecordKeyUp: {
      KeyboardEvent event;
      if (!Read(&event.key)) return false;
      // Replayed events go through the same lists as live ones, so the input state changes through
      // the same handlers.
      Dispatch(kind == kRecordKeyDown ? events.key_down : events.key_up, event);
      break;
    }
    case kRecordMouseMotion: {
      MouseMotionEvent event;
      // The seven fields come in the order in which the recording handler lists them. Changing one
      // side alone would shift the rest of the file.
      if (!Read(&event.mouse) || !Read(&event.x) || !Read(&event.y) || !Read(&event.screen_x) ||
          !Read(&event.screen_y) || !Read(&event.relative_x) || !Read(&event.relative_y)) {
        return false;
      }
      Dispatch(events.mouse_motion, event);
      break;
    }
    case kRecordMouseDown:
    case kRecordMouseUp: {
      MouseButtonEvent event;
      if (!Read(&event.mouse) || !Read(&event.button)) return false;
      Dispatch(kind == kRecordMouseDown ? events.mouse_button_down : events.mouse_button_up, event);
      break;
    }
    case kRecordMouseWheel: {
      MouseWheelEvent event;
      if (!Read(&event.mouse) || !Read(&event.x) || !Read(&event.y)) return false;
      Dispatch(events.mouse_wheel, event);
      break;
    }
    case kRecordTextEdit: {
      TextEditEvent event;
      if (!Read(&event.length) || !Read(&event.start) || !ReadText(&event.text)) return false;
      Dispatch(events.text_edit, event);
      break;
    }
    case kRecordTextInput: {
      TextInputEvent event;
      if (!ReadText(&event.text)) return false;
      Dispatch(events.text_input, event);
      break;
    }
    case kRecordPadConnect: {
      GamepadConnectEvent event;
      if (!Read(&event.pad) || !Read(&event.buttons) || !Read(&event.axes) || !Read(&event.hats)) return false;
      Dispatch(events.gamepad_connect, event);
      break;
    }
    case kRecordPadDisconnect: {
      GamepadDisconnectEvent event;
      if (!Read(&event.pad)) return false;
      Dispatch(events.gamepad_disconnect, event);
      break;
    }
    case kRecordPadAxis: {
      GamepadAxisMotionEvent event;
      if (!Read(&event.pad) || !Read(&event.axis) || !Read(&event.value)) return false;
      Dispatch(events.gamepad_axis_motion, event);
      break;
    }
    case kRecordPadDown:
    case kRecordPadUp: {
      GamepadButtonEvent event;
      // The record holds just the pad and the button, so the value is set here and not left
      // without a defined content.
      event.value = 0;
      if (!Read(&event.pad) || !Read(&event.button)) return false;
      Dispatch(kind == kRecordPadDown ? events.gamepad_button_down : events.gamepad_button_up, event);
      break;
    }
    default:
      Damaged(record_start);
      return false;
  }
  // Counted after the dispatch, so a record that couldn't be read isn't included in the total.
  ++event_counter_;
  // A handler may have ended the playback (a script saving or a runtime going down): stop reading.
  return state_ == kPlaying;
}

// ---- The handlers

std::unique_ptr<InputRecorderHandlers> MakeInputRecorderHandlers() {
  PlatformEventSignals& events = GetPlatformEvents();
  constexpr int32_t kFirst = kFirstHookPriority;
  InputRecorder& r = GetInputRecorder();
  const auto key = [&r](InputRecordKind kind) {
    // The kind is captured by value because the outer call has returned by the time an event
    // arrives. The recorder is captured by reference and has to outlive the handlers.
    return [&r, kind](KeyboardEvent& e) {
      r.Record(kRecordKeyboard, kind, [&](InputRecorder& w) { w.WriteS32(e.key); });
    };
  };
  const auto button = [&r](InputRecordKind kind) {
    return [&r, kind](MouseButtonEvent& e) {
      // The comma operator runs the writes from left to right, so the mouse number comes before
      // the button, as ReplayEvent expects.
      r.Record(kRecordMouse, kind, [&](InputRecorder& w) { w.WriteS32(e.mouse), w.WriteS32(e.button); });
    };
  };
  const auto pad_button = [&r](InputRecordKind kind) {
    return [&r, kind](GamepadButtonEvent& e) {
      r.Record(kRecordGamepad, kind, [&](InputRecorder& w) { w.WriteS32(e.pad), w.WriteS32(e.button); });
    };
  };
  return std::unique_ptr<InputRecorderHandlers>(new InputRecorderHandlers{
      {events.key_down, kFirst, key(kRecordKeyDown)},
      {events.key_up, kFirst, key(kRecordKeyUp)},
      {events.mouse_motion, kFirst,
       [&r](MouseMotionEvent& e) {
         r.Record(kRecordMouse, kRecordMouseMotion, [&](InputRecorder& w) {
           for (int32_t v : {e.mouse, e.x, e.y, e.screen_x, e.screen_y, e.relative_x, e.relative_y}) w.WriteS32(v);
         });
       }},
      {events.mouse_button_down, kFirst, button(kRecordMouseDown)},
      {events.mouse_button_up, kFirst, button(kRecordMouseUp)},
      {events.mouse_wheel, kFirst,
       [&r](MouseWheelEvent& e) {
         r.Record(kRecordMouse, kRecordMouseWheel,
                  [&](InputRecorder& w) { w.WriteS32(e.mouse), w.WriteF32(e.x), w.WriteF32(e.y); });
       }},
      // Touches have no kind: their handlers record nothing.
      {events.touch_down, kFirst, [](TouchEvent&) {}},
      {events.touch_up, kFirst, [](TouchEvent&) {}},
      {events.touch_motion, kFirst, [](TouchMotionEvent&) {}},
      {events.text_input, kFirst,
       [&r](TextInputEvent& e) {
         r.Record(kRecordKeyboard, kRecordTextInput, [&](InputRecorder& w) { w.WriteText(e.text); });
       }},
      {events.text_edit, kFirst,
       [&r](TextEditEvent& e) {
         // Length, start, then text: the text has no fixed size and ends at its NUL, so the fixed
         // fields are read before it.
         r.Record(kRecordKeyboard, kRecordTextEdit,
                  [&](InputRecorder& w) { w.WriteS32(e.length), w.WriteS32(e.start), w.WriteText(e.text); });
       }},
      {events.gamepad_connect, kFirst,
       [&r](GamepadConnectEvent& e) {
         r.Record(kRecordGamepad, kRecordPadConnect, [&](InputRecorder& w) {
           for (int32_t v : {e.pad, e.buttons, e.axes, e.hats}) w.WriteS32(v);
         });
       }},
      {events.gamepad_disconnect, kFirst,
       [&r](GamepadDisconnectEvent& e) {
         r.Record(kRecordGamepad, kRecordPadDisconnect, [&](InputRecorder& w) { w.WriteS32(e.pad); });
       }},
      {events.gamepad_axis_motion, kFirst,
       [&r](GamepadAxisMotionEvent& e) {
         // The axis value is written as 64 bits, unlike the wheel's 32-bit floats, and the field
         // that reads it back must have the same width.
         r.Record(kRecordGamepad, kRecordPadAxis,
                  [&](InputRecorder& w) { w.WriteS32(e.pad), w.WriteS32(e.axis), w.WriteF64(e.value); });
       }},
      {events.gamepad_button_down, kFirst, pad_button(kRecordPadDown)},
      {events.gamepad_button_up, kFirst, pad_button(kRecordPadUp)},
      {GetHookLists().step_callbacks, 0, [&r] { r.OnStep(); }},
  });
}

// The recorder is a member of the input world, so this refers to the same object that
// PumpFrameEvents asks whether a playback is running.
InputRecorder& GetInputRecorder() { return GetInputWorld().recorder; }

}  // namespace zt
