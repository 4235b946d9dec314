// Program entry of the runtime.
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kVersionText = "0.20.0";
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump-version") == 0) {
      std::printf("%s\n", kVersionText);
      return 0;
    }
  }
  std::fprintf(stderr, "tessalune %s: nothing to run yet (try --dump-version)\n", kVersionText);
  return 1;
}
