// The extension_* builtins: which extensions the loaded archives carry, their versions and their options.
#include <string_view>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "extensions/extensions.h"

namespace zt {
namespace {

// Answers script queries about the loaded extensions: each builtin finds the record by name with
// FindExtension and boxes what it holds as a script value. The records are only read, and option
// values are decoded again on each query. An unknown extension gives undefined, except in
// extension_exists, which gives false. The table near the end binds these functions to their
// script names, and kExtensionFamily publishes that table.
ztval Text(std::string_view text) { return MakeStringValue(QXString::FromStringView(text.data(), text.size())); }

}  // namespace

bool extension_exists(std::string_view ext_name) { return FindExtension(ext_name) != nullptr; }

ztval extension_get_option_count(std::string_view ext_name) {
  const CExtension* extension = FindExtension(ext_name);
  return extension ? MakeInt64Value(static_cast<int64_t>(extension->options.size())) : kUndefinedValue;
}

ztval extension_get_option_names(std::string_view ext_name) {
  const CExtension* extension = FindExtension(ext_name);
  if (extension == nullptr) return kUndefinedValue;
  ZTLArray* names = NewZTLArray(static_cast<int64_t>(extension->options.size()));
  // Text allocates a string for each name, and a collection then could free the array, which only
  // this function refers to so far. The root holds it until the return.
  const ScopedValueRoot root(names->ToValue());
  for (size_t i = 0; i < extension->options.size(); ++i) names->SetElement(i, Text(extension->options[i].name));
  return names->ToValue();
}

ztval extension_get_option_value(std::string_view ext_name, std::string_view opt_name) {
  const CExtension* extension = FindExtension(ext_name);
  // The extension is tested first because FindExtensionOption takes a reference. An unknown
  // extension and an unknown option give the same undefined.
  const CExtensionOption* option = extension ? FindExtensionOption(*extension, opt_name) : nullptr;
  return option ? option->GetValue() : kUndefinedValue;
}

ztval extension_get_options(std::string_view ext_name) {
  const CExtension* extension = FindExtension(ext_name);
  if (extension == nullptr) return kUndefinedValue;
  QXObjectBase* options = NewPlainObject();
  const ScopedValueRoot root(MakeObjectValue(options));
  // GetValue can raise on a text that does not convert, so one such option leaves the script with
  // no object at all, not a partial one.
  for (const CExtensionOption& option : extension->options) {
    options->SetOwnValue(InternName(option.name), option.GetValue());
  }
  return MakeObjectValue(options);
}

ztval extension_get_version(std::string_view ext_name) {
  const CExtension* extension = FindExtension(ext_name);
  return extension ? Text(extension->version) : kUndefinedValue;
}

namespace {

constexpr Builtin kExtensionBuiltins[] = {
    Bind<extension_exists, "extension_exists", "ext_name">(),
    Bind<extension_get_option_count, "extension_get_option_count", "ext_name">(),
    Bind<extension_get_option_names, "extension_get_option_names", "ext_name">(),
    Bind<extension_get_option_value, "extension_get_option_value", "ext_name", "opt_name">(),
    Bind<extension_get_options, "extension_get_options", "ext_name">(),
    Bind<extension_get_version, "extension_get_version", "ext_name">(),
};

}  // namespace

extern const BuiltinFamily kExtensionFamily = {"Extensions", FunctionLanguage::Script, nullptr,
                                               kExtensionBuiltins};

}  // namespace zt
