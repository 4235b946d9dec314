// Extension option values and the extension_* builtins over a hand-made extension list.
#include "extensions/extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

TEST(Base64DecodeTest, StandardVectorsAndWhereDecodingStops) {
  // RFC 4648 test vectors, and texts encoded with python3's base64.b64encode.
  const struct {
    const char* encoded;
    std::string decoded;
  } rows[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"Pz8+Pw==", "?\?>?"},        // "+" in the alphabet
      {"Pz8/Pw==", "????"},         // "/" in the alphabet
      {"Zm9v!YmFy", "foo"},         // stops at a character outside the alphabet
      {"Zm9v=YmFy", "foo"},         // and at the first "="
      {"Zm9vAGJhcg==", "foo"},      // the text ends at a decoded NUL
      {"Zm9vY", "foo"},             // a lone sixth of a byte adds nothing
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.encoded);
    EXPECT_EQ(Base64Decode(row.encoded), row.decoded);
  }
}

class ExtensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kExtensionFamily);
    ExtensionList().clear();
  }
  void TearDown() override {
    ExtensionList().clear();
    ShutdownScriptVM(true);
  }

  static CExtension Extension(std::string name, std::string version, std::vector<CExtensionOption> options) {
    CExtension e;
    e.name = std::move(name);
    e.version = std::move(version);
    e.options = std::move(options);
    return e;
  }
  static ztval Call(const char* name, std::vector<ztval> args) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static ztval S(const char* text) { return MakeStringValueFromCString(text); }
  static std::string Text(ztval v) {
    EXPECT_TRUE(Is(v, ValueKind::String));
    return std::string(ValueToString(v)->view());
  }
};

TEST_F(ExtensionsTest, OptionValuesConvertByType) {
  const struct {
    CExtensionOption option;
    ztval expected;
  } rows[] = {
      {{"n", "Mi41", 1}, MakeRealValue(2.5)},  // "2.5"
      {{"b", "MQ==", 0}, MakeBoolValue(true)},  // "1"
      {{"b", "MA==", 0}, MakeBoolValue(false)},  // "0"
      {{"t", "aGVsbG8gd29ybGQ=", 2}, kUnsetValue},  // "hello world"
      {{"t", "Mi41", 7}, kUnsetValue},  // any other type is text
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.option.value);
    const ztval got = row.option.GetValue();
    if (row.expected == kUnsetValue) {
      EXPECT_EQ(Text(got), Base64Decode(row.option.value));
    } else {
      EXPECT_EQ(got, row.expected);
    }
  }
  // A number option whose text is no number raises the conversion error.
  EXPECT_THROW(CExtensionOption({"n", "YWJj", 1}).GetValue(), ZTScriptException);
}

TEST_F(ExtensionsTest, LookupsFindTheFirstExtensionByExactName) {
  ExtensionList().push_back(Extension("Alpha", "1.2.3", {{"count", "Mw==", 1}, {"title", "aGk=", 2}, {"count", "NA==", 1}}));
  ExtensionList().push_back(Extension("Bare", "0.1", {}));
  ExtensionList().push_back(Extension("Alpha", "9.9.9", {}));

  EXPECT_EQ(Call("extension_exists", {S("Alpha")}), MakeBoolValue(true));
  EXPECT_EQ(Call("extension_exists", {S("alpha")}), MakeBoolValue(false));
  EXPECT_EQ(Call("extension_exists", {S("")}), MakeBoolValue(false));
  EXPECT_EQ(Text(Call("extension_get_version", {S("Alpha")})), "1.2.3");
  EXPECT_TRUE(Is(Call("extension_get_version", {S("ALPHA")}), ValueKind::Undefined));

  EXPECT_EQ(Call("extension_get_option_count", {S("Alpha")}), MakeInt64Value(3));
  EXPECT_EQ(Call("extension_get_option_count", {S("Bare")}), MakeInt64Value(0));
  EXPECT_TRUE(Is(Call("extension_get_option_count", {S("Nope")}), ValueKind::Undefined));

  // The first option of a name wins.
  EXPECT_EQ(Call("extension_get_option_value", {S("Alpha"), S("count")}), MakeRealValue(3));
  EXPECT_EQ(Text(Call("extension_get_option_value", {S("Alpha"), S("title")})), "hi");
  EXPECT_TRUE(Is(Call("extension_get_option_value", {S("Alpha"), S("Title")}), ValueKind::Undefined));
  EXPECT_TRUE(Is(Call("extension_get_option_value", {S("Nope"), S("count")}), ValueKind::Undefined));

  QXArray* names = ValueAsArray(Call("extension_get_option_names", {S("Alpha")}));
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->length(), 3u);
  EXPECT_EQ(Text(names->GetElement(0)), "count");
  EXPECT_EQ(Text(names->GetElement(1)), "title");
  EXPECT_EQ(Text(names->GetElement(2)), "count");
  EXPECT_TRUE(Is(Call("extension_get_option_names", {S("Nope")}), ValueKind::Undefined));

  // An empty name finds an extension named with the empty text once there is one.
  ExtensionList().push_back(Extension("", "e", {}));
  EXPECT_EQ(Text(Call("extension_get_version", {S("")})), "e");
}

TEST_F(ExtensionsTest, OptionsObjectHoldsEachValueByName) {
  ExtensionList().push_back(Extension("Pack", "1", {{"size", "Mw==", 1}, {"label", "dGV4dA==", 2}}));
  QXObjectBase* options = ValueAsObject(Call("extension_get_options", {S("Pack")}));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetOwnValue(InternName("size")), MakeRealValue(3));
  EXPECT_EQ(Text(options->GetOwnValue(InternName("label"))), "text");
  EXPECT_TRUE(Is(Call("extension_get_options", {S("pack")}), ValueKind::Undefined));
  // Names convert with the string conversion: a number names the extension "12".
  ExtensionList().push_back(Extension("12", "twelve", {}));
  EXPECT_EQ(Text(Call("extension_get_version", {MakeInt32Value(12)})), "twelve");
}

}  // namespace
}  // namespace zt
