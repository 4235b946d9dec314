// What the ECMAScript library keeps between calls, owned by the runtime.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/runtime.h"

namespace zt {

class QXObjectBase;
class QXString;
class Utf16Buffer;
class GCHeap;

struct ECMAScriptWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::ECMAScript;

  // The objects whose join (or toString) is running, outermost first: an object met again inside its own
  // join writes nothing instead of recursing.
  std::vector<QXObjectBase*> joining;

  // The UTF-16 views of the strings viewed last, each string and view rooted while it is listed, so a
  // loop of unit lookups over one string builds its view once. Entries belong to `views_heap`.
  struct StringView {
    QXString* string = nullptr;
    Utf16Buffer* view = nullptr;
  };
  StringView views[4];
  uint32_t next_view = 0;
  const GCHeap* views_heap = nullptr;
  // The last subject found fit for PCRE, rooted; of `views_heap` too.
  QXString* checked_subject = nullptr;

  // Promise jobs running inside one another, and the jobs that wait (rooted in `jobs_heap`) for the
  // outermost one to run them because too many were running.
  // Where alert shows its message: the window's message box, connected by the program at start-up. Unset
  // (a runtime without a window), the message goes to standard error.
  void (*show_message)(const std::string& text) = nullptr;

  int32_t job_depth = 0;
  std::deque<ztval> deferred_jobs;
  const GCHeap* jobs_heap = nullptr;
};

ECMAScriptWorld& GetECMAScriptWorld();

}  // namespace zt
