#include "platform/browser.h"

#include <SDL2/SDL_misc.h>

#include <algorithm>
#include <cstdio>

namespace zt {
namespace {

// The longest argument Linux passes to a new program, its NUL included (MAX_ARG_STRLEN): a longer URL would
// make the launcher fail to start in a process nobody waits for, so it is refused here, aloud.
constexpr size_t kMaxArgumentBytes = 32 * 4096;

}  // namespace

std::string NormaliseBrowserUrl(std::string_view url) {
  std::string out(url);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  // A pair after ':' is kept and the search goes on after it, so "file:///home" keeps its three slashes.
  size_t at = out.find("//");
  while (at != std::string::npos) {
    if (at > 0 && out[at - 1] == ':') {
      at = out.find("//", at + 2);
    } else {
      out.erase(at, 1);
      at = out.find("//", at);
    }
  }
  return out;
}

bool OpenUrlInBrowser(std::string_view url) {
  // SDL runs "xdg-open" with the text as one argument vector entry: quotes, spaces or "$(…)" in the URL add
  // no arguments, and no shell reads it. A NUL ends the text, as it ends any C string.
  std::string normalised = NormaliseBrowserUrl(url);
  normalised.resize(std::min(normalised.size(), normalised.find('\0')));
  if (normalised.size() < kMaxArgumentBytes && SDL_OpenURL(normalised.c_str()) == 0) return true;
  std::puts("OpenURL: xdg-open failed.");
  std::fflush(stdout);
  return false;
}

}  // namespace zt
