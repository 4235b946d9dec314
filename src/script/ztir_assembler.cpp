// The ZTIR text assembler and disassembler: one directive or instruction per line, symbols per function.
#include "script/ztir_assembler.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>

#include "script/error_texts.h"
#include "script/ztir_ops.h"

namespace zt {

namespace {

// Turns ZTIR text into a ZtirModule and a module back into text, both line by line. Run splits the
// text, Tokenize cuts a line into tokens, and Statement sends them to a directive handler or to
// Instruction, which append to the last function of module_. Symbols may be used before they are
// declared: Place stores a zero and records a fixup, and FinishFunction fills in the number when
// the next .function or the end of the text arrives. FinishModule then resolves startup entries,
// which may name functions further down. The disassembling half writes numbers instead of symbols,
// in forms the assembling half accepts.
struct Token {
  std::string text;
  bool quoted = false;
};

bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// A digit cannot come first, which lets ParseOperand tell the symbol in "#x1" from the number in
// "#1" without further syntax.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IsIdentifierStart(s[0])) return false;
  for (char c : s) {
    if (!IsIdentifierChar(c)) return false;
  }
  return true;
}

// Accepts neither a sign nor a 0x prefix, so "#-1" and "@0x10" are refused as operands although
// ParseInteger alone would read "0x10".
bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Returns -1 for a character that is no hex digit; Tokenize uses the same value for a digit cut
// off by the end of the line.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a line into words and quoted strings; commas separate like spaces and ';' starts a comment.
std::optional<std::string> Tokenize(std::string_view line, std::vector<Token>* tokens) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      ++i;
    } else if (c == ';') {
      break;
    } else if (c == '"') {
      Token token{.text = {}, .quoted = true};
      ++i;
      while (true) {
        if (i >= line.size()) return std::string(kUnterminatedString);
        const char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          token.text += d;
          continue;
        }
        if (i >= line.size()) return std::string(kUnterminatedString);
        const char e = line[i++];
        switch (e) {
          case 'n': token.text += '\n'; break;
          case 't': token.text += '\t'; break;
          case 'r': token.text += '\r'; break;
          // Appends a real NUL byte, which std::string can hold. One digit is consumed, so "\012"
          // is a NUL followed by the characters 1 and 2, not an octal escape.
          case '0': token.text += '\0'; break;
          case '\\': token.text += '\\'; break;
          case '"': token.text += '"'; break;
          // Exactly two digits are read, so a hex-looking character after them stays text: "\x41b"
          // is 4*16+1 = 65, the letter A, then b. Both digits are bounds-checked before use
          // because the line may end early.
          case 'x': {
            const int hi = i < line.size() ? HexDigit(line[i]) : -1;
            const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
            if (hi < 0 || lo < 0) return "\\x needs two hex digits";
            token.text += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
          }
          default: return std::string("unknown escape \\") + e;
        }
      }
      tokens->push_back(std::move(token));
    } else {
      const size_t start = i;
      // The character at start is known to be neither a separator, a comment nor a quote, so the
      // word has at least one character and the outer loop advances. A quote ends a word: ab"cd"
      // becomes two tokens.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ',' &&
             line[i] != ';' && line[i] != '"') {
        ++i;
      }
      tokens->push_back(Token{.text = std::string(line.substr(start, i - start)), .quoted = false});
    }
  }
  return std::nullopt;
}

// Decimal or 0x-hexadecimal, with an optional sign, within the range of T.
template <class T>
std::optional<T> ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" stays decimal, where parsing stops
  // at the x and the end check below refuses it.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // from_chars stops at the first character it cannot use, so the end has to be compared to refuse
  // trailing text such as "12z". A second sign, as in "+-5", fails too, since an unsigned parse
  // accepts no minus.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if constexpr (std::is_signed_v<T>) {
    const auto max = static_cast<uint64_t>(std::numeric_limits<T>::max());
    // A negative number may reach one further than a positive one: for int32_t, 2147483648 is
    // accepted with a minus and refused without.
    if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
    // Subtracting one before negating keeps the lowest int64_t from overflowing: magnitude 2^63
    // becomes -(2^63-1)-1. For "-0" the subtraction wraps to all ones, which converts to -1, and
    // -(-1)-1 gives 0 again.
    if (negative) return static_cast<T>(-static_cast<int64_t>(magnitude - 1) - 1);
    return static_cast<T>(magnitude);
  } else {
    // "-0" is accepted for unsigned types; other negative numbers are refused rather than wrapped.
    if (negative && magnitude != 0) return std::nullopt;
    if (magnitude > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(magnitude);
  }
}

