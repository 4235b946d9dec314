// The ECMAScript comparisons over value words: the relational comparison behind < > <= >=, the
// equality comparisons behind == and ===, and the default element order of the sort methods.
#pragma once

#include "core/ztval.h"

namespace zt {

// x < y: the bool word true or false, or undefined when NaN is involved. `left_first` says which
// operand is converted to a primitive first. A BigInt meets a Number through the Number's integer part.
ztval JS_AbstractRelationalComparison(ztval x, ztval y, bool left_first);
bool JS_AbstractEqualityComparison(ztval x, ztval y);
// Pointer, unset, tagged-native and resource-reference words are never strictly equal, not even to
// themselves.
bool JS_StrictEqualityComparison(ztval x, ztval y);
// -1 when x < y, else 0 when x == y, else 1.
int JS_DefaultSortCompare(ztval x, ztval y);

}  // namespace zt
