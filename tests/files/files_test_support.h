// A runtime of its own per test with a VM and the file-system family, over a working directory <w> (the
// bundle is <w>/assets) and a save area <d>/Game/ in a temporary folder; helpers that call the builtins as
// scripts do. The process's current directory is put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "files/files.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sandbox/sandbox.h"
#include "support/log_recorder.h"
#include "support/builtin_calls.h"

namespace zt::testing_files {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "zt_files_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern);
    w_ = (root_ / "w").string();
    d_ = (root_ / "d").string();
    std::filesystem::create_directories(root_ / "w/assets");
    std::filesystem::create_directories(root_ / "d");
    InitScriptVM(0, false, 1);
    SetWorkingDirectory(root_ / "w");
    SetSaveLocation(SaveFolder());
    SetupSaveArea("Game");
    RegisterBuiltinFamily(kFileSystemFamily);
    RegisterBuiltinFamily(kFileSystemTailFamily);
  }
  void TearDown() override {
    ShutdownScriptVM(true);
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(root_);
  }

  // <d>/Game unless a test sets the save area elsewhere.
  virtual std::filesystem::path SaveFolder() const { return root_ / "d/Game"; }
  std::string Save(const std::string& relative = "") const { return SaveFolder().string() + "/" + relative; }
  std::string Bundle(const std::string& relative = "") const { return w_ + "/assets/" + relative; }

  static void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
  }

  static ztval Str(std::string_view text) { return MakeStringValue(QXString::FromStringView(text.data(), text.size())); }
  static ztval Real(double v) { return MakeRealValue(v); }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static std::string Text(ztval v) {
    const QXString* text = ValueAsString(v);
    return text ? std::string(text->view()) : "<not a string>";
  }
  // The message of what the call raised, or nothing.
  static std::optional<std::string> Raised(const char* name, std::vector<ztval> args = {}) {
    return testing::ThrownBy(name, std::move(args));
  }
  static bool Bool(ztval v) { return ValueToReal(v) != 0; }
  static double Number(ztval v) { return ValueToReal(v); }

  // Level-2 lines only: the refusals and failures these tests look for.
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const std::string& line : logs_.lines()) {
      if (line.starts_with("2: ")) errors.push_back(line);
    }
    return errors;
  }

  RuntimeScope runtime_;
  testing::LogRecorder logs_;
  std::filesystem::path start_;
  std::filesystem::path root_;
  std::string w_;
  std::string d_;
};

}  // namespace zt::testing_files
