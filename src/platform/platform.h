// Our own layer over the operating system: what the runtime asks of the platform.
#pragma once

// Monotonic microsecond clock.
#include "platform/clock.h"
