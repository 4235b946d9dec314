// The date family through the global object, as scripts call it: results against Python's datetime for two
// zones and both time-zone modes, the binding's errors, the mode, the clock and the text forms' locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/registry.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing::CallBuiltin;

constexpr const char* kCreationError = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// Sets an environment variable for a test's lifetime, then puts back what was there.
class ScopedEnv {
 public:
  // Keeps only the pointer to the name, so the name must outlive the object; the callers pass
  // literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
    // Makes the C library read TZ again; the destructor does the same after putting the old value
    // back.
    tzset();
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }

 private:
  const char* name_;
  // Empty when the variable was not set at all, in which case the destructor removes it instead of
  // setting it to an empty text.
  std::optional<std::string> old_;
};

class DateBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kDateFamily);
    // Goes through the date_set_timezone builtin, so it needs the VM and the date family set up
    // first. For the same reason TearDown resets the mode before it shuts the VM down.
    SetMode(0);
  }
  void TearDown() override {
    SetMode(0);
    ShutdownScriptVM(true);
  }

  static double Real(const char* name, std::vector<ztval> args = {}) {
    return ValueToReal(CallBuiltin(name, std::move(args)));
  }
  static std::vector<ztval> Reals(std::vector<double> values) {
    std::vector<ztval> words;
    for (double v : values) words.push_back(MakeRealValue(v));
    return words;
  }
  static void SetMode(int32_t tz) { CallBuiltin("date_set_timezone", {MakeInt32Value(tz)}); }
  static double Variable(const char* name) { return ValueToReal(GetGlobalObject()->Get(InternName(name))); }
  // The thrown text: an error's message, else the thrown value's text.
  static std::string Throws(const char* name, std::vector<ztval> args) {
    return testing::ExpectThrow(name, std::move(args));
  }
};

// One line of the case file. The expected text is either the word error or a kind letter (r for a
// real, b for a bool, s for a string), one separating character and the value.
struct Case {
  std::string zone, mode, builtin, expected;
  std::vector<double> args;
  int line;
};

std::vector<Case> ReadCases() {
  std::vector<Case> cases;
  // A file that cannot be opened yields no cases, which the test notices through its minimum
  // count.
  std::ifstream in(ZT_DATE_CASES);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::vector<std::string> parts;
    std::stringstream fields(text);
    // An empty field between two tabs is kept, so a case may have no arguments. An empty field at
    // the very end of a line is not produced, and such a line counts as one field short.
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    if (parts.size() != 5) {
      ADD_FAILURE() << "line " << line << " is not five fields: " << text;
      continue;
    }
    // The file has the arguments before the expected result, hence field 4 ahead of field 3 here.
    Case c{parts[0], parts[1], parts[2], parts[4], {}, line};
    std::stringstream args(parts[3]);
    for (std::string arg; args >> arg;) c.args.push_back(std::strtod(arg.c_str(), nullptr));
    cases.push_back(std::move(c));
  }
  return cases;
}

// Every case the Python script worked out, each under its zone and mode, with texts in the C locale.
TEST_F(DateBuiltinsTest, AgreeWithPythonDatetime) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_GT(cases.size(), 5000u);
  ScopedEnv c_locale("LC_ALL", "C");
  std::optional<ScopedEnv> zone;
  std::string current_zone;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line << ": " << c.zone << " " << c.mode << " " << c.builtin);
    if (c.zone != current_zone) {
      // The old zone is undone before the next is set, so each ScopedEnv saves the TZ from before
      // the test and not the previous case's zone. In the other order the old one's destructor
      // would wipe out the new zone.
      zone.reset();
      zone.emplace("TZ", c.zone.c_str());
      current_zone = c.zone;
    }
    SetMode(c.mode == "utc" ? 1 : 0);
    const std::vector<ztval> args = Reals(c.args);
    // Tested before the kind letter is looked at, since error has no kind or value part.
    if (c.expected == "error") {
      EXPECT_EQ(Throws(c.builtin.c_str(), args), kCreationError);
      continue;
    }
    const ztval result = CallBuiltin(c.builtin.c_str(), args);
    const std::string want = c.expected.substr(2);
    switch (c.expected[0]) {
      case 'r': {
        const double expected = std::strtod(want.c_str(), nullptr);
        // A wrong type ends the whole test, as the value could not be read; a wrong value is only
        // recorded and the next case runs.
        ASSERT_TRUE(IsNumberValue(result));
        EXPECT_EQ(RealOf(result), expected);  // exact: both sides do the same double operations
        break;
      }
      case 'b':
        ASSERT_TRUE(Is(result, ValueKind::Bool));
        EXPECT_EQ(ValueToBool(result), want == "true");
        break;
      case 's':
        ASSERT_NE(ValueAsString(result), nullptr);
        EXPECT_EQ(ValueAsString(result)->text(), want);
        break;
      default:
        ADD_FAILURE() << "unknown expectation " << c.expected;
    }
  }
}

