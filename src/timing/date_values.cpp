// Date values over the C library's time functions: localtime_r and mktime in local mode, gmtime_r and
// timegm in UTC mode, each confined to the same fixed range of years on every platform.
#include "timing/date_values.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zt {
namespace {

// Turns date values, which count days with a fraction and put the Unix epoch at day 25569, into
// calendar fields and back. A calendar query goes through SplitDate: DateValueToTime gives
// seconds, then SplitTime checks the range and fills a tm. Functions that change a date edit that
// tm and return through MakeTime and TimeToDateValue. Spans and comparisons work on the doubles
// alone and take no mode. Failure is reported by return value, and that value differs from
// function to function.
static_assert(sizeof(time_t) == 8, "time values are 64-bit seconds");

// The seconds each mode's split accepts: 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC in local mode,
// 1969-12-31 12:00:00 to 3001-01-01 20:59:59 UTC in UTC mode, whatever the zone.
struct TimeRange {
  // Both ends are inclusive.
  int64_t first;
  int64_t last;
};
constexpr TimeRange kLocalRange{0, 32'535'244'799};
constexpr TimeRange kUtcRange{-43'200, 32'535'291'599};
// tm_year bounds that MakeTime checks before and after folding the months in (years 1969 and 3001).
constexpr int64_t kFirstTmYear = 69;
// Year 3001 passes this coarse check, but only its first hours lie within the ranges above, so
// InSplitRange has the last word.
constexpr int64_t kLastTmYear = 1101;
constexpr int64_t kSecondsPerDay = 86'400;

// Applied both when splitting and when making a time, so the two directions agree on the limits.
bool InSplitRange(int64_t t, TimeZoneMode mode) {
  const TimeRange range = mode == TimeZoneMode::Local ? kLocalRange : kUtcRange;
  return t >= range.first && t <= range.last;
}

// Plain division would take -1 / 12 to 0 and leave month -1 in the same year. This gives -1, the
// year before, while -12 / 12 stays -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// Truncation toward zero into a calendar field; nothing when the value does not fit (or is not a number),
// which no conversion could make into a date anyway.
std::optional<int32_t> TruncateToField(double v) {
  // The lower bound is one below the smallest int32 because -2147483648.5 still truncates into
  // range. The negated form makes not-a-number fail too.
  if (!(v > -2'147'483'649.0 && v < 2'147'483'648.0)) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Truncation toward zero into a 32-bit whole day; not-a-number is 0 and the rest saturates.
int32_t WholeDay(double v) {
  // Casting a double that does not fit is undefined, so these cases are settled before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2'147'483'647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2'147'483'648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Not-a-number is neither equal nor greater, so a pair holding one gives -1 in either order.
int32_t Compare(double a, double b) { return a == b ? 0 : a > b ? 1 : -1; }

std::optional<std::tm> SplitDate(double date, TimeZoneMode mode) { return SplitTime(DateValueToTime(date), mode); }

// Counts from 1. tm_mon is zero-based, so the loop adds just the months already over: 1 March 2024
// is 1 + 31 + 29 = 61.
int32_t DayOfYear(const std::tm& fields) {
  int32_t day = fields.tm_mday;
  for (int32_t month = 1; month <= fields.tm_mon; ++month) day += DaysInMonth(month, fields.tm_year + 1900LL);
  return day;
}

// Formats in a locale of its own for the thread while alive, then puts back the thread's previous one; the
// process-wide locale is never switched, so number parsing elsewhere keeps its locale.
class ScopedEnvironmentLocale {
 public:
  ScopedEnvironmentLocale() : locale_(newlocale(LC_ALL_MASK, "", nullptr)) {
    if (!locale_) locale_ = newlocale(LC_ALL_MASK, "C", nullptr);  // the environment names a missing locale
    if (locale_) previous_ = uselocale(locale_);
  }
  ~ScopedEnvironmentLocale() {
    if (!locale_) return;
    // The thread must leave the locale before it is freed. uselocale acts on the calling thread,
    // so the object has to end on the thread that made it.
    uselocale(previous_);
    freelocale(locale_);
  }
  // A copy would free the same locale twice.
  ScopedEnvironmentLocale(const ScopedEnvironmentLocale&) = delete;
  ScopedEnvironmentLocale& operator=(const ScopedEnvironmentLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

}  // namespace

// The half second absorbs rounding in the division: second 10 is stored as about 10.5, which
// DateValueToTime cuts back to 10.
double TimeToDateValue(int64_t t) { return (static_cast<double>(t) + 0.5) / kSecondsPerDay + kUnixEpochDay; }

int64_t DateValueToTime(double date) {
  const double seconds = (date - kUnixEpochDay) * kSecondsPerDay;
  constexpr double kLimit = 9'223'372'036'854'775'808.0;  // 2^63
  // Values beyond int64 are pinned to its ends, since casting them is undefined; both ends then
  // fail the range check in SplitTime.
  if (std::isnan(seconds) || seconds <= -kLimit) return std::numeric_limits<int64_t>::min();
  if (seconds >= kLimit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(seconds);
}

std::optional<std::tm> SplitTime(int64_t t, TimeZoneMode mode) {
  if (!InSplitRange(t, mode)) return std::nullopt;
  const time_t value = t;
  std::tm fields{};
  const std::tm* split = mode == TimeZoneMode::Local ? localtime_r(&value, &fields) : gmtime_r(&value, &fields);
  if (!split) return std::nullopt;
  return fields;
}

// Takes the fields by value because mktime and timegm rewrite them. The result is -1 on failure,
// which callers must test or pass on.
int64_t MakeTime(std::tm fields, TimeZoneMode mode) {
  const int64_t folded = fields.tm_year + FloorDiv(fields.tm_mon, 12);
  if (fields.tm_year < kFirstTmYear || fields.tm_year > kLastTmYear) return -1;
  // tm_year 70 with tm_mon -1 folds to 69 and passes here; tm_year 1101 with tm_mon 12 folds to
  // 1102 and fails.
  if (folded < kFirstTmYear || folded > kLastTmYear) return -1;
  const time_t t = mode == TimeZoneMode::Local ? std::mktime(&fields) : timegm(&fields);
  if (t == -1 || !InSplitRange(t, mode)) return -1;
  return t;
}

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int32_t DaysInMonth(int32_t month, int64_t year) {
  // Entry 0 is a filler so that months 1 to 12 index the table directly.
  constexpr int32_t kMonthLengthTable[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kMonthLengthTable[month];
}

std::optional<double> CreateDateValue(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                      int32_t second, TimeZoneMode mode) {
  // Widened first, because subtracting 1900 from the lowest int32 would overflow.
  const int64_t tm_year = int64_t{year} - 1900;
  if (tm_year < kFirstTmYear || tm_year > kLastTmYear) return std::nullopt;
  // The lowest month does not fit as tm_mon, and folds to a year far outside the range anyway.
  if (month == std::numeric_limits<int32_t>::min()) return std::nullopt;
  std::tm fields{};
  fields.tm_year = static_cast<int>(tm_year);
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A negative value makes mktime work out whether summer time applies on that date.
  fields.tm_isdst = -1;
  const int64_t t = MakeTime(fields, mode);
  if (t == -1) return std::nullopt;
  return TimeToDateValue(t);
}

double CreateTimeOfDay(int32_t hour, int32_t minute, int32_t second) {
  // 64-bit terms keep large hours from overflowing. Nothing is wrapped to one day, so 25 hours
  // gives a little over 1.04.
  const int64_t seconds = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  // Subtracting the epoch day from a value of day 25569 is exact, so the fraction matches date_time_of's.
  return TimeToDateValue(seconds) - kUnixEpochDay;
}

// The year has a lower bound only. DaysInMonth is reached with a month already known to be 1 to
// 12.
bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

bool IsValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Adds to one field and lets MakeTime carry the excess: 31 January 2023 plus one month becomes 31
// February, which is 3 March.
double IncrementDate(double date, CalendarUnit unit, double amount, TimeZoneMode mode) {
  std::optional<std::tm> fields = SplitDate(date, mode);
  if (!fields) return -1;
  int* field = nullptr;
  double per_unit = 1;
  switch (unit) {
    case CalendarUnit::Year: field = &fields->tm_year; break;
    case CalendarUnit::Month: field = &fields->tm_mon; break;
    case CalendarUnit::Week: field = &fields->tm_mday; per_unit = 7; break;
    case CalendarUnit::Day: field = &fields->tm_mday; break;
    case CalendarUnit::Hour: field = &fields->tm_hour; break;
    case CalendarUnit::Minute: field = &fields->tm_min; break;
    case CalendarUnit::Second: field = &fields->tm_sec; break;
  }
  // The fraction of the amount counts before the truncation: day 10 plus 1.5 is 11, minus 0.5 is 9.
  const std::optional<int32_t> sum = TruncateToField(amount * per_unit + *field);
  // The same value a failed MakeTime leads to, just under day 25569; a date that could not be
  // split gives a plain -1 instead.
  if (!sum) return TimeToDateValue(-1);
  *field = *sum;
  fields->tm_isdst = -1;
  return TimeToDateValue(MakeTime(*fields, mode));
}

int32_t FieldOf(const std::tm& fields, DateField field) {
  switch (field) {
    case DateField::Year: return fields.tm_year + 1900;
    case DateField::Month: return fields.tm_mon + 1;
    case DateField::Day: return fields.tm_mday;
    case DateField::Hour: return fields.tm_hour;
    case DateField::Minute: return fields.tm_min;
    case DateField::Second: return fields.tm_sec;
    case DateField::Weekday: return fields.tm_wday;
  }
  return -1;
}

double DateFieldOf(double date, DateField field, TimeZoneMode mode) {
  const std::optional<std::tm> fields = SplitDate(date, mode);
  return fields ? FieldOf(*fields, field) : -1;
}

int32_t CountWithinYear(double date, YearCount count, TimeZoneMode mode) {
  const std::optional<std::tm> fields = SplitDate(date, mode);
  if (!fields) return 0;
  // Whole days already over, so 1 February 10:00 is 31 days before and hour 31 * 24 + 10 = 754.
  const int32_t days_before = DayOfYear(*fields) - 1;
  switch (count) {
    case YearCount::Day: return days_before + 1;
    case YearCount::Hour: return days_before * 24 + fields->tm_hour;
    case YearCount::Minute: return (days_before * 24 + fields->tm_hour) * 60 + fields->tm_min;
    case YearCount::Second:
      return days_before * 86'400 + fields->tm_hour * 3600 + fields->tm_min * 60 + fields->tm_sec;
  }
  return 0;
}

// Counts blocks of seven days from 1 January, whatever the weekday: days 1 to 6 are week 0, day 7
// starts week 1 and day 365 is in week 52.
double WeekOfYear(double date, TimeZoneMode mode) {
  const std::optional<std::tm> fields = SplitDate(date, mode);
  return fields ? std::floor(DayOfYear(*fields) / 7.0) : -1;
}

double ScaledSpan(double date1, double date2, double units_per_day) {
  return std::fabs((date1 - date2) * units_per_day);
}

double DaySpan(double date1, double date2) { return std::max(date1, date2) - std::min(date1, date2); }

int32_t CompareDateTimes(double dt1, double dt2) { return Compare(dt1, dt2); }

// Cuts each side to its day number, so 45000.1 and 45000.9 are equal. Without a mode, the day
// changes at midnight UTC.
int32_t CompareWholeDays(double date1, double date2) {
  const int32_t a = WholeDay(date1);
  const int32_t b = WholeDay(date2);
  return a == b ? 0 : a > b ? 1 : -1;
}

// Compares the fractions alone: 45000.25 comes before 12.5.
int32_t CompareTimesOfDay(double time1, double time2) {
  return Compare(time1 - std::trunc(time1), time2 - std::trunc(time2));
}

// Clears the clock fields in the mode's own calendar. Two hours ahead of UTC, local midnight is
// 22:00 UTC, so the result has a fraction near 0.917.
double DateOf(double date, TimeZoneMode mode) {
  std::optional<std::tm> fields = SplitDate(date, mode);
  if (!fields) return -1;
  fields->tm_hour = fields->tm_min = fields->tm_sec = 0;
  fields->tm_isdst = -1;
  return TimeToDateValue(MakeTime(*fields, mode));
}

double TimeOf(double date, TimeZoneMode mode) {
  std::optional<std::tm> fields = SplitDate(date, mode);
  if (!fields) return -1;
  // Moves the time to 1 January 1970, a Thursday, so the day no longer counts; noon in UTC mode
  // gives about 25569.5.
  fields->tm_year = 70;
  fields->tm_mon = 0;
  fields->tm_mday = 1;
  fields->tm_wday = 4;
  fields->tm_yday = 0;
  fields->tm_isdst = -1;
  return TimeToDateValue(MakeTime(*fields, mode));
}

std::string FormatDate(double date, DateTextForm form, TimeZoneMode mode) {
  const std::optional<std::tm> fields = SplitDate(date, mode);
  if (!fields) return "invalid time";
  const char* format = form == DateTextForm::DateTime ? "%c" : form == DateTextForm::Date ? "%x" : "%X";
  char text[1024];
  size_t length = 0;
  {
    // The inner block limits the locale switch to the strftime call.
    ScopedEnvironmentLocale locale;
    // strftime returns 0 when the text does not fit, which makes the result an empty string.
    length = std::strftime(text, sizeof text, format, &*fields);
  }
  return std::string(text, length);
}

int32_t DaysInMonthOf(double date, TimeZoneMode mode) {
  const std::optional<std::tm> fields = SplitDate(date, mode);
  return fields ? DaysInMonth(fields->tm_mon + 1, fields->tm_year + 1900LL) : 0;
}

int32_t DaysInYearOf(double date, TimeZoneMode mode) { return IsLeapYearOf(date, mode) ? 366 : 365; }

bool IsLeapYearOf(double date, TimeZoneMode mode) {
  const std::optional<std::tm> fields = SplitDate(date, mode);
  return fields && IsLeapYear(fields->tm_year + 1900LL);
}

// Takes the current time as an argument and splits both in one mode, so they are compared by the
// same calendar.
bool IsToday(double date, int64_t now, TimeZoneMode mode) {
  const std::optional<std::tm> day = SplitDate(date, mode);
  if (!day) return false;
  const std::optional<std::tm> today = SplitTime(now, mode);
  return today && day->tm_year == today->tm_year && day->tm_mon == today->tm_mon && day->tm_yday == today->tm_yday;
}

// Needs no mode, since the system clock counts seconds from the epoch regardless of zone.
double CurrentDateValue() { return TimeToDateValue(std::time(nullptr)); }

}  // namespace zt
