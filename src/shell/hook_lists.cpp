// The process's hook lists. Constant-initialised: static initialisers elsewhere may append before main.
#include "shell/hook_lists.h"

namespace zt {

constinit HookList<> AfterLoadHooks;
constinit HookList<> FrameworkStartHooks;
constinit HookList<> BeforeLoopHooks;
constinit HookList<> StepHooks;
constinit HookList<> AfterLoopHooks;
constinit HookList<> ExitHooks;
constinit HookList<> GameStartHooks;
constinit HookList<> GameEndHooks;
constinit HookList<CRoomZT*> RoomCreatedHooks;
constinit HookList<CRoomZT*> RoomStartingHooks;
constinit HookList<CRoomZT*> RoomStartedHooks;

constinit OrderedHookList<> StartHooks;
constinit OrderedHookList<> StepCallbacks;
constinit OrderedHookList<> ShutdownHooks;

}  // namespace zt
