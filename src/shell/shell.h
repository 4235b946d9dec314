// The application shell's services that the other subsystems use: what they may include of it.
#pragma once

// The logged file-system calls, and the machine's identifier.
#include "shell/filesystem.h"

// File sources: the save area (0) and the bundle (1), their sandbox resolver, allow-lists and reads.
#include "shell/file_sources.h"

// The working directory, the bundle folder and the save area.
#include "shell/file_folders.h"
