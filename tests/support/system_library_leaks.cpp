// The desktop libraries under SDL keep process-lifetime allocations (the D-Bus connection, X11 and
// fontconfig caches) that the leak checker would report at exit; leaks of our own code still fail.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libfontconfig.so\nleak:libSDL2-2.0.so\n";
}