// An operand as written: a register, constant or block (by symbol or number), or a plain number.
struct OperandRef {
  char kind = 0;  // 'r' register, 'k' constant, 'b' block, 'n' number
  // Empty when the operand was written as a number; Place uses that to choose between storing
  // value and recording a fixup.
  std::string symbol;
  uint64_t value = 0;
};

// Reads the written form without knowing the instruction; callers compare kind with what they
// want. Nothing is returned for a quoted token or text that fits no form. Range is checked later
// in Place, so r70000 parses here.
std::optional<OperandRef> ParseOperand(const Token& token) {
  if (token.quoted) return std::nullopt;
  const std::string_view s = token.text;
  if (s.size() > 1 && (s[0] == '%' || s[0] == '#' || s[0] == '@')) {
    OperandRef ref;
    ref.kind = s[0] == '%' ? 'r' : s[0] == '#' ? 'k' : 'b';
    const std::string_view rest = s.substr(1);
    if (IsIdentifier(rest)) {
      ref.symbol = std::string(rest);
      return ref;
    }
    // Constants and blocks may be numbered after their sigil, as in #3 or @3, but registers by
    // number are written r3, so %3 is refused.
    if (ref.kind == 'r' || !IsDigits(rest)) return std::nullopt;
    const auto value = ParseInteger<uint64_t>(rest);
    if (!value) return std::nullopt;
    ref.value = *value;
    return ref;
  }
  // The digits check lets other words starting with r fall through to the number parse, which
  // refuses them.
  if (s.size() > 1 && s[0] == 'r' && IsDigits(s.substr(1))) {
    const auto value = ParseInteger<uint64_t>(s.substr(1));
    if (!value) return std::nullopt;
    return OperandRef{.kind = 'r', .symbol = {}, .value = *value};
  }
  const auto value = ParseInteger<uint64_t>(s);
  if (!value) return std::nullopt;
  return OperandRef{.kind = 'n', .symbol = {}, .value = *value};
}

// The operand kind a pattern letter asks for in text.
char TextKind(char pattern_kind) {
  switch (pattern_kind) {
    case 'r':
    case 'R': return 'r';
    case 'k':
    case 'n': return 'k';
    case 'b': return 'b';
    default: return 'n';
  }
}

const char* KindName(char kind) {
  switch (kind) {
    case 'r': return "a register";
    case 'k': return "a constant";
    case 'b': return "a block";
    default: return "a number";
  }
}

// Good for one text: module_, line_ and startup_ are not reset between runs, and Run moves the
// module out at the end. AssembleZtir makes a new one for each call.
class Assembler {
 public:
  ZtirResult<ZtirModule> Run(std::string_view text);

 private:
  // Where a symbol's number goes once the function is complete.
  struct Fixup {
    enum class Slot { Operand, Handler, Catch } slot = Slot::Operand;
    size_t block = 0;
    size_t instruction = 0;
    size_t operand = 0;
    char kind = 0;
    std::string symbol;
    // The line that used the symbol. By the time an unknown symbol is noticed, line_ has moved on
    // to the next .function or the end of the text.
    int line = 0;
  };

  std::optional<std::string> Statement(const std::vector<Token>& tokens);
  std::optional<std::string> Directive(const std::vector<Token>& tokens);
  std::optional<std::string> Function(const std::vector<Token>& tokens);
  std::optional<std::string> Register(const std::vector<Token>& tokens);
  std::optional<std::string> Constant(const std::vector<Token>& tokens);
  std::optional<std::string> Block(const std::vector<Token>& tokens);
  std::optional<std::string> Instruction(const std::vector<Token>& tokens);
  // Stores ref into the slot now, or records a fixup when it names a symbol.
  std::optional<std::string> Place(const OperandRef& ref, Fixup fixup, uint64_t limit, uint64_t* value);
  std::optional<ZtirError> FinishFunction();
  std::optional<ZtirError> FinishModule();
  ZtirError Error(std::string reason, int line) const {
    ZtirError error;
    error.reason = std::move(reason);
    error.line = line;
    return error;
  }
  // Needs at least one function in the module; the handlers that use it are reached after
  // in_function_ has been checked.
  ZtirFunction& F() { return module_.functions.back(); }

  ZtirModule module_;
  bool in_function_ = false;
  int line_ = 0;
  // Symbol to position in the current function. The three tables are separate, so %a, #a and @a
  // can coexist, and FinishFunction empties them so that the next function can reuse the names.
  std::map<std::string, uint64_t> registers_, constants_, blocks_;
  std::vector<Fixup> fixups_;
  ZtirLocation location_;  // of the instructions that follow
  // The entries as written with their lines, kept until FinishModule because the functions they
  // name may not have been read yet.
  std::vector<std::pair<Token, int>> startup_;
};

