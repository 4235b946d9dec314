// Input tests with a game window: a runtime of its own with the input started and a window on SDL's dummy
// video driver, and a back end that counts the calls the pump makes into SDL.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/runtime.h"
#include "input/input.h"
#include "input/input_world.h"
#include "platform/input_backend.h"
#include "jobs/async_queue.h"
#include "window/runtime_framework.h"

namespace zt::testing {

// Forwards every call to SDL's back end and counts it by name; cursors are faked, and a fake controller can
// stand in for the controllers the machine lacks.
class CountingBackend final : public platform::InputBackend {
 public:
  explicit CountingBackend(std::unique_ptr<platform::InputBackend> real) : real_(std::move(real)) {}

  int calls(const std::string& name) const {
    const auto found = calls_.find(name);
    return found == calls_.end() ? 0 : found->second;
  }
  // Cursor, pointer-mode and controller calls only: the calls a request may cause.
  int request_calls() const {
    int total = 0;
    for (const char* name : {"SetRelativeMouseMode", "ForceRelativeModeWarp", "ShowCursor", "CreateSystemCursor",
                             "FreeCursor", "SetCursor"}) {
      total += calls(name);
    }
    return total;
  }
  void ResetCounts() { calls_.clear(); }
  // Controllers opened at any device index get this joystick instance id.
  int32_t fake_instance_id = -1;
  // Every mapping text handed to the controller database.
  std::vector<std::string> mappings_added;

  void SetHint(const char* name, const char* value) override { Count("SetHint"), real_->SetHint(name, value); }
  bool InitEvents() override { return Count("InitEvents"), real_->InitEvents(); }
  bool InitControllers() override { return Count("InitControllers"), real_->InitControllers(); }
  bool InitHaptics() override { return Count("InitHaptics"), real_->InitHaptics(); }
  std::string LastError() override { return real_->LastError(); }
  platform::PointerPosition MouseState() override { return Count("MouseState"), real_->MouseState(); }
  platform::PointerPosition GlobalMouseState() override {
    return Count("GlobalMouseState"), real_->GlobalMouseState();
  }
  platform::PointerPosition RelativeMouseState() override {
    return Count("RelativeMouseState"), real_->RelativeMouseState();
  }
  bool PollEvent(platform::InputEvent* event) override { return Count("PollEvent"), real_->PollEvent(event); }
  void ReleaseEvent(platform::InputEvent& event) override { real_->ReleaseEvent(event); }
  void PushBack(const platform::InputEvent& event) override { Count("PushBack"), real_->PushBack(event); }
  void SetRelativeMouseMode(bool on) override {
    Count("SetRelativeMouseMode");
    Count(on ? "SetRelativeMouseMode on" : "SetRelativeMouseMode off");
    real_->SetRelativeMouseMode(on);
  }
  void ForceRelativeModeWarp() override { Count("ForceRelativeModeWarp"), real_->ForceRelativeModeWarp(); }
  void ShowCursor(bool show) override { Count(show ? "ShowCursor" : "HideCursor"), real_->ShowCursor(show); }
  // Cursors are tokens of the fake: the dummy video driver makes none.
  void* CreateSystemCursor(platform::SystemCursor cursor) override {
    Count("CreateSystemCursor");
    cursors_.push_back(std::make_unique<char>(static_cast<char>(cursor)));
    return cursors_.back().get();
  }
  void FreeCursor(void* cursor) override { Count("FreeCursor"); }
  void SetCursor(void* cursor) override { Count("SetCursor"); }
  bool WindowSizeOf(uint32_t window_id, platform::WindowSize* size) override {
    return real_->WindowSizeOf(window_id, size);
  }
  bool OpenController(int32_t device_index, platform::ControllerInfo* info) override {
    Count("OpenController");
    if (fake_instance_id < 0) return real_->OpenController(device_index, info);
    *info = platform::ControllerInfo{};
    info->controller = this;
    info->instance_id = fake_instance_id;
    info->buttons = 15, info->axes = 6, info->hats = 1;
    return true;
  }
  void CloseController(void* controller) override {
    Count("CloseController");
    if (controller != this) real_->CloseController(controller);
  }
  void CloseHaptic(void* haptic) override { Count("CloseHaptic"), real_->CloseHaptic(haptic); }
  std::string ControllerName(void* controller) override {
    return controller == this ? "fake" : real_->ControllerName(controller);
  }
  std::string ControllerMapping(void* controller) override {
    return controller == this ? "" : real_->ControllerMapping(controller);
  }
  std::string GuidString(const std::array<uint8_t, 16>& guid) override { return real_->GuidString(guid); }
  bool AddControllerMapping(const std::string& mapping) override {
    mappings_added.push_back(mapping);
    return real_->AddControllerMapping(mapping);
  }
  bool Rumble(void* controller, uint16_t low, uint16_t high, uint32_t duration_ms) override {
    Count("Rumble");
    return controller != this && real_->Rumble(controller, low, high, duration_ms);
  }
  std::string ClipboardText() override { return real_->ClipboardText(); }
  bool HasClipboardText() override { return real_->HasClipboardText(); }
  void SetClipboardText(const std::string& text) override { real_->SetClipboardText(text); }
  void WarpMouseGlobal(int32_t x, int32_t y) override { Count("WarpMouseGlobal"), real_->WarpMouseGlobal(x, y); }
  bool NumLock() override { return real_->NumLock(); }
  void SetNumLock(bool on) override { Count("SetNumLock"), real_->SetNumLock(on); }
  bool PushSynthesisedKey(int32_t key, bool down) override {
    return Count("PushSynthesisedKey"), real_->PushSynthesisedKey(key, down);
  }

