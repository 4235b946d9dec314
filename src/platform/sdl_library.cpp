// SDL2, opened on the first call of one of its functions rather than at start-up. The library brings some
// fifty shared objects (display servers, audio, codecs) whose loading and relocation were most of a headless
// run's start-up; a run that opens no window, dialog or input device now never maps them.
//
// Each function the program calls (sdl_functions.def) is defined here under SDL's own name and forwards to
// SDL's definition, looked up once when the library opens. When SDL2 cannot be opened, every function answers
// as SDL does on failure (-1, null, zero or false) and SDL_GetError gives the loader's reason.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/library_loader.h"

namespace {

enum class SdlFunction : size_t {
#define ZT_SDL_FUNCTION(result, name, params, args) name,
#include "platform/sdl_functions.def"
#undef ZT_SDL_FUNCTION
};

constexpr const char* kSdlFunctionNames[] = {
#define ZT_SDL_FUNCTION(result, name, params, args) #name,
#include "platform/sdl_functions.def"
#undef ZT_SDL_FUNCTION
};
constexpr size_t kSdlFunctionCount = std::size(kSdlFunctionNames);

constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

// The library handle and its functions: written once, under the once flag, then only read.
class SdlLibrary {
 public:
  // Opens the library on the first call from any thread; the answer stays for the life of the process.
  bool Open() {
    std::call_once(opened_, [this] { Load(); });
    return IsOpen();
  }
  // Whether an earlier call opened it; never opens it.
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }

  void* Function(SdlFunction f) const { return functions_[static_cast<size_t>(f)]; }
  const char* LoadError() const { return load_error_.c_str(); }

 private:
  void Load() {
    handle_ = loader_.Load(kSdlLibraryName);
    if (!handle_) {
      load_error_ = loader_.errors().back();
      return;
    }
    for (size_t i = 0; i < kSdlFunctionCount; ++i) {
      functions_[i] = loader_.FindFunction(handle_, kSdlFunctionNames[i]);
      if (!functions_[i]) {
        load_error_ = loader_.errors().back();
        loader_.Unload(handle_);
        handle_ = nullptr;
        functions_ = {};
        return;
      }
    }
    open_.store(true, std::memory_order_release);
  }

  // A loader of its own: its error list is not the extensions' one, and SDL may open from any thread.
  zt::platform::DynamicLibraryLoader loader_;
  std::once_flag opened_;
  std::atomic<bool> open_{false};
  void* handle_ = nullptr;
  std::array<void*, kSdlFunctionCount> functions_{};
  std::string load_error_ = "SDL2 is not loaded";
};

SdlLibrary& Library() {
  static SdlLibrary library;
  return library;
}

// Functions that need no open library to answer: whether a subsystem is running, shutting down, and the
// last error. Asking them must not load SDL (the shutdown path calls SDL_Quit in every run).
constexpr bool OpensLibrary(SdlFunction f) {
  return f != SdlFunction::SDL_WasInit && f != SdlFunction::SDL_Quit && f != SdlFunction::SDL_GetError;
}

// What a function answers without the library: SDL's failure values.
template <class R, SdlFunction kFunction>
R Unavailable() {
  if constexpr (kFunction == SdlFunction::SDL_GetError) {
    return Library().LoadError();
  } else if constexpr (std::is_same_v<R, int>) {
    return -1;
  } else if constexpr (!std::is_void_v<R>) {
    return R{};
  }
}

template <SdlFunction kFunction>
void* Resolve() {
  SdlLibrary& library = Library();
  if constexpr (OpensLibrary(kFunction)) {
    if (!library.Open()) return nullptr;
  } else {
    if (!library.IsOpen()) return nullptr;
  }
  return library.Function(kFunction);
}

}  // namespace

extern "C" {
#define ZT_SDL_FUNCTION(result, name, params, args)                                          \
  result SDLCALL name params {                                                               \
    using Fn = result(SDLCALL*) params;                                                      \
    void* f = Resolve<SdlFunction::name>();                                                  \
    if (!f) return Unavailable<result, SdlFunction::name>();                                 \
    return reinterpret_cast<Fn>(f) args;                                                     \
  }
#include "platform/sdl_functions.def"
#undef ZT_SDL_FUNCTION
}
