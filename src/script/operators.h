// The operators of both languages: the slow paths behind the interpreter's arithmetic, bitwise, shift,
// unary and comparison instructions. The loop keeps number and int32 pairs inline and hands everything
// else here. The script language's are in operators_ztl.cpp, JavaScript's in operators_js.cpp.
#pragma once

#include "core/ztval.h"

namespace zt {

ztval DoAdd(ztval a, ztval b);
ztval DoSub(ztval a, ztval b);
ztval DoMulZTL(ztval a, ztval b);
ztval DoDiv(ztval a, ztval b);
ztval DoIDiv(ztval a, ztval b);
// MOD: two numbers use fmod ("Modulo by zero" when the divisor is within epsilon of 0); other pairs DoMod.
ztval DoModEntry(ztval a, ztval b);
ztval DoMod(ztval a, ztval b);
ztval DoAnd(ztval a, ztval b);
ztval DoOr(ztval a, ztval b);
ztval DoXor(ztval a, ztval b);
ztval DoNeg(ztval a);
ztval DoPlus(ztval a);
ztval DoLNot(ztval a);
ztval DoBNot(ztval a);
ztval DoShl(ztval a, ztval count);
ztval DoShr(ztval a, ztval count);
ztval DoSar(ztval a, ztval count);

// Comparisons answer a truth value: 1 true, 0 false.
int DoLess(ztval a, ztval b);
int DoLessEqual(ztval a, ztval b);
int DoGreater(ztval a, ztval b);
int DoGreaterEqual(ztval a, ztval b);
int DoEqual(ztval a, ztval b);
int DoNotEqual(ztval a, ztval b);
int DoTruth(ztval a);

// ---- The JavaScript operators: the ECMAScript operators, with BigInt operands (a BigInt word or
// wrapper) computed exactly. A BigInt never mixes with another kind. Numbers come back as real words.

ztval DoAddJS(ztval a, ztval b);
ztval DoSubJS(ztval a, ztval b);
ztval DoMulJS(ztval a, ztval b);
ztval DoDivJS(ztval a, ztval b);
ztval DoModJS(ztval a, ztval b);
ztval DoAndJS(ztval a, ztval b);
ztval DoOrJS(ztval a, ztval b);
ztval DoXorJS(ztval a, ztval b);
ztval DoShlJS(ztval a, ztval count);
ztval DoShrJS(ztval a, ztval count);   // >>
ztval DoUShrJS(ztval a, ztval count);  // >>>
ztval DoNegJS(ztval a);
ztval DoPlusJS(ztval a);
ztval DoLNotJS(ztval a);
ztval DoBNotJS(ztval a);

// Truth values as above; an undefined relational answer (NaN) is false for all four orderings.
int DoLessJS(ztval a, ztval b);
int DoLessEqualJS(ztval a, ztval b);
int DoGreaterJS(ztval a, ztval b);
int DoGreaterEqualJS(ztval a, ztval b);
int DoEqualJS(ztval a, ztval b);
int DoNotEqualJS(ztval a, ztval b);
int DoStrictEqualJS(ztval a, ztval b);
int DoStrictNotEqualJS(ztval a, ztval b);
int DoTruthJS(ztval a);

// The VM's real-comparison epsilon (0.00001 at start).
double GetRealEpsilon();
void SetRealEpsilon(double epsilon);

}  // namespace zt
