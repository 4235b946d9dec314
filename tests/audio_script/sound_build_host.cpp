// A test host for sound-writing build scripts, with the JSON builtins and the sound archive-writing builtins
// registered.
//
//   sound_build_host MODULE.ztir FUNCTION OUT.wad [TEXT]...
//
// Exit status: 0 written, 1 the script threw (its message on standard error) or the archive could not be
// written, 2 bad arguments or a module that does not load.
#include "archive/build_host.h"
#include "audio_script/audio_script.h"
#include "stdlib/json.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  return zt::testing::RunBuildHost(argc, argv, "sound_build_host", {&zt::kJSONFamily, &zt::kWadWriteAudioFamily});
}
