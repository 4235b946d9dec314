/*
 * Checks how a script record in an archive becomes a script-table entry tied to a global function.
 * Each test assembles a tiny module, lays it out in a hand-built image and passes the record's
 * offset to CScriptZT::LoadFromWAD, which leaves a linked function or throws. The fixture starts a
 * VM for each test and keeps the images and WADFile objects until the test ends, while the script
 * table owns the scripts. Running the cleanup callbacks empties that table, so script pointers
 * kept by a test are dead from then on.
 */
#include "archive/script_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_loader_state.h"
#include "archive/wad_writer.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "load_fixture.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/vm_builtins.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt {
namespace {

// An archive image laid out by hand: header, the name's string record, the SCPT record, the code block.
class ImageBuilder {
 public:
  ImageBuilder() { bytes_ = {'F', 'O', 'R', 'M', 0, 0, 0, 0}; }
  // Answers the offset of the word just appended, which callers use as a reference to it or as a
  // slot to Patch later.
  int32_t Int32(int32_t v) {
    const auto at = static_cast<int32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + 4);
    std::memcpy(&bytes_[static_cast<size_t>(at)], &v, 4);
    return at;
  }
  // References point at the length word, not at the first character. The length leaves out the
  // NUL: "scr_cut" takes 4 + 7 + 1 = 12 bytes and declares 7.
  int32_t String(const std::string& text) {
    const int32_t at = Int32(static_cast<int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return at;
  }
  // The declared length is written as given, whatever the module's size, so a test can promise
  // more bytes than follow.
  int32_t CodeBlock(const std::vector<uint8_t>& module, int32_t declared_length) {
    const int32_t at = Int32(declared_length);
    bytes_.insert(bytes_.end(), module.begin(), module.end());
    return at;
  }
  void Patch(int32_t at, int32_t v) { std::memcpy(&bytes_[static_cast<size_t>(at)], &v, 4); }
  std::vector<uint8_t>& Finish() {
    // The size word at offset 4 does not count the 8 header bytes, and is right only if nothing is
    // appended afterwards.
    Patch(4, static_cast<int32_t>(bytes_.size()) - 8);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Module(const char* name) {
  const std::string text = std::string(".function ") + name + " ztl\n.regs 3\n.block\n  retv\n";
  return WriteZtirModule(AssembleZtir(text).value());
}

class ScriptRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScriptVM(0, false, 1); }
  void TearDown() override {
    RunCleanupCallbacks();
    RunModuleStartupFunctions();
    ShutdownScriptVM(true);
  }
  // Builds [name record][SCPT record][code block] and loads the record.
  void LoadRecord(const std::string& name, const std::vector<uint8_t>* module, int32_t declared_length = -1) {
    ImageBuilder b;
    const int32_t name_at = b.String(name);
    const int32_t record = b.Int32(name_at);
    // Stays 0 when there is no module, which is how the record says it has no code.
    const int32_t code_slot = b.Int32(0);
    if (module) {
      // Only a negative length means "use the real size"; an explicit 0 is kept and written as 0.
      const auto length = declared_length >= 0 ? declared_length : static_cast<int32_t>(module->size());
      code_block_ = b.CodeBlock(*module, length);
      b.Patch(code_slot, code_block_);
    }
    // Finish returns the builder's own buffer, so this copies it before the builder goes away.
    // When images_ grows, the inner vectors are moved and their bytes stay at the same address.
    images_.push_back(b.Finish());
    wads_.push_back(std::make_unique<WADFile>(0, "test.wad", images_.back(), std::make_shared<WADLoaderState>()));
    scripts_.push_back(static_cast<CScriptZT*>(CScriptZT::Create()));
    // This call may throw. The script and code_block_ are stored before it, so a test can still
    // look at them after a refused record.
    CScriptZT::LoadFromWAD(*wads_.back(), record, scripts_.back());
  }
  std::string Error() {
    // The C++ exception only signals the failure; the text comes from the value the VM holds as
    // pending. "?" means that value is no exception object.
    QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return e ? e->message()->text() : "?";
  }

  std::vector<std::vector<uint8_t>> images_;
  std::vector<std::unique_ptr<WADFile>> wads_;
  std::vector<CScriptZT*> scripts_;  // owned by the script table
  int32_t code_block_ = 0;
};

TEST_F(ScriptRecordTest, RecordInstallsItsModuleAndKeepsTheFunction) {
  const std::vector<uint8_t> module = Module("scr_player");
  LoadRecord("scr_player", &module);
  ASSERT_NE(scripts_.back()->function(), nullptr);
  EXPECT_EQ(scripts_.back()->name(), "scr_player");
  EXPECT_TRUE(scripts_.back()->function()->is_rooted());
  // The global stays the function itself: registering the resource does not replace it.
  EXPECT_EQ(ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName("scr_player"))), scripts_.back()->function());
  // A record without code still succeeds when its function is already a global.
  LoadRecord("scr_player", nullptr);
  // Two table entries now share one function, found through the global of that name.
  EXPECT_EQ(scripts_.back()->function(), scripts_.front()->function());
  // Unlike the null module above, this record has a non-zero code offset, which leads to a length
  // word of 0.
  const std::vector<uint8_t> empty;
  LoadRecord("scr_player", &empty, 0);  // a code block of length 0: no module
  EXPECT_EQ(scripts_.back()->function(), scripts_.front()->function());
}

