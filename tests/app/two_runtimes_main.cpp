// The program run twice in one process with the same arguments, each time in a runtime of its own. After
// each run's log (standard error) it writes "=== run N exit CODE" there. The game's end stops the frame loop instead of the
// process, and the VM's shutdown collects everything, so that the leak checker sees whatever a torn-down
// runtime left behind.
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "app/program.h"
#include "core/runtime.h"
#include "window/runtime_framework.h"

namespace {

std::optional<int> g_game_exit_code;

void HostTheRun() {
  zt::GetRuntime().end_run = [](int code) {
    g_game_exit_code = code;
    zt::RequestQuit();
  };
  zt::SetFinalCollectionAtShutdown(true);
}

constexpr zt::RegistrationStep kSteps[] = {HostTheRun};

}  // namespace

int main(int argc, char** argv) {
  for (int run = 1; run <= 2; ++run) {
    g_game_exit_code.reset();
    const int code = zt::RunTessalune(argc, argv, kSteps);
    std::fprintf(stderr, "=== run %d exit %d\n", run, g_game_exit_code.value_or(code));
  }
  return 0;
}
