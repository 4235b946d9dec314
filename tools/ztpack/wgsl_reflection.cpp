// A reader of the WGSL declarations a stage's reflection needs: constants (for array lengths), aliases,
// structs, module-scope variables with their bindings, and the entry point's parameters. Function bodies
// are stepped over by their braces; nothing else of the language is interpreted.
#include "ztpack/wgsl_reflection.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zt {
namespace {

// ---- Tokens

struct Token {
  // The symbols are single characters apart from "->", so "array<vec4<f32>, 4>" gives separate "<"
  // and ">" tokens that Type and SkipGroup can pair one at a time.
  enum Kind { Word, Number, Symbol, End } kind;
  std::string text;
  int32_t line = 1;  // counted from 1
};

// The list ends with an End token even for empty source; Peek and Next rely on that last token to
// stop at.
std::vector<Token> Tokenise(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  int32_t line = 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (s.substr(i, 2) == "//") {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.substr(i, 2) == "/*") {
      int depth = 0;
      do {
        if (s.substr(i, 2) == "/*") {
          ++depth;
          i += 2;
        } else if (s.substr(i, 2) == "*/") {
          --depth;
          i += 2;
        } else {
          // Line breaks inside a block comment still count, or later failures would name too low a
          // line.
          line += s[i] == '\n' ? 1 : 0;
          ++i;
        }
      } while (depth > 0 && i < s.size());
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const size_t start = i;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      out.push_back({Token::Word, std::string(s.substr(start, i - start)), line});
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Letters and dots are taken along with the digits, so "16u" and "1.5f" are one token each;
      // the suffix is judged later, where an integer is wanted.
      const size_t start = i;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      out.push_back({Token::Number, std::string(s.substr(start, i - start)), line});
    } else if (s.substr(i, 2) == "->") {
      // Kept whole so that the ">" of a return arrow is not taken for the end of a template list.
      out.push_back({Token::Symbol, "->", line});
      i += 2;
    } else {
      out.push_back({Token::Symbol, std::string(1, c), line});
      ++i;
    }
  }
  out.push_back({Token::End, "", line});
  return out;
}

// ---- Types at the uniform layout

struct TypeInfo {
  // Alignment and size are in bytes. For an array the size covers all its elements, while gl_type
  // stays that of the element.
  uint32_t align = 4;
  uint32_t size = 4;
  uint32_t gl_type = 0;
  int32_t array_count = -1;  // -1: not an array
};

// The smallest multiple of `to` that is not below the value: RoundUp(20, 16) is 35 / 16 * 16 = 32.
// `to` must not be zero, as it is the divisor.
uint32_t RoundUp(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }

// The location is what later makes a member a vertex input; the offset counts bytes from the start
// of the struct.
struct StructMember {
  std::string name;
  TypeInfo type;
  uint32_t offset = 0;
  std::optional<uint32_t> location;
  bool builtin = false;
};

struct StructInfo {
  std::vector<StructMember> members;
  TypeInfo type;
};

