// Generators, async generators and async functions as this runtime runs them: a generator is an ordinary
// object holding a state object, and every resumption calls the compiled body again from its start. The
// body finds its place through the yield index kept in the state, which it reads and writes through the
// generator intrinsics below, reaching the state through its carrier: the generator's own copy of the
// function's closure object, whose "%generator%" is the generator.
//
// Generator object (own slots, 0x77): "%generatorState%", "%generatorContext%" (the this value of the
// call) and "%func%" (the generator's copy of the body). State object, in this order:
// "%generatorIndex%" (int32 0), "%completed%" (false), "%activeIterator%" (undefined), "%returnSet%"
// (false), "%returnValue%" (undefined), "%throwSet%" (false), "%throwValue%" (undefined).
#pragma once

#include <cstdint>

#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

class QXObjectBase;

// A new generator running a copy of `body` with this = `context` (when an object). The copy's closure is
// a copy of the generator function's own "@@Closure@@" (a fresh empty object when it has none), which
// becomes the carrier. TypeError "expected function" when body is not a function.
QXObjectBase* CreateGenerator(ztval body, ztval context, ztval generator_function);
QXObjectBase* CreateAsyncGenerator(ztval body, ztval context, ztval generator_function);

// Call entries of generator and async-generator functions: a new generator whose body has run once with
// the call's arguments.
ztval GeneratorStart(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval AsyncGeneratorStart(ztval self, ztval function, int32_t argc, const ztval* argv);

// ---- The intrinsics compiled generator bodies call; the first argument is the carrier, whose own
// "%generator%" and that generator's "%generatorState%" must be objects (else Error "expected object").

ztval GeneratorGetState(ArgOrUndefined carrier);
// Records the index to resume at and answers the value.
ztval GeneratorYield(ArgOrUndefined carrier, ArgOrUndefined value, ArgOrUndefined index);
void GeneratorComplete(ArgOrUndefined carrier);
ztval GeneratorGetYieldIndex(ArgOrUndefined carrier);
// One step of yield*: the active iterator's next(); once it reports done, the iterator is dropped and
// the index recorded. Answers the step's value.
ztval GeneratorYieldStar(ArgOrUndefined carrier, ArgOrUndefined index);
bool GeneratorYieldStarActive(ArgOrUndefined carrier);
void GeneratorYieldStarActivate(ArgOrUndefined carrier, ArgOrUndefined iterator);
ztval GeneratorIsReturnSet(ArgOrUndefined carrier);
ztval GeneratorGetReturnValue(ArgOrUndefined carrier);
ztval GeneratorIsThrowSet(ArgOrUndefined carrier);
ztval GeneratorGetThrowValue(ArgOrUndefined carrier);

// ---- Async functions. A body that awaits is compiled as a generator body whose yields are its awaits
// (the awaited value yielded, the settled value received as the resumption's first argument, a rejection
// through "%throwSet%"); the async function calls the generator function and hands the generator here.

// Runs the body to its first await that is still pending and answers the call's promise, which the
// body's return value resolves and its throw rejects; a pending await resumes the body when it settles.
ztval AsyncFunctionStart(ArgOrUndefined generator);

}  // namespace zt
