// What the layers above may hang on the collector of the installed runtime.
#pragma once

namespace zt {

// Runs on the main thread after every sweep, once the dead objects are freed: the layer above destroys
// there what dead natives owned and that outlived them. It must not allocate collected objects.
using SweepDoneHook = void (*)();
void SetSweepDoneHook(SweepDoneHook hook);
SweepDoneHook GetSweepDoneHook();

}  // namespace zt