ZtirResult<ZtirModule> Assembler::Run(std::string_view text) {
  size_t start = 0;
  // The comparison includes equality, so an empty text and the piece after a final newline are
  // handled as an empty line. substr accepts a start equal to the size, and the following start =
  // end + 1 ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line_;
    std::vector<Token> tokens;
    std::optional<std::string> error = Tokenize(text.substr(start, end - start), &tokens);
    // The previous function has to be finished before Statement appends a new one: F() would then
    // return the new function, and the old fixups would be applied to the wrong blocks.
    if (!error && !tokens.empty() && !tokens[0].quoted && tokens[0].text == ".function") {
      if (auto unresolved = FinishFunction()) return *unresolved;
    }
    if (!error && !tokens.empty()) error = Statement(tokens);
    // The first error ends the run, so handlers may leave a half-built function or block behind
    // when they fail.
    if (error) return Error(*error, line_);
    start = end + 1;
  }
  // No .function line follows the last function, so its fixups are resolved here.
  if (auto error = FinishFunction()) return *error;
  if (auto error = FinishModule()) return *error;
  return std::move(module_);
}

std::optional<std::string> Assembler::Statement(const std::vector<Token>& tokens) {
  if (!tokens[0].quoted && tokens[0].text.starts_with('.')) return Directive(tokens);
  return Instruction(tokens);
}

std::optional<std::string> Assembler::Directive(const std::vector<Token>& tokens) {
  const std::string& name = tokens[0].text;
  const size_t args = tokens.size() - 1;
  // The type of the target field selects the range: .params is read as int32_t, .tryslots as
  // uint16_t, .line as uint32_t. The field is left unchanged on failure.
  auto number_arg = [&](auto* out) -> std::optional<std::string> {
    using T = std::remove_pointer_t<decltype(out)>;
    if (args != 1 || tokens[1].quoted) return name + " takes one number";
    const auto value = ParseInteger<T>(tokens[1].text);
    if (!value) return "'" + tokens[1].text + "' is not a number in range for " + name;
    *out = *value;
    return std::nullopt;
  };
  auto string_arg = [&](std::string* out) -> std::optional<std::string> {
    if (args != 1 || !tokens[1].quoted) return name + " takes one quoted string";
    *out = tokens[1].text;
    return std::nullopt;
  };

  if (name == ".tag") return number_arg(&module_.module_tag);
  if (name == ".startup") {
    // Several .startup lines add up, in text order.
    for (size_t i = 1; i < tokens.size(); ++i) startup_.emplace_back(tokens[i], line_);
    return std::nullopt;
  }
  if (name == ".function") return Function(tokens);
  static constexpr std::string_view kFunctionDirectives[] = {
      ".display", ".params", ".tryslots", ".location", ".line", ".file", ".reg", ".temp", ".regs", ".const", ".block",
  };
  // Checked before in_function_, so a misspelt directive is reported as unknown even outside a
  // function. A name added to the list also needs its own branch below, or it ends up in Block,
  // which takes whatever is left.
  if (std::find(std::begin(kFunctionDirectives), std::end(kFunctionDirectives), name) ==
      std::end(kFunctionDirectives)) {
    return "unknown directive " + name;
  }
  if (!in_function_) return name + " outside a function";
  if (name == ".display") return string_arg(&F().display_name.emplace());
  if (name == ".params") return number_arg(&F().param_count);
  if (name == ".tryslots") return number_arg(&F().try_slot_count);
  if (name == ".location") {
    if (args != 2 || !tokens[1].quoted || tokens[2].quoted) return ".location takes a quoted file and a line";
    const auto line = ParseInteger<uint32_t>(tokens[2].text);
    if (!line) return "'" + tokens[2].text + "' is not a line number";
    // Sets the function's own location and also the starting location of its instructions. The
    // later .line and .file change location_ alone.
    F().location = ZtirLocation{.line = *line, .file = tokens[1].text};
    location_ = F().location;
    return std::nullopt;
  }
  if (name == ".line") return number_arg(&location_.line);
  if (name == ".file") return string_arg(&location_.file);
  if (name == ".reg" || name == ".temp" || name == ".regs") return Register(tokens);
  if (name == ".const") return Constant(tokens);
  return Block(tokens);
}

