// The dynamic linker behind ILibraryLoader.
#include "platform/library_loader.h"

#include <dlfcn.h>

namespace zt::platform {
namespace {

// dlerror's text for the last failure; it can be empty when a symbol exists with a null address.
std::string LastLinkerError() {
  const char* text = dlerror();
  return text != nullptr ? text : "no address";
}

std::string FindFunctionFailure(const std::string& name, const std::string& cause) {
  return "Failed to find function: " + name + " - Error: " + cause;
}

}  // namespace

void* DynamicLibraryLoader::Load(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_NOW);
  if (module == nullptr) AddError("Failed to load library: " + path + " - Error: " + LastLinkerError());
  return module;
}

bool DynamicLibraryLoader::Unload(void* module) {
  if (module != nullptr && dlclose(module) == 0) return true;
  AddError("Failed to unload library - Error: " + (module == nullptr ? "no library" : LastLinkerError()));
  return false;
}

void* DynamicLibraryLoader::FindFunction(void* module, const std::string& name) {
  // dlsym with a null handle would search the program and every library it loaded.
  if (module == nullptr) {
    AddError(FindFunctionFailure(name, "no library loaded"));
    return nullptr;
  }
  dlerror();  // clears an earlier failure so that the text below is this lookup's
  void* address = dlsym(module, name.c_str());
  if (address == nullptr) AddError(FindFunctionFailure(name, LastLinkerError()));
  return address;
}

}  // namespace zt::platform
