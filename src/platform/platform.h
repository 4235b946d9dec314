// Our own layer over the operating system: what the runtime asks of the platform.
#pragma once

// Monotonic microsecond clock and plain sleeps.
#include "platform/clock.h"

// Named threads with a priority.
#include "platform/thread.h"

// The game window, the displays and the message box (over SDL2).
#include "platform/platform_window.h"

// Whole-file reads and writes, folder listings, the program's path, the machine identity, the data folder.
#include "platform/files.h"

// Native dialogs (message, question, input, login, file choosers) and their run-time backends.
#include "platform/dialogs.h"

// Native libraries opened at run time and the file-name patterns searched for them.
#include "platform/library_loader.h"

// The calling thread's native call stack as text lines.
#include "platform/stack_walker.h"
