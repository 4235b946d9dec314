// Native stack walking: return addresses from the unwinder (glibc's backtrace), symbols, source files and
// lines from the ELF and DWARF of each loaded module (elfutils' libdwfl).
#include "platform/stack_walker.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zt {

namespace {

std::string Demangle(const char* name) {
  if (!name) return "(function name not available)";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string FrameLine(Dwfl* dwfl, uintptr_t address) {
  Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, address) : nullptr;
  const char* symbol = module ? dwfl_module_addrname(module, address) : nullptr;
  const std::string function = Demangle(symbol);
  if (Dwfl_Line* line = module ? dwfl_module_getsrc(module, address) : nullptr) {
    int number = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
      return std::string(file) + " (" + std::to_string(number) + "): " + function + "\n";
    }
  }
  const char* module_name = module ? dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr)
                                   : nullptr;
  char head[64];
  std::snprintf(head, sizeof head, "%p", reinterpret_cast<void*>(address));
  return std::string(head) + " (" + (module_name ? module_name : "unknown module") +
         "): (filename not available): " + function + "\n";
}

}  // namespace

std::vector<std::string> WalkNativeStack(int max_frames) {
  std::vector<void*> addresses(static_cast<size_t>(max_frames) + 1);
  const int count = backtrace(addresses.data(), static_cast<int>(addresses.size()));

  static const Dwfl_Callbacks kCallbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  Dwfl* dwfl = dwfl_begin(&kCallbacks);
  if (dwfl) {
    dwfl_report_begin(dwfl);
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
      dwfl_end(dwfl);
      dwfl = nullptr;  // no modules: every frame is written by address
    }
  }
  std::vector<std::string> lines;
  for (int i = 1; i < count; ++i) {
    // A return address points past its call; the call's own position lies one byte before it.
    const auto address = reinterpret_cast<uintptr_t>(addresses[static_cast<size_t>(i)]) - 1;
    lines.push_back(FrameLine(dwfl, address));
  }
  if (dwfl) dwfl_end(dwfl);
  return lines;
}

}  // namespace zt
