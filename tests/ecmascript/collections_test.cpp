// Map, Set and their table: the table's growth, compaction and shrink rules, key equality and hashing,
// node's answers for programs over one collection (data/collection_tables.tsv, made by
// data/make_collection_tables.js), the walks under a clear that node does not share, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "collection_test_support.h"
#include "core/hashing.h"
#include "ecmascript/js_close_table.h"

namespace zt {
namespace {

using testing_support::CollectionTest;

// ---- The table

class CloseTableTest : public CollectionTest {
 protected:
  static ztval N(int32_t i) { return MakeInt32Value(i); }
};

TEST_F(CloseTableTest, GrowsCompactsShrinksAndClearsByItsRules) {
  auto* t = new CloseTable();
  EXPECT_EQ(t->bucket_count(), 4u);
  EXPECT_EQ(t->capacity(), 10u);
  for (int32_t i = 0; i < 10; ++i) t->Set(N(i), N(i));
  EXPECT_EQ(t->bucket_count(), 4u);
  t->Set(N(10), N(10));
  EXPECT_EQ(t->bucket_count(), 8u);
  EXPECT_EQ(t->capacity(), 21u);

  // 10 in, 5 out, one more: compacted to 5 live at 4 buckets, the new key appended at index 5.
  auto* c = new CloseTable();
  for (int32_t i = 0; i < 10; ++i) c->Set(N(i), N(i));
  for (int32_t i = 0; i < 10; i += 2) c->Delete(N(i));
  c->Set(N(99), N(99));
  EXPECT_EQ(c->bucket_count(), 4u);
  EXPECT_EQ(c->used(), 6u);
  EXPECT_EQ(c->size(), 6u);
  EXPECT_EQ(c->entry(5).key, N(99));
  EXPECT_EQ(c->entry(0).key, N(1));

  // At 8 buckets or more, falling below a quarter live halves the buckets at once.
  auto* s = new CloseTable();
  for (int32_t i = 0; i < 40; ++i) s->Set(N(i), N(i));
  ASSERT_EQ(s->bucket_count(), 16u);
  int32_t deleted = 0;
  while (s->bucket_count() == 16u) s->Delete(N(deleted++));
  EXPECT_EQ(s->bucket_count(), 8u);
  EXPECT_EQ(deleted, 31);  // 40 * 0.25 > 9 live
  EXPECT_EQ(s->used(), 9u);
  for (int32_t i = 31; i < 40; ++i) EXPECT_EQ(s->Get(N(i)), N(i));

  for (int32_t i = 0; i < 5000; ++i) t->Set(N(i), N(i));
  t->Clear();
  EXPECT_EQ(t->bucket_count(), 4u);
  EXPECT_EQ(t->capacity(), 10u);
  EXPECT_EQ(t->size(), 0u);
  EXPECT_FALSE(t->Has(N(3)));
}

TEST_F(CloseTableTest, CapacityFollowsBucketCount) {
  const std::pair<uint64_t, uint64_t> rows[] = {{4, 10}, {8, 21}, {16, 42}, {32, 85}, {128, 341}};
  for (const auto& [buckets, capacity] : rows) EXPECT_EQ(CloseTable::CapacityFor(buckets), capacity) << buckets;
}

TEST_F(CloseTableTest, KeysMatchByValueAcrossEncodings) {
  EXPECT_EQ(CloseTable::HashKey(MakeRealValue(0.0)), 1734102113u);
  EXPECT_EQ(CloseTable::HashKey(MakeRealValue(-0.0)), 1734102113u);
  const uint8_t zero_word[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(MurmurHash3_x86_32(zero_word, 8, 1), 1734102113u);
  EXPECT_EQ(CloseTable::HashKey(Str("abc")), MurmurHash3_x86_32("abc", 3, 1));

  auto* t = new CloseTable();
  t->Set(N(1), Str("a"));
  EXPECT_EQ(Text(t->Get(MakeRealValue(0.5 + 0.5))), "a");
  EXPECT_EQ(Text(t->Get(MakeInt64Value(1))), "a");
  t->Set(MakeRealValue(1.0), Str("b"));
  EXPECT_EQ(t->size(), 1u);
  EXPECT_EQ(Text(t->Get(N(1))), "b");
  t->Set(MakeRealValue(std::nan("")), Str("nan"));
  EXPECT_EQ(Text(t->Get(MakeRealValue(0.0 / 0.0 * -1))), "nan");
  t->Set(MakeRealValue(-0.0), Str("zero"));
  EXPECT_EQ(Text(t->Get(N(0))), "zero");
  // int64 values beyond a double's exact range keep their own identity.
  const int64_t big = (int64_t{1} << 60) + 1;
  t->Set(MakeInt64Value(big), Str("big"));
  EXPECT_EQ(t->Get(MakeInt64Value(big - 1)), kUndefinedValue);
  EXPECT_EQ(Text(t->Get(MakeInt64Value(big))), "big");
  // Strings by bytes, objects by identity; text "1" is not the number 1.
  EXPECT_EQ(t->Get(Str("1")), kUndefinedValue);
  const ztval o = MakeObjectValue(JS_NewObject());
  t->Set(o, Str("o"));
  EXPECT_EQ(t->Get(MakeObjectValue(JS_NewObject())), kUndefinedValue);
  EXPECT_EQ(Text(t->Get(o)), "o");
}

TEST_F(CloseTableTest, SettingAnExistingKeyKeepsItsPlace) {
  auto* t = new CloseTable();
  for (int32_t i = 1; i <= 3; ++i) t->Set(N(i), N(i));
  t->Set(N(1), N(10));
  EXPECT_EQ(t->entry(0).key, N(1));
  EXPECT_EQ(t->entry(0).value, N(10));
  t->Delete(N(1));
  t->Set(N(1), N(11));
  EXPECT_EQ(t->entry(3).key, N(1));
}

// ---- Programs against node's answers

struct Program {
  std::string kind, steps, output;
};

std::vector<Program> ReadPrograms() {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/collection_tables.tsv");
  std::vector<Program> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Program p;
    std::getline(fields, p.kind, '\t');
    std::getline(fields, p.steps, '\t');
    std::getline(fields, p.output, '\t');
    rows.push_back(p);
  }
  return rows;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Runs a program of data/make_collection_tables.js's notation on a new Map or Set.
class ProgramRunner {
 public:
  using T = CollectionTest;
  ProgramRunner(const std::string& kind, std::vector<std::string>* out)
      : kind_(kind), out_(out), c_(T::New(kind.c_str())) {}

  void Run(const std::string& steps) {
    for (const std::string& s : Split(steps, ' ')) Step(s);
  }

 private:
  // Integers are int32 words and the rest doubles, so "1" and "1.0" reach the table in two encodings.
  static ztval KeyOf(const std::string& t) {
    if (t[0] == '\'') return T::Str(t.substr(1).c_str());
    if (t == "NaN") return MakeRealValue(std::nan(""));
    if (t == "Infinity") return MakeRealValue(INFINITY);
    if (t == "-Infinity") return MakeRealValue(-INFINITY);
    if (t == "-0") return MakeRealValue(-0.0);
    if (t.find('.') == std::string::npos) return MakeInt32Value(std::stoi(t));
    return MakeRealValue(std::stod(t));
  }
  static std::string Show(ztval v) {
    if (IsString(v)) return "'" + T::Text(v);
    if (IsNumberValue(v) && RealOf(v) == 0 && std::signbit(RealOf(v))) return "-0";
    return JS_ToString(v)->text();
  }
  static bool IsString(ztval v) { return ValueAsString(v) != nullptr; }
  void Emit(std::string text) { out_->push_back(std::move(text)); }
  std::string Bool(ztval v) { return AsBool(v) ? "true" : "false"; }

  void Step(const std::string& s) {
    const std::string rest = s.substr(1);
    switch (s[0]) {
      case '+':
        if (kind_ == "Map") {
          T::CallMethod(c_, "set", {KeyOf(rest), T::Str(("v" + rest).c_str())});
        } else {
          T::CallMethod(c_, "add", {KeyOf(rest)});
        }
        break;
      case '-': Emit(Bool(T::CallMethod(c_, "delete", {KeyOf(rest)}))); break;
      case '?': Emit(Bool(T::CallMethod(c_, "has", {KeyOf(rest)}))); break;
      case '@': Emit(Show(T::CallMethod(c_, "get", {KeyOf(rest)}))); break;
      case '#': Emit(Show(T::Prop(c_, "size"))); break;
      case 'c': T::CallMethod(c_, "clear"); break;
      case 'I':
      case 'J': iterators_[s[0]] = T::CallMethod(c_, "keys"); break;
      case 'n': {
        const ztval r = T::CallMethod(iterators_.at(s[1]), "next");
        Emit(JS_ToBoolean(T::Prop(r, "done")) ? "done" : Show(T::Prop(r, "value")));
        break;
      }
      case '=': {
        std::string all = "[";
        const ztval it = T::CallMethod(c_, "keys");
        for (ztval r; !JS_ToBoolean(T::Prop(r = T::CallMethod(it, "next"), "done"));) {
          all += (all.size() > 1 ? " " : "") + Show(T::Prop(r, "value"));
        }
        Emit(all + "]");
        break;
      }
      case 'F': ForEach(s.substr(2, s.size() - 3)); break;
      default: FAIL() << "bad step " << s;
    }
  }

  void ForEach(const std::string& hooks_text) {
    for (const std::string& part : Split(hooks_text, ';')) {
      const size_t colon = part.find(':');
      hooks_[Show(KeyOf(part.substr(0, colon)))] = Split(part.substr(colon + 1), ',');
    }
    CScriptRef* visit = CreateNativeFunctionObject(Visit, 3, false, "visit");
    visit->SetOwnValue(InternName("runner"), MakeRawPointerValue(this));
    T::CallMethod(c_, "forEach", {MakeObjectValue(visit)});
  }

  static ztval Visit(ztval, ztval function, int32_t argc, const ztval* argv) {
    auto* self = static_cast<ProgramRunner*>(GetValuePointer(ValueAsObject(function)->GetOwnValue(InternName("runner"))));
    const std::string key = Show(argc > 1 ? argv[1] : kUndefinedValue);
    self->Emit(key);
    const auto hook = self->hooks_.find(key);
    if (hook != self->hooks_.end()) {
      for (const std::string& step : hook->second) self->Step(step);
    }
    return kUndefinedValue;
  }

  std::string kind_;
  std::vector<std::string>* out_;
  ztval c_;
  std::map<char, ztval> iterators_;
  std::map<std::string, std::vector<std::string>> hooks_;
};

TEST_F(CollectionTest, ProgramsPrintWhatNodePrints) {
  const std::vector<Program> programs = ReadPrograms();
  ASSERT_GT(programs.size(), 40u);
  for (const Program& p : programs) {
    std::vector<std::string> out;
    ProgramRunner(p.kind, &out).Run(p.steps);
    std::string joined;
    for (const std::string& o : out) joined += (joined.empty() ? "" : ",") + o;
    EXPECT_EQ(joined, p.output) << p.kind << " " << p.steps;
  }
}

// ---- Walks across a clear, as the table defines them (node restarts its walks instead)

TEST_F(CollectionTest, WalksGoOnFromTheirIndexAfterAClear) {
  const ztval m = New("Map");
  for (int32_t i = 1; i <= 4; ++i) CallMethod(m, "set", {MakeInt32Value(i), MakeInt32Value(i)});
  const ztval it = CallMethod(m, "keys");
  CallMethod(it, "next");
  CallMethod(it, "next");
  CallMethod(m, "clear");
  for (int32_t i = 5; i <= 7; ++i) CallMethod(m, "set", {MakeInt32Value(i), MakeInt32Value(i)});
  // Index 2 is below the new end: the walk continues there.
  EXPECT_EQ(AsInt32(Prop(CallMethod(it, "next"), "value")), 7);
  EXPECT_TRUE(JS_ToBoolean(Prop(CallMethod(it, "next"), "done")));
  // Exhausted stays exhausted.
  CallMethod(m, "set", {MakeInt32Value(8), MakeInt32Value(8)});
  EXPECT_TRUE(JS_ToBoolean(Prop(CallMethod(it, "next"), "done")));
}

TEST_F(CollectionTest, AMillionEntriesClearedUnderAHeldIterator) {
  const ztval m = New("Map");
  const ztval set = Prop(m, "set");
  for (int32_t i = 0; i < 1000000; ++i) {
    const ztval args[] = {MakeInt32Value(i), MakeInt32Value(i)};
    JS_Call(m, set, 2, args);
  }
  const ztval it = CallMethod(m, "entries");
  const ScopedValueRoot keep_map(m), keep_iterator(it);
  for (int i = 0; i < 3; ++i) CallMethod(it, "next");
  CallMethod(m, "clear");
  EXPECT_TRUE(JS_ToBoolean(Prop(CallMethod(it, "next"), "done")));
  EXPECT_EQ(AsInt32(Prop(m, "size")), 0);
  GCHeap::current()->CollectFull();
  EXPECT_TRUE(JS_ToBoolean(Prop(CallMethod(it, "next"), "done")));
}

TEST_F(CollectionTest, SetIteratorKeepsItsTableAlive) {
  ztval it = kUndefinedValue;
  {
    const ztval s = New("Set", {MakeObjectValue(ArrayOf({MakeInt32Value(4), MakeInt32Value(5)}))});
    it = CallMethod(s, "entries");
  }
  const ScopedValueRoot keep(it);
  GCHeap::current()->CollectFull();
  const ztval pair = Prop(CallMethod(it, "next"), "value");
  EXPECT_EQ(AsInt32(Prop(pair, "0")), 4);
  EXPECT_EQ(AsInt32(Prop(pair, "1")), 4);
}

// ---- Results and errors

TEST_F(CollectionTest, MethodsAnswerAsTheStandardSays) {
  const ztval m = New("Map", {MakeObjectValue(ArrayOf({MakeObjectValue(ArrayOf({MakeInt32Value(1), Str("a")})),
                                                       MakeObjectValue(ArrayOf({MakeInt32Value(2), Str("b")}))}))});
  EXPECT_EQ(AsInt32(Prop(m, "size")), 2);
  EXPECT_EQ(CallMethod(m, "set", {Str("k"), Str("v")}), m);
  const ztval entry = Prop(CallMethod(CallMethod(m, "entries"), "next"), "value");
  EXPECT_EQ(Text(Prop(entry, "1")), "a");
  const ztval empty_result = CallMethod(CallMethod(New("Map"), "keys"), "next");
  EXPECT_EQ(KeysOf(empty_result), "done,value");
  EXPECT_EQ(Prop(empty_result, "value"), kUndefinedValue);

  const ztval s = New("Set", {MakeObjectValue(ArrayOf({MakeInt32Value(1), MakeInt32Value(2), MakeInt32Value(2),
                                                       MakeInt32Value(3)}))});
  EXPECT_EQ(AsInt32(Prop(s, "size")), 3);
  EXPECT_EQ(CallMethod(s, "add", {MakeInt32Value(9)}), s);
  EXPECT_EQ(AsInt32(Prop(GlobalValue("Map"), "length")), 0);
  EXPECT_EQ(AsInt32(Prop(GlobalValue("Set"), "length")), 1);
  EXPECT_EQ(Text(CallMethod(Prop(MakeObjectValue(PrototypeOf("Object")), "toString"), "call", {m})),
            "[object Map]");
}

TEST_F(CollectionTest, MisuseThrowsTheListedErrors) {
  const ztval map_get = Prop(MakeObjectValue(PrototypeOf("Map")), "get");
  const ztval map_for_each = Prop(MakeObjectValue(PrototypeOf("Map")), "forEach");
  const ztval set_add = Prop(MakeObjectValue(PrototypeOf("Set")), "add");
  const ztval plain = MakeObjectValue(JS_NewObject());
  const ztval one = MakeInt32Value(1);
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* expected;
  };
  const Case cases[] = {
      {"get on a plain object", [&] { Call(map_get, plain, {one}); }, "TypeError: ES2020 9.1.15 - 2"},
      {"Map get on a Set", [&] { Call(map_get, New("Set"), {one}); }, "TypeError: ES2020 9.1.15 - 2"},
      {"Set add on a Map", [&] { Call(set_add, New("Map"), {one}); }, "TypeError: ES2020 9.1.15 - 2"},
      {"new Map(5)", [&] { New("Map", {MakeInt32Value(5)}); }, "Error: expected object"},
      {"new Set(5)", [&] { New("Set", {MakeInt32Value(5)}); }, "Error: expected object"},
      {"new Map([1])", [&] { New("Map", {MakeObjectValue(ArrayOf({one}))}); },
       "TypeError: ES2020 - 23.1.1.2 - 4.d.ii - Item was not an object"},
      {"Map()", [&] { Call(GlobalValue("Map"), kUndefinedValue); }, "ReferenceError: ES2020 - 23.1.1 - p4"},
      {"Set(1)", [&] { Call(GlobalValue("Set"), kUndefinedValue, {one}); }, "ReferenceError: ES2020 - 23.2.1 - p4"},
      {"Map forEach with thisArg 5",
       [&] { Call(map_for_each, New("Map"), {Prop(GlobalValue("Object"), "keys"), MakeInt32Value(5)}); },
       "TypeError: thisArg argument must be an object"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;

  // Argument errors name the argument.
  EXPECT_NE(GetErrorText(Caught([&] { Call(map_for_each, New("Map"), {one}); })).find("callbackfn"), std::string::npos);
  EXPECT_NE(GetErrorText(Caught([&] { Call(GlobalValue("Set"), kUndefinedValue); })).find("iterable"),
            std::string::npos);
}

// An adder that throws closes the iterator, and the constructor throws the adder's error.
TEST_F(CollectionTest, AThrowingAdderClosesTheIterator) {
  for (const char* kind : {"Map", "Set"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> log;
    const ztval iterable = CountingIterable(&log, 3);
    QXObjectBase* prototype = PrototypeOf(kind);
    const KeyId adder = InternName(std::strcmp(kind, "Map") == 0 ? "set" : "add");
    const ztval original = prototype->GetOwnValue(adder);
    const ztval boom = Str("boom");
    prototype->SetOwnValue(adder, Recorder(&log, "adder", kUndefinedValue, boom));
    const ztval thrown = Caught([&] { New(kind, {iterable}); });
    prototype->SetOwnValue(adder, original);
    EXPECT_EQ(Text(thrown), "boom");
    EXPECT_EQ(Joined(log), "next,adder,return");
  }
}

}  // namespace
}  // namespace zt
