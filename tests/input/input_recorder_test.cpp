// Input recording and playback over the platform event lists, with a save area and bundle in a temporary
// folder: the file's bytes, the filter, replay order and step alignment, damaged files, failed saves, and
// live input dropped while a playback runs. Expected files are built here byte by byte from the layout.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "input/input_recorder.h"
#include "input_test_support.h"
#include "sandbox/sandbox.h"

namespace zt {
namespace {

// Keeps a copy of every message logged through the default logger, so a test can compare whole
// lines. The text comes as a pointer and a length, and both go into the copy; its trailing newline
// stays, which is why expected lines end in \n.
class LineSink : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.emplace_back(m.text, m.length); }
  void Flush() override {}
  std::vector<std::string> lines;
};

// The sink joins the default logger once, on the first call, and the static pointer keeps it alive
// for the rest of the process. Its lines therefore outlive a test, so SetUp clears them.
LineSink& Logs() {
  static const std::shared_ptr<LineSink> sink = [] {
    auto made = std::make_shared<LineSink>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  return *sink;
}

// Little-endian bytes, as the layout has them.
class Bytes {
 public:
  // The template argument decides how many bytes are written, so callers spell it out for
  // literals: Put(0) would write an int's four bytes where a kind takes one.
  template <class T>
  Bytes& Put(T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    data.append(raw, sizeof(T));
    return *this;
  }
  Bytes& Text(const std::string& text, bool terminated = true) {
    data += text;
    if (terminated) data.push_back('\0');
    return *this;
  }
  // Magic, a zero generator block, and the counts.
  static Bytes Header(uint64_t frames, uint64_t events) {
    // The header comes to 92 bytes: 4 of magic, 18 * 4 = 72 of generator block, then the frame
    // count at byte 76 and the event count at byte 84. The offsets in the tests below rest on
    // these sizes.
    Bytes b;
    b.Put<uint32_t>(0x0A0A0101);
    for (int i = 0; i < 18; ++i) b.Put<uint32_t>(0);
    return b.Put<uint64_t>(frames).Put<uint64_t>(events);
  }
  // A whole key record of 13 bytes: an 8-byte frame stamp, a 1-byte kind and a 4-byte key. The
  // first record after a header starts at 92 and the second at 105.
  Bytes& Key(uint64_t frame, uint8_t kind, int32_t key) { return Put(frame).Put(kind).Put(key); }
  std::string data;
};

class InputRecorderTest : public testing::InputWindowTest {
 protected:
  // The base class goes first, since the nodes made here hang on event lists that need its runtime
  // and started input. The starting directory is stored before anything can fail, so TearDown has
  // it to go back to.
  void SetUp() override {
    InputWindowTest::SetUp();
    start_ = std::filesystem::current_path();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // canonical then reads the finished name from it.
    std::string pattern = (std::filesystem::temp_directory_path() / "zt_recorder_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(root_ / "w/assets");
    SetWorkingDirectory(root_ / "w");
    SetSaveLocation(root_ / "d/Game");
    SetupSaveArea("Game");
    Logs().lines.clear();
    // What every list's later handlers see, stamped with the step it arrived in.
    PlatformEventSignals& e = GetPlatformEvents();
    // The step is read through this when an event arrives, not when the node is made, so each line
    // carries the count of that moment. Events sent before the first Step are stamped 0.
    const auto note = [this](std::string text) { seen_.push_back(std::to_string(step_) + " " + text); };
    nodes_.key_down = std::make_unique<EventHandlerNode<KeyboardEvent>>(
        e.key_down, 0, [note](KeyboardEvent& k) { note("down " + std::to_string(k.key)); });
    nodes_.key_up = std::make_unique<EventHandlerNode<KeyboardEvent>>(
        e.key_up, 0, [note](KeyboardEvent& k) { note("up " + std::to_string(k.key)); });
    nodes_.motion = std::make_unique<EventHandlerNode<MouseMotionEvent>>(e.mouse_motion, 0, [note](MouseMotionEvent& m) {
      note("motion " + std::to_string(m.mouse) + " " + std::to_string(m.x) + " " + std::to_string(m.y) + " " +
           std::to_string(m.screen_x) + " " + std::to_string(m.screen_y) + " " + std::to_string(m.relative_x) +
           " " + std::to_string(m.relative_y));
    });
    nodes_.button = std::make_unique<EventHandlerNode<MouseButtonEvent>>(
        e.mouse_button_down, 0,
        [note](MouseButtonEvent& b) { note("button " + std::to_string(b.mouse) + " " + std::to_string(b.button)); });
    nodes_.wheel = std::make_unique<EventHandlerNode<MouseWheelEvent>>(e.mouse_wheel, 0, [note](MouseWheelEvent& w) {
      note("wheel " + std::to_string(w.x) + " " + std::to_string(w.y));
    });
    nodes_.text = std::make_unique<EventHandlerNode<TextInputEvent>>(
        e.text_input, 0, [note](TextInputEvent& t) { note("text " + t.text); });
    nodes_.edit = std::make_unique<EventHandlerNode<TextEditEvent>>(e.text_edit, 0, [note](TextEditEvent& t) {
      note("edit " + std::to_string(t.length) + " " + std::to_string(t.start) + " " + t.text);
    });
    nodes_.connect = std::make_unique<EventHandlerNode<GamepadConnectEvent>>(
        e.gamepad_connect, 0, [note](GamepadConnectEvent& g) {
          note("connect " + std::to_string(g.pad) + " " + std::to_string(g.buttons) + " " + std::to_string(g.axes) +
               " " + std::to_string(g.hats));
        });
    nodes_.axis = std::make_unique<EventHandlerNode<GamepadAxisMotionEvent>>(
        e.gamepad_axis_motion, 0, [note](GamepadAxisMotionEvent& a) {
          note("axis " + std::to_string(a.pad) + " " + std::to_string(a.axis) + " " + std::to_string(a.value));
        });
    nodes_.pad_up = std::make_unique<EventHandlerNode<GamepadButtonEvent>>(
        e.gamepad_button_up, 0,
        [note](GamepadButtonEvent& g) { note("pad up " + std::to_string(g.pad) + " " + std::to_string(g.button)); });
  }
  void TearDown() override {
    // The nodes unhook while the runtime still stands; their handlers also point into this
    // fixture. The working directory goes back to the start before the temporary folder that
    // contains it is removed.
    nodes_ = {};
    InputWindowTest::TearDown();
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(root_);
  }

  InputRecorder& recorder() { return GetInputRecorder(); }
  std::string SavePath(const std::string& name) const { return (root_ / "d/Game" / name).string(); }
  std::string BundlePath(const std::string& name) const { return (root_ / "w/assets" / name).string(); }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // a playback started next reads all of it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives a marker text, so a missing file can't pass for an empty
    // one.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
  }
  // The step hooks of one step (the recorder's among them).
  void Step() {
    // The count goes up before the hooks run, so an event replayed inside the first hook is noted
    // with step 1, not 0.
    ++step_;
    GetHookLists().step_callbacks.Run();
  }

  // Sends one event of every recordable kind, and a touch.
  static void SendOneOfEach() {
    // Sends the thirteen recordable events in the order of their kind numbers, 0 to 12, so an
    // unfiltered recording lists its kinds in ascending order. The fixture listens for ten of
    // them: mouse button up, gamepad disconnect and gamepad button down leave no line in seen_.
    PlatformEventSignals& e = GetPlatformEvents();
    KeyboardEvent key;
    key.key = 65;
    e.key_down.Run(key);
    e.key_up.Run(key);
    MouseMotionEvent motion;
    motion.mouse = 1, motion.x = 10, motion.y = -20, motion.screen_x = 110, motion.screen_y = 120;
    motion.relative_x = 3, motion.relative_y = -4;
    e.mouse_motion.Run(motion);
    MouseButtonEvent button;
    button.mouse = 2, button.button = 3, button.extra_clicks = 1;
    e.mouse_button_down.Run(button);
    e.mouse_button_up.Run(button);
    MouseWheelEvent wheel;
    wheel.x = 0.5f, wheel.y = -2;
    e.mouse_wheel.Run(wheel);
    TextEditEvent edit;
    edit.text = "compose", edit.start = 2, edit.length = 4;
    e.text_edit.Run(edit);
    TextInputEvent text;
    // Holds a two-byte UTF-8 character, so the text must come through as bytes, not as one byte
    // for each character.
    text.text = "h\xC3\xA9";
    e.text_input.Run(text);
    GamepadConnectEvent connect;
    connect.pad = 1, connect.buttons = 15, connect.axes = 6, connect.hats = 1;
    e.gamepad_connect.Run(connect);
    GamepadDisconnectEvent disconnect;
    disconnect.pad = 1;
    e.gamepad_disconnect.Run(disconnect);
    GamepadAxisMotionEvent axis;
    axis.pad = 0, axis.axis = 32786, axis.value = -0.123456789;
    e.gamepad_axis_motion.Run(axis);
    GamepadButtonEvent pad;
    pad.pad = 0, pad.button = 32770;
    e.gamepad_button_down.Run(pad);
    e.gamepad_button_up.Run(pad);
    // The touch is there to be left out: even with filter 7 the file must hold thirteen records
    // and not fourteen.
    TouchEvent touch;
    e.touch_down.Run(touch);
  }

  // The kinds of a file's records, walked with the layout's payload sizes.
  static std::vector<int> Kinds(const std::string& file) {
    // Steps from record to record without reading payloads. A key record at 92 has its kind at 100
    // and 4 payload bytes from 101, so the next one starts at 105. Kinds 6 and 7 end in a
    // NUL-terminated text, which is skipped after the fixed part.
    std::vector<int> kinds;
    size_t at = kInputRecordingHeaderSize;
    const auto skip_text = [&] { at = file.find('\0', at) + 1; };
    constexpr size_t kFixed[] = {4, 4, 28, 8, 8, 12, 8, 0, 16, 4, 16, 8, 8};
    while (at + 9 <= file.size()) {
      const int kind = static_cast<uint8_t>(file[at + 8]);
      kinds.push_back(kind);
      at += 9;
      // A kind above 12 has no entry in the size table, so the next record can't be found; the
      // kind is still listed.
      if (kind > 12) break;
      at += kFixed[kind];
      if (kind == 6 || kind == 7) skip_text();
    }
    return kinds;
  }
  static uint64_t U64At(const std::string& file, size_t at) {
    uint64_t v = 0;
    // Copied rather than read through a pointer cast, because the counts sit at 76 and 84, which
    // are not multiples of 8.
    std::memcpy(&v, file.data() + at, sizeof v);
    return v;
  }

  // Owns the listening nodes as one value, so that assigning an empty one in TearDown unhooks them
  // all.
  struct Nodes {
    std::unique_ptr<EventHandlerNode<KeyboardEvent>> key_down, key_up;
    std::unique_ptr<EventHandlerNode<MouseMotionEvent>> motion;
    std::unique_ptr<EventHandlerNode<MouseButtonEvent>> button;
    std::unique_ptr<EventHandlerNode<MouseWheelEvent>> wheel;
    std::unique_ptr<EventHandlerNode<TextInputEvent>> text;
    std::unique_ptr<EventHandlerNode<TextEditEvent>> edit;
    std::unique_ptr<EventHandlerNode<GamepadConnectEvent>> connect;
    std::unique_ptr<EventHandlerNode<GamepadAxisMotionEvent>> axis;
    std::unique_ptr<EventHandlerNode<GamepadButtonEvent>> pad_up;
  } nodes_;
  // One line for each event heard, as the step number, a space and the event's fields, in order of
  // arrival.
  std::vector<std::string> seen_;
  int step_ = 0;
  std::filesystem::path start_, root_;
};

TEST_F(InputRecorderTest, AnEmptyRecordingIsTheHeaderAlone) {
  // Saving while idle is refused and creates no file. Once a recording runs, a second start of
  // either sort is refused as well and leaves the running one as it was.
  EXPECT_EQ(recorder().Save("idle.rec"), InputRecorder::kNotRecording);
  EXPECT_FALSE(std::filesystem::exists(SavePath("idle.rec")));
  ASSERT_EQ(recorder().StartRecording(7), 0);
  EXPECT_EQ(recorder().StartRecording(1), InputRecorder::kNotIdle);
  EXPECT_EQ(recorder().StartPlayback("idle.rec"), InputRecorder::kNotIdle);
  Step();
  Step();
  ASSERT_EQ(recorder().Save("empty.rec"), 0);
  EXPECT_EQ(recorder().state(), InputRecorder::kIdle);
  const std::string file = ReadFile(SavePath("empty.rec"));
  ASSERT_EQ(file.size(), 92u);
  // The magic 0x0A0A0101 with its lowest byte first. The length is passed with the literal so that
  // exactly four bytes are compared.
  EXPECT_EQ(file.substr(0, 4), std::string("\x01\x01\x0A\x0A", 4));
  // The generator block is seed 0's state: seed and index 0, state words not all 0.
  EXPECT_EQ(file.substr(4, 8), std::string(8, '\0'));
  EXPECT_NE(file.substr(12, 64), std::string(64, '\0'));
  // Two steps ran between start and save, and they count as frames although no event came in.
  EXPECT_EQ(U64At(file, 76), 2u);
  EXPECT_EQ(U64At(file, 84), 0u);
}

TEST_F(InputRecorderTest, TheFilterAdmitsItsFamiliesOnly) {
  // The filter is a set of bits: 1 admits mouse kinds, 2 gamepad kinds and 4 keys and text. A
  // filter of 0 still makes a valid recording, with frames and no events.
  struct Case {
    uint32_t filter;
    std::vector<int> kinds;
  } cases[] = {
      {4, {0, 1, 6, 7}},
      {1, {2, 3, 4, 5}},
      {2, {8, 9, 10, 11, 12}},
      {0, {}},
      {7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ASSERT_EQ(recorder().StartRecording(c.filter), 0);
    SendOneOfEach();
    Step();
    // A successful save returns the recorder to idle, which lets the next case start; it also
    // writes over the same file, so nothing of the previous case may remain in it.
    ASSERT_EQ(recorder().Save("filtered.rec"), 0);
    const std::string file = ReadFile(SavePath("filtered.rec"));
    EXPECT_EQ(Kinds(file), c.kinds);
    EXPECT_EQ(U64At(file, 76), 1u);
    // The header counts the events admitted, not those sent.
    EXPECT_EQ(U64At(file, 84), c.kinds.size());
  }
}

TEST_F(InputRecorderTest, PlaybackGivesTheHandlersWhatTheyGotWhenRecorded) {
  ASSERT_EQ(recorder().StartRecording(7), 0);
  SendOneOfEach();  // stamped 0
  Step();
  Step();
  KeyboardEvent key;
  key.key = 90;
  GetPlatformEvents().key_down.Run(key);  // stamped 2
  Step();
  ASSERT_EQ(recorder().Save("all.rec"), 0);
  const std::vector<std::string> recorded = seen_;
  // Ten lines come from SendOneOfEach and the eleventh from key 90.
  ASSERT_EQ(recorded.size(), 11u);  // the lists the test listens on

  seen_.clear();
  step_ = 0;
  state().Clear();
  // Clear keeps mouse positions, so the 10 left by the recording would satisfy the check on
  // mice[1].x below even if the replay never reached the input state.
  state().mice[1].x = 0;
  ASSERT_EQ(recorder().StartPlayback("all.rec"), 0);
  EXPECT_EQ(recorder().StartRecording(7), InputRecorder::kNotIdle);
  for (int i = 0; i < 4; ++i) Step();
  // Events stamped n replay in the hook of the (n + 1)th step after the start: one step later than they
  // arrived while recording.
  std::vector<std::string> replayed;
  // Takes one off each step number before comparing: "3 down 90" becomes "2 down 90", as it was
  // noted while recording.
  for (const std::string& line : seen_) {
    const size_t space = line.find(' ');
    replayed.push_back(std::to_string(std::stoi(line.substr(0, space)) - 1) + line.substr(space));
  }
  EXPECT_EQ(replayed, recorded);
  // The input state's own handlers ran too.
  EXPECT_TRUE(state().CheckKey(90));
  EXPECT_EQ(state().mice[1].x, 10);
  // The file has 3 frames: after four hooks the playback is still on, and the fifth ends it.
  EXPECT_EQ(recorder().state(), InputRecorder::kPlaying);
  Step();
  EXPECT_EQ(recorder().state(), InputRecorder::kIdle);  // the first hook past the last frame ends it
}

TEST_F(InputRecorderTest, AnEventStampedEarlierReplaysAheadOfTheNextStepsOwn) {
  Bytes file = Bytes::Header(4, 3);
  // The record stamped 0 stands behind one stamped 1, so its own step has passed when playback
  // gets to it. It is neither dropped nor replayed along with 65 in step 2, but comes in step 3,
  // just before 67.
  file.Key(1, 0, 65).Key(0, 0, 66).Key(2, 0, 67);
  WriteFile(BundlePath("order.rec"), file.data);  // the bundle serves what the save area lacks
  ASSERT_EQ(recorder().StartPlayback("order.rec"), 0);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(seen_, (std::vector<std::string>{"2 down 65", "3 down 66", "3 down 67"}));
}

TEST_F(InputRecorderTest, ABadMagicLeavesItIdleAndLeavesNothingInTheNextRecording) {
  Bytes file = Bytes::Header(1, 0);
  file.data[0] = 2;
  // The extra bytes make leftovers visible: if any of the rejected file stayed in the recorder's
  // buffer, the recording saved at the end would be longer than its 92-byte header.
  file.data += std::string(300, 'x');
  WriteFile(SavePath("magic.rec"), file.data);
  EXPECT_EQ(recorder().StartPlayback("magic.rec"), InputRecorder::kBadMagic);
  // A file found in neither place gives the same result as a wrong magic, and neither case logs a
  // line.
  EXPECT_EQ(recorder().StartPlayback("missing.rec"), InputRecorder::kBadMagic);
  EXPECT_EQ(recorder().state(), InputRecorder::kIdle);
  EXPECT_TRUE(Logs().lines.empty());
  ASSERT_EQ(recorder().StartRecording(7), 0);
  ASSERT_EQ(recorder().Save("after.rec"), 0);
  EXPECT_EQ(ReadFile(SavePath("after.rec")).size(), 92u);
}

TEST_F(InputRecorderTest, ADamagedFileStopsAtTheDamageKeepingEarlierEvents) {
  // The damage offset is where the field that can't be read begins, not where the file ends. A
  // header cut at 54 bytes breaks in the generator word at 4 + 12 * 4 = 52. In the last case the
  // stamp, kind and first motion field take 8 + 1 + 4 bytes, so the missing second field is at 92
  // + 13 = 105.
  struct Case {
    const char* name;
    std::string bytes;
    size_t damaged_at;
    std::vector<std::string> seen;
  } cases[] = {
      {"truncated header", Bytes::Header(1, 0).data.substr(0, 54), 52, {}},
      {"a billion events in 93 bytes", Bytes::Header(5, 1000000000).Put<uint8_t>(0).data, 92, {}},
      {"kind 13", Bytes::Header(5, 2).Key(0, 0, 65).Put<uint64_t>(0).Put<uint8_t>(13).data, 113, {"1 down 65"}},
      {"a text without its NUL", Bytes::Header(5, 1).Put<uint64_t>(0).Put<uint8_t>(7).Text("abc", false).data, 101,
       {}},
      {"more events than records", Bytes::Header(5, 3).Key(0, 0, 65).Key(1, 0, 66).data, 118,
       {"1 down 65", "2 down 66"}},
      {"a payload cut short", Bytes::Header(5, 1).Put<uint64_t>(0).Put<uint8_t>(2).Put<int32_t>(1).data, 105, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    step_ = 0;
    Logs().lines.clear();
    WriteFile(SavePath("damaged.rec"), c.bytes);
    recorder().StartPlayback("damaged.rec");
    for (int i = 0; i < 4; ++i) Step();
    // Where the header promises 5 frames, an intact file would still be playing after four steps,
    // so being idle shows that the damage ended it.
    EXPECT_EQ(recorder().state(), InputRecorder::kIdle);
    EXPECT_EQ(seen_, c.seen);
    EXPECT_EQ(Logs().lines, std::vector<std::string>{"Input playback: damaged.rec is damaged at byte " +
                                                     std::to_string(c.damaged_at) + "\n"});
  }
}

TEST_F(InputRecorderTest, AFailedSaveKeepsRecordingForTheNextSave) {
  // A folder already has the name, so writing a file there fails.
  std::filesystem::create_directories(SavePath("taken"));
  ASSERT_EQ(recorder().StartRecording(4), 0);
  KeyboardEvent key;
  key.key = 70;
  GetPlatformEvents().key_down.Run(key);
  Step();
  recorder().Save("taken");
  EXPECT_EQ(recorder().state(), InputRecorder::kRecording);
  // The file layer names the path and the system's message; the recorder says what was not saved.
  ASSERT_EQ(Logs().lines.size(), 2u);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the
  // system's own wording after it is left open.
  EXPECT_EQ(Logs().lines[0].rfind("Error: Failed to write '" + SavePath("taken") + "': ", 0), 0u) << Logs().lines[0];
  EXPECT_EQ(Logs().lines[1].rfind("Input recording: taken was not saved: ", 0), 0u) << Logs().lines[1];
  GetPlatformEvents().key_up.Run(key);
  ASSERT_EQ(recorder().Save("kept.rec"), 0);
  const std::string file = ReadFile(SavePath("kept.rec"));
  // The key press came before the failed save and the release after it. Both are in the file, so
  // the failure neither emptied the buffer nor stopped the recording.
  EXPECT_EQ(Kinds(file), (std::vector<int>{0, 1}));
  EXPECT_EQ(U64At(file, 84), 2u);
}

TEST_F(InputRecorderTest, LiveInputIsDroppedWhilePlaying) {
  // The recording has frames but no events, so the playback stays on without sending a key of its
  // own that could blur the check.
  WriteFile(SavePath("long.rec"), Bytes::Header(3, 0).data);
  ASSERT_EQ(recorder().StartPlayback("long.rec"), 0);
  testing::Push(testing::KeyEvent(true, window_id_, SDL_SCANCODE_B, SDLK_b));
  DispatchInputFrameBegin();
  PumpFrameEvents();
  DispatchInputFrameEnd();
  EXPECT_FALSE(state().CheckKey(66));
  for (int i = 0; i < 5; ++i) Step();
  ASSERT_EQ(recorder().state(), InputRecorder::kIdle);
  // The same key through the same calls now registers, so it was the playback that kept the first
  // press out and not the way the test sends it.
  testing::Push(testing::KeyEvent(true, window_id_, SDL_SCANCODE_B, SDLK_b));
  DispatchInputFrameBegin();
  PumpFrameEvents();
  DispatchInputFrameEnd();
  EXPECT_TRUE(state().CheckKey(66));
}

}  // namespace
}  // namespace zt
