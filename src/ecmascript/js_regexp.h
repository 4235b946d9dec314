// RegExp objects: the compiled pattern behind each, construction and matching. Positions are byte
// offsets into the subject's UTF-8 text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/ztval.h"

struct real_pcre;
struct pcre_extra;

namespace zt {

// A compiled pattern and its study data, released with the object that holds it.
class QXRegexData : public TaggedInherit<QXRegexData, GCLeaf> {
 public:
  static constexpr const char* kTypeName = "RegExpData";
  QXRegexData(real_pcre* code, pcre_extra* study);
  ~QXRegexData() override;

  real_pcre* code() const { return code_; }
  pcre_extra* study() const { return study_; }
  int32_t capture_count() const { return capture_count_; }
  bool has_names() const { return has_names_; }

  // Runs the pattern on a well-formed text from `start`, a character boundary (anchored there when asked),
  // within the match limits. Fills `offsets` with (start, end) pairs, -1 for groups that took no part;
  // gives pcre_exec's result, which counts as no match unless it is positive. An exceeded limit or other
  // error is logged.
  int Exec(std::string_view text, int32_t start, bool anchored, std::vector<int>& offsets) const;

 private:
  real_pcre* code_;
  pcre_extra* study_;
  int32_t capture_count_ = 0;
  bool has_names_ = false;
};

QXRegexData* RegexDataOf(ztval v);
// Whether PCRE may run on the string (complete sequences, nothing above U+10FFFF); a string that may not
// matches nothing.
bool SubjectIsWellFormed(QXString* s);
// A new RegExp of (pattern, flags) as the constructor makes it, with the RegExp constructor as new target.
ztval NewRegExpFrom(ztval pattern, ztval flags);
// Exec through the object's own "exec" when callable, else the built-in one; null or an object.
ztval RegExpExec(QXObjectBase* r, QXString* s);

}  // namespace zt
