// The core runtime: what every other subsystem may use of it.
#pragma once

// Raw native blocks, labelled with the caller's file and line.
#include "core/memory_manager.h"

// The open-addressing map behind most runtime tables.
#include "core/hash_map.h"

// CRC-32 and MurmurHash3.
#include "core/hashing.h"

// The named re-entrant lock.
#include "core/mutex.h"

// The process logger and "{}" formatting.
#include "core/log.h"

// UTF-8 walking and UTF-16 conversion.
#include "core/utf8.h"
