// Date: time values in milliseconds since 1970-01-01T00:00:00 UTC, with the day, month and year
// arithmetic of the time value model. The runtime has no time zone: local time is UTC, the offset is
// always 0 and the current time has whole-second resolution.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// Converts between a single number of milliseconds and calendar fields, and builds the
// script-visible Date on top of that. An object counts as a Date when it has the [[DateValue]]
// slot; getters load it through ThisTimeValue and split it into fields. Setters recombine fields
// with MakeDay, MakeTime and MakeDate and write back through Store, which clips. An invalid date
// is held as NaN, and code must test for it before turning fields into ints.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// 100,000,000 days of 86,400,000 ms on either side of 1970. TimeClip accepts the limit itself and
// turns anything beyond it into NaN.
constexpr double kMaxTime = 8.64e15;
// Days before each month in a common year.
constexpr double kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Indexed by WeekDay, where 0 is Sunday.
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by the zero-based month that MonthFromTime returns.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Methods and the constructor: writable and configurable, not enumerable; the tag and the
// Symbol.toPrimitive method: configurable only.
constexpr uint8_t kAttrClassMember = 0x66;
constexpr uint8_t kAttrTag = 0x22;

KeyId DateValueKey() { return InternName("[[DateValue]]"); }
// Looked up on each call instead of being cached; MakeDatePrototype has to have run first.
QXObjectBase* DatePrototype() { return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("[[Date]]"))); }
QXObjectBase* DateConstructor() { return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("Date"))); }
KeyId ToStringTagSymbol() { return GetWellKnownSymbols().to_string_tag; }
KeyId ToPrimitiveSymbol() { return GetWellKnownSymbols().to_primitive; }

// ---- Time arithmetic, in doubles; callers keep NaN away from the field functions

// The remainder with the divisor's sign (never -0).
double Mod(double a, double b) {
  const double r = std::fmod(a, b);
  // fmod takes the sign of a, so Mod(-1, 7) starts as -1 and becomes 6. Adding 0.0 turns the -0 of
  // a case like Mod(-7, 7) into +0.
  return r < 0 ? r + b : r + 0.0;
}

// Floor, not truncation: -1 ms belongs to day -1, and TimeWithinDay then gives 86399999.
double Day(double t) { return std::floor(t / kMsPerDay); }
double TimeWithinDay(double t) { return Mod(t, kMsPerDay); }

// Counts 365 days a year plus the leap days passed since 1970. The offsets make a leap day count
// from the year after it: 1972 gives 730 and 1973 gives 1095 + 1 = 1096. For 2001 the terms are
// 11315 + 8 - 1 + 1 = 11323.
double DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
double TimeFromYear(double y) { return kMsPerDay * DayFromYear(y); }
bool IsLeapYear(double y) { return Mod(y, 4) == 0 && (Mod(y, 100) != 0 || Mod(y, 400) == 0); }

// The year whose start is the last not after t: an estimate from the mean year, then corrected.
double YearFromTime(double t) {
  // The estimate can be a year off near a boundary. At exactly 365 days it yields 1970, and the
  // second loop moves on to 1971 because that year starts at t. The time must be finite, since the
  // loops would not end for infinity.
  double y = std::floor(t / (365.2425 * kMsPerDay)) + 1970;
  while (TimeFromYear(y) > t) --y;
  while (TimeFromYear(y + 1) <= t) ++y;
  return y;
}

int InLeapYear(double t) { return IsLeapYear(YearFromTime(t)) ? 1 : 0; }
double DayWithinYear(double t) { return Day(t) - DayFromYear(YearFromTime(t)); }

int MonthFromTime(double t) {
  const double day = DayWithinYear(t);
  const int leap = InLeapYear(t);
  // Searches back from December for the last month that has started. The leap day shifts starts
  // from March on: day 59 is 1 March in a common year, but in a leap year March starts at 60, so
  // it is still February.
  for (int month = 11; month > 0; --month) {
    if (day >= kMonthStart[month] + (month >= 2 ? leap : 0)) return month;
  }
  return 0;
}

double DateFromTime(double t) {
  const int month = MonthFromTime(t);
  // Day 59 of a leap year falls in month 1, giving 59 - 31 + 1 = 29. The closing 1 makes the date
  // count from one.
  return DayWithinYear(t) - kMonthStart[month] - (month >= 2 ? InLeapYear(t) : 0) + 1;
}