// The message carries no line number; Read catches it and puts the line in front.
[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// A recursive-descent reader over the token list. The constants are gathered on construction, then
// Read walks the module's declarations once, filling the tables below, and turns them into the
// reflection at the end.
class Reader {
 public:
  explicit Reader(std::string_view source) : tokens_(Tokenise(source)) { CollectConstants(); }

  // A failure names the line of the token it was met at.
  ShaderReflection Read(WgslStage stage) {
    try {
      while (Peek().kind != Token::End) TopLevel();
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("line " + std::to_string(consumed_line_) + ": " + e.what());
    }
    ShaderReflection r;
    // Sorting makes the output order depend on group and binding, not on the order of declaration
    // in the source.
    std::sort(uniforms_.begin(), uniforms_.end(), ByBinding);
    std::sort(samplers_.begin(), samplers_.end(), ByBinding);
    std::sort(textures_.begin(), textures_.end(), ByBinding);
    for (const Variable& v : uniforms_) {
      // The lookup is by the type's name as written. A uniform that is a plain vec4<f32> is not
      // found, so it becomes a block of 16 bytes with no members.
      const auto found = structs_.find(v.type_name);
      UniformBlockInfo block;
      block.name = v.name == "_global" || v.name == "zt_Global" ? "zt_Global" : v.name;
      block.group = v.group;
      block.binding = v.binding;
      block.size = found != structs_.end() ? found->second.type.size : v.type.size;
      // Taken before the push, when the count of blocks equals the index the new block will get;
      // the members refer to their block by it.
      const auto block_index = static_cast<uint32_t>(r.blocks.size());
      r.blocks.push_back(block);
      if (found == structs_.end()) continue;
      for (const StructMember& m : found->second.members) {
        UniformMemberInfo member;
        member.name = m.name;
        member.block = block_index;
        member.offset = m.offset;
        member.type = m.type.gl_type;
        // Derived from the GL type, because m.type.size is the whole array's size when the member
        // is an array.
        member.elementSize = UniformTypeSize(m.type.gl_type);
        member.arrayMarker = m.type.array_count;
        r.members.push_back(member);
      }
    }
    for (const Variable& v : samplers_) {
      // A sampler named after its texture ("zt_BaseTextureSampler") answers to the texture's name.
      std::string name = v.name;
      // The length test keeps a variable named just "Sampler" from ending up with an empty name.
      if (name.size() > 7 && name.ends_with("Sampler")) name.resize(name.size() - 7);
      r.samplers.push_back({name, v.group, v.binding});
    }
    for (const Variable& v : textures_) r.textures.push_back({v.name, v.group, v.binding});
    if (stage == WgslStage::Vertex) r.inputs = inputs_;
    // The counts repeat the vector sizes, so they are set after the last element has been added.
    r.blockCount = static_cast<uint32_t>(r.blocks.size());
    r.memberCount = static_cast<uint32_t>(r.members.size());
    r.samplerCount = static_cast<uint32_t>(r.samplers.size());
    r.textureCount = static_cast<uint32_t>(r.textures.size());
    r.inputCount = static_cast<uint32_t>(r.inputs.size());
    return r;
  }

 private:
  // type_name is the outermost name of the type, without its arguments: "texture_2d" for
  // texture_2d<f32>. ModuleVariable sorts variables by it, and Read uses it to find the struct.
  struct Variable {
    std::string name;
    std::string type_name;
    TypeInfo type;
    uint32_t group = 0;
    uint32_t binding = 0;
  };
  // The group decides first, so group 0 binding 5 comes before group 1 binding 0.
  static bool ByBinding(const Variable& a, const Variable& b) {
    return a.group != b.group ? a.group < b.group : a.binding < b.binding;
  }

  // Looking past the last token gives the End token again, so callers need no bounds check of
  // their own.
  const Token& Peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  Token Next() {
    const Token t = Peek();
    // Only taking a token moves the line on. A failed Expect, which merely peeks, therefore
    // reports the line of the last token taken, not of the one it quotes.
    consumed_line_ = t.line;
    // The position never passes End, so Next can return End repeatedly; a loop that calls it must
    // test for End to finish.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  // Takes the token only on a match and otherwise leaves the position alone, which lets callers
  // try one alternative after another.
  bool Accept(std::string_view text) {
    if (Peek().kind == Token::End || Peek().text != text) return false;
    Next();
    return true;
  }
  void Expect(std::string_view text) {
    if (!Accept(text)) Fail("expected '" + std::string(text) + "' before '" + Peek().text + "'");
  }
  std::string Word() {
    if (Peek().kind != Token::Word) Fail("expected a name before '" + Peek().text + "'");
    return Next().text;
  }
  // Steps over a balanced group that starts at the current token.
  void SkipGroup(std::string_view open, std::string_view close) {
    // The first token is taken before the depth is tested, so the caller must stand on the opening
    // token. One that has already accepted the opener steps pos_ back by one first.
    int depth = 0;
    do {
      const Token t = Next();
      if (t.kind == Token::End) Fail("unbalanced '" + std::string(open) + "'");
      if (t.text == open) ++depth;
      if (t.text == close) --depth;
    } while (depth > 0);
  }
  // A number, or the name of a module constant whose value is one (`what` says where it stands).
  uint32_t IntegerExpression(const std::string& what) {
    // A minus sign is a token of its own, so a negative number fails here as not being an integer.
    const Token t = Next();
    if (t.kind == Token::Word) {
      const auto found = constants_.find(t.text);
      if (found != constants_.end()) return found->second;
      if (unread_constants_.contains(t.text)) {
        Fail(what + " " + t.text + " is a constant whose value is not an integer literal (this reader evaluates no "
             "expressions; give the number, or a reflection file)");
      }
      Fail(what + " " + t.text + " names no constant of the module");
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
    // Parsing stops at the first character that is not a digit, and only a 'u' or 'i' may stand
    // there: "16u" gives 16, while "4.5" stops at the dot and fails. A value too large for 32 bits
    // sets the error and fails as well.
    if (error != std::errc() || (end != t.text.data() + t.text.size() && *end != 'u' && *end != 'i')) {
      Fail("expected an integer, found '" + t.text + "'");
    }
    return value;
  }

  // The numbers are optional so that @binding(0) can be told from no @binding at all.
  struct Attributes {
    std::optional<uint32_t> group, binding, location, align, size;
    bool builtin = false;
    std::string stage;
  };
  Attributes ReadAttributes() {
    Attributes a;
    while (Accept("@")) {
      const std::string name = Word();
      if (name == "vertex" || name == "fragment" || name == "compute") {
        a.stage = name;
        continue;
      }
      // An attribute without arguments, such as @must_use, has nothing to read and is passed over.
      if (!Accept("(")) continue;
      // The arguments of these are names or lists rather than one integer, so they are stepped
      // over as a group; of them only the presence of @builtin is kept.
      if (name == "builtin" || name == "interpolate" || name == "workgroup_size" || name == "diagnostic") {
        a.builtin = a.builtin || name == "builtin";
        // Accept has already taken the "(", and SkipGroup has to start on it.
        --pos_;
        SkipGroup("(", ")");
        continue;
      }
      // An attribute not listed below, such as @id(1), still has its integer read and then
      // dropped, which keeps the position right.
      const uint32_t value = IntegerExpression("the @" + name + " value");
      Expect(")");
      if (name == "group") a.group = value;
      if (name == "binding") a.binding = value;
      if (name == "location") a.location = value;
      if (name == "align") a.align = value;
      if (name == "size") a.size = value;
    }
    return a;
  }

  static TypeInfo Scalar(uint32_t gl) { return {4, 4, gl, -1}; }
  // GL constants of the scalar types and their vectors: float, int, unsigned int.
  static uint32_t VectorConstant(char base, uint32_t n) {
    static constexpr uint32_t kFloat[] = {0x1406, 0x8B50, 0x8B51, 0x8B52};
    static constexpr uint32_t kInt[] = {0x1404, 0x8B53, 0x8B54, 0x8B55};
    static constexpr uint32_t kUint[] = {0x1405, 0x8DC6, 0x8DC7, 0x8DC8};
    const uint32_t* row = base == 'f' ? kFloat : base == 'i' ? kInt : kUint;
    // n must be 1 to 4, with 1 meaning the scalar itself: 'f' with 3 gives kFloat[2], 0x8B51.
    return row[n - 1];
  }
  static uint32_t MatrixConstant(uint32_t columns, uint32_t rows) {
    // Columns x rows: 2x2, 3x3, 4x4, then 2x3, 2x4, 3x2, 3x4, 4x2, 4x3.
    if (columns == rows) return 0x8B5A + (columns - 2);
    static constexpr uint32_t kMixed[3][3] = {{0, 0x8B65, 0x8B66}, {0x8B67, 0, 0x8B68}, {0x8B69, 0x8B6A, 0}};
    // Both indices are counted from 2, so 3 columns by 4 rows reads kMixed[1][2], 0x8B68. The
    // zeros on the diagonal are not reached, since square matrices have returned above.
    return kMixed[columns - 2][rows - 2];
  }
  // Returns 0 for a name that is no scalar, which Type takes as the sign to try the other forms.
  static char ScalarLetter(const std::string& name) {
    if (name == "f32") return 'f';
    if (name == "i32") return 'i';
    if (name == "u32") return 'u';
    if (name == "f16") Fail("f16 uniforms are not read");
    return 0;
  }
  static TypeInfo Vector(char base, uint32_t n) {
    const uint32_t size = 4 * n;
    // A vec3 aligns to 16 but takes only 12 bytes, so a scalar member after it can use the
    // remaining 4.
    return {n == 2 ? 8u : 16u, size, VectorConstant(base, n), -1};
  }
  static TypeInfo Matrix(uint32_t columns, uint32_t rows) {
    const TypeInfo column = Vector('f', rows);
    // A matrix is laid out as an array of its columns, each padded to its alignment: 3x3 takes 3 *
    // 16 = 48 bytes, while 4 columns of 2 rows take 4 * 8 = 32.
    return {column.align, columns * RoundUp(column.size, column.align), MatrixConstant(columns, rows), -1};
  }

  // Takes the whole type from the tokens, template arguments included, and calls itself for an
  // array's element. Names of aliases and structs are looked up among the declarations read so
  // far.
  TypeInfo Type(std::string* type_name = nullptr) {
    const std::string name = Word();
    if (type_name != nullptr) *type_name = name;
    if (char base = ScalarLetter(name)) return Scalar(VectorConstant(base, 1));
    if (name == "bool") return Scalar(0x8B56);
    // vecN<T> and the shorthands vecNf, vecNi, vecNu.
    if (name.size() >= 4 && name.starts_with("vec") && name[3] >= '2' && name[3] <= '4') {
      const uint32_t n = static_cast<uint32_t>(name[3] - '0');
      char base = name.size() == 5 ? name[4] : 0;
      if (name.size() == 4) {
        Expect("<");
        base = ScalarLetter(Word());
        Expect(">");
      }
      if (base != 'f' && base != 'i' && base != 'u') Fail("unsupported vector type " + name);
      return Vector(base, n);
    }
    // matCxR<f32> and matCxRf.
    if (name.size() >= 6 && name.starts_with("mat") && name[4] == 'x') {
      // A character below '0' wraps to a very large unsigned number, so the range test that
      // follows rejects it too.
      const uint32_t columns = static_cast<uint32_t>(name[3] - '0'), rows = static_cast<uint32_t>(name[5] - '0');
      if (columns < 2 || columns > 4 || rows < 2 || rows > 4) Fail("unsupported matrix type " + name);
      if (name.size() == 6) {
        Expect("<");
        if (Word() != "f32") Fail("only f32 matrices are read");
        Expect(">");
      } else if (name.substr(6) != "f") {
        Fail("only f32 matrices are read");
      }
      return Matrix(columns, rows);
    }
    if (name == "array") {
      Expect("<");
      std::string element_name;
      TypeInfo element = Type(&element_name);
      if (!Accept(",")) Fail("a uniform array needs a fixed length");
      const uint32_t count = IntegerExpression("the array length");
      Expect(">");
      // Elements lie at multiples of their alignment: array<vec3<f32>, 4> has a stride of
      // RoundUp(12, 16) = 16 and a size of 64 bytes.
      const uint32_t stride = RoundUp(element.size, element.align);
      element.array_count = static_cast<int32_t>(count);
      element.size = count * stride;
      element.align = RoundUp(element.align, 16);
      return element;
    }
    if (const auto a = aliases_.find(name); a != aliases_.end()) return a->second;
    if (const auto s = structs_.find(name); s != structs_.end()) return s->second.type;
    // Samplers and textures have no place in a uniform layout, hence the zero size and alignment;
    // Struct replaces a zero alignment by 1 before it divides.
    if (name == "sampler" || name == "sampler_comparison") return {0, 0, 0, -1};
    if (name.starts_with("texture_")) {
      // Arguments such as a texel format and an access mode are not types that Type could read, so
      // the whole list is stepped over.
      if (Accept("<")) {
        --pos_;
        SkipGroup("<", ">");
      }
      return {0, 0, 0, -1};
    }
    Fail("unknown type " + name);
  }

  void TopLevel() {
    // Attributes stand before the keyword they belong to, so they are read first and handed on to
    // the variable or function that follows.
    const Attributes attributes = ReadAttributes();
    const Token t = Next();
    if (t.text == "struct") return Struct();
    if (t.text == "const" || t.text == "override") return Constant();
    if (t.text == "alias") {
      const std::string name = Word();
      Expect("=");
      aliases_[name] = Type();
      Expect(";");
      return;
    }
    if (t.text == "var") return ModuleVariable(attributes);
    if (t.text == "fn") return Function(attributes);
    if (t.text == "enable" || t.text == "requires" || t.text == "diagnostic" || t.text == "const_assert") {
      while (Peek().kind != Token::End && !Accept(";")) Next();
      return;
    }
    if (t.text == ";") return;
    Fail("unexpected '" + t.text + "' at module scope");
  }

  void Struct() {
    const std::string name = Word();
    Expect("{");
    StructInfo info;
    // The alignment starts at 1 so that the first member's can replace it and an empty struct
    // still has a valid one to round up.
    uint32_t end = 0, align = 1;
    while (!Accept("}")) {
      const Attributes a = ReadAttributes();
      StructMember m;
      m.name = Word();
      Expect(":");
      m.type = Type();
      m.location = a.location;
      m.builtin = a.builtin;
      // An explicit @align or @size takes the place of the type's own value in the layout.
      const uint32_t member_align = a.align.value_or(m.type.align == 0 ? 1 : m.type.align);
      const uint32_t member_size = a.size.value_or(m.type.size);
      // A vec3<f32> after one f32 goes from end 4 to offset 16 and moves the end to 28; an f32
      // after that needs no padding and lands at 28.
      m.offset = RoundUp(end, member_align);
      end = m.offset + member_size;
      align = std::max(align, member_align);
      info.members.push_back(std::move(m));
      // The last member may go without a comma. With a trailing comma, the loop's own test finds
      // the "}".
      if (!Accept(",")) {
        Expect("}");
        break;
      }
    }
    Accept(";");
    // Uniform structs align to 16; the size is the end rounded up to that.
    info.type.align = RoundUp(align, 16);
    // Members that end at byte 20 give a struct of 32 bytes, so whatever follows a nested struct
    // starts on a new 16-byte step.
    info.type.size = RoundUp(end, info.type.align);
    info.type.gl_type = 0;
    // Stored only once complete, so a struct that names itself as a member's type does not find
    // itself.
    structs_[name] = std::move(info);
  }

  // Module constants may be used before they are declared, so their values are gathered first: one whose
  // initialiser is an integer literal is kept for array lengths and attributes, any other is only named.
  void CollectConstants() {
    int32_t depth = 0;
    for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
      const Token& t = tokens_[i];
      depth += t.text == "{" ? 1 : t.text == "}" ? -1 : 0;
      // Constants inside function bodies lie at a depth above 0 and are ignored, so a local one
      // cannot replace a module constant of the same name.
      if (depth != 0 || t.kind != Token::Word || (t.text != "const" && t.text != "override")) continue;
      if (tokens_[i + 1].kind != Token::Word) continue;
      const std::string& name = tokens_[i + 1].text;
      // The search for "=" passes over an optional type between the name and the value.
      size_t at = i + 2;
      while (at < tokens_.size() && tokens_[at].text != "=" && tokens_[at].text != ";") ++at;
      uint32_t parsed = 0;
      // The number must be the entire initialiser: "const N = 4;" is kept as 4, while "const N = 2
      // * 2;" has no ";" after its first number and is only named.
      const bool literal = at + 2 < tokens_.size() && tokens_[at].text == "=" &&
                           tokens_[at + 1].kind == Token::Number && tokens_[at + 2].text == ";" &&
                           std::from_chars(tokens_[at + 1].text.data(),
                                           tokens_[at + 1].text.data() + tokens_[at + 1].text.size(), parsed)
                                   .ec == std::errc();
      if (literal) {
        constants_[name] = parsed;
      } else {
        unread_constants_.insert(name);
      }
    }
  }

  // The value has been gathered by CollectConstants, so here the declaration is only stepped over,
  // up to its ";".
  void Constant() {
    Word();
    if (Accept(":")) Type();
    Expect("=");
    while (Peek().kind != Token::End && !Accept(";")) {
      if (Peek().text == "(") {
        SkipGroup("(", ")");
      } else {
        Next();
      }
    }
  }

  void ModuleVariable(const Attributes& a) {
    std::string space;
    if (Accept("<")) {
      // The first word is the address space; in <storage, read_write> the access mode after it is
      // dropped.
      space = Word();
      while (!Accept(">")) {
        if (Peek().kind == Token::End) Fail("unbalanced '<'");
        Next();
      }
    }
    Variable v;
    v.name = Word();
    if (Accept(":")) v.type = Type(&v.type_name);
    while (Peek().kind != Token::End && !Accept(";")) Next();
    // Variables without both attributes, such as private ones, are not bound resources and do not
    // enter the reflection.
    if (!a.group || !a.binding) return;
    v.group = *a.group;
    v.binding = *a.binding;
    // Uniforms are known by their address space, samplers and textures by their type name. A
    // storage buffer matches none of the three and is left out.
    if (space == "uniform") {
      uniforms_.push_back(v);
    } else if (v.type_name == "sampler" || v.type_name == "sampler_comparison") {
      samplers_.push_back(v);
    } else if (v.type_name.starts_with("texture_")) {
      textures_.push_back(v);
    }
  }

  // Input names: in_Position, in_Colour, in_Normal, in_TextureCoord, in_BlendWeight, in_BlendIndices, each
  // with an optional usage index; the per-instance in_InstanceMatrix0 to 3 (the columns) and in_BoneAtlasRow.
  static VertexInputInfo Input(const std::string& prefix, const std::string& name, uint32_t location) {
    static constexpr std::pair<std::string_view, uint32_t> kUsages[] = {
        {"in_Position", 1},    {"in_Colour", 2},       {"in_Normal", 3},         {"in_TextureCoord", 4},
        {"in_BlendWeight", 5}, {"in_BlendIndices", 6}, {"in_InstanceMatrix", 15}, {"in_BoneAtlasRow", 16}};
    for (const auto& [base, usage] : kUsages) {
      if (!name.starts_with(base)) continue;
      const std::string_view digits = std::string_view(name).substr(base.size());
      uint32_t index = 0;
      // Everything after the base name must be digits: "in_TextureCoord1" gives index 1,
      // "in_TextureCoord" gives 0, and "in_PositionX" matches no usage and ends in the failure
      // below.
      if (!digits.empty() &&
          std::from_chars(digits.data(), digits.data() + digits.size(), index).ptr != digits.data() + digits.size()) {
        continue;
      }
      // A matrix column needs its index, and there are four; the atlas row is one float.
      if (usage == 15 && (digits.empty() || index > 3)) continue;
      if (usage == 16 && !digits.empty()) continue;
      // The prefix goes into the reported name only; the usage is matched on the bare name.
      return {prefix + name, usage, index, location, 0};
    }
    Fail("the vertex input " + name +
         " is not one of in_Position, in_Colour, in_Normal, in_TextureCoord, in_BlendWeight, in_BlendIndices (each "
         "with an optional index), in_InstanceMatrix0 to in_InstanceMatrix3, in_BoneAtlasRow");
  }

  // Each function's parameters are read, but only those of a vertex entry point named main add
  // inputs.
  void Function(const Attributes& a) {
    const std::string name = Word();
    Expect("(");
    while (!Accept(")")) {
      const Attributes pa = ReadAttributes();
      const std::string parameter = Word();
      Expect(":");
      std::string type_name;
      // Called to step over the type and learn its name; the layout it returns is not needed.
      Type(&type_name);
      if (a.stage == "vertex" && name == "main") {
        // A @location on the parameter itself makes it an input. Otherwise the parameter's struct
        // is searched, and members without a location, such as builtins, are passed over.
        if (pa.location) {
          inputs_.push_back(Input("", parameter, *pa.location));
        } else if (const auto s = structs_.find(type_name); s != structs_.end()) {
          for (const StructMember& m : s->second.members) {
            // A member in_Position of a parameter named input is reported as "input._in_Position".
            if (m.location) inputs_.push_back(Input(parameter + "._", m.name, *m.location));
          }
        }
      }
      if (!Accept(",")) {
        Expect(")");
        break;
      }
    }
    while (Peek().kind != Token::End && Peek().text != "{") Next();
    // The loop before this has passed the return type, so the position is at the body's "{" or at
    // End, where SkipGroup fails.
    SkipGroup("{", "}");
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int32_t consumed_line_ = 1;
  std::map<std::string, uint32_t> constants_;
  std::set<std::string> unread_constants_;
  // Aliases hold the finished layout of their target, not its name.
  std::map<std::string, TypeInfo> aliases_;
  std::map<std::string, StructInfo> structs_;
  std::vector<Variable> uniforms_, samplers_, textures_;
  std::vector<VertexInputInfo> inputs_;
};

}  // namespace

// The tokens copy their text and the result owns its strings, so the source needs to live only as
// long as the call.
ShaderReflection ReflectWgsl(std::string_view source, WgslStage stage) { return Reader(source).Read(stage); }

}  // namespace zt
