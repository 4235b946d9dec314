// The compiled pattern behind a RegExp object and the one place that runs it.
#include "ecmascript/js_regexp.h"

#include <pcre.h>

#include "core/log.h"
#include "core/script_object.h"
#include "ecmascript/ecmascript_world.h"
#include "ecmascript/js_string.h"

namespace zt {

namespace {

// Bounds on one run, so that a pattern that backtracks without end, or recurses deeper than the native
// stack allows, fails instead: the run counts as no match.
constexpr unsigned long kMatchLimit = 1000000;
constexpr unsigned long kMatchLimitRecursion = 4000;

const char* ExecErrorText(int rc) {
  switch (rc) {
    case PCRE_ERROR_NULL: return "PCRE_ERROR_NULL error\n";
    case PCRE_ERROR_BADOPTION: return "PCRE_ERROR_BADOPTION error\n";
    case PCRE_ERROR_BADMAGIC: return "PCRE_ERROR_BADMAGIC error\n";
    case PCRE_ERROR_UNKNOWN_NODE: return "PCRE_ERROR_UNKNOWN_NODE error\n";
    case PCRE_ERROR_NOMEMORY: return "PCRE_ERROR_NOMEMORY error\n";
    default: return "unkown error\n";
  }
}

}  // namespace

QXRegexData::QXRegexData(real_pcre* code, pcre_extra* study) : code_(code), study_(study) {
  int count = 0;
  pcre_fullinfo(code_, study_, PCRE_INFO_CAPTURECOUNT, &count);
  capture_count_ = count;
  int names = 0;
  pcre_fullinfo(code_, study_, PCRE_INFO_NAMECOUNT, &names);
  has_names_ = names > 0;
  if (study_) {
    study_->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    study_->match_limit = kMatchLimit;
    study_->match_limit_recursion = kMatchLimitRecursion;
  }
}

QXRegexData::~QXRegexData() {
  if (study_) pcre_free_study(study_);
  if (code_) pcre_free(code_);
}

int QXRegexData::Exec(std::string_view text, int32_t start, bool anchored, std::vector<int>& offsets) const {
  offsets.assign(static_cast<size_t>(capture_count_ + 1) * 3, -1);
  // The caller checked the subject once (SubjectIsWellFormed); each run skips PCRE's own check of it.
  const int options = PCRE_NO_UTF8_CHECK | (anchored ? PCRE_ANCHORED : 0);
  const int rc = pcre_exec(code_, study_, text.data(), static_cast<int>(text.size()), start, options, offsets.data(),
                           static_cast<int>(offsets.size()));
  if (rc < -1) log::GetDefaultLogger()->Log(log::Level::Verbose, ExecErrorText(rc));
  return rc;
}

namespace {

// Whether PCRE may run on the text without checking it: every sequence complete (as many continuation
// bytes as its lead byte says) and no code point above U+10FFFF. Lone surrogates, which the library's
// strings may hold, are let through: they are whole three-byte sequences.
bool WellFormed(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t cp = 0;
    if (b >= 0xC0 && b < 0xE0) {
      n = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
      n = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF5) {
      n = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n >= text.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp > 0x10FFFF) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

bool SubjectIsWellFormed(QXString* s) {
  ECMAScriptWorld& world = GetECMAScriptWorld();
  if (world.checked_subject == s && world.views_heap == GCHeap::current()) return true;
  if (!WellFormed(TextOf(s))) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "PCRE_ERROR_BADUTF8 error\n");
    return false;
  }
  // Remembered (and kept alive) so that a loop of matches over one subject checks it once.
  if (world.checked_subject && world.views_heap == GCHeap::current()) RemoveGCRoot(world.checked_subject);
  ViewOf(QXString::Empty());  // brings the world's entries up to the current heap
  AddGCRoot(s);
  world.checked_subject = s;
  return true;
}

QXRegexData* RegexDataOf(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    return TypeTagMatches(native->type_tag(), QXRegexData::GetTypeTag()) ? static_cast<QXRegexData*>(native) : nullptr;
  }
  return TaggedCast<QXRegexData, NativeStep::TagMatch>(ValueAsObject(v));
}

}  // namespace zt
