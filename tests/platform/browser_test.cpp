#include <gtest/gtest.h>

#include "platform/browser.h"

namespace zt {
namespace {

TEST(BrowserTest, SlashesAreMadeOneExceptASchemesPair) {
  const std::pair<const char*, const char*> rows[] = {
      {"https://example.com/a//b", "https://example.com/a/b"},
      {"file:///home//x", "file:///home/x"},
      {"https:\\\\h\\a\\\\b", "https://h/a/b"},
      {"//lead", "/lead"},
      {"a////b", "a/b"},
      {"x:////y", "x:///y"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"", ""},
  };
  for (const auto& [url, expected] : rows) {
    SCOPED_TRACE(url);
    EXPECT_EQ(NormaliseBrowserUrl(url), expected);
  }
}

}  // namespace
}  // namespace zt