 private:
  int Count(const std::string& name) { return ++calls_[name]; }

  std::unique_ptr<platform::InputBackend> real_;
  std::map<std::string, int> calls_;
  std::vector<std::unique_ptr<char>> cursors_;
};

// A runtime with the input started, a game window on the dummy driver and the counting back end.
class InputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", VideoDriver(), 1);
    runtime_ = std::make_unique<RuntimeScope>();
    // Controllers coming and going post async events, whose payload maps live on the heap.
    GCHeap::Create(0);
    StartInput();
    InputWorld& world = GetInputWorld();
    auto counting = std::make_unique<CountingBackend>(std::move(world.backend));
    backend_ = counting.get();
    world.backend = std::move(counting);
    // The framework's start as the frame driver runs it for input: the window, then the input back end.
    FrameworkStart(640, 480, PlatformSettings{});
    ASSERT_NE(GetPlatformWindowOrNull(), nullptr);
    native::InitInputSubsystem();
    window_id_ = platform::WindowIdOf(*GetPlatformWindowOrNull());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    backend_->ResetCounts();
  }
  void TearDown() override {
    // The events still queued go, without running, before the heap their maps live on.
    PollAsyncHandlers([](int32_t) {});
    GCHeap::Destroy(true);
    runtime_.reset();
    SDL_Quit();
  }

  virtual const char* VideoDriver() const { return "dummy"; }

  // One frame's input: begin, pump, end.
  void Frame(bool discard = false) {
    DispatchInputFrameBegin();
    PumpSDLEvents(discard);
    DispatchInputFrameEnd();
  }
  InputState& state() { return InputState::Get(); }

  std::unique_ptr<RuntimeScope> runtime_;
  CountingBackend* backend_ = nullptr;
  uint32_t window_id_ = 0;
};

inline void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

inline SDL_Event KeyEvent(bool down, uint32_t window_id, SDL_Scancode scancode, SDL_Keycode symbol,
                          uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window_id;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = symbol;
  e.key.keysym.mod = mod;
  return e;
}

inline SDL_Event MouseButton(bool down, uint8_t button, uint8_t clicks) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  return e;
}

}  // namespace zt::testing