std::optional<std::string> Assembler::Function(const std::vector<Token>& tokens) {
  if (tokens.size() < 2) return ".function needs a name";
  ZtirFunction& f = module_.functions.emplace_back();
  in_function_ = true;
  // Without the reset, instructions of a function lacking .location would inherit the last
  // location of the function before it.
  location_ = ZtirLocation{};
  f.name = tokens[1].text;
  static constexpr std::pair<std::string_view, uint32_t> kFlagWords[] = {
      {"ztl", kZtirFunctionZtl},     {"js", kZtirFunctionJs},       {"arrow", kZtirFunctionArrow},
      {"generator", kZtirFunctionGenerator}, {"async", kZtirFunctionAsync}, {"constructor", kZtirFunctionConstructor},
  };
  for (size_t i = 2; i < tokens.size(); ++i) {
    const std::string& word = tokens[i].text;
    // Gives bits that have no word of their own, combined with the words by OR: "js flags 64" sets
    // 2 and 64, giving 66. With no number after it, the word falls through and is reported as an
    // unknown flag.
    if (word == "flags" && i + 1 < tokens.size()) {
      const auto bits = ParseInteger<uint32_t>(tokens[++i].text);
      if (!bits) return "'" + tokens[i].text + "' is not a flags number";
      f.flags |= *bits;
      continue;
    }
    bool known = false;
    for (const auto& [flag_word, bit] : kFlagWords) {
      if (word == flag_word) {
        f.flags |= bit;
        known = true;
      }
    }
    if (!known || tokens[i].quoted) return "unknown function flag '" + word + "'";
  }
  return std::nullopt;
}

// Handles three forms. .reg stores a source name, taken from the symbol if no quoted name is
// given; .temp declares a register without a stored name, with or without a symbol; .regs appends
// unnamed registers.
std::optional<std::string> Assembler::Register(const std::vector<Token>& tokens) {
  ZtirFunction& f = F();
  if (tokens[0].text == ".regs") {
    if (tokens.size() != 2) return ".regs takes the register count to pad to";
    const auto count = ParseInteger<uint32_t>(tokens[1].text);
    if (!count || *count > (1u << 20)) return "'" + tokens[1].text + "' is not a register count";
    // The number is a total, not an amount to add: with three registers, ".regs 5" appends r3 and
    // r4, and ".regs 2" does nothing. The bound of 1048576 keeps a mistyped count from allocating
    // without limit.
    if (f.registers.size() < *count) f.registers.resize(*count);
    return std::nullopt;
  }
  const bool named = tokens[0].text == ".reg";
  std::optional<std::string> symbol;
  std::optional<std::string> stored;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // Requiring both to be unset forces the order, symbol before quoted name, and allows one of
    // each.
    if (!t.quoted && t.text.size() > 1 && t.text[0] == '%' && IsIdentifier(t.text.substr(1)) && !symbol && !stored) {
      symbol = t.text.substr(1);
    } else if (t.quoted && named && !stored) {
      stored = t.text;
    } else {
      return "unexpected '" + t.text + "' in " + tokens[0].text;
    }
  }
  if (named && !stored) {
    if (!symbol) return ".reg needs a %symbol or a quoted name";
    stored = symbol;
  }
  // The current size is the number the new register gets, so the symbol has to be entered before
  // push_back.
  if (symbol && !registers_.emplace(*symbol, f.registers.size()).second) return "register %" + *symbol + " declared twice";
  f.registers.push_back(stored);
  return std::nullopt;
}

