// The desktop's web browser: URLs handed to it as one argument of its launcher, never through a shell.
#pragma once

#include <string>
#include <string_view>

namespace zt {

// The URL as the browser receives it: every backslash made a slash, and every run of slashes made one,
// except the pair that follows a ':' (a scheme's "://"), which is kept whole.
std::string NormaliseBrowserUrl(std::string_view url);

// Hands the normalised URL to the desktop's launcher ("xdg-open", found on PATH, given the URL as its one
// argument) and returns at once; the launcher's process is reaped by SDL. When the launcher cannot be started
// it writes "OpenURL: xdg-open failed." to standard output and answers false.
bool OpenUrlInBrowser(std::string_view url);

}  // namespace zt