TEST_F(ScriptRecordTest, MissingFunctionAndDamagedRecordsRaise) {
  EXPECT_THROW(LoadRecord("scr_absent", nullptr), ZTScriptException);
  EXPECT_EQ(Error(), "Failed to load script scr_absent from wad");
  const std::vector<uint8_t> module = Module("scr_cut");
  // The code block is the last thing in the image, so 100 extra declared bytes run past its end.
  EXPECT_THROW(LoadRecord("scr_cut", &module, static_cast<int32_t>(module.size()) + 100), ZTScriptException);
  EXPECT_EQ(Error(), "a field lies outside the archive at offset " + std::to_string(code_block_)) << Error();
  // The refused module left no global behind.
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("scr_cut")), kUnsetValue);
}

TEST_F(ScriptRecordTest, TheScriptsNameFindsItsResourceUntilCleanup) {
  const std::vector<uint8_t> module = Module("scr_player");
  LoadRecord("scr_player", &module);
  CScriptZT* script = scripts_.back();
  CScriptRef* f = script->function();
  // The global is the function, and the function carries the resource's reference.
  EXPECT_EQ(LookupResourceGlobal("scr_player"), script);
  EXPECT_EQ(f->internal_value(), script->reference());
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(script->reference())), script);
  // From here on script is only compared through lookups, not dereferenced.
  RunCleanupCallbacks();
  EXPECT_EQ(f->internal_value(), kUndefinedValue);
  EXPECT_FALSE(f->is_rooted());
  EXPECT_EQ(CScriptZT::Table().size(), 0u);
  EXPECT_EQ(CScriptZT::Table().live_count(), 0);
  EXPECT_EQ(LookupResourceGlobal("scr_player"), nullptr);
}

// static_get of a script's resource reference is its wrapper's prototype, as for the wrapper itself;
// a reference that names no script, or a forged one, gives undefined.
TEST_F(ScriptRecordTest, StaticGetOfAScriptReference) {
  testing::RegisterArchiveOnce();
  const std::vector<uint8_t> module = Module("scr_static");
  LoadRecord("scr_static", &module);
  CScriptZT* script = scripts_.back();
  // Kept as a plain value so that it can be tried again once its script is gone.
  const ztval reference = script->reference();
  const ztval wrapper = MakeObjectValue(script->GetScriptWrapper());
  ASSERT_NE(script->function()->GetPrototype(), nullptr);
  const ztval expected = MakeObjectValue(script->function()->GetPrototype());
  EXPECT_EQ(static_get(reference), expected);
  EXPECT_EQ(static_get(wrapper), expected);
  const uint16_t tag = CScriptZT::GetTypeTag();
  // One script is loaded, so index + 1 names no entry.
  const uint32_t index = static_cast<uint32_t>(script->index());
  // The first three rows spoil one half of a good reference, either the index or the tag; the last
  // is no reference at all.
  const struct {
    const char* what;
    ztval value;
  } nothing[] = {
      {"an index past the table", MakeResourceRefValue(tag, index + 1)},
      {"the resource root's tag", MakeResourceRefValue(ZTResourceTypeTag(), index)},
      {"a tag past the registry", MakeResourceRefValue(0xFFFF, index)},
      {"the number 5", MakeInt32Value(5)},
  };
  for (const auto& row : nothing) EXPECT_EQ(static_get(row.value), kUndefinedValue) << row.what;
  RunCleanupCallbacks();  // destroys the script
  EXPECT_EQ(static_get(reference), kUndefinedValue);
}

}  // namespace
}  // namespace zt
