// The RegExp constructor, RegExp.prototype (exec, test, toString, the flag getters and the five symbol
// methods that String's match, matchAll, replace, search and split reach) and the RegExp String Iterator.
//
// Positions are byte offsets into the subject's UTF-8 text; a search never starts inside a character.
#include <pcre.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "ecmascript/js_regexp.h"
#include "ecmascript/js_string.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// Each of these is a function that looks its object up when called, not a stored object, so the
// constexpr table below can name them before the realm exists.
constexpr auto RegExpPrototype = GlobalNamed<"[[RegExpPrototype]]">;
constexpr auto RegExpConstructor = GlobalNamed<"RegExp">;
constexpr auto RegExpStringIteratorPrototype = GlobalNamed<"[[RegExpStringIterator]]">;

KeyId Key(const char* name) { return InternName(name); }
KeyId LastIndexKey() { return Key("lastIndex"); }

// `slot` is the internal value fixed at construction, `property` the public getter a script can
// override. `option` is the PCRE bit the letter adds, 0 for g and y, which the matching code acts
// on itself. FlagGetter picks entries by position, so a change of order must be carried into the
// builtin table.
struct Flag {
  char letter;
  const char* slot;
  const char* property;
  int option;
};
// In the order the flags text lists them.
constexpr Flag kFlags[] = {
    {'g', "[[GlobalFlag]]", "global", 0},
    {'i', "[[IgnoreCaseFlag]]", "ignoreCase", PCRE_CASELESS},
    {'m', "[[MultilineFlag]]", "multiline", PCRE_MULTILINE},
    {'s', "[[DotAllFlag]]", "dotAll", PCRE_DOTALL},
    {'u', "[[UnicodeFlag]]", "unicode", PCRE_BSR_UNICODE},
    {'y', "[[StickyFlag]]", "sticky", 0},
};
// UTF-8 mode is on for each pattern, with or without the u flag.
constexpr int kBaseOptions = PCRE_UTF8 | PCRE_JAVASCRIPT_COMPAT;

// Reads the internal slot, so a script that redefines "global" or "sticky" on the object doesn't
// change what RegExpBuiltinExec does.
bool FlagOf(QXObjectBase* r, const char* slot) { return JS_ToBoolean(r->Get(Key(slot))); }

// Never gives null: callers that use PCRE directly can rely on the data being there.
QXRegexData* RequireRegexData(ztval v, const char* message) {
  QXRegexData* data = RegexDataOf(v);
  if (!data) ThrowTypeError(message);
  return data;
}

// The byte offset after the character at i.
int32_t AdvanceStringIndex(std::string_view s, int64_t i) {
  // Outside the text there is no character to decode, so the index moves by one: for a text of 3
  // bytes, 3 gives 4. Loops over empty matches depend on this to step past the end and stop.
  if (i < 0 || i >= static_cast<int64_t>(s.size())) return static_cast<int32_t>(i + 1);
  size_t next = static_cast<size_t>(i);
  // DecodeUtf8At moves `next` past the whole character, so a two-byte character at 0 gives 2.
  DecodeUtf8At(s, &next);
  return static_cast<int32_t>(next);
}

// The first character boundary at or after i.
int32_t BoundaryAtOrAfter(std::string_view s, int32_t i) {
  while (i < static_cast<int32_t>(s.size()) && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) ++i;
  // In the bytes 61 C3 A9, i = 2 lands on a continuation byte (A9 & C0 is 80) and 3 comes back. An
  // i at or past the end comes back unchanged.
  return i;
}

// Callers pass 0 or a match end from PCRE, which is an int already, so the narrowing loses
// nothing. Set is an ordinary property write, not a definition.
void SetLastIndex(QXObjectBase* r, int64_t value) {
  r->Set(LastIndexKey(), MakeInt32Value(static_cast<int32_t>(value)));
}

// ---- Construction

