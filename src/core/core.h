// The core runtime: what every other subsystem may use of it.
#pragma once

// Raw native blocks, labelled with the caller's file and line.
#include "core/memory_manager.h"

// Allocation failure: the catchable "Out of memory" inside scripts, the fatal end elsewhere.
#include "core/out_of_memory.h"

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

// The script value word and its boxes.
#include "core/ztval.h"
#include "core/boxes.h"

// Property shapes, the name table and script objects.
#include "core/property_shape.h"
#include "core/name_table.h"
#include "core/script_object.h"

// Argument conversions and value text.
#include "core/conversions.h"
#include "core/value_text.h"

// Reference-counted natives and their deferred deletion.
#include "core/zt_instance.h"

// Function objects and calls; accessors, descriptors and the ordinary internal methods; arrays.
#include "core/function.h"
#include "core/accessors.h"
#include "core/arrays.h"
#include "core/text_parsers.h"

// The ECMAScript conversions, comparisons, URI coding, for-in state and arguments objects.
#include "core/js_conversions.h"
#include "core/js_comparisons.h"
#include "core/js_uri.h"
#include "core/js_iterator_data.h"
#include "core/arguments_objects.h"

// Script errors raised from native code, and the message texts raised at more than one site.
#include "core/script_errors.h"
#include "core/error_texts.h"
#include "core/vm_state.h"

// Type tags of natives that travel in value words.
#include "core/type_tags.h"

// The garbage-collected heap and its per-frame scheduling.
#include "core/gc_heap.h"

// Invariant checks.
#include "core/assert.h"