// Day 0 was a Thursday, index 4.
double WeekDay(double t) { return Mod(Day(t) + 4, 7); }
// Floor and Mod together keep times before 1970 in range: -1 ms gives hour -1, which becomes 23.
double HourFromTime(double t) { return Mod(std::floor(t / kMsPerHour), 24); }
double MinFromTime(double t) { return Mod(std::floor(t / kMsPerMinute), 60); }
double SecFromTime(double t) { return Mod(std::floor(t / kMsPerSecond), 60); }
double MsFromTime(double t) { return Mod(t, kMsPerSecond); }

// Integral parts are taken in doubles, so huge arguments stay huge instead of wrapping.
double MakeTime(double h, double m, double s, double ms) {
  // One missing or infinite part makes the whole time invalid. Finite parts may exceed their usual
  // range: 25 hours give 90000000 ms, which MakeDate carries into the next day.
  if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return kNaN;
  return std::trunc(h) * kMsPerHour + std::trunc(m) * kMsPerMinute + std::trunc(s) * kMsPerSecond + std::trunc(ms);
}

double MakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kNaN;
  // Whole years are carried out of the month first. Year 2020 with month 14 becomes 2021 and
  // March, and month -1 becomes December 2019.
  const double ym = std::trunc(year) + std::floor(std::trunc(month) / 12);
  const int mn = static_cast<int>(Mod(std::trunc(month), 12));
  // Beyond a million years either way no day of the result can be a valid time value.
  if (std::fabs(ym) > 1e6) return kNaN;
  // The leap test uses the year after the carry, and matters from March on, once the leap day has
  // passed.
  const double day = DayFromYear(ym) + kMonthStart[mn] + (mn >= 2 && IsLeapYear(ym) ? 1 : 0);
  // Dates count from one, so date 0 means the last day of the previous month: March 0 of 2021 is
  // 28 February.
  return day + std::trunc(date) - 1;
}

// The result is not limited to the valid range; callers pass it through TimeClip, directly or by
// way of Store.
double MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return kNaN;
  return day * kMsPerDay + time;
}

double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxTime) return kNaN;
  // Truncating -0.5 gives -0; adding 0.0 makes it +0, so a stored time value is never -0.
  return std::trunc(t) + 0.0;
}

// Whole seconds of the calendar clock.
double CurrentTime() { return static_cast<double>(std::time(nullptr)) * kMsPerSecond; }

// ---- The lenient parser

class DateTextReader {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit DateTextReader(const std::string& text) : text_(text) {}

  // The time value of the text, NaN for a separator without its digits or a text without any digit.
  double Parse() {
    if (text_.find_first_of("0123456789") == std::string::npos) return kNaN;
    double year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
    bool negative = false;
    // A leading sign is consumed in either case and applies to the year. One not followed by a
    // digit leaves the defaults standing.
    if (Peek() == '+' || Peek() == '-') negative = text_[at_++] == '-';
    if (IsDigit(Peek())) {
      year = Number(8);
      if (negative) year = -year;
      // A missing separator counts as success and leaves the default, so "2020" and "2020-01" both
      // mean 1 January. After the day, a further minus sign is left for the offset.
      if (!Field('-', 2, &month) || !Field('-', 2, &day)) return kNaN;
    }
    // The order of the tests matters: reading the hour sets hour_read_, and minutes, seconds and
    // milliseconds are looked for only after that. A date without T keeps midnight.
    if (!Field('T', 2, &hour) || (hour_read_ && (!Field(':', 2, &minute) || !Field(':', 2, &second) ||
                                                 !Field('.', 3, &ms)))) {
      return kNaN;
    }
    double offset = 0;
    // Without a signed offset, or with a Z, the text is taken as UTC. Text after the last
    // recognised piece is not examined.
    if (Peek() == '+' || Peek() == '-') {
      const bool ahead = text_[at_++] == '+';
      if (!IsDigit(Peek())) return kNaN;
      const double offset_hours = Number(2);
      double offset_minutes = 0;
      if (!Field(':', 2, &offset_minutes)) return kNaN;
      offset = MakeTime(offset_hours, offset_minutes, 0, 0);
      // A clock ahead of UTC shows a later time, so its offset is subtracted: 12:00+02:30 adds
      // -9000000 ms and becomes 09:30 UTC.
      if (ahead) offset = -offset;
    }
    // Months count from one in text and from zero in MakeDay. Days past the end of a month carry
    // over, so "2021-02-30" is 2 March.
    const double t = MakeDate(MakeDay(year, month - 1, day), MakeTime(hour, minute, second, ms));
    return TimeClip(t + offset);
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // The null character returned at the end is neither a digit nor a separator, so callers need no
  // bounds test of their own.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  double Number(int max_digits) {
    double value = 0;
    // Digits beyond the limit stay unread for the next step. Without any digit the result is 0, so
    // callers check for one first.
    for (int i = 0; i < max_digits && IsDigit(Peek()); ++i) value = value * 10 + (text_[at_++] - '0');
    return value;
  }

