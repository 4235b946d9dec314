// The platform window of the window builtins' tests: draw's window rows and input's pointer rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform_window.h"

namespace zt::testing {

// Keeps what it is told and reports it back; the size limits as the calls gave them.
class RecordingWindow final : public platform::PlatformWindow {
 public:
  void Show() override { hidden = false; }
  void Hide() override { hidden = true; }
  bool IsFullscreen() const override { return fullscreen; }
  // Both flags are stored as given, so SetFullscreen(false, true) leaves fullscreen_desktop true.
  void SetFullscreen(bool on, bool desktop) override {
    fullscreen = on;
    fullscreen_desktop = desktop;
  }
  bool IsHidden() const override { return hidden; }
  bool HasFocus() const override { return focus; }
  std::string GetCaption() const override { return caption; }
  void SetCaption(const std::string& text) override { caption = text; }
  platform::WindowPoint GetPosition() const override { return {rect.x, rect.y}; }
  // Moves rect, which GetPosition and GetRect read back, and also logs the call, so a test can
  // tell setting the same position again from not setting it.
  void SetPosition(int32_t x, int32_t y) override {
    rect.x = x;
    rect.y = y;
    calls.push_back("position");
  }
  platform::WindowRect GetRect() const override { return rect; }
  platform::WindowSize GetSize() const override { return {rect.width, rect.height}; }
  void SetSize(int32_t width, int32_t height) override {
    rect.width = width;
    rect.height = height;
    calls.push_back("size");
  }
  // Appends each request without clamping rect to it, so repeated or zero limits stay visible in
  // call order.
  void SetMinimumSize(uint32_t width, uint32_t height) override { minimum.push_back({width, height}); }
  void SetMaximumSize(uint32_t width, uint32_t height) override { maximum.push_back({width, height}); }
  // Only logs: rect keeps its place, and GetPosition still answers the old one.
  void Centre() override { calls.push_back("centre"); }
  bool IsBordered() const override { return bordered; }
  void SetBordered(bool on) override { bordered = on; }
  platform::PlatformWindowSource GetNativeSource() const override { return source; }
  int32_t GetRefreshRate() const override { return 75; }
  // The two values differ, so a caller that swaps the axes gets a visibly different answer.
  platform::DisplayDPI GetDPI() const override { return {120.0f, 144.0f}; }
  platform::PlatformWindowEvent PollEvent() override { return {}; }
  bool NextWindowEvent(platform::PlatformWindowEvent*) override { return false; }
  void Maximize() override {}
  void Minimize() override { calls.push_back("minimise"); }
  void Restore() override { calls.push_back("restore"); }
  // Copies the viewed text into an owned string, so the note outlives the caller's buffer.
  void NoteText(std::string_view text) override { notes.emplace_back(text); }
  // Records the warp before answering, so an attempt without focus still lands in warps although
  // the result is false.
  bool WarpMouse(int32_t x, int32_t y) override {
    warps.push_back({x, y});
    return focus;
  }

  // Starts hidden and without focus; WarpMouse therefore returns false until a test sets focus.
  bool hidden = true, fullscreen = false, fullscreen_desktop = false, focus = false, bordered = true;
  std::string caption = "Made in Tessalune";
  platform::WindowRect rect{10, 20, 640, 480};
  std::vector<std::pair<uint32_t, uint32_t>> minimum, maximum;
  std::vector<std::pair<int32_t, int32_t>> warps;
  // Holds position, size, centre, minimise and restore in one sequence, so their relative order
  // can be checked. Show, Hide, SetBordered and SetCaption leave their trace in the fields alone.
  std::vector<std::string> calls, notes;
  platform::PlatformWindowSource source;
};

}  // namespace zt::testing
