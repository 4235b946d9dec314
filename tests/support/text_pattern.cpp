/*
 * Keeps one std::regex, compiled in the constructor and reused by both operations, in a struct
 * whose definition stays out of the header.
 */
#include "support/text_pattern.h"

#include <regex>

namespace zt::testing {

struct TextPattern::Compiled {
  std::regex expression;
};

TextPattern::TextPattern(const std::string& pattern)
    : compiled_(std::make_unique<Compiled>(Compiled{std::regex(pattern)})) {}

// Defaulted here because unique_ptr can delete Compiled only where the type is complete.
TextPattern::~TextPattern() = default;

bool TextPattern::MatchesWhole(const std::string& text) const { return std::regex_match(text, compiled_->expression); }

std::string TextPattern::ReplaceAll(const std::string& text, const std::string& format) const {
  return std::regex_replace(text, compiled_->expression, format);
}

}  // namespace zt::testing
