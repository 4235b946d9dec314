// Program entry of the runtime.
#include "app/app.h"

// The runtime's normal exit leaves the script heap to the process's end without finalising anything, so
// leak reports on the program itself would only list the heap; the unit tests keep the leak checker on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  return zt::RunTessalune(argc, argv);
}