std::optional<std::string> Assembler::Constant(const std::vector<Token>& tokens) {
  size_t i = 1;
  if (i < tokens.size() && !tokens[i].quoted && tokens[i].text.size() > 1 && tokens[i].text[0] == '#') {
    const std::string symbol = tokens[i].text.substr(1);
    if (!IsIdentifier(symbol)) return "'" + tokens[i].text + "' is not a constant symbol";
    // The constant is appended further down, so the size is still its future index. If the rest of
    // the line is wrong, the symbol stays in the table, which does no harm because the run ends
    // there.
    if (!constants_.emplace(symbol, F().constants.size()).second) return "constant #" + symbol + " declared twice";
    ++i;
  }
  if (i >= tokens.size()) return ".const needs a kind";
  const std::string kind = tokens[i].text;
  const bool has_value = i + 1 < tokens.size();
  if (tokens.size() > i + 2) return "too many values for .const";
  const Token value = has_value ? tokens[i + 1] : Token{};
  auto text_constant = [&](ZtirConstantCode code) -> std::optional<std::string> {
    if (!has_value || !value.quoted) return kind + " constants take a quoted string";
    F().constants.push_back(ZtirConstant::Text(code, value.text));
    return std::nullopt;
  };
  auto needs_value = [&]() -> std::optional<std::string> {
    if (!has_value || value.quoted) return kind + " constants take a value";
    return std::nullopt;
  };

  if (kind == "none") {
    if (has_value) return "none constants take no value";
    F().constants.push_back(ZtirConstant::OfCode(0));
    return std::nullopt;
  }
  if (kind == "string") return text_constant(ZtirConstantCode::String);
  if (kind == "name") return text_constant(ZtirConstantCode::Name);
  if (kind == "link") return text_constant(ZtirConstantCode::GlobalLink);
  if (kind == "link2") return text_constant(ZtirConstantCode::GlobalLink2);
  // The kinds above have checked their own values; those below share this check for one unquoted
  // value. An unknown kind without a value is therefore reported as lacking one.
  if (auto error = needs_value()) return error;
  const std::string& v = value.text;
  if (kind == "real") {
    double real = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), real);
    if (ec != std::errc() || end != v.data() + v.size()) return "'" + v + "' is not a real";
    F().constants.push_back(ZtirConstant::Real(real));
  } else if (kind == "realbits") {
    // Takes the raw 64 bits, so that a NaN payload written by RealText survives. For example,
    // realbits 0x3ff0000000000000 is 1.0.
    const auto bits = ParseInteger<uint64_t>(v);
    if (!bits) return "'" + v + "' is not 64 bits";
    F().constants.push_back(ZtirConstant::Real(std::bit_cast<double>(*bits)));
  } else if (kind == "int32") {
    const auto n = ParseInteger<int32_t>(v);
    if (!n) return "'" + v + "' is not an int32";
    F().constants.push_back(ZtirConstant::Int32(*n));
  } else if (kind == "int64") {
    const auto n = ParseInteger<int64_t>(v);
    if (!n) return "'" + v + "' is not an int64";
    F().constants.push_back(ZtirConstant::Int64(*n));
  } else if (kind == "bool") {
    if (v != "true" && v != "false") return "bool constants are true or false";
    F().constants.push_back(ZtirConstant::Bool(v == "true"));
  } else if (kind == "special") {
    static constexpr std::pair<std::string_view, uint8_t> kSpecials[] = {{"null", 0}, {"undefined", 1}, {"unset", 2}};
    // Words do not parse as numbers, so special is empty for them until the loop sets it: "unset"
    // becomes 2, and so does "2".
    std::optional<uint8_t> special = ParseInteger<uint8_t>(v);
    for (const auto& [word, code] : kSpecials) {
      if (v == word) special = code;
    }
    if (!special) return "special constants are null, undefined, unset or 0-255";
    F().constants.push_back(ZtirConstant::Special(*special));
  } else if (kind == "code") {
    const auto code = ParseInteger<uint8_t>(v);
    if (!code) return "'" + v + "' is not a type code 0-255";
    // Stores the type code alone, which is how undefined codes such as 10 can be written.
    F().constants.push_back(ZtirConstant::OfCode(*code));
  } else {
    return "unknown constant kind '" + kind + "'";
  }
  return std::nullopt;
}

std::optional<std::string> Assembler::Place(const OperandRef& ref, Fixup fixup, uint64_t limit, uint64_t* value) {
  if (!ref.symbol.empty()) {
    fixup.kind = ref.kind;
    fixup.symbol = ref.symbol;
    fixup.line = line_;
    // Recorded even if the symbol is already declared, so backward and forward references take the
    // same path. The limit does not apply here; FinishFunction checks the range once the number is
    // known.
    fixups_.push_back(std::move(fixup));
    *value = 0;
    return std::nullopt;
  }
  if (ref.value > limit) return std::to_string(ref.value) + " is above " + std::to_string(limit);
  *value = ref.value;
  return std::nullopt;
}