  // An optional separator and its digits; false when the separator has none.
  bool Field(char separator, int max_digits, double* out) {
    if (Peek() != separator) return true;
    ++at_;
    if (!IsDigit(Peek())) return false;
    *out = Number(max_digits);
    if (separator == 'T') hour_read_ = true;
    return true;
  }

  const std::string& text_;
  size_t at_ = 0;
  bool hour_read_ = false;
};

// Reader and string live within one full expression, so even a temporary string would last until
// Parse has returned.
double ParseDateText(ztval text) { return DateTextReader(JS_ToString(text)->text()).Parse(); }

// ---- Text forms

template <class... Args>
std::string Printf(const char* format, Args... args) {
  // snprintf cuts the text at 95 characters and always terminates it, so longer output would be
  // shortened, not overflow.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The month counts from zero and date, the day of the month, from one; day is the weekday with
// Sunday as 0.
struct Fields {
  int year, month, date, day, hours, minutes, seconds, ms;
};

// The time must not be NaN, which has no defined conversion to int. Callers test for it first.
Fields FieldsOf(double t) {
  return {static_cast<int>(YearFromTime(t)), MonthFromTime(t),
          static_cast<int>(DateFromTime(t)), static_cast<int>(WeekDay(t)),
          static_cast<int>(HourFromTime(t)), static_cast<int>(MinFromTime(t)),
          static_cast<int>(SecFromTime(t)),  static_cast<int>(MsFromTime(t))};
}

// Kept apart from the digits so that the padding applies to the absolute year: year -5 prints as
// -0005, where %04d on its own would give -005.
const char* YearSign(const Fields& f) { return f.year < 0 ? "-" : ""; }

std::string DateText(const Fields& f) {
  return Printf("%s %s %02d %s%04d", kDayNames[f.day], kMonthNames[f.month], f.date, YearSign(f), std::abs(f.year));
}
std::string ClockText(const Fields& f) { return Printf("%02d:%02d:%02d", f.hours, f.minutes, f.seconds); }
std::string TimeText(const Fields& f) { return ClockText(f) + " GMT+0000"; }
// Day first, then the month counted from one: time 0 gives 01/01/1970.
std::string LocaleDateText(const Fields& f) { return Printf("%02d/%02d/%4d", f.date, f.month + 1, f.year); }

std::string DateTimeText(double t) {
  if (std::isnan(t)) return "Invalid Date";
  const Fields f = FieldsOf(t);
  return DateText(f) + " " + TimeText(f);
}

// ---- Receivers

// The Date object behind this, and its time value.
struct ThisDate {
  QXObjectBase* object;
  double time;
};

ThisDate ThisTimeValue(ztval self) {
  QXObjectBase* object = JS_ToObject(self);
  const ztval value = object->GetOwnValue(DateValueKey());
  // A receiver without the slot is no Date and throws here, which is how the methods built on this
  // reject foreign objects.
  if (value == kUnsetValue) ThrowTypeError("Invalid date value");
  return {object, JS_ToNumber(value)};
}

double Store(QXObjectBase* object, double t) {
  // The clipped value is both stored and returned, so a setter answers NaN when its result is out
  // of range and the object becomes an invalid date.
  const double u = TimeClip(t);
  object->SetOwnValue(DateValueKey(), MakeRealValue(u));
  return u;
}

// An optional argument: its number when given, else the default.
double Or(ztval v, double fallback) { return v == kUndefinedValue ? fallback : JS_ToNumber(v); }

// ---- The constructor and the statics

// Year, month, date, hours, minutes, seconds, ms in argument order, from `first_default_month`; years
// 0 to 99 mean 1900 to 1999.
double TimeFromFields(int32_t argc, const ztval* argv) {
  // The year has no usable default, so a call without it ends in NaN; the date defaults to 1
  // because it counts from one.
  double fields[7] = {kNaN, 0, 1, 0, 0, 0, 0};
  // Arguments are converted in order, before any arithmetic. Those past the seventh are neither
  // converted nor used.
  for (int32_t i = 0; i < argc && i < 7; ++i) fields[i] = JS_ToNumber(argv[i]);
  double year = fields[0];
  if (!std::isnan(year)) {
    const double integer = std::trunc(year);
    // The test is on the truncated year, so 99.9 means 1999, while 100 stays the year 100.
    if (integer >= 0 && integer <= 99) year = 1900 + integer;
  }
  return TimeClip(MakeDate(MakeDay(year, fields[1], fields[2]), MakeTime(fields[3], fields[4], fields[5], fields[6])));
}

ztval DateConstruct(QXObjectBase*, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  // Without new the arguments are ignored and the result is a string, not an object.
  if (!new_target) return MakeStringValueFromStdString(DateTimeText(CurrentTime()));
  double t = 0;
  if (argc == 0) {
    t = CurrentTime();
  } else if (argc == 1) {
    QXObjectBase* object = ValueAsObject(argv[0]);
    const ztval held = object ? object->GetOwnValue(DateValueKey()) : kUnsetValue;
    // Another Date hands over its time value directly. Going through its primitive form would
    // yield text in whole seconds and lose the milliseconds.
    if (held != kUnsetValue) {
      t = TimeClip(JS_ToNumber(held));
    } else {
      const ztval v = JS_ToPrimitive(argv[0], kHintDefault);
      // The primitive form decides: a string is parsed as a date, anything else is converted to a
      // number of milliseconds.
      t = TimeClip(Is(v, ValueKind::String) ? ParseDateText(v) : JS_ToNumber(v));
    }
  } else {
    t = TimeFromFields(argc, argv);
  }
  // The object is created after the conversions, so one that throws leaves no half-made Date
  // behind.
  QXObjectBase* date = JS_OrdinaryCreateFromConstructor(new_target, DatePrototype());
  date->SetOwnValue(DateValueKey(), MakeRealValue(t));
  return MakeObjectValue(date);
}

// Date called as a function: the text of the current time, whatever the arguments.
ztval DateCall(Rest) { return MakeStringValueFromStdString(DateTimeText(CurrentTime())); }

double now() { return CurrentTime(); }

double UTC(int32_t argc, const ztval* argv) {
  // Returns before the other arguments are converted. Past this point UTC and the constructor
  // share one computation, as local time is UTC.
  if (argc == 0 || argv[0] == kUndefinedValue) return kNaN;
  return TimeFromFields(argc, argv);
}

double parse(ArgOrUndefined text) { return ParseDateText(text); }

// ---- Getters (local and UTC members of a pair are the same computation)

using FieldFunction = double (*)(double);

// Utc does not affect the result; it gives the two members of a pair separate instantiations to
// bind. The NaN test is needed because a function like MonthFromTime would answer 0, January, for
// an invalid date.
template <FieldFunction F, bool Utc>
double GetField(This self) {
  const double t = ThisTimeValue(self.value).time;
  return std::isnan(t) ? kNaN : F(t);
}

double FullYear(double t) { return YearFromTime(t); }
// MonthFromTime returns int and so does not match FieldFunction; this wrapper does.
double Month(double t) { return MonthFromTime(t); }

// ThisTimeValue serves as the receiver check, and the slot's value is returned as stored. Both
// valueOf and getTime are bound to it.
ztval getTime(This self) { return ThisTimeValue(self.value).object->GetOwnValue(DateValueKey()); }

double getTimezoneOffset(This self) {
  const double t = ThisTimeValue(self.value).time;
  return std::isnan(t) ? kNaN : 0.0;
}

// ---- Setters: the first argument is converted before the time value is read; a NaN time value
// stays NaN (setFullYear starts from +0 instead).

double setTime(This self, ArgOrUndefined time) {
  // Converted before the receiver is checked, so an error from the argument comes first.
  const double v = JS_ToNumber(time);
  return Store(ThisTimeValue(self.value).object, v);
}

template <bool Utc>
double setMilliseconds(This self, ArgOrUndefined ms) {
  const double v = JS_ToNumber(ms);
  const ThisDate d = ThisTimeValue(self.value);
  const double t = d.time;
  // No NaN test is needed: an invalid time makes Day and the clock fields NaN, and MakeDate passes
  // that on. A value of 1500 carries one second over.
  return Store(d.object, MakeDate(Day(t), MakeTime(HourFromTime(t), MinFromTime(t), SecFromTime(t), v)));
}

template <bool Utc>
double setSeconds(This self, ArgOrUndefined sec, ArgOrUndefined ms) {
  const double s = JS_ToNumber(sec);
  const ThisDate d = ThisTimeValue(self.value);
  const double t = d.time;
  // Later arguments are converted after the time value was read, and the calculation keeps using
  // that earlier reading in t.
  const double milli = Or(ms, MsFromTime(t));
  return Store(d.object, MakeDate(Day(t), MakeTime(HourFromTime(t), MinFromTime(t), s, milli)));
}

template <bool Utc>
double setMinutes(This self, ArgOrUndefined min, ArgOrUndefined sec, ArgOrUndefined ms) {
  const double m = JS_ToNumber(min);
  const ThisDate d = ThisTimeValue(self.value);
  const double t = d.time;
  const double s = Or(sec, SecFromTime(t));
  const double milli = Or(ms, MsFromTime(t));
  // A minute outside 0 to 59 moves the hour: at 10:00, -1 gives 09:59.
  return Store(d.object, MakeDate(Day(t), MakeTime(HourFromTime(t), m, s, milli)));
}

template <bool Utc>
double setHours(This self, ArgOrUndefined hour, ArgOrUndefined min, ArgOrUndefined sec, ArgOrUndefined ms) {
  const double h = JS_ToNumber(hour);
  const ThisDate d = ThisTimeValue(self.value);
  const double t = d.time;
  const double m = Or(min, MinFromTime(t));
  const double s = Or(sec, SecFromTime(t));
  const double milli = Or(ms, MsFromTime(t));
  // Hour 24 lands on the next day with the other fields kept, since the day number and the time
  // are simply added.
  return Store(d.object, MakeDate(Day(t), MakeTime(h, m, s, milli)));
}

template <bool Utc>
double setDate(This self, ArgOrUndefined date) {
  const double dt = JS_ToNumber(date);
  const ThisDate d = ThisTimeValue(self.value);
  const double t = d.time;
  if (std::isnan(t)) return Store(d.object, kNaN);
  // The time of day is carried over untouched. Date 0 selects the last day of the previous month.
  return Store(d.object, MakeDate(MakeDay(YearFromTime(t), MonthFromTime(t), dt), TimeWithinDay(t)));
}

template <bool Utc>
double setMonth(This self, ArgOrUndefined month, ArgOrUndefined date) {
  const double m = JS_ToNumber(month);
  const ThisDate d = ThisTimeValue(self.value);
  const double t = d.time;
  // The date argument is converted before the invalid-date return below, so its conversion takes
  // place, and can throw, even when the result is NaN. DateFromTime is kept away from NaN here.
  const double dt = Or(date, std::isnan(t) ? kNaN : DateFromTime(t));
  if (std::isnan(t)) return Store(d.object, kNaN);
  // The day of the month is kept, not limited to the new month: 31 January 2021 set to month 1
  // becomes 3 March.
  return Store(d.object, MakeDate(MakeDay(YearFromTime(t), m, dt), TimeWithinDay(t)));
}

template <bool Utc>
double setFullYear(This self, ArgOrUndefined year, ArgOrUndefined month, ArgOrUndefined date) {
  const double y = JS_ToNumber(year);
  const ThisDate d = ThisTimeValue(self.value);
  // Starting from 0 lets this setter revive an invalid date: setting 2020 alone gives 1 January
  // 2020 at midnight.
  const double t = std::isnan(d.time) ? 0.0 : d.time;
  const double m = Or(month, MonthFromTime(t));
  const double dt = Or(date, DateFromTime(t));
  // The year is used as given, without the 1900 shift of the constructor, so 99 is the year 99.
  // From 29 February 2020, setting 2021 gives 1 March 2021.
  return Store(d.object, MakeDate(MakeDay(y, m, dt), TimeWithinDay(t)));
}

// ---- Text forms

template <std::string (*Text)(const Fields&)>
ztval DateForm(This self) {
  const double t = ThisTimeValue(self.value).time;
  // The test comes before FieldsOf, whose casts to int need a real number.
  if (std::isnan(t)) return MakeStringValueFromCString("Invalid Date");
  return MakeStringValueFromStdString(Text(FieldsOf(t)));
}

std::string FullText(const Fields& f) { return DateText(f) + " " + TimeText(f); }
// Puts the date before the month, unlike DateText: time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string UTCText(const Fields& f) {
  return Printf("%s, %02d %s %s%04d ", kDayNames[f.day], f.date, kMonthNames[f.month], YearSign(f),
                std::abs(f.year)) +
         ClockText(f) + " GMT";
}
std::string LocaleText(const Fields& f) { return LocaleDateText(f) + ", " + ClockText(f); }

