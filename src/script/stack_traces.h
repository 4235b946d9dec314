// Stack traces: the script call stack as text, and the native call stack interleaved with the script
// functions that the interpreter's native frames were running.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zt {

// One line per live interpreter frame, innermost first: "file (line): function\n". A frame whose function
// is not reachable as a global function shows "[[unknown]]".
void WriteScriptStackText(std::string& out);

// The native stack (from the first "zt::FailedAssert" frame if there is one), keeping the lines of C++
// sources; after each native frame of the interpreter loop, the script frame that invocation was running.
void BuildInterleavedStackTrace(std::string& out);
// The same over given native frame lines (innermost first); BuildInterleavedStackTrace walks the stack.
void InterleaveStackTrace(std::string& out, const std::vector<std::string>& native_lines);

// A native frame line of natively compiled script code, with the mangled function shown by its script
// name; any other line unchanged.
void WriteNativeFrameLine(std::string& out, std::string_view frame);

// Logs the interleaved trace at level 2 between "+++ Begin stack trace:" and "+++ End stack trace".
void DumpStackTrace();

}  // namespace zt
