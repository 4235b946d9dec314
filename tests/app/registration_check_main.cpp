// The runtime with one more registration step, chosen by the first argument, that registers an archive
// reader again: start-up must log the duplicate and end the run with exit code 1. "writer" registers a
// component writer under an id that has only a reader, which is allowed. "order" writes the fixed order
// ("built NAME" or "empty NAME" lines) and then the steps as they ran ("ran NAME" lines) on standard
// output. "registry" walks what registration made (see WriteRegistry). The other arguments go to the
// program unchanged.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "archive/registries.h"
#include "core/accessors.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "ecmascript/ecmascript.h"
#include "script/binding.h"
#include "script/core_prototypes.h"
#include "script/registry.h"

namespace {

bool AnyChunk(zt::WADFile&, int32_t) { return true; }
bool AnyComponent(zt::WADFile&, int32_t, zt::ZTResource*) { return true; }
bool AnyWriter(zt::QXObjectBase*, zt::WAD&) { return true; }

// The rooms register the project record's reader; this is a second one.
void SecondProjectReader() {
  static constexpr zt::ArchiveRegistration kRows[] = {zt::ChunkReader("PRJT", AnyChunk)};
  zt::RegisterArchiveReaders(kRows);
}

void ComponentReaderTwice() {
  zt::ObjectComponents().RegisterComponentHandler("ZT.Check", AnyComponent);
  zt::ObjectComponents().RegisterComponentHandler("ZT.Check", AnyComponent);
}

void WriterBesideReader() {
  zt::ObjectComponents().RegisterComponentHandler("ZT.Check", AnyComponent);
  zt::ObjectComponents().RegisterComponentWriter("ZT.Check", AnyWriter);
}

void WriteOrder() {
  for (const zt::RegistrationStepInfo& step : zt::RegistrationOrder()) {
    std::printf("%s %s\n", step.built ? "built" : "empty", step.name);
  }
  for (const char* name : zt::RegistrationStepsRun()) std::printf("ran %s\n", name);
  std::fflush(stdout);
}

// Where a native entry came from: the row that binds it, and the step that registered the row's family
// ("InitScriptVM" for the core prototypes and the ECMAScript realm).
struct Origin {
  const zt::Builtin* row;
  const char* step;
};

class RegistryWalk {
 public:
  void AddFamilies(std::span<const zt::BuiltinFamily* const> families, const char* step) {
    for (const zt::BuiltinFamily* family : families) AddRows(family->builtins, step);
  }
  void AddRows(std::span<const zt::Builtin> rows, const char* step) {
    for (const zt::Builtin& row : rows) {
      origins_.emplace(row.entry, Origin{&row, step});
      rows_.push_back(Origin{&row, step});
      if (row.setter) origins_.emplace(row.setter, Origin{&row, step});
      if (row.holder) holders_.insert(row.holder());
      if (row.prototype) holders_.insert(row.prototype());
    }
  }

  // "origin ok|none HOLDER KEY" for every function object on the global object and on the objects the
  // rows fill (accessors: their getter and setter); the "constructor" and "prototype" links between
  // those objects are rows' work, checked where the row defined them. Then "global STEP KIND NAME LENGTH
  // ARGUMENTS" for each builtin on the global object, in definition order, and "constant NAME VALUE" for
  // its numbers and booleans; last the "row" lines of WriteRows.
  void Write() {
    zt::QXObjectBase* global = zt::GetGlobalObject();
    holders_.insert(global);
    for (zt::QXObjectBase* holder : holders_) {
      for (zt::KeyId key : holder->GetShapeKeys()) {
        const std::string name = KeyText(key);
        if (name == "constructor" || name == "prototype") continue;
        const zt::ztval value = holder->GetOwnSlot(key).value;
        const std::string where = (holder == global ? std::string("global") : HolderName(holder)) + " " + name;
        if (zt::CScriptRef* f = zt::ValueAsFunction(value)) {
          Report(f, where);
        } else if (zt::QXAccessor* accessor = zt::ValueAsAccessor(value)) {
          ReportAccessor(accessor->getter(), accessor->setter(), where);
        } else if (zt::QXIndexedAccessor* indexed = zt::ValueAsIndexedAccessor(value)) {
          ReportAccessor(indexed->getter(), indexed->setter(), where);
        }
      }
    }
    for (zt::KeyId key : global->GetShapeKeys()) {
      const zt::ztval value = global->GetOwnSlot(key).value;
      const char* kind = nullptr;
      zt::CScriptRef* f = zt::ValueAsFunction(value);
      if (f) {
        kind = f->construct_hook() ? "class" : "function";
      } else if (zt::QXAccessor* accessor = zt::ValueAsAccessor(value)) {
        f = accessor->getter();
        kind = "variable";
      } else if (zt::QXIndexedAccessor* indexed = zt::ValueAsIndexedAccessor(value)) {
        f = indexed->getter();
        kind = "indexed";
      }
      if (!f) {
        PrintConstant(key, value);
        continue;
      }
      const auto origin = origins_.find(f->native_routine());
      const char* step = origin == origins_.end() ? "none" : origin->second.step;
      const int32_t length = origin == origins_.end() ? -1 : origin->second.row->length;
      std::printf("global %s %s %s %d %s\n", step, kind, KeyText(key).c_str(), length,
                  Arguments(origin == origins_.end() ? nullptr : origin->second.row).c_str());
    }
    for (zt::KeyId key : global->GetShapeKeys()) WriteMembers(KeyText(key));
    for (zt::KeyId key : global->GetShapeKeys()) WriteObjectMembers(KeyText(key));
    WriteRows();
  }

