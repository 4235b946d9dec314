// Regular expressions (the ECMAScript grammar) for tests that check texts against the forms they allow. The
// matching is compiled here once: <regex> adds seconds to the compile of every file that includes it.
#pragma once

#include <memory>
#include <string>

namespace zt::testing {

class TextPattern {
 public:
  explicit TextPattern(const std::string& pattern);
  ~TextPattern();
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  // Whether the whole text has the pattern's form.
  bool MatchesWhole(const std::string& text) const;
  // The text with every match replaced by `format`, in which $1, $2... stand for the groups.
  std::string ReplaceAll(const std::string& text, const std::string& format) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace zt::testing
