// The window over SDL2. Private to the platform layer; the rest of the runtime sees PlatformWindow.
#pragma once

#include <SDL2/SDL.h>

#include "platform/platform_window.h"

namespace zt::platform {

class PlatformWindow_SDL2 final : public PlatformWindow {
 public:
  explicit PlatformWindow_SDL2(SDL_Window* window) : window_(window) {}
  ~PlatformWindow_SDL2() override;
  PlatformWindow_SDL2(const PlatformWindow_SDL2&) = delete;
  PlatformWindow_SDL2& operator=(const PlatformWindow_SDL2&) = delete;

  void Show() override;
  void Hide() override;
  bool IsFullscreen() const override;
  void SetFullscreen(bool on, bool desktop) override;
  bool IsHidden() const override;
  bool HasFocus() const override;
  std::string GetCaption() const override;
  void SetCaption(const std::string& caption) override;
  WindowPoint GetPosition() const override;
  void SetPosition(int32_t x, int32_t y) override;
  WindowRect GetRect() const override;
  WindowSize GetSize() const override;
  void SetSize(int32_t width, int32_t height) override;
  void SetMinimumSize(uint32_t width, uint32_t height) override;
  void SetMaximumSize(uint32_t width, uint32_t height) override;
  void Centre() override;
  bool IsBordered() const override;
  void SetBordered(bool bordered) override;
  PlatformWindowSource GetNativeSource() const override;
  int32_t GetRefreshRate() const override;
  DisplayDPI GetDPI() const override;
  PlatformWindowEvent PollEvent() override;
  bool NextWindowEvent(PlatformWindowEvent* event) override;
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  void NoteText(std::string_view text) override;
  bool WarpMouse(int32_t x, int32_t y) override;

  SDL_Window* sdl_window() const { return window_; }

 private:
  SDL_Window* window_;
  // The windowed rectangle, kept while the window is full screen.
  WindowRect saved_{};
  bool saved_valid_ = false;
};

// Window flags that mean full screen of either kind, and input or mouse focus.
inline constexpr uint32_t kFullscreenFlags = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;
inline constexpr uint32_t kFocusFlags = SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
static_assert(kFullscreenFlags == 0x1001 && kFocusFlags == 0x600);

}  // namespace zt::platform
