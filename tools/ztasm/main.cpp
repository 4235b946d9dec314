// ztasm: assembles ZTIR text into a module file, or disassembles a module file into text.
//
//   ztasm FILE.zasm -o FILE.ztir    assemble
//   ztasm -d FILE.ztir [-o FILE]    disassemble (to standard output without -o)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace {

// Goes to standard output with status 0 when asked for, and to standard error with status 2 when
// the arguments are wrong.
constexpr const char* kUsage =
    "usage: ztasm FILE.zasm -o FILE.ztir\n"
    "       ztasm -d FILE.ztir [-o FILE.zasm]\n";

// An empty file counts as read and gives empty bytes; false means that it could not be opened or
// that reading broke off.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Returns the exit status 1, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "ztasm: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool disassemble = false;
  std::string input;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-d") {
      disassemble = true;
    } else if (arg == "-o" && i + 1 < argc) {
      // Takes the next argument whatever it looks like. A trailing -o with nothing after it
      // matches no branch and ends in the usage text.
      output = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (input.empty() && !arg.starts_with('-')) {
      input = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Only disassembly can do without -o, since its text can go to standard output.
  if (input.empty() || (!disassemble && output.empty())) {
    std::cerr << kUsage;
    return 2;
  }

  std::string bytes;
  if (!ReadFile(input, &bytes)) return Fail("cannot read " + input);

  if (disassemble) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    zt::ZtirResult<zt::ZtirModule> module = zt::DecodeZtirModule({data, bytes.size()});
    if (!module) return Fail(input + ": " + module.error().Text());
    std::string text = zt::DisassembleZtir(module.value());
    // A module that decodes but that the runtime would refuse is still disassembled, with the
    // reason as the first line of the text.
    if (auto refusal = zt::ZtirModuleRefusal(module.value())) {
      text = "; the runtime refuses this module: " + *refusal + "\n" + text;
    }
    if (output.empty()) {
      std::cout << text;
      return std::cout ? 0 : 1;
    }
    return WriteFile(output, text) ? 0 : Fail("cannot write " + output);
  }

  zt::ZtirResult<zt::ZtirModule> module = zt::AssembleZtir(bytes);
  if (!module) return Fail(input + ": " + module.error().Text());
  // Modules the runtime refuses are still written: tests need them. Say so, though.
  zt::ZtirModule checked = module.value();
  // The refusal is only a warning on standard error; the status stays 0 if the file is written.
  if (auto refusal = zt::ZtirModuleRefusal(checked)) {
    std::cerr << "ztasm: warning: the runtime will refuse this module: " << *refusal << "\n";
  }
  const std::vector<uint8_t> buffer = zt::WriteZtirModule(module.value());
  // The view borrows the buffer's bytes, so the buffer must live until the write is done.
  const std::string_view view(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  return WriteFile(output, view) ? 0 : Fail("cannot write " + output);
}
