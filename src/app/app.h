// The program itself: launch options and the start-up and shutdown sequence, over the shell's services.
#pragma once

// Launch settings and the program's kept argument list.
#include "app/launch_options.h"

// Program entry, the start-up and shutdown sequence, and the steps other subsystems fill in.
#include "app/program.h"

// The program's composition: every subsystem plugged in, in the fixed registration order.
#include "app/composition.h"
