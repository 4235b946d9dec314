// Damaged modules: truncations, flipped bytes and garbage are refused or read soundly, and never read
// outside the buffer (the suite runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "script/ztir_module.h"
#include "script/ztir_schema_generated.h"
#include "ztir_test_support.h"

namespace zt {
namespace {

using testing_support::AssembleBytes;
using testing_support::DataPath;
using testing_support::ModulePath;
using testing_support::ReadByteFile;
using testing_support::ReadTextFile;

std::vector<std::vector<uint8_t>> SoundModules() {
  return {ReadByteFile(ModulePath("twin.bin")), ReadByteFile(ModulePath("raw.ztir")),
          AssembleBytes(ReadTextFile(DataPath("twin.zasm")))};
}

// What an accepted module must satisfy, however it was damaged: it validates as it stands and survives a
// write and a second read unchanged.
void ExpectSelfConsistent(const ZtirModule& module) {
  ZtirModule copy = module;
  EXPECT_EQ(ValidateZtirModule(copy), std::nullopt);
  ZtirResult<ZtirModule> again = ReadZtirModule(WriteZtirModule(module));
  ASSERT_TRUE(again.ok()) << again.error().Text();
  EXPECT_EQ(again.value(), module);
}

TEST(ZtirDamageTest, TruncationsAreRefusedUnlessOnlyPaddingIsCut) {
  for (const std::vector<uint8_t>& bytes : SoundModules()) {
    ZtirResult<ZtirModule> whole = ReadZtirModule(bytes);
    ASSERT_TRUE(whole.ok()) << whole.error().Text();
    size_t refused = 0;
    for (size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE(length);
      ZtirResult<ZtirModule> cut = ReadZtirModule(std::span(bytes.data(), length));
      if (cut.ok()) {
        // The builder pads after the first object it writes, which lies at the end of the buffer.
        EXPECT_GE(length, bytes.size() - 8);
        EXPECT_EQ(cut.value(), whole.value());
      } else {
        ++refused;
      }
    }
    EXPECT_GE(refused + 8, bytes.size());
  }
}

TEST(ZtirDamageTest, FlippedBytesAreRefusedOrReadSoundly) {
  size_t refused = 0;
  size_t accepted = 0;
  for (const std::vector<uint8_t>& bytes : SoundModules()) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (const uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[i] ^= mask;
        ZtirResult<ZtirModule> read = ReadZtirModule(damaged);
        if (!read.ok()) {
          ++refused;
          continue;
        }
        ++accepted;
        SCOPED_TRACE(testing::Message() << "byte " << i << " ^ " << int(mask));
        ExpectSelfConsistent(read.value());
      }
    }
  }
  // Both outcomes occur: a flipped line number is harmless, a flipped offset is not.
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(accepted, 100u);
}

TEST(ZtirDamageTest, RandomDamageAndGarbageNeverCrash) {
  std::mt19937 rng(20240611);
  const std::vector<std::vector<uint8_t>> modules = SoundModules();
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = modules[rng() % modules.size()];
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int h = 0; h < hits; ++h) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    ZtirResult<ZtirModule> read = ReadZtirModule(damaged);
    if (read.ok()) ExpectSelfConsistent(read.value());
  }
  size_t garbage_refused = 0;
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> garbage(rng() % 600);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(rng());
    // A small aligned root offset, so that the garbage gets as far as the table checks.
    if (garbage.size() >= 4) {
      const uint32_t root = rng() % 64 * 4;
      std::memcpy(garbage.data(), &root, sizeof root);
    }
    ZtirResult<ZtirModule> read = ReadZtirModule(garbage);
    if (read.ok()) {
      ExpectSelfConsistent(read.value());
    } else {
      ++garbage_refused;
    }
  }
  EXPECT_GT(garbage_refused, 490u);
}

TEST(ZtirDamageTest, MisplacedBufferReadsTheSame) {
  const std::vector<uint8_t> bytes = ReadByteFile(ModulePath("twin.bin"));
  const ZtirModule expected = ReadZtirModule(bytes).value();
  for (size_t shift = 1; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<uint8_t> holder(bytes.size() + 8);
    std::memcpy(holder.data() + shift, bytes.data(), bytes.size());
    ZtirResult<ZtirModule> read = ReadZtirModule(std::span(holder.data() + shift, bytes.size()));
    ASSERT_TRUE(read.ok()) << read.error().Text();
    EXPECT_EQ(read.value(), expected);
  }
}

// Inputs the fuzzer once found harmful, kept so that they stay refused.
TEST(ZtirDamageTest, FuzzFindingsAreRefused) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("fuzz_regressions"))) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_FALSE(ReadZtirModule(ReadByteFile(entry.path().string())).ok());
    ++count;
  }
  EXPECT_GT(count, 0u);
}

// A uint64 start-up list whose elements sit 4 bytes off their alignment: the length field is aligned, so the
// FlatBuffers verifier alone lets it through and the reader would load misaligned words.
TEST(ZtirDamageTest, MisalignedStartupListIsRefused) {
  EXPECT_EQ(ReadZtirModule(ReadByteFile(DataPath("fuzz_regressions/misaligned_startup_list.ztir"))).error().Text(),
            "the module table is damaged or lacks its function or start-up lists");
}

// A buffer whose vectors point many times at one shared table: small to store, but read as a tree it holds
// 20000^3 instructions. Verification must give up quickly rather than walk them.
TEST(ZtirDamageTest, SharedSubtreesCannotStallTheReader) {
  constexpr size_t kFanOut = 20000;
  flatbuffers::FlatBufferBuilder b;
  const auto location = ztir::CreateIRLocationDef(b, 1, b.CreateString("f"));
  const auto ins = ztir::CreateIRInstructionDef(b, 21, b.CreateVector(std::vector<uint16_t>{}), location);
  const auto block = ztir::CreateIRBlockDef(b, 0, 0, b.CreateVector(std::vector(kFanOut, ins)));
  const auto registers = b.CreateVector(std::vector(3, ztir::CreateIRRegisterDef(b)));
  const auto constants = b.CreateVector(std::vector<flatbuffers::Offset<void>>{});
  const auto function = ztir::CreateIRFunctionDef(b, b.CreateString("f"), 0, 1, 0, 0, registers, 0, constants,
                                                  b.CreateVector(std::vector(kFanOut, block)), location);
  const auto functions = b.CreateVector(std::vector(kFanOut, function));
  b.Finish(ztir::CreateIRModuleDef(b, 0, functions, b.CreateVector(std::vector<uint64_t>{})));

  ZtirResult<ZtirModule> read = ReadZtirModule(std::span(b.GetBufferPointer(), b.GetSize()));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().function, 0);
}

}  // namespace
}  // namespace zt