// The locale forms ignore their locales and options.
template <std::string (*Text)(const Fields&)>
ztval LocaleForm(This self, ArgOrUndefined, ArgOrUndefined) {
  return DateForm<Text>(self);
}

ztval toISOString(This self) {
  const double t = ThisTimeValue(self.value).time;
  // Unlike the other text forms, an invalid date throws here; isfinite also catches NaN.
  if (!std::isfinite(t) || std::fabs(t) > kMaxTime) ThrowRangeError("Invalid time value");
  const Fields f = FieldsOf(t);
  const std::string rest =
      Printf("-%02d-%02dT%02d:%02d:%02d.%03dZ", f.month + 1, f.date, f.hours, f.minutes, f.seconds, f.ms);
  // Years outside 0 to 9999 take a sign and six digits: -1 prints as -000001 and 10000 as +010000.
  // The number is negated because the sign is already in the format.
  if (f.year < 0) return MakeStringValueFromStdString(Printf("-%06d", -f.year) + rest);
  if (f.year >= 10000) return MakeStringValueFromStdString(Printf("+%06d", f.year) + rest);
  return MakeStringValueFromStdString(Printf("%04d", f.year) + rest);
}

ztval toJSON(This self, ArgOrUndefined) {
  QXObjectBase* object = JS_ToObject(self.value);
  const ztval tv = JS_ToPrimitive(MakeObjectValue(object), kHintNumber);
  // An invalid date becomes null here, before toISOString could throw for it.
  if (IsNumberKindValue(tv) && !std::isfinite(JS_ToNumber(tv))) return kNullValue;
  // Fetched as a property and then called, so a toISOString defined on the object itself is used.
  // The receiver need not have the date slot for this method.
  const ztval to_iso = object->Get(InternName("toISOString"));
  return JS_Call(MakeObjectValue(object), to_iso, 0, nullptr);
}

