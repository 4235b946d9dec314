// Our own layer over the operating system: what the runtime asks of the platform.
#pragma once

// Monotonic microsecond clock.
#include "platform/clock.h"
// Whole-file reads and writes, folder listings, the program's path, the machine identity, the data folder.
#include "platform/files.h"
