// RegisterDateBuiltins: the date_* builtins and the read-only current_* variables over the date values of
// date_values.h, all in the runtime's time-zone mode.
#include "core/script_errors.h"
#include "script/binding.h"
#include "script/registry.h"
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
#include "shell/shell_world.h"

namespace zt {
namespace {

// The runtime's time-zone mode: local until a script chooses UTC; it outlives any one VM. Main thread.
TimeZoneMode& ZoneMode() { return GetShellWorld().time_zone_mode; }

// The one text for every date that cannot be created, whether it lies before the accepted range or
// past its end, such as year 3002.
constexpr const char* kCreationError = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// Turns an empty result into a script error. The dereference needs a value, so this relies on
// RaiseErrorFormat not coming back here when the date is empty.
double Created(std::optional<double> date) {
  if (!date) RaiseErrorFormat("%s", kCreationError);
  return *date;
}

// ---- Bodies

double date_current_datetime() { return CurrentDateValue(); }

// Fields beyond their usual range are carried over by the C library: 2023, 2, 30 gives 2 March
// 2023. The error comes when the year or the resulting time falls outside the accepted range.
double date_create_datetime(int32_t year, int32_t mon, int32_t day, int32_t hour, int32_t min, int32_t sec) {
  return Created(CreateDateValue(year, mon, day, hour, min, sec, ZoneMode()));
}

// Midnight at the start of the day in the current mode, so the same arguments can give different
// values in local and UTC mode.
double date_create_date(int32_t year, int32_t mon, int32_t day) {
  return Created(CreateDateValue(year, mon, day, 0, 0, 0, ZoneMode()));
}

// Needs neither Created nor the zone, being plain arithmetic with no failure result: 12, 0, 0
// gives half a day plus half a second.
double date_create_time(int32_t hour, int32_t min, int32_t sec) { return CreateTimeOfDay(hour, min, sec); }

// Stricter than creating: 2023, 2, 30 is false here. Nothing is converted, so the zone is not
// consulted.
bool date_valid_datetime(int32_t year, int32_t mon, int32_t day, int32_t hour, int32_t min, int32_t sec) {
  return IsValidDate(year, mon, day) && IsValidTime(hour, min, sec);
}

// The unit is a template argument so that each date_inc_* row binds its own two-argument function.
// A date that cannot be split gives -1 and raises no error.
template <CalendarUnit Unit>
double IncrementBy(double date, double amount) {
  return IncrementDate(date, Unit, amount, ZoneMode());
}

// Reads the field in the mode in force at the call, so the same date can give another hour, or
// even another year, after date_set_timezone. A date that cannot be split gives -1.
template <DateField Field>
double FieldOfDate(double date) {
  return DateFieldOf(date, Field, ZoneMode());
}

double date_get_week(double date) { return WeekOfYear(date, ZoneMode()); }

// Days count from 1, but hours, minutes and seconds from 0. A date that cannot be split gives 0,
// where FieldOfDate gives -1.
template <YearCount Count>
double CountInYear(double date) {
  return CountWithinYear(date, Count, ZoneMode());
}

// The units of the span builtins, as a tag rather than a double template argument, which not every
// compiler takes yet.
enum class SpanUnit : uint8_t { Year, Month, Week, Hour, Minute, Second };

constexpr double UnitsPerDay(SpanUnit unit) {
  switch (unit) {
    case SpanUnit::Year: return 0.0027378507871321013;   // 1 / 365.25
    case SpanUnit::Month: return 0.03285420944558522;    // 12 / 365.25
    case SpanUnit::Week: return 0.14285714285714285;     // 1 / 7
    case SpanUnit::Hour: return 24.0;
    case SpanUnit::Minute: return 1440.0;
    case SpanUnit::Second: return 86400.0;
  }
  // Reached only by a value outside the enumeration; a factor of 1 leaves the span in days.
  return 1.0;
}

// The span keeps its fraction and has no sign: dates 10.5 days apart are 1.5 weeks in either
// order. The zone plays no part, since only the difference counts.
template <SpanUnit kUnit>
double SpanIn(double date1, double date2) {
  return ScaledSpan(date1, date2, UnitsPerDay(kUnit));
}

// Widens the -1, 0 or 1 of a comparison to double, so that the three date_compare_* rows share one
// body.
template <int32_t (*Compare)(double, double)>
double Compared(double a, double b) {
  return Compare(a, b);
}

// In local mode this is local midnight, so the value need not lie near a whole number.
double date_date_of(double date) { return DateOf(date, ZoneMode()); }
double date_time_of(double date) { return TimeOf(date, ZoneMode()); }

// The wording follows the locale that FormatDate sets up, so the same date can read differently on
// two machines.
template <DateTextForm Form>
QXString* TextOf(double date) {
  return QXString::FromStdString(FormatDate(date, Form, ZoneMode()));
}

double date_days_in_month(double date) { return DaysInMonthOf(date, ZoneMode()); }
// Rests on the leap-year test, which is false for a date that cannot be split; such a date gives
// 365 here but 0 from date_days_in_month.
double date_days_in_year(double date) { return DaysInYearOf(date, ZoneMode()); }
bool date_leap_year(double date) { return IsLeapYearOf(date, ZoneMode()); }
bool date_is_today(double date) { return IsToday(date, std::time(nullptr), ZoneMode()); }

// Zero chooses local and any other number UTC, so after 5 date_get_timezone answers 1. Date values
// already held stay as they are; only how they are split and built changes.
void date_set_timezone(int32_t tz) { ZoneMode() = tz == 0 ? TimeZoneMode::Local : TimeZoneMode::Utc; }
double date_get_timezone() { return ZoneMode() == TimeZoneMode::Local ? 0 : 1; }

// Whole milliseconds of the global clock.
double current_time() { return static_cast<double>(GetTimerMicroseconds() / 1000); }

// Reads the clock afresh at each call, so two variables read in turn can straddle a change: at
// 10:59 a script may get hour 10 and then minute 0.
template <DateField Field>
double CurrentField() {
  const std::optional<std::tm> now = SplitTime(std::time(nullptr), ZoneMode());
  return now ? FieldOf(*now, Field) : -1;
}

// ---- The family: the variables first, then the functions

constexpr Builtin kDateBuiltins[] = {
    BindAccessor<current_time, nullptr, "current_time">(),
    BindAccessor<CurrentField<DateField::Second>, nullptr, "current_second">(),
    BindAccessor<CurrentField<DateField::Minute>, nullptr, "current_minute">(),
    BindAccessor<CurrentField<DateField::Hour>, nullptr, "current_hour">(),
    BindAccessor<CurrentField<DateField::Day>, nullptr, "current_day">(),
    BindAccessor<CurrentField<DateField::Weekday>, nullptr, "current_weekday">(),
    BindAccessor<CurrentField<DateField::Month>, nullptr, "current_month">(),
    BindAccessor<CurrentField<DateField::Year>, nullptr, "current_year">(),

    // date_current_date and date_current_time give the full current date-time too.
    Bind<date_current_datetime, "date_current_datetime">(),
    Bind<date_current_datetime, "date_current_date">(),
    Bind<date_current_datetime, "date_current_time">(),
    Bind<date_create_datetime, "date_create_datetime", "year", "mon", "day", "hour", "min", "sec">(),
    Bind<date_create_date, "date_create_date", "year", "mon", "day">(),
    Bind<date_create_time, "date_create_time", "hour", "min", "sec">(),
    Bind<date_valid_datetime, "date_valid_datetime", "year", "mon", "day", "hour", "min", "sec">(),
    Bind<IsValidDate, "date_valid_date", "year", "mon", "day">(),
    Bind<IsValidTime, "date_valid_time", "hour", "min", "sec">(),
    Bind<IncrementBy<CalendarUnit::Year>, "date_inc_year", "date", "years">(),
    Bind<IncrementBy<CalendarUnit::Month>, "date_inc_month", "date", "months">(),
    Bind<IncrementBy<CalendarUnit::Week>, "date_inc_week", "date", "weeks">(),
    Bind<IncrementBy<CalendarUnit::Day>, "date_inc_day", "date", "days">(),
    Bind<IncrementBy<CalendarUnit::Hour>, "date_inc_hour", "date", "hours">(),
    Bind<IncrementBy<CalendarUnit::Minute>, "date_inc_minute", "date", "minutes">(),
    Bind<IncrementBy<CalendarUnit::Second>, "date_inc_second", "date", "seconds">(),
    Bind<FieldOfDate<DateField::Year>, "date_get_year", "date">(),
    Bind<FieldOfDate<DateField::Month>, "date_get_month", "date">(),
    Bind<date_get_week, "date_get_week", "date">(),
    Bind<FieldOfDate<DateField::Day>, "date_get_day", "date">(),
    Bind<FieldOfDate<DateField::Hour>, "date_get_hour", "date">(),
    Bind<FieldOfDate<DateField::Minute>, "date_get_minute", "date">(),
    Bind<FieldOfDate<DateField::Second>, "date_get_second", "date">(),
    Bind<FieldOfDate<DateField::Weekday>, "date_get_weekday", "date">(),
    Bind<CountInYear<YearCount::Day>, "date_get_day_of_year", "date">(),
    Bind<CountInYear<YearCount::Hour>, "date_get_hour_of_year", "date">(),
    Bind<CountInYear<YearCount::Minute>, "date_get_minute_of_year", "date">(),
    Bind<CountInYear<YearCount::Second>, "date_get_second_of_year", "date">(),
    Bind<SpanIn<SpanUnit::Year>, "date_year_span", "date1", "date2">(),
    Bind<SpanIn<SpanUnit::Month>, "date_month_span", "date1", "date2">(),
    Bind<SpanIn<SpanUnit::Week>, "date_week_span", "date1", "date2">(),
    Bind<DaySpan, "date_day_span", "date1", "date2">(),
    Bind<SpanIn<SpanUnit::Hour>, "date_hour_span", "date1", "date2">(),
    Bind<SpanIn<SpanUnit::Minute>, "date_minute_span", "date1", "date2">(),
    Bind<SpanIn<SpanUnit::Second>, "date_second_span", "date1", "date2">(),
    Bind<Compared<CompareDateTimes>, "date_compare_datetime", "dt1", "dt2">(),
    Bind<Compared<CompareWholeDays>, "date_compare_date", "date1", "date2">(),
    Bind<Compared<CompareTimesOfDay>, "date_compare_time", "time1", "time2">(),
    Bind<date_date_of, "date_date_of", "date">(),
    Bind<date_time_of, "date_time_of", "date">(),
    Bind<TextOf<DateTextForm::DateTime>, "date_datetime_string", "date">(),
    Bind<TextOf<DateTextForm::Date>, "date_date_string", "date">(),
    Bind<TextOf<DateTextForm::Time>, "date_time_string", "date">(),
    Bind<date_days_in_month, "date_days_in_month", "date">(),
    Bind<date_days_in_year, "date_days_in_year", "date">(),
    Bind<date_leap_year, "date_leap_year", "date">(),
    Bind<date_is_today, "date_is_today", "date">(),
    Bind<date_set_timezone, "date_set_timezone", "tz">(),
    Bind<date_get_timezone, "date_get_timezone">(),
};

}  // namespace

// A const at namespace scope is private to its file by default; extern lets other files name the
// family.
extern const BuiltinFamily kDateFamily = {"Dates", FunctionLanguage::Script, nullptr, kDateBuiltins};

}  // namespace zt
