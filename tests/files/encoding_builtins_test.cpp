// The encoding builtins as scripts call them. Expected digests are python3 hashlib's.
#include <string>
#include <vector>

#include "files_test_support.h"

namespace zt::testing_files {
namespace {

// Calls the base64 and digest builtins by name and compares the text they return with fixed
// expectations. SetUp adds the hash family once the base fixture is ready, and Run passes one
// script string and unwraps the text result. The string cases are tables; the file cases tell the
// copies of a file apart by their digests and check a large file against the string digest of the
// same bytes.
class EncodingBuiltinsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    RegisterBuiltinFamily(kHashFamily);
  }
  static std::string Run(const char* name, std::string_view argument) { return Text(Call(name, {Str(argument)})); }
};

TEST_F(EncodingBuiltinsTest, Base64RoundsAndStopsAtTheFirstNonAlphabetCharacter) {
  struct Case {
    const char* builtin;
    std::string in;
    std::string out;
  };
  // Decoding keeps whole bytes only. In "YW-Jj" the "-" ends the input after two characters, 12
  // bits, which give "a" and four bits that are dropped; a lone "Y" has 6 bits and gives nothing.
  const Case cases[] = {
      {"base64_encode", "abc", "YWJj"},
      {"base64_encode", "ab", "YWI="},
      {"base64_encode", "a", "YQ=="},
      {"base64_encode", "", ""},
      {"base64_encode", std::string("ab\0cd", 5), "YWI="},  // up to the first NUL
      {"base64_decode", "YWJj", "abc"},
      {"base64_decode", "YWI=YWJj", "ab"},
      {"base64_decode", "YW-Jj", "a"},
      {"base64_decode", "YW_Jj", "a"},
      {"base64_decode", "YQBi", "a"},  // decodes to 61 00 62: cut at the NUL
      {"base64_decode", "Y", ""},
      {"base64_decode", "!!", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.builtin, c.in), c.out) << c.builtin << " " << c.in;
  // The number 12 becomes the two characters "12" before it is encoded.
  EXPECT_EQ(Text(Call("base64_encode", {Real(12)})), "MTI=") << "the argument converts to its text";
}

TEST_F(EncodingBuiltinsTest, StringDigestsOfUtf8AndOfSixteenBitUnits) {
  struct Case {
    const char* builtin;
    std::string in;
    const char* digest;
  };
  // A character above U+FFFF goes in as its low 16 bits and then its high bits, F600 and 0001 for
  // U+1F600, not as a surrogate pair. A leading NUL leaves an empty text, hence the same SHA-1 as
  // for "".
  const Case cases[] = {
      {"md5_string_utf8", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"md5_string_unicode", "a", "4144e195f46de78a3623da7364d04f11"},                  // 61 00
      {"md5_string_unicode", "\xF0\x9F\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},    // 00 F6 01 00
      {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"sha1_string_unicode", "a", "0a04b971b03da607ce6c455184037b660ca89f78"},
      {"sha1_string_unicode", "\xC3\xA9", "29cb44b6fba6968e58a7088a126fedc445f76645"},   // E9 00
      {"sha1_string_utf8", std::string("\0a", 2), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      // A lead byte whose sequence would run past the end is one U+FFFD: 61 00 FD FF.
      {"md5_string_unicode", "a\xF0", "2906b24272d606fe454f840d8e8299d8"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.builtin, c.in), c.digest) << c.builtin << " " << c.in;
}

TEST_F(EncodingBuiltinsTest, FileDigestsPreferTheSaveArea) {
  // The copies differ, so the digest shows which one was read.
  Write(Save("both.txt"), "save copy");
  Write(Bundle("both.txt"), "bundle copy");
  Write(Bundle("bundle.txt"), "bundle copy");
  // 5,000 bytes make two full pieces and a rest of 904, so the digest must carry its state from
  // piece to piece.
  std::string large(5000, 'z');  // more than one 2,048-byte piece
  Write(Save("large.bin"), large);
  EXPECT_EQ(Run("md5_file", "both.txt"), "0a3da00edef4b5059db16c1b0799bbfb");
  EXPECT_EQ(Run("sha1_file", "bundle.txt"), "c714f64f917e1149f8d1c7263f131d8214e030be");
  EXPECT_EQ(Run("md5_file", "large.bin"), Run("md5_string_utf8", large));
  EXPECT_EQ(Run("sha1_file", "large.bin"), Run("sha1_string_utf8", large));
  EXPECT_EQ(Run("md5_file", "missing.txt"), "");
  EXPECT_EQ(Run("sha1_file", "missing.txt"), "");
  std::filesystem::create_directories(Save("folder"));
  EXPECT_EQ(Run("md5_file", "folder"), "") << "a folder is no file";
}

}  // namespace
}  // namespace zt::testing_files
