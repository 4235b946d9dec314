// The runtime's native libraries and the functions found in them: loaded libraries by base name, resolved
// functions by index (an index stays valid for the whole run), and the index of each library and function
// pair. Libraries stay loaded until the process ends. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/library_loader.h"

namespace zt {

class ExternalLibraryTables {
 public:
  explicit ExternalLibraryTables(platform::ILibraryLoader& loader) : loader_(loader) {}

  // The library stored under the base name, else the first that loads of the path itself and the loader's
  // file-name patterns, filled with the base name's stem (up to its last ".") and placed in the path's
  // folder. Only a loaded library is stored. When every attempt fails, each attempt's error is logged at
  // level 2, one line each, and the answer is null; a later success logs nothing.
  void* LoadExternalLibrary(std::string_view base_name, std::string_view path);
  // Looks the function up in the library stored under the base name and appends an entry for it (also
  // when it is not found); the pair's index then names that entry. Null, with the errors logged at level
  // 2, when the library is not loaded or has no such function.
  void* FindExternalFunction(std::string_view base_name, std::string_view function_name);
  // The index of the pair's latest entry, byte-exact; -1 when there is none.
  int32_t GetExternalFunctionIndex(std::string_view base_name, std::string_view function_name) const;
  // The address of an entry; null for an index out of range or an entry not found.
  void* GetExternalFunctionPointer(int32_t index) const;

  size_t function_count() const { return functions_.size(); }

 private:
  struct FunctionEntry {
    void* module;
    std::string name;
    void* address;
  };

  void* TryLoad(std::string_view base_name, const std::string& path);
  void LogErrors() const;

  platform::ILibraryLoader& loader_;
  std::unordered_map<std::string, void*> libraries_;
  std::vector<FunctionEntry> functions_;
  std::unordered_map<std::string, int32_t> function_index_;  // "base name+function name"
};

// The runtime's tables, over its library loader.
ExternalLibraryTables& GetExternalLibraryTables();

}  // namespace zt