TEST_F(DateBuiltinsTest, BindingErrorsNameTheBuiltinAndTheArgument) {
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    const char* thrown;
  };
  const Row rows[] = {
      {"date_create_date", {MakeInt32Value(2024), MakeInt32Value(2)},
       "at least 3 arguments required in call to 'date_create_date', got 2"},
      {"date_inc_day", {MakeRealValue(45000)}, "at least 2 arguments required in call to 'date_inc_day', got 1"},
      {"date_get_year", {}, "at least 1 argument required in call to 'date_get_year', got 0"},
      {"date_create_date", {MakeInt32Value(2024), MakeObjectValue(GetGlobalObject()), MakeInt32Value(1)},
       "argument 'mon' was invalid in call to 'date_create_date': "},
      {"date_compare_time", {MakeRealValue(1), MakeObjectValue(GetGlobalObject())},
       "argument 'time2' was invalid in call to 'date_compare_time': "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.builtin);
    const std::string thrown = Throws(row.builtin, row.args);
    // Only the start is compared, because the messages for invalid arguments go on with a detail
    // after the colon.
    EXPECT_EQ(thrown.substr(0, std::string(row.thrown).size()), row.thrown) << thrown;
  }
  // Arguments past the minimum are neither converted nor checked.
  SetMode(1);
  // The fourth argument is an object, which is refused as a month above, yet the call succeeds.
  // The result is the first moment of 1970 in UTC: day 25569 plus half a second, 0.5 / 86400 =
  // 0.00000578704.
  EXPECT_EQ(Real("date_create_date", {MakeInt32Value(1970), MakeInt32Value(1), MakeInt32Value(1),
                                      MakeObjectValue(GetGlobalObject())}),
            25569.00000578704);
}

TEST_F(DateBuiltinsTest, CreationFailureIsAnErrorObject) {
  EXPECT_THROW(CallBuiltin("date_create_date", {MakeInt32Value(1968), MakeInt32Value(12), MakeInt32Value(31)}),
               ZTScriptException);
  // The C++ exception only signals the throw; the script's thrown value is read from the VM's
  // error state.
  QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind(), static_cast<int32_t>(ErrorKind::Error));
  EXPECT_EQ(e->message()->text(), kCreationError);
}

TEST_F(DateBuiltinsTest, TimeZoneModeIsLocalForZeroOnly) {
  EXPECT_EQ(Real("date_get_timezone"), 0);
  // The 0 before -1 puts the mode back to local, so the 1 that follows can only come from the -1.
  const std::pair<int32_t, double> rows[] = {{1, 1}, {5, 1}, {0, 0}, {-1, 1}, {0, 0}};
  for (const auto& [tz, mode] : rows) {
    SetMode(tz);
    EXPECT_EQ(Real("date_get_timezone"), mode) << tz;
  }
}

