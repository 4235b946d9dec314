// Reading @workgroup_size from WGSL text: comments are blanked, the entry point's function found, and the
// attribute's arguments resolved when they are constants the text or the pipeline gives.
#include "gpuapi/wgsl_workgroup.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace zt {
namespace {

// The cast matters for bytes above 127, as in UTF-8 text: passing a negative char to isalnum is
// undefined.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The text with its line and (nested) block comments replaced by spaces, so positions stay.
std::string WithoutComments(std::string_view code) {
  std::string out(code);
  size_t i = 0;
  while (i < out.size()) {
    // The line break itself is kept, so whatever follows on the next line remains a separate
    // token.
    if (out.compare(i, 2, "//") == 0) {
      while (i < out.size() && out[i] != '\n' && out[i] != '\r') out[i++] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      int depth = 0;
      while (i < out.size()) {
        if (out.compare(i, 2, "/*") == 0) {
          ++depth;
          // Writing at i + 1 stays in range, because the two-character comparison can only match
          // when both characters exist.
          out[i] = out[i + 1] = ' ';
          i += 2;
        } else if (out.compare(i, 2, "*/") == 0) {
          out[i] = out[i + 1] = ' ';
          i += 2;
          if (--depth == 0) break;
        } else {
          if (out[i] != '\n') out[i] = ' ';
          ++i;
        }
      }
    } else {
      ++i;
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Where the word starts as a whole token at or after `from`, else npos.
size_t FindToken(std::string_view s, std::string_view word, size_t from) {
  // Each hit must have a non-identifier character, or the edge of the text, on both sides. Looking
  // for "fn" in "fnord fn" rejects position 0 because an "o" follows, and returns 6.
  for (size_t at = s.find(word, from); at != std::string_view::npos; at = s.find(word, at + 1)) {
    const bool starts = at == 0 || !IsIdentChar(s[at - 1]);
    const bool ends = at + word.size() >= s.size() || !IsIdentChar(s[at + word.size()]);
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

// A decimal or 0x integer literal with an optional i or u suffix.
std::optional<int64_t> IntegerLiteral(std::string_view text) {
  text = Trim(text);
  // Neither suffix letter is a hexadecimal digit, so removing it never takes a digit away: "64u"
  // and "0x40" both give 64.
  if (!text.empty() && (text.back() == 'i' || text.back() == 'u')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  int base = 10;
  // from_chars does not accept a 0x prefix, so it is removed here. A bare "0x" is too short for
  // this branch and fails below, where the "x" is left unread.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up. "4 * 2" stops after the 4 and gives nothing, so expressions
  // are not mistaken for their first number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsIdentifier(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) != 0) return false;
  for (char c : text) {
    if (!IsIdentChar(c)) return false;
  }
  return true;
}

std::optional<int64_t> ConstantValue(double value) {
  // Pipeline constants arrive as doubles, and only whole numbers within the 32-bit range are
  // taken: 8.0 gives 8, while 8.5, NaN and 3e9 give nothing. The bound also keeps the cast below
  // well defined.
  if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 2147483647.0) return std::nullopt;
  return static_cast<int64_t>(value);
}

// The value of `name` declared as `override name[: type] [= literal];` (or a const of a literal).
std::optional<int64_t> ResolveName(std::string_view code, std::string_view name,
                                   const std::vector<std::pair<std::string, double>>& constants) {
  // All override declarations are searched before any const, so an override wins when both
  // keywords declare the name.
  for (const char* keyword : {"override", "const"}) {
    for (size_t at = FindToken(code, keyword, 0); at != std::string_view::npos; at = FindToken(code, keyword, at + 1)) {
      size_t i = SkipSpace(code, at + std::string_view(keyword).size());
      // The character after the name is checked too, so looking for "wg" does not stop at a
      // declaration of "wg_x".
      if (code.compare(i, name.size(), name) != 0 || (i + name.size() < code.size() && IsIdentChar(code[i + name.size()]))) {
        continue;
      }
      const size_t end = code.find(';', i);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view declaration = code.substr(i + name.size(), end - i - name.size());
      const bool is_override = std::string_view(keyword) == "override";
      if (is_override) {
        // A pipeline constant names the override, or the @id among the attributes written before it.
        std::string id;
        // For "@id(7) override wg: u32 = 4;" the text between the previous declaration and the
        // keyword is "@id(7)", which makes the id "7".
        const size_t previous = code.find_last_of(";}", at);
        const size_t from = previous == std::string_view::npos ? 0 : previous + 1;
        const std::string_view attributes = code.substr(from, at - from);
        if (const size_t id_at = FindToken(attributes, "id", 0); id_at != std::string_view::npos) {
          const size_t open = attributes.find('(', id_at), close = attributes.find(')', id_at);
          if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
            id = std::string(Trim(attributes.substr(open + 1, close - open - 1)));
          }
        }
        // A matching pipeline constant takes precedence over the literal in the text. If its value
        // is not a usable whole number, the result is nothing; the literal is not used in its
        // place.
        for (const auto& [key, value] : constants) {
          if (key == name || (!id.empty() && key == id)) return ConstantValue(value);
        }
      }
      // An override with neither a pipeline constant nor an initial value cannot be resolved from
      // the text.
      const size_t equals = declaration.find('=');
      if (equals == std::string_view::npos) return std::nullopt;
      // Only a single literal is understood here: "= 64u" gives 64, but "= 2 * 4" gives nothing.
      return IntegerLiteral(declaration.substr(equals + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::array<int32_t, 3>> FindWorkgroupSize(std::string_view text, std::string_view entry_point,
                                                         const std::vector<std::pair<std::string, double>>& constants) {
  // The blanked copy owns the characters that every view below points into, so it must live until
  // the function returns. Blanking first also keeps a commented-out function or attribute from
  // being matched.
  const std::string code = WithoutComments(text);
  const std::string_view view(code);
  size_t fn = std::string_view::npos;
  for (size_t at = FindToken(view, "fn", 0); at != std::string_view::npos; at = FindToken(view, "fn", at + 1)) {
    const size_t name = SkipSpace(view, at + 2);
    // The first character after the name, ignoring white space, must be the opening parenthesis.
    // This accepts "main (" and rejects "main2(" when looking for "main".
    if (view.compare(name, entry_point.size(), entry_point) == 0 &&
        view.find_first_not_of(" \t\r\n", name + entry_point.size()) != std::string_view::npos &&
        view[view.find_first_not_of(" \t\r\n", name + entry_point.size())] == '(') {
      fn = at;
      break;
    }
  }
  if (fn == std::string_view::npos) return std::nullopt;
  // The function's attributes sit between the end of the previous declaration and `fn`.
  const size_t previous = view.find_last_of(";}", fn);
  const size_t from = previous == std::string_view::npos ? 0 : previous + 1;
  const std::string_view attributes = view.substr(from, fn - from);
  size_t at = attributes.find("workgroup_size");
  // Skips longer identifiers that begin with the word; 14 is the length of "workgroup_size".
  while (at != std::string_view::npos && (at + 14 < attributes.size() && IsIdentChar(attributes[at + 14]))) {
    at = attributes.find("workgroup_size", at + 1);
  }
  if (at == std::string_view::npos) return std::nullopt;
  const size_t open = SkipSpace(attributes, at + 14);
  if (open >= attributes.size() || attributes[open] != '(') return std::nullopt;
  const size_t close = attributes.find(')', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> arguments;
  std::string_view list = attributes.substr(open + 1, close - open - 1);
  // The split always yields at least one piece. "8, 8, 1," gives "8", "8", "1" and an empty piece,
  // which is dropped below; an empty pair of parentheses ends up with no arguments and is refused.
  while (true) {
    const size_t comma = list.find(',');
    arguments.push_back(Trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (!arguments.empty() && arguments.back().empty()) arguments.pop_back();  // a trailing comma
  if (arguments.empty() || arguments.size() > 3) return std::nullopt;
  // Dimensions left out count as 1, so @workgroup_size(64) gives 64, 1, 1.
  std::array<int32_t, 3> size{1, 1, 1};
  for (size_t i = 0; i < arguments.size(); ++i) {
    // A literal is tried first, then a declared name. One argument that is neither, such as "2 *
    // 4", makes the whole result empty, so a caller never gets a partly resolved size.
    std::optional<int64_t> value = IntegerLiteral(arguments[i]);
    if (!value && IsIdentifier(arguments[i])) value = ResolveName(view, arguments[i], constants);
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) {
      return std::nullopt;
    }
    size[i] = static_cast<int32_t>(*value);
  }
  return size;
}

}  // namespace zt