QXObjectBase* RegExpInitialize(QXObjectBase* o, ztval pattern, ztval flags) {
  // Only undefined stands for an empty pattern; null becomes the text "null". Both conversions may
  // run script and throw, and they come before anything is stored on the object.
  QXString* p = pattern == kUndefinedValue ? QXString::Empty() : JS_ToString(pattern);
  QXString* f = flags == kUndefinedValue ? QXString::Empty() : JS_ToString(flags);
  // Runs parallel to kFlags and serves twice: to catch a repeated letter, and as the values of the
  // flag slots below.
  bool seen[std::size(kFlags)] = {};
  int options = kBaseOptions;
  for (const char c : f->view()) {
    size_t k = 0;
    while (k < std::size(kFlags) && kFlags[k].letter != c) ++k;
    // k equal to the table's size means an unknown letter. For "gig" the second g finds seen[0]
    // already set and is refused.
    if (k == std::size(kFlags) || seen[k]) ThrowSyntaxError("malformed flags in RegExp");
    seen[k] = true;
    options |= kFlags[k].option;
  }
  // pcre_compile reads up to a terminating NUL, which a string view doesn't promise, hence the
  // copy.
  const std::string source(TextOf(p));
  const char* error = nullptr;
  int error_offset = 0;
  pcre* code = pcre_compile(source.c_str(), options, &error, &error_offset, nullptr);
  // PCRE's own message becomes the syntax error's text. The object has not been touched yet, so a
  // bad pattern leaves no half-filled RegExp behind.
  if (!code) ThrowSyntaxError(error ? error : "");
  const char* study_error = nullptr;
  // The extra block always exists: it carries the match limits.
  pcre_extra* study = pcre_study(code, PCRE_STUDY_EXTRA_NEEDED, &study_error);
  // The data object takes over both blocks and frees them in its destructor; they must not be
  // freed here.
  o->SetNativeObject(new QXRegexData(code, study));
  o->SetOwnValue(Key("[[OriginalSource]]"), MakeStringValue(p));
  o->SetOwnValue(Key("[[OriginalFlags]]"), MakeStringValue(f));
  // Only the presence of this slot matters. RegExpCreate and the internal-slot checks use it to
  // tell a real RegExp, so it is set even though its value is undefined.
  o->SetOwnValue(Key("[[RegExpMatcher]]"), kUndefinedValue);
  // Flags that were not given are stored as false, so each slot exists on the object itself.
  for (size_t k = 0; k < std::size(kFlags); ++k) o->SetOwnValue(Key(kFlags[k].slot), MakeBoolValue(seen[k]));
  o->DefineOwnValue(LastIndexKey(), MakeInt32Value(0), kAttrInternalSlot);
  return o;
}

ztval RegExpCreate(QXObjectBase* new_target, QXObjectBase* callee, ztval pattern, ztval flags) {
  // A null new_target marks a plain call; the function being called then supplies the prototype.
  QXObjectBase* c = new_target ? new_target : callee;
  const bool is_regexp = JS_IsRegExp(pattern);
  // RegExp(re) without `new` and without flags gives back re itself when its "constructor" is this
  // function. RegExp(re, "g") and new RegExp(re) go on to make a new object.
  if (!new_target && is_regexp && flags == kUndefinedValue) {
    if (JS_SameValue(MakeObjectValue(c), ValueAsObject(pattern)->Get(Key("constructor")))) return pattern;
  }
  ztval p = pattern;
  ztval f = flags;
  QXObjectBase* source = ValueAsObject(pattern);
  // A real RegExp is read through its internal slots, so overridden "source" or "flags" properties
  // play no part. Flags given by the caller win: new RegExp(/a/i, "g") has source a and the single
  // flag g.
  if (source && source->GetOwnValue(Key("[[RegExpMatcher]]")) != kUnsetValue) {
    p = source->Get(Key("[[OriginalSource]]"));
    if (flags == kUndefinedValue) f = source->Get(Key("[[OriginalFlags]]"));
  } else if (is_regexp) {
    // An object that merely passes JS_IsRegExp has no slots to read, so its public properties are
    // asked, which may run getters.
    p = source->Get(Key("source"));
    if (flags == kUndefinedValue) f = source->Get(Key("flags"));
  }
  QXObjectBase* o = JS_OrdinaryCreateFromConstructor(c, RegExpPrototype());
  // lastIndex is defined before the pattern is converted and compiled; it holds undefined until
  // RegExpInitialize succeeds and makes it 0.
  o->DefineOwnProperty(LastIndexKey(), PropertySlot{kUndefinedValue, kAttrInternalSlot, 0, false});
  return MakeObjectValue(RegExpInitialize(o, p, f));
}

ztval RegExpConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  // With the constructor standing in for an absent new target, construction doesn't take the
  // shortcut in RegExpCreate that returns the pattern itself.
  return RegExpCreate(new_target ? new_target : constructor, constructor, GetArgOrUndefined(argc, argv, 0),
                      GetArgOrUndefined(argc, argv, 1));
}

ztval RegExpCall(This self, ArgOrUndefined pattern, ArgOrUndefined flags) {
  RequireObject(self.value);
  QXObjectBase* callee = GetVMCallContext().current_function;
  // The null new target tells RegExpCreate this is a plain call. The running function is preferred
  // as callee, with the global RegExp as fallback.
  return RegExpCreate(nullptr, callee ? callee : RegExpConstructor(), pattern, flags);
}

// ---- Matching

