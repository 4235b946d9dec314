// The runtime with one more registration step, chosen by the first argument, that registers an archive
// reader again: start-up must log the duplicate and end the run with exit code 1. "writer" registers a
// component writer under an id that has only a reader, which is allowed. "order" writes the fixed order
// ("built NAME" or "empty NAME" lines) and then the steps as they ran ("ran NAME" lines) on standard
// output. The other arguments go to the program unchanged.
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "archive/registries.h"

namespace {

bool AnyChunk(zt::WADFile&, int32_t) { return true; }
bool AnyComponent(zt::WADFile&, int32_t, zt::ZTResource*) { return true; }
bool AnyWriter(zt::QXObjectBase*, zt::WAD&) { return true; }

// The rooms register the project record's reader; this is a second one.
void SecondProjectReader() {
  static constexpr zt::ArchiveRegistration kRows[] = {zt::ChunkReader("PRJT", AnyChunk)};
  zt::RegisterArchiveReaders(kRows);
}

void ComponentReaderTwice() {
  zt::ObjectComponents().RegisterComponentHandler("ZT.Check", AnyComponent);
  zt::ObjectComponents().RegisterComponentHandler("ZT.Check", AnyComponent);
}

void WriterBesideReader() {
  zt::ObjectComponents().RegisterComponentHandler("ZT.Check", AnyComponent);
  zt::ObjectComponents().RegisterComponentWriter("ZT.Check", AnyWriter);
}

void WriteOrder() {
  for (const zt::RegistrationStepInfo& step : zt::RegistrationOrder()) {
    std::printf("%s %s\n", step.built ? "built" : "empty", step.name);
  }
  for (const char* name : zt::RegistrationStepsRun()) std::printf("ran %s\n", name);
  std::fflush(stdout);
}

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view mode = argv[1];
  zt::RegistrationStep step = nullptr;
  if (mode == "chunk") step = SecondProjectReader;
  if (mode == "component") step = ComponentReaderTwice;
  if (mode == "writer") step = WriterBesideReader;
  if (mode == "order") step = WriteOrder;
  if (step == nullptr) return 2;
  std::vector<char*> words(argv, argv + argc);
  words.erase(words.begin() + 1);
  const zt::RegistrationStep steps[] = {step};
  return zt::RunTessalune(static_cast<int>(words.size()), words.data(), steps);
}
