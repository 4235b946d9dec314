// The IDE debugger link and the scripts' debug overlay. A game started with --debugger waits paused for an IDE on a loopback
// TCP port; the IDE reads the game's scripts and objects from the debug-information file beside the
// program, sets breakpoints by code address, starts, stops and steps the game, and reads frames, globals,
// objects and arrays. Inside the folder: debug_info.h (the file), request_wire.h and debug_requests.h (the
// protocol), link_socket.h and debugger_link.h (the server and the service), README.md (the wire format).
// The overlay (overlay/): scripts build views of sections of gadgets bound to their variables, drawn with
// Dear ImGui over the game; value_refs.h, proxies.h, overlay_model.h, gadgets.h and overlay.h.
#pragma once

namespace zt {

struct BuiltinFamily;

// Makes the subsystem's state in the installed runtime: the window-close handler that lets a paused game
// end instead of waiting for the IDE.
void MakeDebugWorld();

// When the interpreter has a debugger state (the program started with --debugger), hands it a new link,
// replacing any link it held; otherwise does nothing. Runs in the registration order.
void AttachDebuggerLink();

// The debug overlay's 29 builtins: ref_create, the dbg_ views, sections and gadgets, the overlay's mouse and
// keyboard capture, its gamepad setting and font glyph requests.
extern const BuiltinFamily kDebugViewFamily;

// The overlay's Dear ImGui context, event handlers, graphics back end and frame hooks; the program's frame
// driver starts it with the window, after the device.
void StartDebugOverlay();

}  // namespace zt
