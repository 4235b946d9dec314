// The browser-style host objects of JavaScript code: console.log writes a line to standard output, alert
// and window.alert show the message box the program connects (standard error without one). With further values the message is a template: "{}"
// takes the next value, "{N}" value N.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "core/core.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/ecmascript_world.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// The template with each "{}" numbered in turn ("{0}", "{1}" ...), so that the one template expander of
// the runtime fills it; "{{" and "}}" stay escaped braces.
std::string NumberPlaceholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int32_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      out += c;
      out += c;
      ++i;
    } else if (c == '{' && i + 1 < text.size() && text[i + 1] == '}') {
      out += '{' + std::to_string(next++) + '}';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string MessageText(ztval message, Rest values) {
  QXString* text = JS_ToString(message);
  if (values.count <= 0) return std::string(text->view());
  std::string out;
  FormatValues(out, NumberPlaceholders(text->view()),
               std::span<const ztval>(values.words, static_cast<size_t>(values.count)), JS_ToString);
  return out;
}

void WriteLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void ConsoleLog(ArgOrUndefined message, Rest values) {
  WriteLine(MessageText(message, values));
  std::fflush(stdout);
}

void Alert(ArgOrUndefined message, Rest values) {
  const std::string text = MessageText(message, values);
  if (values.count > 0) WriteLine(text);
  if (const auto show = GetECMAScriptWorld().show_message) {
    show(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void MakePrototypes() {
  EnsurePrototypeObject("[[WebAPIConsole]]");
  EnsurePrototypeObject("[[WebAPIWindow]]");
}

// console and window: plain objects over their prototypes, which scripts may overwrite or delete.
void MakeInstances() {
  QXObjectBase* global = GetGlobalObject();
  for (const auto& [name, prototype] : {std::pair{"console", "[[WebAPIConsole]]"}, std::pair{"window", "[[WebAPIWindow]]"}}) {
    QXObjectBase* instance = JS_NewObject();
    instance->SetPrototype(ValueAsObject(global->GetOwnValue(InternName(prototype))));
    global->SetOwnValue(InternName(name), MakeObjectValue(instance));
  }
}

constexpr Builtin kWebAPIBuiltins[] = {
    Bind<Alert, "alert", "message", "...values">().WithAttributes(0x66),
    Bind<ConsoleLog, "log", "message", "...values">().On(GlobalNamed<"[[WebAPIConsole]]">).WithAttributes(0x66),
    Bind<Alert, "alert", "message", "...values">().On(GlobalNamed<"[[WebAPIWindow]]">).WithAttributes(0x66),
};

}  // namespace

extern const BuiltinFamily kWebAPIFamily = {"WebAPI", FunctionLanguage::JavaScript, MakePrototypes, kWebAPIBuiltins,
                                            MakeInstances};

}  // namespace zt

namespace zt {

void SetAlertMessageBox(void (*show)(const std::string& text)) { GetECMAScriptWorld().show_message = show; }

}  // namespace zt
