// The application shell: what other subsystems and the program entry may use of it.
#pragma once

// Launch settings and the program's kept argument list.
#include "app/launch_options.h"

// Hook lists: the points where subsystems plug into start-up, the frame and shutdown.
#include "app/hook_lists.h"

// The framework slot (start, loop and shutdown callbacks).
#include "app/framework.h"

// Program entry, the start-up and shutdown sequence, and the steps other subsystems fill in.
#include "app/program.h"
