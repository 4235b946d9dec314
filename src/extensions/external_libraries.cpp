// Loading native libraries by base name and keeping the functions found in them.
#include "extensions/external_libraries.h"

#include "core/log.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

// Loads native libraries through the platform loader and remembers them in three tables: modules
// by base name, resolved functions by position, and the latest position for each library and
// function pair. LoadExternalLibrary has to succeed first, because FindExternalFunction takes the
// module from the first table; the index and pointer lookups then read what it recorded. Function
// entries are only appended, so an index already given out keeps its entry.
std::string FunctionKey(std::string_view base_name, std::string_view function_name) {
  std::string key(base_name);
  key += '+';
  key += function_name;
  return key;
}

// The path without its last component and the separators before it; never past the root.
std::string_view ParentFolder(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  // Skips a run of separators: "/usr/lib//x.so" gives "/usr/lib". For "/x.so" nothing but the
  // separator is left, so the root "/" is returned.
  const size_t end = path.find_last_not_of('/', slash);
  return end == std::string_view::npos ? path.substr(0, 1) : path.substr(0, end + 1);
}

std::string JoinFolder(std::string_view folder, std::string_view file) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += file;
  return joined;
}

std::string FillPattern(std::string_view pattern, std::string_view stem) {
  std::string name(pattern);
  const size_t at = name.find("{0}");
  // Only the first "{0}" is filled; a pattern without one is used as it stands.
  if (at != std::string::npos) name.replace(at, 3, stem);
  return name;
}

}  // namespace

void* ExternalLibraryTables::TryLoad(std::string_view base_name, const std::string& path) {
  void* module = loader_.Load(path);
  // A failure is not stored, so a later call for the same name tries the files again.
  if (module != nullptr) libraries_[std::string(base_name)] = module;
  return module;
}

void ExternalLibraryTables::LogErrors() const {
  for (const std::string& error : loader_.errors()) log::GetDefaultLogger()->Log(log::Level::Error, "{}\n", error);
}

void* ExternalLibraryTables::LoadExternalLibrary(std::string_view base_name, std::string_view path) {
  // Once a base name is loaded the path no longer matters: another path under the same name gets
  // the first module.
  if (const auto found = libraries_.find(std::string(base_name)); found != libraries_.end()) return found->second;
  loader_.ClearErrors();
  if (void* module = TryLoad(base_name, std::string(path))) return module;

  const size_t dot = base_name.find_last_of('.');
  // With the stem "game", a pattern "lib{0}.so" would give "libgame.so".
  const std::string_view stem = dot == std::string_view::npos ? base_name : base_name.substr(0, dot);
  const std::string_view folder = ParentFolder(path);
  for (const std::string_view pattern : loader_.GetCandidateFileNames()) {
    if (void* module = TryLoad(base_name, JoinFolder(folder, FillPattern(pattern, stem)))) return module;
  }
  LogErrors();
  return nullptr;
}

void* ExternalLibraryTables::FindExternalFunction(std::string_view base_name, std::string_view function_name) {
  loader_.ClearErrors();
  const auto library = libraries_.find(std::string(base_name));
  void* module = library == libraries_.end() ? nullptr : library->second;
  // A library that never loaded has no entry: the loader refuses a null module rather than search the
  // program itself.
  void* address = loader_.FindFunction(module, std::string(function_name));
  functions_.push_back({module, std::string(function_name), address});
  // Looking a pair up twice may add entries 0 and 1: the pair now maps to 1, while a holder of 0
  // still reaches its address.
  function_index_[FunctionKey(base_name, function_name)] = static_cast<int32_t>(functions_.size() - 1);
  if (address == nullptr) LogErrors();
  return address;
}

int32_t ExternalLibraryTables::GetExternalFunctionIndex(std::string_view base_name,
                                                        std::string_view function_name) const {
  const auto found = function_index_.find(FunctionKey(base_name, function_name));
  return found == function_index_.end() ? -1 : found->second;
}

void* ExternalLibraryTables::GetExternalFunctionPointer(int32_t index) const {
  // The -1 that GetExternalFunctionIndex gives for an unknown pair ends here as null.
  if (index < 0 || static_cast<size_t>(index) >= functions_.size()) return nullptr;
  return functions_[static_cast<size_t>(index)].address;
}

ExternalLibraryTables& GetExternalLibraryTables() { return GetShellWorld().external_libraries; }

}  // namespace zt