// The named groups of a match as an object in pattern order (each the group's text or undefined); undefined
// for a pattern without names.
ztval GroupsObject(const QXRegexData* data, std::string_view text, const std::vector<int>& offsets, int rc) {
  ztval groups = kUndefinedValue;
  if (data->has_names()) {
    QXObjectBase* names = NewQXObjectBase(&OrdinaryObjectMethods);
    int count = 0;
    int entry_size = 0;
    const unsigned char* table = nullptr;
    pcre_fullinfo(data->code(), data->study(), PCRE_INFO_NAMECOUNT, &count);
    pcre_fullinfo(data->code(), data->study(), PCRE_INFO_NAMEENTRYSIZE, &entry_size);
    pcre_fullinfo(data->code(), data->study(), PCRE_INFO_NAMETABLE, &table);
    // The table is sorted by name; the object lists the groups in pattern order.
    std::vector<const unsigned char*> entries;
    // The pointers lead into the name table inside the compiled pattern, so they are good only
    // while `data` lives.
    for (int i = 0; i < count; ++i) entries.push_back(table + static_cast<ptrdiff_t>(i) * entry_size);
    // An entry begins with the group number in two bytes, high byte first, and the name follows,
    // ended by a NUL: 00 02 'y' 00 is group 2, named y.
    const auto group_of = [](const unsigned char* entry) { return entry[0] << 8 | entry[1]; };
    std::sort(entries.begin(), entries.end(),
              [&](const unsigned char* a, const unsigned char* b) { return group_of(a) < group_of(b); });
    for (const unsigned char* entry : entries) {
      const int group = group_of(entry);
      // pcre_exec returns one more than the highest group that matched. For (?<a>x)|(?<b>y) on "x"
      // it returns 2, so group 2 is not below rc and b is undefined. A skipped group below rc has
      // offset -1.
      const int start = group < rc ? offsets[2 * group] : -1;
      const ztval value =
          start < 0 ? kUndefinedValue : StringValueOf(text.substr(start, offsets[2 * group + 1] - start));
      names->SetOwnValue(Key(reinterpret_cast<const char*>(entry + 2)), value);
    }
    groups = MakeObjectValue(names);
  }
  return groups;
}

// The match array of a run: index, input, groups, then each group's text or undefined.
ztval MatchArray(const QXRegexData* data, QXString* s, const std::vector<int>& offsets, int rc) {
  // A view into the string's own bytes, so `s` must stay alive while the groups are cut from it.
  const std::string_view text = TextOf(s);
  const int32_t n = data->capture_count();
  JSArray* a = JS_ArrayCreate(n + 1);
  QXObjectBase* o = a->object();
  const ztval groups = GroupsObject(data, text, offsets, rc);
  // A refused definition throws instead of leaving a match array without one of its named
  // properties.
  const auto define = [o](KeyId key, ztval v) {
    if (!o->DefineOwnProperty(key, PropertySlot{v, kAttrPlainData, 0, false})) ThrowTypeError("");
  };
  define(Key("index"), MakeInt32Value(offsets[0]));
  define(Key("input"), MakeStringValue(s));
  define(Key("groups"), groups);
  // Runs to the pattern's group count, not to rc, so that trailing groups still get an element.
  // (a)|(b) on "a" has n = 2 and rc = 2 and gives "a", "a", undefined.
  for (int32_t k = 0; k <= n; ++k) {
    const int start = k < rc ? offsets[2 * k] : -1;
    a->SetElementGrow(static_cast<uint64_t>(k), start < 0 ? kUndefinedValue
                                                          : StringValueOf(text.substr(start, offsets[2 * k + 1] - start)));
  }
  return a->ToValue();
}

// Non-sticky runs search forward from lastIndex (the leftmost match, as trying each offset in turn would
// find); sticky runs are anchored there.
ztval RegExpBuiltinExec(QXObjectBase* r, QXString* s) {
  const QXRegexData* data = RequireRegexData(MakeObjectValue(r), "expected RegExp");
  const std::string_view text = TextOf(s);
  // lastIndex is read and converted even when the next lines ignore it, because a script can
  // observe the conversion.
  const int64_t last_index = ClampToLength(JS_ToInteger(r->Get(LastIndexKey())));
  const bool global = FlagOf(r, "[[GlobalFlag]]");
  const bool sticky = FlagOf(r, "[[StickyFlag]]");
  const int64_t start = global || sticky ? last_index : 0;
  std::vector<int> offsets;
  // Starts out as "no match", so a start past the end, a malformed subject and a sticky start
  // inside a character all share the failure path below.
  int rc = -1;
  // The comparison is made in 64 bits before `start` is narrowed, as lastIndex may be far larger
  // than an int32. A start equal to the size is allowed, since an empty match can sit at the end.
  if (start <= static_cast<int64_t>(text.size()) && SubjectIsWellFormed(s)) {
    const int32_t from = static_cast<int32_t>(start);
    // Exec skips PCRE's UTF-8 check, so it must be given a character boundary. In a text of one
    // two-byte character with lastIndex 1, a sticky run fails while a global one searches from 2.
    if (!sticky || BoundaryAtOrAfter(text, from) == from) rc = data->Exec(text, BoundaryAtOrAfter(text, from), sticky, offsets);
  }
  if (rc <= 0) {
    // The reset lets the next call begin again from the start of the text; without g or y,
    // lastIndex is left alone.
    if (global || sticky) SetLastIndex(r, 0);
    return kNullValue;
  }
  // offsets[1] is the end of the whole match, where the next global or sticky run picks up.
  if (global || sticky) SetLastIndex(r, offsets[1]);
  return MatchArray(data, s, offsets, rc);
}

}  // namespace

