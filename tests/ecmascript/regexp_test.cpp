// RegExp: flags and compilation errors, exec with lastIndex, byte positions, groups, the getters, the
// symbol methods' loops, and patterns that must fail in bounded time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "realm_test_support.h"
#include "table_notation.h"

namespace zt {
namespace {

using testing_support::RealmTest;
using testing_support::Write;

// Builds RegExp objects through the realm's own constructor and compares what exec, the getters
// and the symbol methods answer with fixed values. Lists and groups are compared through Write,
// which turns a result into one line of text, while single words are compared directly. lastIndex
// lives on the RegExp object, so the order of calls inside a test matters: a global or sticky exec
// leaves the position from which the next one starts. The backtracking test also changes the
// shared default logger's threshold and puts it back.
class RegExpTest : public RealmTest {
 protected:
  // Runs the constructor as "new" would, always with two arguments. A bad pattern or flag throws
  // out of here, so the error tests wrap the call in Thrown.
  static ztval Re(const char* pattern, const char* flags = "") {
    const ztval args[] = {Str(pattern), Str(flags)};
    return JS_Construct(ValueAsObject(GlobalValue("RegExp")), nullptr, 2, args);
  }
  // Gives the error that the action throws as "Name: message", the form the expected texts are
  // written in.
  template <class F>
  static std::string Thrown(F&& action) {
    return ErrorText(Caught(action));
  }
  static ztval Int(int32_t i) { return MakeInt32Value(i); }
};

TEST_F(RegExpTest, FlagsAndPatternErrors) {
  // A repeated flag and an unknown flag get the same message.
  EXPECT_EQ(Thrown([] { Re("a", "gg"); }), "SyntaxError: malformed flags in RegExp");
  EXPECT_EQ(Thrown([] { Re("a", "x"); }), "SyntaxError: malformed flags in RegExp");
  const std::string missing = Thrown([] { Re("("); });
  // rfind with position 0 can only match at the start, so this is a prefix test. Only the prefix
  // and one fragment of the compiler's message are fixed, not its full wording.
  EXPECT_EQ(missing.rfind("SyntaxError: ", 0), 0u) << missing;
  EXPECT_NE(missing.find("missing )"), std::string::npos) << missing;
  // The flags go in as "yusmig" and must come back in alphabetical order, not in the order given.
  const ztval all = Re("a", "yusmig");
  EXPECT_EQ(Text(Prop(all, "flags")), "gimsuy");
  EXPECT_EQ(Text(CallMethod(all, "toString")), "/a/gimsuy");
  EXPECT_EQ(Text(Prop(Re(""), "source")), "");
}

TEST_F(RegExpTest, ExecFollowsLastIndexOnlyWhenGlobalOrSticky) {
  const ztval g = Re("(a)(b)?", "g");
  // In "xab" the match covers offsets 1 to 3, so lastIndex becomes 3. The second exec starts
  // there, at the end of the text, finds nothing, answers null and sets lastIndex back to 0.
  EXPECT_EQ(Write(CallMethod(g, "exec", {Str("xab")})), "[\"ab\",\"a\",\"b\"]");
  EXPECT_EQ(Prop(g, "lastIndex"), Int(3));
  EXPECT_EQ(CallMethod(g, "exec", {Str("xab")}), kNullValue);
  EXPECT_EQ(Prop(g, "lastIndex"), Int(0));

  const ztval plain = Re("b");
  const ztval m = CallMethod(plain, "exec", {Str("abc")});
  EXPECT_EQ(Prop(m, "index"), Int(1));
  EXPECT_EQ(Text(Prop(m, "input")), "abc");
  EXPECT_EQ(Prop(m, "groups"), kUndefinedValue);
  // Without "g" or "y" a successful match leaves lastIndex alone.
  EXPECT_EQ(Prop(plain, "lastIndex"), Int(0));

  const ztval sticky = Re("b", "y");
  // Sticky matches only at lastIndex itself. At 0 stands "a", so the "b" further on is not
  // searched for; from 1 it matches and lastIndex moves to 2.
  EXPECT_EQ(CallMethod(sticky, "exec", {Str("abc")}), kNullValue);
  EXPECT_EQ(Prop(sticky, "lastIndex"), Int(0));
  ValueAsObject(sticky)->Set(InternName("lastIndex"), Int(1));
  EXPECT_EQ(Write(CallMethod(sticky, "exec", {Str("abc")})), "[\"b\"]");
  EXPECT_EQ(Prop(sticky, "lastIndex"), Int(2));
}

TEST_F(RegExpTest, PositionsAreBytes) {
  const ztval g = Re("b", "g");
  // U+00E9 takes two bytes, so "b" is at 2 and the match ends at 3, where UTF-16 units would give
  // 1 and 2. The literal is split because "b" is a hex digit and would otherwise be read as part
  // of the \xA9 escape.
  const ztval m = CallMethod(g, "exec", {Str("\xC3\xA9" "b")});
  EXPECT_EQ(Prop(m, "index"), Int(2));
  EXPECT_EQ(Prop(g, "lastIndex"), Int(3));
  EXPECT_EQ(CallMethod(Str("\xC3\xA9" "b"), "search", {Re("b")}), Int(2));
  // A lastIndex inside a character moves on to the next whole one.
  ValueAsObject(g)->Set(InternName("lastIndex"), Int(1));
  EXPECT_EQ(Prop(CallMethod(g, "exec", {Str("\xC3\xA9" "b")}), "index"), Int(2));
}

TEST_F(RegExpTest, NamedGroupsAndManyGroups) {
  const ztval m = CallMethod(Re("(?<year>\\d+)-(?<month>\\d+)"), "exec", {Str("on 2020-12")});
  EXPECT_EQ(Write(Prop(m, "groups")), "{year:\"2020\",month:\"12\"}");
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "(.)";
  std::string subject;
  // Group 40 captures the character at offset 39, and 39 % 26 is 13, which is "N". The result has
  // 41 entries because entry 0 is the whole match.
  for (int i = 0; i < 40; ++i) subject += static_cast<char>('A' + i % 26);
  const ztval many = CallMethod(Re(pattern.c_str()), "exec", {Str(subject.c_str())});
  EXPECT_EQ(JS_ToNumber(Prop(many, "length")), 41);
  EXPECT_EQ(Text(Prop(many, "40")), "N");
}

TEST_F(RegExpTest, MultilineAndDotAllAreLineFeedAware) {
  // "m" lets ^ match after a line feed and "s" lets the dot match one; without its flag each
  // pattern fails on the same subject.
  EXPECT_EQ(Write(CallMethod(Re("^b", "m"), "exec", {Str("a\nb")})), "[\"b\"]");
  EXPECT_EQ(CallMethod(Re("^b"), "exec", {Str("a\nb")}), kNullValue);
  EXPECT_EQ(CallMethod(Re("a.b"), "exec", {Str("a\nb")}), kNullValue);
  EXPECT_EQ(Write(CallMethod(Re("a.b", "s"), "exec", {Str("a\nb")})), "[\"a\nb\"]");
}

TEST_F(RegExpTest, GettersOnThePrototypeAndOtherObjects) {
  QXObjectBase* prototype = PrototypeOf("RegExp");
  EXPECT_EQ(prototype->Get(InternName("global")), kUndefinedValue);
  // GetOwnValue hands back the accessor itself, where Get above ran its getter. The getter can
  // then be called on an object that is not a RegExp, which must throw, while the prototype itself
  // answers undefined.
  QXAccessor* global = ValueAsAccessor(prototype->GetOwnValue(InternName("global")));
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(Thrown([&] { JS_CallObject(JS_NewObject(), global->getter(), 0, nullptr); }), "TypeError: NoMessage");
}

TEST_F(RegExpTest, ConstructingFromARegExp) {
  const ztval re = Re("a", "g");
  // Called without "new" and without flags, RegExp returns its argument; with "new" it makes a
  // distinct object with the same pattern and flags.
  const ztval same = Call(GlobalValue("RegExp"), kUndefinedValue, {re});
  EXPECT_EQ(same, re);
  const ztval copy = JS_Construct(ValueAsObject(GlobalValue("RegExp")), nullptr, 1, std::vector{re}.data());
  EXPECT_NE(copy, re);
  EXPECT_EQ(Text(CallMethod(copy, "toString")), "/a/g");
  // Given flags replace the old ones and are not added to them: "g" with "i" gives /a/i.
  EXPECT_EQ(Text(CallMethod(Call(GlobalValue("RegExp"), kUndefinedValue, {re, Str("i")}), "toString")), "/a/i");
}

TEST_F(RegExpTest, SymbolMethodsLoopOverEveryMatch) {
  const ztval g = Re("a", "g");
  EXPECT_EQ(Write(CallMethod(Str("aXa"), "match", {g})), "[\"a\",\"a\"]");
  EXPECT_EQ(Prop(g, "lastIndex"), Int(0));
  const ztval search = Re("b", "g");
  // The search has to start from 0 whatever lastIndex says, since "b" at 1 lies before 2, and must
  // put the 2 back afterwards.
  ValueAsObject(search)->Set(InternName("lastIndex"), Int(2));
  EXPECT_EQ(CallMethod(Str("abc"), "search", {search}), Int(1));
  EXPECT_EQ(Prop(search, "lastIndex"), Int(2));
  // Named groups in the template, as node answers: the group's text, "" for a name no group has or a group
  // that did not take part; written as is without named groups or a closing '>'.
  struct Named {
    const char *subject, *pattern, *replacement, *expected;
  };
  const Named named[] = {
      {"2020-01", "(?<y>\\d+)-(?<m>\\d+)", "$<m>/$<y>", "01/2020"},
      {"ab", "a", "[$<x>]", "[$<x>]b"},
      {"ab", "(?<q>a)", "[$<x>]", "[]b"},
      {"ab", "(?<q>a)", "[$<q]", "[$<q]b"},
      {"ab", "(?<q>z)?a", "[$<q>]", "[]b"},
  };
  for (const Named& c : named) {
    EXPECT_EQ(Text(CallMethod(Str(c.subject), "replace", {Re(c.pattern), Str(c.replacement)})), c.expected)
        << c.pattern << " " << c.replacement;
  }
  // No cap on the number of replaced matches.
  const std::string many(101, 'a');
  EXPECT_EQ(Text(CallMethod(Str(many.c_str()), "replace", {Re("a", "g"), Str("X")})), std::string(101, 'X'));
  // matchAll iterates every match of a global copy.
  const ztval iterator = CallMethod(Str("a1b22"), "matchAll", {Re("\\d+", "g")});
  std::vector<std::string> found;
  // Two matches and the final "done" need three steps; the bound stops the test from hanging if
  // "done" never comes.
  for (int i = 0; i < 5; ++i) {
    const ztval result = CallMethod(iterator, "next");
    if (JS_ToBoolean(Prop(result, "done"))) break;
    found.push_back(Write(Prop(result, "value")) + "@" + Write(Prop(Prop(result, "value"), "index")));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"[\"1\"]@1", "[\"22\"]@3"}));
}

