// Native stack walking: return addresses from the unwinder (glibc's backtrace), symbols, source files and
// lines from the ELF and DWARF of each loaded module (elfutils' libdwfl). libdw is opened on the first walk,
// not linked: walks are rare, and its libraries would otherwise load at every start-up. Without it every
// frame is written by address.
#include "platform/platform.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zt {

namespace {

// The libdwfl entry points a walk uses, found in libdw when it can be opened.
struct Dwfl_Api {
  decltype(&dwfl_begin) begin = nullptr;
  decltype(&dwfl_end) end = nullptr;
  decltype(&dwfl_report_begin) report_begin = nullptr;
  decltype(&dwfl_report_end) report_end = nullptr;
  decltype(&dwfl_linux_proc_report) linux_proc_report = nullptr;
  decltype(&dwfl_linux_proc_find_elf) linux_proc_find_elf = nullptr;
  decltype(&dwfl_standard_find_debuginfo) standard_find_debuginfo = nullptr;
  decltype(&dwfl_addrmodule) addrmodule = nullptr;
  decltype(&dwfl_module_addrname) module_addrname = nullptr;
  decltype(&dwfl_module_getsrc) module_getsrc = nullptr;
  decltype(&dwfl_lineinfo) lineinfo = nullptr;
  decltype(&dwfl_module_info) module_info = nullptr;
  bool ok = false;
};

template <class F>
bool Find(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

// Opened once per process and never closed; null members when libdw is missing.
const Dwfl_Api& DwflApi() {
  static const Dwfl_Api api = [] {
    Dwfl_Api a;
    void* library = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return a;
    a.ok = Find(library, "dwfl_begin", a.begin) && Find(library, "dwfl_end", a.end) &&
           Find(library, "dwfl_report_begin", a.report_begin) && Find(library, "dwfl_report_end", a.report_end) &&
           Find(library, "dwfl_linux_proc_report", a.linux_proc_report) &&
           Find(library, "dwfl_linux_proc_find_elf", a.linux_proc_find_elf) &&
           Find(library, "dwfl_standard_find_debuginfo", a.standard_find_debuginfo) &&
           Find(library, "dwfl_addrmodule", a.addrmodule) &&
           Find(library, "dwfl_module_addrname", a.module_addrname) &&
           Find(library, "dwfl_module_getsrc", a.module_getsrc) && Find(library, "dwfl_lineinfo", a.lineinfo) &&
           Find(library, "dwfl_module_info", a.module_info);
    return a;
  }();
  return api;
}

std::string Demangle(const char* name) {
  if (!name) return "(function name not available)";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string FrameLine(const Dwfl_Api& api, Dwfl* dwfl, uintptr_t address) {
  Dwfl_Module* module = dwfl ? api.addrmodule(dwfl, address) : nullptr;
  const char* symbol = module ? api.module_addrname(module, address) : nullptr;
  const std::string function = Demangle(symbol);
  if (Dwfl_Line* line = module ? api.module_getsrc(module, address) : nullptr) {
    int number = 0;
    if (const char* file = api.lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
      return std::string(file) + " (" + std::to_string(number) + "): " + function + "\n";
    }
  }
  const char* module_name =
      module ? api.module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) : nullptr;
  char head[64];
  std::snprintf(head, sizeof head, "%p", reinterpret_cast<void*>(address));
  return std::string(head) + " (" + (module_name ? module_name : "unknown module") +
         "): (filename not available): " + function + "\n";
}

}  // namespace

std::vector<std::string> WalkNativeStack(int max_frames) {
  std::vector<void*> addresses(static_cast<size_t>(max_frames) + 1);
  const int count = backtrace(addresses.data(), static_cast<int>(addresses.size()));

  const Dwfl_Api& api = DwflApi();
  Dwfl* dwfl = nullptr;
  Dwfl_Callbacks callbacks{};
  if (api.ok) {
    callbacks.find_elf = api.linux_proc_find_elf;
    callbacks.find_debuginfo = api.standard_find_debuginfo;
    dwfl = api.begin(&callbacks);
  }
  if (dwfl) {
    api.report_begin(dwfl);
    if (api.linux_proc_report(dwfl, getpid()) != 0 || api.report_end(dwfl, nullptr, nullptr) != 0) {
      api.end(dwfl);
      dwfl = nullptr;  // no modules: every frame is written by address
    }
  }
  std::vector<std::string> lines;
  for (int i = 1; i < count; ++i) {
    // A return address points past its call; the call's own position lies one byte before it.
    const auto address = reinterpret_cast<uintptr_t>(addresses[static_cast<size_t>(i)]) - 1;
    lines.push_back(FrameLine(api, dwfl, address));
  }
  if (dwfl) api.end(dwfl);
  return lines;
}

}  // namespace zt