// Passing a new target means the result is a new object even when the pattern is itself a RegExp.
ztval NewRegExpFrom(ztval pattern, ztval flags) { return RegExpCreate(RegExpConstructor(), RegExpConstructor(), pattern, flags); }

ztval RegExpExec(QXObjectBase* r, QXString* s) {
  const ztval exec = r->Get(Key("exec"));
  if (JS_IsCallable(exec)) {
    const ztval arg = MakeStringValue(s);
    // A script's own exec takes over the whole run, lastIndex included.
    const ztval result = JS_Call(MakeObjectValue(r), exec, 1, &arg);
    // Callers test the result for null and otherwise use it as an object without checking, so
    // anything else has to be stopped here.
    if (result != kNullValue && !IsObjectValue(result)) ThrowTypeError("");
    return result;
  }
  // Without a callable exec the object must be a real RegExp, as the built-in run needs its
  // compiled pattern.
  JS_RequireInternalSlot(r, Key("[[RegExpMatcher]]"));
  return RegExpBuiltinExec(r, s);
}

namespace {

// ---- RegExp.prototype

ztval Exec(This self, ArgOrUndefined string) {
  QXObjectBase* r = RequireObject(self.value);
  JS_RequireInternalSlotValue(self.value, Key("[[RegExpMatcher]]"));
  // Calls the built-in run directly. Going through RegExpExec would look up "exec", find this
  // function again and never end.
  return RegExpBuiltinExec(r, JS_ToString(string));
}

bool Test(This self, ArgOrUndefined string) {
  // Honours an overridden exec, and moves lastIndex on a global or sticky RegExp just as exec
  // does.
  return RegExpExec(RequireObject(self.value), JS_ToString(string)) != kNullValue;
}

ztval ToString(This self) {
  QXObjectBase* r = RequireObject(self.value);
  std::string out = "/";
  // Source and flags come from the public properties, so overrides show up in the text.
  out += TextOf(JS_ToString(r->Get(Key("source"))));
  out += '/';
  out += TextOf(JS_ToString(r->Get(Key("flags"))));
  return MakeStringValueFromStdString(std::move(out));
}

ztval Source(This self) { return RequireObject(self.value)->Get(Key("[[OriginalSource]]")); }

ztval Flags(This self) {
  QXObjectBase* r = RequireObject(self.value);
  std::string out;
  for (const Flag& flag : kFlags) {
    // The letters come out in table order, whatever order they were given in: a RegExp made with
    // "yg" reports "gy".
    if (JS_ToBoolean(r->Get(Key(flag.property)))) out += flag.letter;
  }
  return MakeStringValueFromStdString(std::move(out));
}

// K is a position in kFlags, so one body serves the getters of all the flags.
template <size_t K>
ztval FlagGetter(This self) {
  QXObjectBase* r = RequireObject(self.value);
  // This slot is set on each initialised RegExp. The prototype object has none and must still
  // answer, with undefined; other objects without it are refused.
  if (r->GetOwnValue(Key("[[OriginalFlags]]")) == kUnsetValue) {
    if (r == RegExpPrototype()) return kUndefinedValue;
    ThrowTypeError("");
  }
  return r->Get(Key(kFlags[K].slot));
}

// ---- The symbol methods

ztval SymbolMatch(This self, ArgOrUndefined string) {
  QXObjectBase* rx = RequireObject(self.value);
  QXString* s = JS_ToString(string);
  if (!JS_ToBoolean(rx->Get(Key("global")))) return RegExpExec(rx, s);
  // A global match covers the whole text, so a lastIndex left by earlier runs is cleared first.
  rx->Set(LastIndexKey(), MakeRealValue(0));
  JSArray* a = JS_ArrayCreate(0);
  // A script exec may run long enough to collect.
  const ScopedValueRoot keep(a->ToValue());
  for (int64_t n = 0;; ++n) {
    const ztval result = RegExpExec(rx, s);
    // The one way out of the loop besides an exception: null when nothing matched at all,
    // otherwise the array of matched texts.
    if (result == kNullValue) return n == 0 ? kNullValue : a->ToValue();
    const ztval value = ValueAsObject(result)->Get(InternIndexName(0));
    if (!a->object()->DefineOwnProperty(InternIndexName(n), PropertySlot{value, kAttrPlainData, 0, false})) {
      ThrowTypeError("");
    }
    // An empty match leaves lastIndex where it was, and the loop would find it forever. With x* on
    // "ab", empty matches at 0, 1 and 2 move lastIndex to 1, 2 and 3; 3 is past the end, so the
    // next run gives null.
    if (JS_ToString(value)->size() == 0) {
      const int64_t this_index = ClampToLength(ToNumberAsInt(rx->Get(LastIndexKey())));
      rx->Set(LastIndexKey(), MakeRealValue(AdvanceStringIndex(TextOf(s), this_index)));
    }
  }
}

// All the iterator's state lives in these own slots, and RegExpStringIteratorNext refuses an
// object that lacks one of them.
ztval CreateRegExpStringIterator(ztval matcher, QXString* s, bool global, bool unicode) {
  QXObjectBase* iterator = JS_NewObject();
  iterator->SetPrototype(RegExpStringIteratorPrototype());
  iterator->SetOwnValue(Key("[[IteratingRegExp]]"), matcher);
  iterator->SetOwnValue(Key("[[IteratedString]]"), MakeStringValue(s));
  iterator->SetOwnValue(Key("[[Global]]"), MakeBoolValue(global));
  iterator->SetOwnValue(Key("[[Unicode]]"), MakeBoolValue(unicode));
  iterator->SetOwnValue(Key("[[Done]]"), MakeBoolValue(false));
  return MakeObjectValue(iterator);
}

ztval SymbolMatchAll(This self, ArgOrUndefined string) {
  QXObjectBase* r = RequireObject(self.value);
  QXString* s = JS_ToString(string);
  QXObjectBase* default_constructor = RequireFunction(RegExpPrototype()->GetOwnValue(Key("constructor")));
  QXObjectBase* c = JS_SpeciesConstructor(r, default_constructor);
  RequireFunction(MakeObjectValue(c));
  // The iterator works on a new RegExp built from this one and its flags, so stepping through the
  // matches doesn't move the lastIndex of the original.
  const ztval args[] = {self.value, MakeStringValue(JS_ToString(r->Get(Key("flags"))))};
  const ztval matcher = MakeObjectValue(RequireObject(JS_Construct(c, nullptr, 2, args)));
  // The copy begins with lastIndex 0; taking over the original's position makes iteration start
  // where that one stood.
  ValueAsObject(matcher)->Set(LastIndexKey(),
                              MakeInt32Value(static_cast<int32_t>(ClampToLength(ToNumberAsInt(r->Get(LastIndexKey()))))));
  return CreateRegExpStringIterator(matcher, s, JS_ToBoolean(r->GetOwnValue(Key("[[GlobalFlag]]"))),
                                    JS_ToBoolean(r->GetOwnValue(Key("[[UnicodeFlag]]"))));
}

ztval RegExpStringIteratorNext(This self) {
  QXObjectBase* o = RequireObject(self.value);
  // Presence is what is tested, not the value: a slot holding false or undefined passes.
  for (const char* slot : {"[[IteratingRegExp]]", "[[IteratedString]]", "[[Global]]", "[[Unicode]]", "[[Done]]"}) {
    if (o->GetOwnValue(Key(slot)) == kUnsetValue) ThrowTypeError("");
  }
  // Once done, the iterator stays done and doesn't run the pattern again.
  if (JS_ToBoolean(o->GetOwnValue(Key("[[Done]]")))) return JS_CreateIterResultObject(kUndefinedValue, true);
  QXObjectBase* r = RequireObject(o->GetOwnValue(Key("[[IteratingRegExp]]")));
  QXString* s = JS_ToString(o->GetOwnValue(Key("[[IteratedString]]")));
  const ztval match = RegExpExec(r, s);
  // Without the global flag there is one match to give: it is handed out with done false, and the
  // mark makes the following call finish.
  if (match == kNullValue || !JS_ToBoolean(o->GetOwnValue(Key("[[Global]]")))) {
    o->SetOwnValue(Key("[[Done]]"), MakeBoolValue(true));
    if (match == kNullValue) return JS_CreateIterResultObject(kUndefinedValue, true);
    return JS_CreateIterResultObject(match, false);
  }
  // The same step past an empty match as in SymbolMatch; otherwise each call would return that
  // match again.
  if (JS_ToString(ValueAsObject(match)->Get(InternIndexName(0)))->size() == 0) {
    const int64_t this_index = ClampToLength(ToNumberAsInt(r->Get(LastIndexKey())));
    r->Set(LastIndexKey(), MakeInt32Value(AdvanceStringIndex(TextOf(s), this_index)));
  }
  return JS_CreateIterResultObject(match, false);
}

ztval SymbolSearch(This self, ArgOrUndefined string) {
  QXObjectBase* rx = RequireObject(self.value);
  QXString* s = JS_ToString(string);
  const ztval previous = rx->Get(LastIndexKey());
  // Written only when it differs, since a needless write could run a setter or be refused.
  if (!JS_SameValue(previous, MakeInt32Value(0))) rx->Set(LastIndexKey(), MakeInt32Value(0));
  const ztval result = RegExpExec(rx, s);
  // Puts back what the caller had, so a search leaves no trace in lastIndex even when a global or
  // sticky run moved it.
  if (!JS_SameValue(rx->Get(LastIndexKey()), previous)) rx->Set(LastIndexKey(), previous);
  if (result == kNullValue) return MakeInt32Value(-1);
  return ValueAsObject(result)->Get(Key("index"));
}

// One match of a replacement: the offsets of its groups (-1 for those that took no part).
struct MatchRecord {
  // As Exec fills it: entries 2k and 2k + 1 are the start and end of group k.
  std::vector<int> offsets;
  // The positive result of Exec; groups numbered from here up took no part.
  int count;
};

std::string_view GroupText(std::string_view text, const MatchRecord& m, int k) {
  // A group that took no part gives the same empty text as one that matched nothing. Where the
  // difference counts, as in a replacer's arguments, the caller has to look at the offsets.
  if (k >= m.count || m.offsets[2 * k] < 0) return {};
  return text.substr(m.offsets[2 * k], m.offsets[2 * k + 1] - m.offsets[2 * k]);
}

// The template of a pattern replacement: $$, $&, $`, $', $n and $nn (the longest group number that
// exists), and $<name> for a pattern with named groups (a name no group has gives ""); anything else stays
// as written.
void ExpandTemplate(std::string& out, std::string_view t, std::string_view text, const MatchRecord& m,
                    const QXRegexData* data) {
  const auto digit = [&t](size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  for (size_t i = 0; i < t.size(); ++i) {
    // A $ at the very end has nothing to combine with and is copied like ordinary text; past this
    // test t[i + 1] exists.
    if (t[i] != '$' || i + 1 == t.size()) {
      out += t[i];
      continue;
    }
    const char c = t[i + 1];
    if (c == '$') {
      out += '$';
    } else if (c == '&') {
      out += GroupText(text, m, 0);
    } else if (c == '`') {
      out += text.substr(0, m.offsets[0]);
    } else if (c == '\'') {
      out += text.substr(m.offsets[1]);
    } else if (c == '<' && data->has_names() && t.find('>', i + 2) != std::string_view::npos) {
      const size_t close = t.find('>', i + 2);
      const std::string name(t.substr(i + 2, close - (i + 2)));
      // An unknown name gives a negative number, so nothing is added and the reference simply
      // vanishes.
      const int group = pcre_get_stringnumber(data->code(), name.c_str());
      if (group > 0) out += GroupText(text, m, group);
      // Leaves i on the '>', and the loop's own step moves past it.
      i = close;
      continue;
    } else if (digit(i + 1)) {
      const int one = c - '0';
      // Two digits are tried first, and -1 marks a missing second digit. With a count of 4, "$12"
      // is too large for a group, so group 1 is inserted and the 2 is copied as text; with a count
      // of 13 it is group 12.
      const int two = digit(i + 2) ? one * 10 + (t[i + 2] - '0') : -1;
      if (two >= 1 && two < m.count) {
        out += GroupText(text, m, two);
        // Two here and one from the loop cover the $ and both digits.
        i += 2;
        continue;
      }
      if (one >= 1 && one < m.count) {
        out += GroupText(text, m, one);
      } else {
        out += t.substr(i, 2);
      }
    } else {
      // Only the $ is written; the character after it is handled by the next round, so "$x" comes
      // out as "$x".
      out += '$';
      continue;
    }
    // Skips the second character of the two-character forms; the branches that consume more or
    // less than that continue before reaching it.
    ++i;
  }
}

ztval SymbolReplace(This self, ArgOrUndefined string, ArgOrUndefined replace_value) {
  QXObjectBase* rx = RequireObject(self.value);
  // Replacement runs the compiled pattern directly, not through an "exec" property, so a real
  // RegExp is required.
  const QXRegexData* data = RequireRegexData(self.value, "expected RegExp");
  const bool global = JS_ToBoolean(rx->Get(Key("global")));
  const bool functional = JS_IsCallable(replace_value);
  // The template is converted once, ahead of the subject; the null for a callable is never read,
  // as the `functional` branch comes first.
  QXString* replacement = functional ? nullptr : JS_ToString(replace_value);
  QXString* s = JS_ToString(string);
  const std::string_view text = TextOf(s);
  // All matches are found before any replacer is called, so script run by a replacer can't affect
  // where the pattern matches.
  std::vector<MatchRecord> records;
  if (SubjectIsWellFormed(s)) {
    // An empty match moves the search on by one character, so each is found once.
    for (int32_t h = 0; h <= static_cast<int32_t>(text.size());) {
      MatchRecord m;
      m.count = data->Exec(text, h, false, m.offsets);
      if (m.count <= 0) break;
      // Taken out before the record is moved into the list, because `m` no longer holds the
      // offsets afterwards.
      const int start = m.offsets[0];
      const int end = m.offsets[1];
      records.push_back(std::move(m));
      if (!global) break;
      h = end == start ? AdvanceStringIndex(text, end) : end;
    }
  }
  if (global) rx->Set(LastIndexKey(), MakeRealValue(0));
  if (records.empty()) return MakeStringValue(s);
  // The result begins with the text ahead of the first match; each round adds a replacement and
  // the text up to the next match. For "a1b2" with \d, g and "#", it grows from "a" to "a#b" to
  // "a#b#".
  std::string out(text.substr(0, records.front().offsets[0]));
  const int groups = data->capture_count() + 1;
  for (size_t r = 0; r < records.size(); ++r) {
    const MatchRecord& m = records[r];
    if (functional) {
      std::vector<ztval> args;
      // Counts the pattern's groups, not the match's, so the replacer gets the same number of
      // arguments each time, with undefined for groups that took no part.
      for (int k = 0; k < groups; ++k) {
        args.push_back(k < m.count && m.offsets[2 * k] >= 0 ? StringValueOf(GroupText(text, m, k)) : kUndefinedValue);
      }
      args.push_back(MakeRealValue(m.offsets[0]));
      args.push_back(MakeStringValue(s));
      // A pattern with named groups hands the replacer their object last.
      if (data->has_names()) args.push_back(GroupsObject(data, text, m.offsets, m.count));
      const ztval result = JS_Call(MakeObjectValue(GetVMRealm().global_object), replace_value,
                                   static_cast<int32_t>(args.size()), args.data());
      out += TextOf(JS_ToString(result));
    } else {
      ExpandTemplate(out, TextOf(replacement), text, m, data);
    }
    const size_t next = r + 1 < records.size() ? static_cast<size_t>(records[r + 1].offsets[0]) : text.size();
    out += text.substr(m.offsets[1], next - static_cast<size_t>(m.offsets[1]));
    // Checked in each round, so that many large replacements stop soon after the limit and not
    // once the whole result is built.
    if (out.size() > kMaxStringBytes) ThrowStringTooLong();
  }
  return MakeStringValueFromStdString(std::move(out));
}

// Splits at the pattern's matches, which must start before the end of the text; an empty match where the
// piece starts is passed over; captured groups go between the pieces.
ztval SymbolSplit(This self, ArgOrUndefined string, ArgOrUndefined limit) {
  const QXRegexData* data = RequireRegexData(self.value, "expected RegExp");
  QXString* s = JS_ToString(string);
  const std::string_view text = TextOf(s);
  // An undefined limit means as many pieces as the count can hold; a limit of 0 gives an empty
  // array without running the pattern.
  const uint32_t lim = limit.value == kUndefinedValue ? 0xFFFFFFFFu : static_cast<uint32_t>(ToFiniteNumberOrZero(limit));
  JSArray* a = JS_ArrayCreate(0);
  if (lim == 0) return a->ToValue();
  const bool well_formed = SubjectIsWellFormed(s);
  std::vector<int> offsets;
  const int32_t size = static_cast<int32_t>(text.size());
  // The loop below never runs for an empty text, so it is settled here: no pieces if the pattern
  // matches the empty text, otherwise the one empty piece.
  if (size == 0) {
    if (!well_formed || data->Exec(text, 0, false, offsets) <= 0) a->Push(MakeStringValue(s));
    return a->ToValue();
  }
  uint32_t count = 0;
  // p is where the current piece starts and q where the next search starts; q is never behind p.
  int32_t p = 0;
  for (int32_t q = 0; well_formed && q < size;) {
    const int rc = data->Exec(text, q, false, offsets);
    if (rc <= 0 || offsets[0] >= size) break;
    // The search starts at or after p, so a match ending at p is empty and sits there. An empty
    // pattern on "ab" passes over 0, cuts "a" at 1, passes over 1 again and leaves "b" as the last
    // piece.
    if (offsets[1] == p) {
      q = AdvanceStringIndex(text, offsets[0]);
      continue;
    }
    a->Push(StringValueOf(text.substr(p, offsets[0] - p)));
    // Pieces and captured groups both count towards the limit: "a1b" split by (\d) gives "a", "1",
    // "b", and with a limit of 2 just "a", "1".
    if (++count == lim) return a->ToValue();
    for (int k = 1; k <= data->capture_count(); ++k) {
      const int start = k < rc ? offsets[2 * k] : -1;
      a->Push(start < 0 ? kUndefinedValue : StringValueOf(text.substr(start, offsets[2 * k + 1] - start)));
      if (++count == lim) return a->ToValue();
    }
    p = offsets[1];
    q = p;
  }
  // What is left after the last cut is a piece too, even if empty: "a," split by a comma gives "a"
  // and "". With no match or a malformed subject, p is still 0 and this is the whole text.
  a->Push(StringValueOf(text.substr(p)));
  return a->ToValue();
}

// ---- The family

void MakeRegExpPrototype() {
  // Runs before the table's rows are installed: RegExpPrototype and RegExpStringIteratorPrototype
  // find nothing until both objects are published here.
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  PublishPrototype("[[RegExpPrototype]]", prototype);
  prototype->DefineOwnValue(LastIndexKey(), MakeInt32Value(0), kAttrInternalSlot);
  QXObjectBase* iterator_prototype = JS_NewObject();
  // The realm's iterator prototype must exist by now; the family that makes it stands ahead of
  // this one in kFamilies.
  iterator_prototype->SetPrototype(GetVMRealm().iterator_prototype);
  MakePermanentObject(iterator_prototype);
  PublishPrototype("[[RegExpStringIterator]]", iterator_prototype);
}

ztval IteratorTag() { return MakeStringValueFromCString("RegExp String Iterator"); }
// The species getter: a subclass that inherits it answers with itself, so matchAll builds its copy
// with that subclass.
ztval ReturnThis(This self) { return self.value; }

template <KeyId WellKnownSymbols::*Symbol>
KeyId SymbolKey() {
  // Symbol keys are known only at run time, so the constexpr rows carry this function and the key
  // is read when it is called.
  return GetWellKnownSymbols().*Symbol;
}

constexpr Builtin Method(Builtin row) { return row.On(RegExpPrototype).WithAttributes(kAttrMethod); }
constexpr Builtin Getter(Builtin row) { return row.On(RegExpPrototype).WithAttributes(kAttrLengthOrName); }
template <KeyId WellKnownSymbols::*Symbol>
constexpr Builtin SymbolMethod(Builtin row) {
  return row.On(RegExpPrototype).WithKey(SymbolKey<Symbol>).WithAttributes(kAttrLengthOrName);
}

// The FlagGetter numbers are positions in kFlags, where 4 is u and 5 is y, so sticky and unicode
// look swapped but aren't. The species row comes after the RegExp row because its holder is looked
// up as the global that row binds.
constexpr Builtin kRegExpBuiltins[] = {
    Bind<RegExpStringIteratorNext, "next">()
        .On(RegExpStringIteratorPrototype)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
    BindConstant<IteratorTag, "[Symbol.toStringTag]">()
        .On(RegExpStringIteratorPrototype)
        .WithKey(SymbolKey<&WellKnownSymbols::to_string_tag>)
        .WithAttributes(kAttrLengthOrName),
    Method(Bind<ToString, "toString">()),
    Method(Bind<Exec, "exec", "string">()),
    Method(Bind<Test, "test", "S">()),
    Getter(BindAccessor<Source, nullptr, "source", OwnNames<"v">>()),
    Getter(BindAccessor<Flags, nullptr, "flags", OwnNames<"v">>()),
    Getter(BindAccessor<FlagGetter<0>, nullptr, "global", OwnNames<"v">>()),
    Getter(BindAccessor<FlagGetter<1>, nullptr, "ignoreCase", OwnNames<"v">>()),
    Getter(BindAccessor<FlagGetter<2>, nullptr, "multiline", OwnNames<"v">>()),
    Getter(BindAccessor<FlagGetter<3>, nullptr, "dotAll", OwnNames<"v">>()),
    Getter(BindAccessor<FlagGetter<5>, nullptr, "sticky", OwnNames<"v">>()),
    Getter(BindAccessor<FlagGetter<4>, nullptr, "unicode", OwnNames<"v">>()),
    SymbolMethod<&WellKnownSymbols::match>(Bind<SymbolMatch, "[Symbol.match]", "string">()),
    SymbolMethod<&WellKnownSymbols::match_all>(Bind<SymbolMatchAll, "[Symbol.matchAll]", "string">().WithLength(0)),
    SymbolMethod<&WellKnownSymbols::replace>(
        Bind<SymbolReplace, "[Symbol.replace]", "string", "replaceValue">().WithLength(1)),
    SymbolMethod<&WellKnownSymbols::search>(Bind<SymbolSearch, "[Symbol.search]", "string">()),
    SymbolMethod<&WellKnownSymbols::split>(Bind<SymbolSplit, "[Symbol.split]", "string", "limit">().WithLength(1)),
    Bind<RegExpCall, "RegExp", "pattern", "flags">()
        .Constructs(RegExpConstruct, RegExpPrototype)
        .WithFunctionName("")
        .WithAttributes(kAttrPlainData),
    BindAccessor<ReturnThis, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(RegExpConstructor)
        .WithKey(SymbolKey<&WellKnownSymbols::species>)
        .WithAttributes(kAttrMethod),
};

}  // namespace

// Ties the setup function to its rows; the setup has to come first, as most rows name a prototype
// it publishes.
extern const BuiltinFamily kJSRegExpFamily = {"RegExp", FunctionLanguage::JavaScript, MakeRegExpPrototype,
                                              kRegExpBuiltins};

}  // namespace zt