ztval DateToPrimitive(This self, ArgOrUndefined hint) {
  QXString* text = ValueAsString(hint);
  // A hint that is not a string gives a null pointer, so the view stays empty and the test below
  // rejects it.
  const std::string_view h = text ? text->view() : std::string_view();
  if (!text || (h != "default" && h != "string" && h != "number")) ThrowTypeError("Invalid hint");
  // "default" is treated like "string", so adding a Date to something joins text, while a "number"
  // hint yields the time value.
  return JS_OrdinaryToPrimitive(JS_ToObject(self.value), h == "number" ? kHintNumber : kHintString);
}

ztval DateTag() { return MakeStringValueFromCString("Date"); }

void MakeDatePrototype() { EnsurePrototypeObject("[[Date]]"); }

// Takes a finished row and adds the target object and attributes, so the table entries state just
// body, name and arguments.
constexpr Builtin Method(Builtin row) { return row.On(DatePrototype).WithAttributes(kAttrClassMember); }
// Same attributes as Method, but the row lands on the constructor, which is read from the global
// Date.
constexpr Builtin Static(Builtin row) { return row.On(DateConstructor).WithAttributes(kAttrClassMember); }

// Local and UTC names are bound to paired instantiations of one body. WithLength overrides the
// script-visible length where it should differ from the argument list: toJSON names one argument
// but reports 0, and Date reports 7 for its rest arguments.
constexpr Builtin kDateBuiltins[] = {
    BindConstant<DateTag, "[Symbol.toStringTag]">().On(DatePrototype).WithKey(ToStringTagSymbol).WithAttributes(kAttrTag),
    Method(Bind<DateForm<FullText>, "toString">()),
    Method(Bind<DateForm<DateText>, "toDateString">()),
    Method(Bind<DateForm<TimeText>, "toTimeString">()),
    Method(Bind<LocaleForm<LocaleText>, "toLocaleString", "locales", "options">()),
    Method(Bind<LocaleForm<LocaleDateText>, "toLocaleDateString", "locales", "options">()),
    Method(Bind<LocaleForm<ClockText>, "toLocaleTimeString", "locales", "options">()),
    Method(Bind<getTime, "valueOf">()),
    Method(Bind<getTime, "getTime">()),
    Method(Bind<GetField<FullYear, false>, "getFullYear">()),
    Method(Bind<GetField<FullYear, true>, "getUTCFullYear">()),
    Method(Bind<GetField<Month, false>, "getMonth">()),
    Method(Bind<GetField<Month, true>, "getUTCMonth">()),
    Method(Bind<GetField<DateFromTime, false>, "getDate">()),
    Method(Bind<GetField<DateFromTime, true>, "getUTCDate">()),
    Method(Bind<GetField<WeekDay, false>, "getDay">()),
    Method(Bind<GetField<WeekDay, true>, "getUTCDay">()),
    Method(Bind<GetField<HourFromTime, false>, "getHours">()),
    Method(Bind<GetField<HourFromTime, true>, "getUTCHours">()),
    Method(Bind<GetField<MinFromTime, false>, "getMinutes">()),
    Method(Bind<GetField<MinFromTime, true>, "getUTCMinutes">()),
    Method(Bind<GetField<SecFromTime, false>, "getSeconds">()),
    Method(Bind<GetField<SecFromTime, true>, "getUTCSeconds">()),
    Method(Bind<GetField<MsFromTime, false>, "getMilliseconds">()),
    Method(Bind<GetField<MsFromTime, true>, "getUTCMilliseconds">()),
    Method(Bind<getTimezoneOffset, "getTimezoneOffset">()),
    Method(Bind<setTime, "setTime", "timeValue">()),
    Method(Bind<setMilliseconds<false>, "setMilliseconds", "millisecondsValue">()),
    Method(Bind<setMilliseconds<true>, "setUTCMilliseconds", "millisecondsValue">()),
    Method(Bind<setSeconds<false>, "setSeconds", "secondsValue", "millisecondsValue">()),
    Method(Bind<setSeconds<true>, "setUTCSeconds", "secondsValue", "millisecondsValue">()),
    Method(Bind<setMinutes<false>, "setMinutes", "minutesValue", "secondsValue", "millisecondsValue">()),
    Method(Bind<setMinutes<true>, "setUTCMinutes", "minutesValue", "secondsValue", "millisecondsValue">()),
    Method(Bind<setHours<false>, "setHours", "hoursValue", "minutesValue", "secondsValue", "millisecondsValue">()),
    Method(Bind<setHours<true>, "setUTCHours", "hoursValue", "minutesValue", "secondsValue", "millisecondsValue">()),
    Method(Bind<setDate<false>, "setDate", "dayValue">()),
    Method(Bind<setDate<true>, "setUTCDate", "dayValue">()),
    Method(Bind<setMonth<false>, "setMonth", "monthValue", "dayValue">()),
    Method(Bind<setMonth<true>, "setUTCMonth", "monthValue", "dayValue">()),
    Method(Bind<setFullYear<false>, "setFullYear", "yearValue", "monthValue", "dayValue">()),
    Method(Bind<setFullYear<true>, "setUTCFullYear", "yearValue", "monthValue", "dayValue">()),
    Method(Bind<DateForm<UTCText>, "toUTCString">()),
    Method(Bind<toISOString, "toISOString">()),
    Method(Bind<toJSON, "toJSON", "key">().WithLength(0)),
    Bind<DateToPrimitive, "[Symbol.toPrimitive]", "hint">()
        .On(DatePrototype)
        .WithKey(ToPrimitiveSymbol)
        .WithAttributes(kAttrTag),
    Bind<DateCall, "Date", "...values">().Constructs(DateConstruct, DatePrototype).WithLength(7).WithAttributes(kAttrClassMember),
    Static(Bind<now, "now">()),
    Static(Bind<UTC, "UTC", "year", "[month]", "[date]", "[hours]", "[minutes]", "[seconds]", "[ms]">().WithLength(7)),
    Static(Bind<parse, "parse", "dateString">()),
};

}  // namespace

// Pairs the rows with the function that makes their prototype. Without extern the const object
// would be visible in this source file alone.
extern const BuiltinFamily kJSDateFamily = {"Date", FunctionLanguage::JavaScript, MakeDatePrototype, kDateBuiltins};

}  // namespace zt
