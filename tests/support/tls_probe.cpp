// Opens tls_probe_module after holding <count> allocations of the module's thread-local block size, so that
// across counts 0..64 the block lands once in every slot of a page of its size class, one of them 16 bytes
// past the page boundary. Exits 0 when the program, its leak check at exit included, ends normally.
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Reachable to the end, so the leak check has nothing to report but what it misreads.
std::array<void*, 256> held{};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tls_probe <module> <count up to 256>\n");
    return 2;
  }
  const auto count = std::stoul(argv[2]);
  for (unsigned long i = 0; i < count && i < held.size(); ++i) held[i] = std::malloc(40);
  void* module = dlopen(argv[1], RTLD_NOW);
  if (module == nullptr) {
    std::fprintf(stderr, "tls_probe: %s\n", dlerror());
    return 2;
  }
  auto touch = reinterpret_cast<char* (*)()>(dlsym(module, "probe_touch"));
  if (touch == nullptr || touch() == nullptr) return 2;
  return 0;
}