 private:
  // "constant NAME VALUE" for a number or boolean on the global object: what the generated list of
  // builtins shows for the enum members and named values.
  static void PrintConstant(zt::KeyId key, zt::ztval value) {
    using zt::ValueKind;
    const std::string name = KeyText(key);
    if (zt::Is(value, ValueKind::Int32)) {
      std::printf("constant %s %d\n", name.c_str(), zt::AsInt32(value));
    } else if (zt::Is(value, ValueKind::Int64)) {
      std::printf("constant %s %lld\n", name.c_str(), static_cast<long long>(zt::DecodeInt64(value)));
    } else if (zt::Is(value, ValueKind::Bool)) {
      std::printf("constant %s %s\n", name.c_str(), zt::AsBool(value) ? "true" : "false");
    } else if (zt::IsNumberValue(value)) {
      std::printf("constant %s %.17g\n", name.c_str(), zt::RealOf(value));
    }
  }
  static std::string KeyText(zt::KeyId key) {
    const zt::QXString* text = zt::ValueAsString(zt::GetNameStringValue(key));
    return text ? text->text() : std::string("(symbol)");
  }
  static std::string FunctionName(zt::CScriptRef* f) {
    const zt::QXString* text = zt::ValueAsString(f->GetOwnValue(zt::InternName("name")));
    return text ? text->text() : std::string();
  }
  static std::string HolderName(zt::QXObjectBase* holder) {
    zt::QXObjectBase* global = zt::GetGlobalObject();
    for (zt::KeyId key : global->GetShapeKeys()) {
      if (zt::ValueAsObject(global->GetOwnSlot(key).value) == holder) return KeyText(key);
    }
    return "(unnamed)";
  }

  // "member CLASS KIND NAME LENGTH ARGUMENTS" for a class whose prototype is the global "[[CLASS]]": its
  // prototype's accessors and methods, then the statics on the class object, in definition order.
  void WriteMembers(const std::string& name) {
    zt::QXObjectBase* global = zt::GetGlobalObject();
    zt::CScriptRef* c = zt::ValueAsFunction(global->GetOwnValue(zt::InternName(name)));
    zt::QXObjectBase* prototype = zt::ValueAsObject(global->GetOwnValue(zt::InternName("[[" + name + "]]")));
    if (!c || !c->construct_hook() || !prototype) return;
    auto write = [&](zt::QXObjectBase* holder, const char* function_kind) {
      for (zt::KeyId key : holder->GetShapeKeys()) {
        const std::string member = KeyText(key);
        const zt::ztval value = holder->GetOwnSlot(key).value;
        if (member == "constructor" || member == "prototype") continue;
        if (zt::CScriptRef* f = zt::ValueAsFunction(value)) {
          std::printf("member %s %s %s %d %s\n", name.c_str(), function_kind, member.c_str(), RowLength(f),
                      Arguments(RowOf(f)).c_str());
        } else if (zt::ValueAsAccessor(value)) {
          std::printf("member %s accessor %s -1 -\n", name.c_str(), member.c_str());
        }
      }
    };
    write(prototype, "method");
    write(c, "static");
  }
  // "object STEP NAME KIND MEMBER LENGTH ARGUMENTS" for a global object that is no class nor a class's
  // prototype (the entry object "GPU", prototypes of types without a class): the members rows made on it.
  void WriteObjectMembers(const std::string& name) {
    zt::QXObjectBase* global = zt::GetGlobalObject();
    const zt::ztval value = global->GetOwnValue(zt::InternName(name));
    zt::QXObjectBase* holder = zt::ValueAsObject(value);
    if (!holder || holder == global || zt::ValueAsFunction(value)) return;
    if (name.starts_with("[[") && name.ends_with("]]")) {
      const std::string class_name = name.substr(2, name.size() - 4);
      zt::CScriptRef* c = zt::ValueAsFunction(global->GetOwnValue(zt::InternName(class_name)));
      if (c && c->construct_hook()) return;
    }
    for (zt::KeyId key : holder->GetShapeKeys()) {
      const zt::ztval member = holder->GetOwnSlot(key).value;
      zt::CScriptRef* f = zt::ValueAsFunction(member);
      const char* kind = "method";
      if (zt::QXAccessor* accessor = zt::ValueAsAccessor(member)) {
        f = accessor->getter() ? accessor->getter() : accessor->setter();
        kind = "accessor";
      }
      if (!f) continue;
      const auto origin = origins_.find(f->native_routine());
      if (origin == origins_.end()) continue;
      std::printf("object %s %s %s %s %d %s\n", origin->second.step, name.c_str(), kind, KeyText(key).c_str(),
                  origin->second.row->length, Arguments(origin->second.row).c_str());
    }
  }
  const zt::Builtin* RowOf(zt::CScriptRef* f) const {
    const auto origin = origins_.find(f->native_routine());
    return origin == origins_.end() ? nullptr : origin->second.row;
  }
  int32_t RowLength(zt::CScriptRef* f) const {
    const zt::Builtin* row = RowOf(f);
    return row ? row->length : -1;
  }