TEST_F(RegExpTest, CatastrophicBacktrackingFailsInBoundedTime) {
  // PCRE gives up at its match limit, which counts as no match and is logged at level 5.
  const auto logger = log::GetDefaultLogger();
  const int32_t threshold = logger->threshold();
  logger->set_threshold(5);
  // The final "b" keeps $ from matching after the run, so (a+)+ would try each way of dividing
  // thirty letters into runs, 2^29 of them from the first position alone.
  const std::string subject = std::string(30, 'a') + "b";
  EXPECT_EQ(CallMethod(Re("(a+)+$"), "exec", {Str(subject.c_str())}), kNullValue);
  // Giving up counts as no match, so replace must return the subject unchanged.
  EXPECT_EQ(Text(CallMethod(Str(subject.c_str()), "replace", {Re("(a|aa)+$", "g"), Str("-")})), subject);
  logger->set_threshold(threshold);
  int limit_lines = 0;
  for (const auto& line : testing_support::LogRecorder().lines) limit_lines += line.level == 5 && line.text == "unkown error\n";
  // At least one line for each of the two calls above.
  EXPECT_GE(limit_lines, 2);
}

TEST_F(RegExpTest, MalformedSubjectsMatchNothing) {
  // A sequence cut short by the end of the text: PCRE never sees it.
  EXPECT_EQ(CallMethod(Re("a"), "exec", {MakeStringValueFromView("a\xE4\xB8", 3)}), kNullValue);
  // A lone surrogate is a whole sequence and matches as any other character.
  EXPECT_EQ(Prop(CallMethod(Re("b"), "exec", {Str("\xED\xA0\xBD" "b")}), "index"), Int(3));
}

TEST_F(RegExpTest, SymbolMethodsRefuseObjectsWithoutAPattern) {
  QXObjectBase* prototype = PrototypeOf("RegExp");
  // The methods are taken from the prototype by symbol so that they can be called on a plain
  // object, which no ordinary method call on it would reach.
  const ztval split = prototype->Get(GetWellKnownSymbols().split);
  const ztval replace = prototype->Get(GetWellKnownSymbols().replace);
  EXPECT_EQ(Thrown([&] { Call(split, MakeObjectValue(JS_NewObject()), {Str("a")}); }), "TypeError: expected RegExp");
  EXPECT_EQ(Thrown([&] { Call(replace, MakeObjectValue(JS_NewObject()), {Str("a"), Str("b")}); }),
            "TypeError: expected RegExp");
}

}  // namespace
}  // namespace zt
