// Native libraries opened at run time: the loader interface, the file-name patterns tried when a library
// is looked for under its base name, and the loader over the dynamic linker.
//
// Failures come back as null results; each one also adds a line to the loader's error list, which a
// caller clears before a lookup and reads when the whole lookup failed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt::platform {

class ILibraryLoader {
 public:
  virtual ~ILibraryLoader() = default;

  // Opens the library with every symbol bound at once; null on failure, adding "Failed to load library: "
  // + path + " - Error: " + the system's text.
  virtual void* Load(const std::string& path) = 0;
  // Closes a library opened by Load; false on failure, adding "Failed to unload library - Error: " + the
  // system's text.
  virtual bool Unload(void* module) = 0;
  // The address of an exported function; null on failure, adding "Failed to find function: " + name +
  // " - Error: " + the system's text. A null module finds nothing: it never searches the program itself.
  virtual void* FindFunction(void* module, const std::string& name) = 0;
  // The file-name patterns tried for a base name, in order; "{0}" stands for the base name.
  virtual std::span<const std::string_view> GetCandidateFileNames() const = 0;

  const std::vector<std::string>& errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }

 protected:
  void AddError(std::string text) { errors_.push_back(std::move(text)); }

 private:
  std::vector<std::string> errors_;
};

// The exported function `name` of `module` as a pointer of the slot's type; false (and the loader's error
// line) when it is missing.
template <class F>
bool FindFunctionAs(ILibraryLoader& loader, void* module, const std::string& name, F& slot) {
  slot = reinterpret_cast<F>(loader.FindFunction(module, name));
  return slot != nullptr;
}

// The patterns of this platform's shared objects.
inline constexpr std::string_view kLibraryFileNamePatterns[] = {
    "{0}.so",     "lib{0}.so",     "{0}_x64.so",   "lib{0}_x64.so",
    "{0}_arm.so", "lib{0}_arm.so", "{0}_arm64.so", "lib{0}_arm64.so",
};

// The loader over dlopen(RTLD_NOW), dlsym, dlclose and dlerror. Its owner keeps it (the extensions keep the
// game's with the game's state); main thread only.
class DynamicLibraryLoader final : public ILibraryLoader {
 public:
  void* Load(const std::string& path) override;
  bool Unload(void* module) override;
  void* FindFunction(void* module, const std::string& name) override;
  std::span<const std::string_view> GetCandidateFileNames() const override { return kLibraryFileNamePatterns; }
};

}  // namespace zt::platform