std::optional<std::string> Assembler::Block(const std::vector<Token>& tokens) {
  ZtirFunction& f = F();
  const size_t index = f.blocks.size();
  ZtirBlock& block = f.blocks.emplace_back();
  size_t i = 1;
  if (i < tokens.size() && !tokens[i].quoted && tokens[i].text.size() > 1 && tokens[i].text[0] == '@') {
    const std::string symbol = tokens[i].text.substr(1);
    // Labels have to be identifiers: a block's number follows from its position, so ".block @0" is
    // refused.
    if (!IsIdentifier(symbol)) return "'" + tokens[i].text + "' is not a block label";
    if (!blocks_.emplace(symbol, index).second) return "block @" + symbol + " declared twice";
    ++i;
  }
  // Clauses come in pairs of word and operand, in either order; a word without its operand is
  // refused before tokens[i + 1] is read.
  for (; i < tokens.size(); i += 2) {
    const std::string& word = tokens[i].text;
    if (i + 1 >= tokens.size() || (word != "catch" && word != "handler")) {
      return "expected 'catch REGISTER' or 'handler BLOCK', not '" + word + "'";
    }
    const bool is_catch = word == "catch";
    const auto ref = ParseOperand(tokens[i + 1]);
    const char wanted = is_catch ? 'r' : 'b';
    if (!ref || ref->kind != wanted) return word + " takes " + KindName(wanted);
    uint64_t value = 0;
    Fixup fixup;
    fixup.slot = is_catch ? Fixup::Slot::Catch : Fixup::Slot::Handler;
    fixup.block = index;
    // A handler index may reach the int32_t maximum, a catch register the uint16_t maximum,
    // matching the fields they go to. For a symbol, value is 0 and the field is set provisionally
    // until FinishFunction overwrites it.
    if (auto error = Place(*ref, fixup, is_catch ? 0xFFFF : 0x7FFFFFFF, &value)) return error;
    if (is_catch) {
      block.catch_register = static_cast<uint16_t>(value);
    } else {
      block.handler = static_cast<int32_t>(value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Assembler::Instruction(const std::vector<Token>& tokens) {
  if (!in_function_) return "instruction outside a function";
  ZtirFunction& f = F();
  if (f.blocks.empty()) return "instruction before the function's first .block";
  const std::string& mnemonic = tokens[0].text;
  const ZtirOpInfo* info = nullptr;
  size_t first = 1;
  uint16_t op = 0;
  // The raw form leaves info null, which turns off the count and kind checks below. It can thus
  // express opcodes missing from the table and operand counts the table does not allow.
  if (mnemonic == "op") {
    if (tokens.size() < 2) return "op needs an opcode number";
    const auto raw = ParseInteger<uint16_t>(tokens[1].text);
    if (!raw || tokens[1].quoted) return "'" + tokens[1].text + "' is not an opcode 0-65535";
    op = *raw;
    first = 2;
  } else {
    const auto found = FindZtirOpByMnemonic(mnemonic);
    if (!found || tokens[0].quoted) return "unknown instruction '" + mnemonic + "'";
    op = *found;
    info = &kZtirOps[op];
    const size_t n = tokens.size() - 1;
    // An instruction with a tail takes its fixed operands and possibly more; the others need the
    // exact count. With two fixed operands, three are accepted with a tail and refused without
    // one.
    if (info->tail() ? n < info->fixed_count() : n != info->fixed_count()) {
      return mnemonic + " takes " + (info->tail() ? "at least " : "") + std::to_string(info->fixed_count()) +
             " operands (use op " + std::to_string(op) + " for other counts)";
    }
  }
  ZtirBlock& block = f.blocks.back();
  // block and ins stay valid through the loop because neither the block list nor this instruction
  // list grows again before the function returns.
  ZtirInstruction& ins = block.instructions.emplace_back();
  ins.op = op;
  ins.location = location_;
  for (size_t i = first; i < tokens.size(); ++i) {
    const size_t operand = i - first;
    const auto ref = ParseOperand(tokens[i]);
    if (!ref) return "bad operand '" + tokens[i].text + "'";
    if (info != nullptr) {
      const char wanted = TextKind(info->kind(operand));
      if (ref->kind != wanted) {
        return "operand " + std::to_string(operand) + " of " + mnemonic + " must be " + KindName(wanted);
      }
    }
    uint64_t value = 0;
    Fixup fixup;
    fixup.block = f.blocks.size() - 1;
    fixup.instruction = block.instructions.size() - 1;
    fixup.operand = operand;
    // Operands are 16 bits wide, so a number above 65535 is refused here. A symbol leaves a 0 that
    // is pushed below, giving its fixup an element to overwrite.
    if (auto error = Place(*ref, fixup, 0xFFFF, &value)) return error;
    ins.operands.push_back(static_cast<uint16_t>(value));
  }
  return std::nullopt;
}

std::optional<ZtirError> Assembler::FinishFunction() {
  if (!in_function_) return std::nullopt;
  ZtirFunction& f = F();
  // Fixups are in text order, so the first bad use is the one reported, with its own line.
  for (const Fixup& fixup : fixups_) {
    const auto& table = fixup.kind == 'r' ? registers_ : fixup.kind == 'k' ? constants_ : blocks_;
    const auto it = table.find(fixup.symbol);
    const char sigil = fixup.kind == 'r' ? '%' : fixup.kind == 'k' ? '#' : '@';
    if (it == table.end()) return Error(std::string("unknown symbol ") + sigil + fixup.symbol, fixup.line);
    // Operands and catch registers are stored in 16 bits and would be truncated silently: block
    // 65536 would turn into 0. Handlers are stored as int32_t and are exempt.
    if (it->second > 0xFFFF && fixup.slot != Fixup::Slot::Handler) {
      return Error(std::string(1, sigil) + fixup.symbol + " is number " + std::to_string(it->second) +
                       ", above 65535",
                   fixup.line);
    }
    ZtirBlock& block = f.blocks[fixup.block];
    switch (fixup.slot) {
      case Fixup::Slot::Operand:
        block.instructions[fixup.instruction].operands[fixup.operand] = static_cast<uint16_t>(it->second);
        break;
      case Fixup::Slot::Handler: block.handler = static_cast<int32_t>(it->second); break;
      case Fixup::Slot::Catch: block.catch_register = static_cast<uint16_t>(it->second); break;
    }
  }
  fixups_.clear();
  registers_.clear();
  constants_.clear();
  blocks_.clear();
  in_function_ = false;
  return std::nullopt;
}

std::optional<ZtirError> Assembler::FinishModule() {
  for (const auto& [token, line] : startup_) {
    if (!token.quoted) {
      // An unquoted number is taken as an index and not compared with the number of functions, in
      // keeping with an assembler that does not validate. Other words, and quoted text including
      // digits, are looked up as names.
      if (const auto index = ParseInteger<uint64_t>(token.text)) {
        module_.startup_functions.push_back(*index);
        continue;
      }
    }
    bool found = false;
    // The search stops at the first match, so if two functions share a name, the earlier one is
    // meant.
    for (size_t i = 0; i < module_.functions.size() && !found; ++i) {
      if (module_.functions[i].name == token.text) {
        module_.startup_functions.push_back(i);
        found = true;
      }
    }
    if (!found) return Error("no function named '" + token.text + "' for .startup", line);
  }
  return std::nullopt;
}

// Disassembly.

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test for control
    // characters and give a negative index into kHex.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string RealText(double value) {
  if (value != value) {  // NaN: keep its payload
    char hex[24];
    const auto [end, ec] = std::to_chars(hex, hex + sizeof hex, std::bit_cast<uint64_t>(value), 16);
    return "realbits 0x" + std::string(hex, end);
  }
  char buffer[40];
  // Without a precision, to_chars writes the shortest text that parses back to the same double, so
  // 0.1 comes out as "real 0.1" and no bits are lost.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return "real " + std::string(buffer, end);
}

std::string ConstantText(const ZtirConstant& c) {
  switch (static_cast<ZtirConstantCode>(c.type_code)) {
    case ZtirConstantCode::None: return "none";
    case ZtirConstantCode::Real: return RealText(c.real);
    case ZtirConstantCode::Int32: return "int32 " + std::to_string(c.int32);
    case ZtirConstantCode::Int64: return "int64 " + std::to_string(c.int64);
    case ZtirConstantCode::Bool: return c.boolean ? "bool true" : "bool false";
    case ZtirConstantCode::String: return "string " + Quote(c.text);
    case ZtirConstantCode::Name: return "name " + Quote(c.text);
    case ZtirConstantCode::Special: {
      static constexpr const char* kWords[] = {"null", "undefined", "unset"};
      // The temporary string behind c_str() lives until the end of the full expression, by which
      // time its characters have been copied into the result.
      return std::string("special ") + (c.special < 3 ? kWords[c.special] : std::to_string(c.special).c_str());
    }
    case ZtirConstantCode::GlobalLink: return "link " + Quote(c.text);
    case ZtirConstantCode::GlobalLink2: return "link2 " + Quote(c.text);
    // For codes outside the enum nothing but the code is written, which the assembler's code kind
    // reads back.
    default: return "code " + std::to_string(c.type_code);
  }
}

std::string InstructionText(const ZtirInstruction& ins) {
  const ZtirOpInfo* info = FindZtirOp(ins.op);
  const size_t n = ins.operands.size();
  // The same count rule as in Assembler::Instruction. If it fails, or the opcode is unknown, the
  // raw form with plain numbers is written, since the mnemonic would be refused on reassembly.
  const bool typed = info != nullptr && (info->tail() ? n >= info->fixed_count() : n == info->fixed_count());
  std::string out = typed ? std::string(info->mnemonic) : "op " + std::to_string(ins.op);
  for (size_t i = 0; i < n; ++i) {
    out += i == 0 ? " " : ", ";
    const std::string number = std::to_string(ins.operands[i]);
    switch (typed ? TextKind(info->kind(i)) : 'n') {
      case 'r': out += "r" + number; break;
      case 'k': out += "#" + number; break;
      case 'b': out += "@" + number; break;
      default: out += number; break;
    }
  }
  return out;
}

// Text after ';' is for readers and is dropped on reassembly. code_start and code_length are not
// written, as validation computes them.
void DisassembleFunction(const ZtirFunction& f, size_t index, std::string& out) {
  out += "\n.function " + Quote(f.name);
  static constexpr std::pair<const char*, uint32_t> kFlagWords[] = {
      {"ztl", kZtirFunctionZtl},     {"js", kZtirFunctionJs},       {"arrow", kZtirFunctionArrow},
      {"generator", kZtirFunctionGenerator}, {"async", kZtirFunctionAsync}, {"constructor", kZtirFunctionConstructor},
  };
  uint32_t rest = f.flags;
  for (const auto& [word, bit] : kFlagWords) {
    if (f.flags & bit) out += std::string(" ") + word;
    // Bits with a word are removed and the remainder goes out as a number: flags 66 become "js
    // flags 64".
    rest &= ~bit;
  }
  if (rest != 0) out += " flags " + std::to_string(rest);
  out += "  ; function " + std::to_string(index) + "\n";
  if (f.display_name) out += ".display " + Quote(*f.display_name) + "\n";
  if (f.param_count != 0) out += ".params " + std::to_string(f.param_count) + "\n";
  if (f.try_slot_count != 0) out += ".tryslots " + std::to_string(f.try_slot_count) + "\n";
  // Written even when empty, because it sets the location against which the instruction lines
  // below are compared.
  out += ".location " + Quote(f.location.file) + " " + std::to_string(f.location.line) + "\n";

  size_t unnamed_from = 0;
  // Runs one step past the last register so that a trailing unnamed run is written too. For two
  // unnamed registers, then "a", then one unnamed, the output is ".regs 2", ".reg "a"" and ".regs
  // 4", since .regs takes totals.
  for (size_t r = 0; r <= f.registers.size(); ++r) {
    const bool named = r < f.registers.size() && f.registers[r].has_value();
    if (r == f.registers.size() || named) {
      if (unnamed_from < r) {
        const std::string last = unnamed_from + 1 < r ? "-r" + std::to_string(r - 1) : "";
        out += ".regs " + std::to_string(r) + "  ; r" + std::to_string(unnamed_from) + last + " unnamed\n";
      }
      // The name is quoted and no symbol is declared, so repeated names and names that are not
      // identifiers can be read back.
      if (named) out += ".reg " + Quote(*f.registers[r]) + "  ; r" + std::to_string(r) + "\n";
      unnamed_from = r + 1;
    }
  }
  for (size_t c = 0; c < f.constants.size(); ++c) {
    out += ".const " + ConstantText(f.constants[c]) + "  ; #" + std::to_string(c) + "\n";
  }

  // Mirrors location_ in the assembler. It carries over from block to block, and .file or .line
  // appears just where the value changes, so the two sides have to update it in the same way.
  ZtirLocation location = f.location;
  for (size_t b = 0; b < f.blocks.size(); ++b) {
    const ZtirBlock& block = f.blocks[b];
    out += ".block";
    if (block.catch_register) out += " catch r" + std::to_string(*block.catch_register);
    if (block.handler) out += " handler @" + std::to_string(*block.handler);
    out += "  ; @" + std::to_string(b) + "\n";
    for (const ZtirInstruction& ins : block.instructions) {
      if (ins.location.file != location.file) out += "  .file " + Quote(ins.location.file) + "\n";
      if (ins.location.line != location.line) out += "  .line " + std::to_string(ins.location.line) + "\n";
      location = ins.location;
      out += "  " + InstructionText(ins) + "\n";
    }
  }
}

}  // namespace

ZtirResult<ZtirModule> AssembleZtir(std::string_view text) { return Assembler().Run(text); }

std::string DisassembleZtir(const ZtirModule& module) {
  const size_t count = module.functions.size();
  std::string out = "; ZTIR module with " + std::to_string(count) + (count == 1 ? " function\n" : " functions\n");
  if (module.module_tag != 0) out += ".tag " + std::to_string(module.module_tag) + "\n";
  if (!module.startup_functions.empty()) {
    out += ".startup";
    // Written as bare indices, which FinishModule takes without a lookup; names could be ambiguous
    // when two functions share one.
    for (const uint64_t entry : module.startup_functions) out += " " + std::to_string(entry);
    out += "\n";
  }
  for (size_t i = 0; i < module.functions.size(); ++i) DisassembleFunction(module.functions[i], i, out);
  return out;
}

}  // namespace zt
