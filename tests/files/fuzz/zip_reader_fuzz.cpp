// Fuzzes zip extraction: each input is written to the save area as a zip file and extracted into a folder there
// with LoadSave::UnzipToDirectory, which the zip_unzip builtins use. Central directory, names, declared sizes
// and the inflated data must be checked before use, so a damaged or lying archive costs at most its declared
// bytes and ends with its good entries extracted, never a crash, a write outside the folder or an unbounded
// inflation. The folder is emptied after every input.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seeds are small zips made by python3's zipfile:
//   build/fuzz/tests/files/zip_reader_fuzz -max_total_time=600 /tmp/zip_corpus tests/files/data/zip_fuzz_corpus
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "core/runtime.h"
#include "files/files.h"
#include "script/vm.h"
#include "sandbox/sandbox.h"

namespace {

std::filesystem::path save_area;

}  // namespace

// Installed for the fuzzer's life.
zt::RuntimeScope* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);
  zt::log::GetDefaultLogger()->set_threshold(1);  // a refused entry logs a line; thousands would drown the fuzzer
  std::string pattern = (std::filesystem::temp_directory_path() / "zt_zip_fuzz_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "w/assets");
  zt::SetWorkingDirectory(root / "w");
  zt::SetSaveLocation(root / "d/Fuzz");
  zt::SetupSaveArea("Fuzz");
  save_area = root / "d/Fuzz";
  std::filesystem::create_directories(save_area);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(save_area / "in.zip", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  zt::LoadSave::UnzipToDirectory(zt::LoadSave::MakeSavePath("in.zip"), zt::LoadSave::MakeSavePath("out"));
  std::error_code error;
  std::filesystem::remove_all(save_area / "out", error);
  return 0;
}