// The mode applies to the variables too: St John's is 3:30 (or 2:30 in summer) behind UTC, so the hour or
// the minute differ between the modes.
TEST_F(DateBuiltinsTest, VariablesSplitTheClockInTheCurrentMode) {
  ScopedEnv zone("TZ", "America/St_Johns");
  for (int32_t tz : {0, 1}) {
    SetMode(tz);
    // Retried when the second turns between the two readings.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const double now = Real("date_current_datetime");
      const double fields[] = {Variable("current_year"), Variable("current_month"), Variable("current_day"),
                               Variable("current_hour"), Variable("current_minute"), Variable("current_second"),
                               Variable("current_weekday")};
      // An unchanged clock value shows that the seven variables were read within one second;
      // otherwise the attempt is thrown away.
      if (Real("date_current_datetime") != now) continue;
      const char* getters[] = {"date_get_year", "date_get_month", "date_get_day", "date_get_hour",
                               "date_get_minute", "date_get_second", "date_get_weekday"};
      for (size_t i = 0; i < std::size(getters); ++i) {
        EXPECT_EQ(fields[i], Real(getters[i], Reals({now}))) << getters[i] << " mode " << tz;
      }
      break;
    }
  }
  SetMode(0);
  const double local_hour = Variable("current_hour") * 60 + Variable("current_minute");
  SetMode(1);
  const double utc_hour = Variable("current_hour") * 60 + Variable("current_minute");
  // Adding a day before the remainder keeps the difference positive when UTC is already past
  // midnight: 01:10 against 21:40 is 70 - 1300 + 1440 = 210 minutes. Summer time gives 150.
  const double offset = std::fmod(utc_hour - local_hour + 1440, 1440);
  // The minute may turn between the readings.
  EXPECT_TRUE(std::fabs(offset - 210) <= 1 || std::fabs(offset - 150) <= 1) << offset;
}

TEST_F(DateBuiltinsTest, CurrentDateTimeAndTodayReadOneClock) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const time_t before = time(nullptr);
    const double datetime = Real("date_current_datetime");
    const double date = Real("date_current_date");
    const double time_of_day = Real("date_current_time");
    if (time(nullptr) != before) continue;
    // The date and time builtins do not strip the other half: all three return the full current
    // moment.
    EXPECT_EQ(date, datetime);
    EXPECT_EQ(time_of_day, datetime);
    EXPECT_EQ(datetime, (static_cast<double>(before) + 0.5) / 86400 + 25569);
    break;
  }
  for (int32_t tz : {0, 1}) {
    SetMode(tz);
    const double now = Real("date_current_datetime");
    EXPECT_TRUE(ValueToBool(CallBuiltin("date_is_today", Reals({now}))));
    EXPECT_FALSE(ValueToBool(CallBuiltin("date_is_today", Reals({now + 1}))));
    EXPECT_FALSE(ValueToBool(CallBuiltin("date_is_today", Reals({now - 366}))));  // the same day of another year
    // Day 25000 is 569 days before 1970, earlier than either mode can split; the answer is false
    // and not an error.
    EXPECT_FALSE(ValueToBool(CallBuiltin("date_is_today", Reals({25000}))));
  }
}

TEST_F(DateBuiltinsTest, CurrentTimeCountsWholeMillisecondsOfTheGlobalClock) {
  InitTiming();
  // Whole milliseconds are cut, not rounded, on both sides of the reading, so 12999 microseconds
  // count as 12 and the variable must lie between the two.
  const int64_t before = GetTimerMicroseconds() / 1000;
  const double ms = Variable("current_time");
  const int64_t after = GetTimerMicroseconds() / 1000;
  EXPECT_EQ(ms, std::trunc(ms));
  EXPECT_GE(ms, static_cast<double>(before));
  EXPECT_LE(ms, static_cast<double>(after));
}

// The text forms use a locale of their own: the process's locale is the one it was before, not "C".
TEST_F(DateBuiltinsTest, TextFormsLeaveTheProcessLocale) {
  SetMode(1);
  // Something other than "C", so that a text builtin that left the process in the C locale would
  // show.
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // Copied, because a later setlocale call may overwrite the text it returned.
  const std::string before = setlocale(LC_ALL, nullptr);
  const struct Row {
    const char* environment;  // LC_ALL
    const char* text;
  } rows[] = {
      {"C", "Thu Jan  1 00:00:00 1970"},
      {"xx_NO.UTF-8", "Thu Jan  1 00:00:00 1970"},  // a locale that does not exist: the C locale's text
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.environment);
    // Changes only the environment. The process's locale stays as set above, since nothing here
    // calls setlocale to adopt it.
    ScopedEnv locale("LC_ALL", row.environment);
    const ztval text = CallBuiltin("date_datetime_string", Reals({25569.00000578704}));
    EXPECT_EQ(ValueAsString(text)->text(), row.text);
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
    // A thread without a locale of its own reports the global one, so this fails if the builtin
    // leaves its locale installed on the thread.
    EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE);
  }
  setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace zt
