// Stack traces from the interpreter's frames and the native stack walker.
#include "script/stack_traces.h"

#include "core/error_texts.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "platform/platform.h"
#include "script/interpreter.h"

namespace zt {

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A frame's function by the global function of its name, as scripts would find it.
std::string ScriptFunctionName(const FunctionCode* function) {
  if (QXObjectBase* global = GetVMRealm().global_object) {
    if (CScriptRef* f = ValueAsFunction(global->GetOwnValue(function->name_id))) {
      if (QXString* name = f->name()) return std::string(name->view());
    }
  }
  return "[[unknown]]";
}

struct ScriptFrame {
  std::string file;
  int32_t line;
  std::string function;
};

ScriptFrame DescribeFrame(uint32_t index) {
  const FrameInfo info = GetInterpreter().GetFrameInfo(index);
  return {GetNameText(info.function->file_id), info.line, ScriptFunctionName(info.function)};
}

// Natively compiled script code names its source files with these endings, followed by the line.
bool IsCompiledScriptLine(std::string_view line) {
  return (line.size() > 4 && Contains(line, ".ztl ")) || (line.size() >= 4 && Contains(line, ".js "));
}

}  // namespace

void WriteScriptStackText(std::string& out) {
  const Interpreter& in = GetInterpreter();
  // Without interpreter frames only natively compiled script code could name script sources in the native
  // stack; this runtime runs none, so there is nothing to walk for.
  for (uint32_t i = in.GetFrameCount(); i-- > 0;) {
    const ScriptFrame frame = DescribeFrame(i);
    // A module assembled without line directives has no line to give; the function still names the frame.
    const std::string_view file = frame.file.empty() ? std::string_view("<no file>") : std::string_view(frame.file);
    if (frame.line > 0) {
      out += log::Format("{} ({}): {}\n", file, frame.line, frame.function);
    } else {
      out += log::Format("{}: {}\n", file, frame.function);
    }
  }
}

void WriteNativeFrameLine(std::string& out, std::string_view frame) {
  const size_t prefix = frame.size() > 6 ? frame.find("zt_aot_") : std::string_view::npos;
  if (prefix == std::string_view::npos || frame.size() - prefix < 6) {
    out += frame;
    return;
  }
  const size_t marker = frame.find("FUNC__", prefix);
  if (marker == std::string_view::npos) {
    out += frame;
    return;
  }
  std::string_view name = frame.substr(marker + 6);
  if (name.size() > 8) {
    if (const size_t typed = name.find("__TYPED__"); typed != std::string_view::npos) name = name.substr(0, typed);
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ' ' || name[i] == '\t' || name[i] == '\n' || name[i] == '\r' || name[i] == '\v' ||
        name[i] == '\f') {
      name = name.substr(0, i);
      break;
    }
  }
  out += frame.substr(0, prefix);
  out += name;
  out += '\n';
}

void InterleaveStackTrace(std::string& out, const std::vector<std::string>& native_lines) {
  const uint32_t count = GetInterpreter().GetFrameCount();
  int64_t remaining = count;  // below zero when the native stack shows more loop frames than are live
  size_t start = 0;
  for (size_t i = 0; i < native_lines.size(); ++i) {
    if (native_lines[i].size() > 15 && Contains(native_lines[i], "zt::FailedAssert")) {
      start = i;
      break;
    }
  }
  for (size_t i = start; i < native_lines.size(); ++i) {
    const std::string& line = native_lines[i];
    if (IsCompiledScriptLine(line)) {
      WriteNativeFrameLine(out, line);
    } else if (Contains(line, ".h ") || (line.size() > 4 && Contains(line, ".cpp "))) {
      out += line;
      if (line.size() >= 23 && Contains(line, "zt::bytecode::Interpret")) {
        if (remaining > 0) {
          const ScriptFrame frame = DescribeFrame(static_cast<uint32_t>(remaining - 1));
          out += log::Format("{} [ztvm function] {} ({}): {}\n", "\u2515\u2501\u2501\u25b6", frame.file, frame.line,
                             frame.function);
        }
        --remaining;
      }
    }
  }
  if (remaining != 0) {
    out += log::Format(
        "WARNING: Stack trace interleaving failed; native stack indicated {} interpreted frames, but interpreter "
        "stack contained {}.\n",
        count - remaining, count);
  }
}

void BuildInterleavedStackTrace(std::string& out) { InterleaveStackTrace(out, WalkNativeStack(1000)); }

void DumpStackTrace() {
  std::string trace;
  BuildInterleavedStackTrace(trace);
  auto logger = log::GetDefaultLogger();
  logger->Log(log::Level::Error, kBeginStackTrace);
  logger->Log(log::Level::Error, "{}", trace);
  logger->Log(log::Level::Error, kEndStackTrace);
}

}  // namespace zt
