// Extension records: named packages an archive carries, with a version, a class name, files (native
// libraries or scripts, each with its functions) and options (named values stored in base64). They are
// data only: nothing binds their functions or runs their init and final functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"

namespace zt {

struct BuiltinFamily;

struct CExtensionFunction {
  static constexpr int32_t kMaxArgumentTypes = 16;

  std::string name;           // the name scripts would call
  std::string external_name;  // the symbol in the native file
  int32_t kind = 0;
  int32_t argument_count = 0;  // at most kMaxArgumentTypes
  std::array<int32_t, kMaxArgumentTypes> argument_types{};
  int32_t return_type = 0;
};

struct CExtensionFile {
  std::string name;
  int32_t kind = 0;
  std::string init_function;
  std::string final_function;
  std::vector<CExtensionFunction> functions;
};

struct CExtensionOption {
  std::string name;
  std::string value;  // base64, as stored
  int32_t option_type = 0;  // 0 boolean, 1 number, anything else text

  // The decoded value converted by its type with the script conversions (which raise on a text that is
  // not a number or a boolean).
  ztval GetValue() const;
};

struct CExtension {
  std::string name;
  std::string version;
  std::string class_name;
  std::vector<CExtensionFile> files;
  std::vector<CExtensionOption> options;
};

// Every extension of the loaded archives, in archive order and chunk order.
std::vector<CExtension>& ExtensionList();

// The first extension of that name, compared byte for byte; null when none.
const CExtension* FindExtension(std::string_view name);
// The extension's first option of that name, compared byte for byte; null when none.
const CExtensionOption* FindExtensionOption(const CExtension& extension, std::string_view name);

// Standard base64, decoding up to the first "=" or the first character outside the alphabet; the text
// ends at the first decoded NUL.
std::string Base64Decode(std::string_view text);

// The extension_* builtins.
extern const BuiltinFamily kExtensionFamily;

}  // namespace zt