  // The arguments a row's names describe, joined by commas: "[x]" one past the "length" that callers may
  // leave out, "...x" the words past the others ("...?" where no name describes them); "none" for a builtin
  // that takes no argument, "?" for one whose arguments no name describes, "-" for variables, constants and
  // functions no row made (the origin walk reports those). An argument within the length reads as plain,
  // so the plain names are as many as the length says.
  static std::string Arguments(const zt::Builtin* row) {
    if (!row) return "-";
    if (row->kind == zt::BuiltinKind::Accessor || row->kind == zt::BuiltinKind::IndexedAccessor ||
        row->kind == zt::BuiltinKind::Constant) {
      return "-";
    }
    if (!row->arguments_known) return "?";
    if (row->arguments.empty()) return "none";
    std::string text;
    int32_t index = 0;
    for (const zt::BuiltinArgument& argument : row->arguments) {
      const std::string name = argument.name ? argument.name : "?";
      if (!text.empty()) text += ",";
      if (argument.use == zt::ArgumentUse::Rest) {
        text += "..." + name;
      } else {
        text += argument.use == zt::ArgumentUse::Optional && index >= row->length ? "[" + name + "]" : name;
      }
      ++index;
    }
    return text;
  }
  // "row STEP KIND NAME LENGTH ARGUMENTS" for every function and class row of every family, whether or
  // not the reference lists its holder.
  void WriteRows() const {
    for (const Origin& origin : rows_) {
      const zt::Builtin& row = *origin.row;
      if (row.kind != zt::BuiltinKind::Function && row.kind != zt::BuiltinKind::Constructor) continue;
      std::printf("row %s %s %s %d %s\n", origin.step,
                  row.kind == zt::BuiltinKind::Constructor ? "class" : "function", row.name, row.length,
                  Arguments(&row).c_str());
    }
  }

  // A function object made from a row: its entry is one a row binds and its "name" is the row's.
  void Report(zt::CScriptRef* f, const std::string& where) {
    bool made_by_row = false;
    for (auto [at, end] = origins_.equal_range(f->native_routine()); at != end; ++at) {
      const zt::Builtin& row = *at->second.row;
      const bool entry = f->native_routine() == row.entry;
      const std::string row_name = row.FunctionName();
      const std::string made_name = row.kind == zt::BuiltinKind::Accessor ||
                                            row.kind == zt::BuiltinKind::IndexedAccessor
                                        ? std::string(entry ? "get " : "set ") + row_name
                                        : row_name;
      made_by_row = made_by_row || FunctionName(f) == made_name;
    }
    std::printf("origin %s %s\n", made_by_row ? "ok" : "none", where.c_str());
  }
  void ReportAccessor(zt::CScriptRef* getter, zt::CScriptRef* setter, const std::string& where) {
    if (getter) Report(getter, where + " get");
    if (setter) Report(setter, where + " set");
  }

  std::multimap<zt::NativeRoutine, Origin> origins_;
  std::vector<Origin> rows_;  // in registration order
  std::set<zt::QXObjectBase*> holders_;
};

void WriteRegistry() {
  RegistryWalk walk;
  for (const zt::BuiltinFamily& family : zt::CoreBuiltinFamilies()) walk.AddRows(family.builtins, "InitScriptVM");
  for (const zt::BuiltinFamily& family : zt::ECMAScriptFamilies()) walk.AddRows(family.builtins, "InitScriptVM");
  // The toString rows the error prototypes share.
  walk.AddRows(std::span(&zt::kScriptErrorToString, 1), "InitScriptVM");
  walk.AddRows(std::span(&zt::kJSErrorToString, 1), "InitScriptVM");
  for (const zt::RegistrationStepInfo& step : zt::RegistrationOrder()) walk.AddFamilies(step.families, step.name);
  walk.Write();
  std::fflush(stdout);
}

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view mode = argv[1];
  zt::RegistrationStep step = nullptr;
  if (mode == "chunk") step = SecondProjectReader;
  if (mode == "component") step = ComponentReaderTwice;
  if (mode == "writer") step = WriterBesideReader;
  if (mode == "order") step = WriteOrder;
  if (mode == "registry") step = WriteRegistry;
  if (step == nullptr) return 2;
  std::vector<char*> words(argv, argv + argc);
  words.erase(words.begin() + 1);
  const zt::RegistrationStep steps[] = {step};
  return zt::RunTessalune(static_cast<int>(words.size()), words.data(), steps);
}
