/*
 * Loads a real shared library through DynamicLibraryLoader, looks up functions by name, calls one
 * and unloads the library. A failed call returns null or false and appends a line to the loader's
 * error list, which keeps it until ClearErrors.
 */
#include "platform/library_loader.h"

#include <gtest/gtest.h>

#include <string>

namespace zt::platform {
namespace {

using Function = double (*)(double, double, double, double);

TEST(LibraryLoaderTest, LoadsFindsAndUnloadsALibrary) {
  DynamicLibraryLoader loader;
  void* module = loader.Load(ZT_EXTERN_TEST_LIBRARY);
  ASSERT_NE(module, nullptr);
  auto digits = reinterpret_cast<Function>(loader.FindFunction(module, "extn_digits"));
  ASSERT_NE(digits, nullptr);
  // Each argument has its own decimal place, so swapped arguments would change the result: 1000 +
  // 200 + 30 + 4.
  EXPECT_EQ(digits(1, 2, 3, 4), 1234.0);
  EXPECT_TRUE(loader.errors().empty());
  EXPECT_TRUE(loader.Unload(module));
}

TEST(LibraryLoaderTest, FailuresCollectOneLineEach) {
  DynamicLibraryLoader loader;
  EXPECT_EQ(loader.Load("/nonexistent/libnothing.so"), nullptr);
  void* module = loader.Load(ZT_EXTERN_TEST_LIBRARY);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(loader.FindFunction(module, "extn_absent"), nullptr);
  // A null module finds nothing, though the program itself exports the name.
  EXPECT_EQ(loader.FindFunction(nullptr, "malloc"), nullptr);
  EXPECT_FALSE(loader.Unload(nullptr));

  const std::vector<std::string>& errors = loader.errors();
  // The failed load, two failed lookups and failed unload, in call order; the successful load in
  // between adds no line.
  ASSERT_EQ(errors.size(), 4u);
  // From start position 0, rfind can match only at the front, so this is a prefix test.
  EXPECT_EQ(errors[0].rfind("Failed to load library: /nonexistent/libnothing.so - Error: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("No such file"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1].rfind("Failed to find function: extn_absent - Error: ", 0), 0u) << errors[1];
  EXPECT_NE(errors[1].find("extn_absent"), errors[1].rfind("extn_absent")) << "the linker's text names it too";
  EXPECT_EQ(errors[2].rfind("Failed to find function: malloc - Error: ", 0), 0u) << errors[2];
  EXPECT_EQ(errors[3].rfind("Failed to unload library - Error: ", 0), 0u) << errors[3];
  loader.ClearErrors();
  EXPECT_TRUE(loader.errors().empty());
  loader.Unload(module);
}

}  // namespace
}  // namespace zt::platform
