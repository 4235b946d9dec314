// Date values and calendar arithmetic. A date value is a double counting days since 1899-12-30 00:00:00
// UTC (1970-01-01 is day 25569); calendar fields come from the C library's splits in local time or UTC,
// within a fixed range of years 1970 to 3001. Nothing here touches script values or process state other
// than the C library's zone data, so every operation takes its time-zone mode as an argument.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace zt {

// ---- Time values, date values and the conversions between them and calendar fields

// Whether calendar fields are local wall-clock time or UTC. Scripts see the mode as 0 or 1.
enum class TimeZoneMode : int32_t { Local = 0, Utc = 1 };

inline constexpr double kUnixEpochDay = 25569;  // 1970-01-01 as a date value

// (t + 0.5) / 86400 + 25569: a date value made from a whole second lies half a second after it.
double TimeToDateValue(int64_t t);
// (date - 25569) * 86400, truncated toward zero; values beyond the 64-bit range saturate and not-a-number
// reads as the lowest time, so that no split accepts either.
int64_t DateValueToTime(double date);

// The split of a time value into calendar fields in the mode, or nothing outside the mode's range:
// local 0 ... 32,535,244,799, UTC -43,200 ... 32,535,291,599.
std::optional<std::tm> SplitTime(int64_t t, TimeZoneMode mode);
// The time value of the fields in the mode (tm_isdst -1 lets the zone rules decide), fields outside their
// ranges normalised; -1 when tm_year lies outside 69 ... 1101 before or after the months are folded in,
// or when the result lies outside the mode's split range or is -1 itself.
int64_t MakeTime(std::tm fields, TimeZoneMode mode);

// The Gregorian rule.
bool IsLeapYear(int64_t year);
// Days in month 1-12 of the year.
int32_t DaysInMonth(int32_t month, int64_t year);

// ---- Creating and validating

// Midnight-based fields as scripts give them (month 1-12); nothing when the fields cannot be made.
std::optional<double> CreateDateValue(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                      int32_t second, TimeZoneMode mode);
// A time of day on day 0 (1899-12-30): the same fraction date_time_of gives a UTC date at that time.
// Hours, minutes and seconds carry into each other and into days as calendar fields do.
double CreateTimeOfDay(int32_t hour, int32_t minute, int32_t second);
// Years from 1970; the mode plays no part.
bool IsValidDate(int32_t year, int32_t month, int32_t day);
bool IsValidTime(int32_t hour, int32_t minute, int32_t second);

// ---- Incrementing and reading fields

enum class CalendarUnit { Year, Month, Week, Day, Hour, Minute, Second };
enum class DateField { Year, Month, Day, Hour, Minute, Second, Weekday };

// The amount is added to the field in double precision and the sum truncated toward zero, then the fields
// are made again: 31 January plus a month is 3 March. -1 when the date cannot be split;
// TimeToDateValue(-1) when the result cannot be made.
double IncrementDate(double date, CalendarUnit unit, double amount, TimeZoneMode mode);
// The field as scripts number it (year in full, month 1-12, Sunday 0); -1 when the date cannot be split.
double DateFieldOf(double date, DateField field, TimeZoneMode mode);
int32_t FieldOf(const std::tm& fields, DateField field);

// ---- Counting within the year

enum class YearCount { Day, Hour, Minute, Second };

// Day of the year from 1, the hour, minute or second of the year from 0; 0 when the date cannot be split.
int32_t CountWithinYear(double date, YearCount count, TimeZoneMode mode);
// floor(day of the year / 7): 1-6 January are week 0; -1 when the date cannot be split.
double WeekOfYear(double date, TimeZoneMode mode);

// ---- Spans and comparisons: arithmetic on the numbers themselves, in any mode

// |date1 - date2| scaled to the unit: 24 for hours, 1 / 365.25 for years.
double ScaledSpan(double date1, double date2, double units_per_day);
double DaySpan(double date1, double date2);
// -1, 0 or 1: the whole values, their truncations to 32-bit whole days, or their fractions of a day.
int32_t CompareDateTimes(double dt1, double dt2);
int32_t CompareWholeDays(double date1, double date2);
int32_t CompareTimesOfDay(double time1, double time2);

// ---- Date part, time part and text

// Midnight of the date's day; -1 when the date cannot be split.
double DateOf(double date, TimeZoneMode mode);
// The date's time of day on 1 January 1970; -1 when the date cannot be split, TimeToDateValue(-1) when the
// time cannot be made (a time before the zone's offset in a zone ahead of UTC).
double TimeOf(double date, TimeZoneMode mode);

enum class DateTextForm { DateTime, Date, Time };  // strftime's %c, %x, %X
// The text in the locale the environment names (LC_ALL, LC_TIME, LANG), else in the C locale; the
// process's and the thread's locales are left as they were. "invalid time" when the date cannot be split.
std::string FormatDate(double date, DateTextForm form, TimeZoneMode mode);

// ---- Lengths, today and now

int32_t DaysInMonthOf(double date, TimeZoneMode mode);  // 0 when the date cannot be split
int32_t DaysInYearOf(double date, TimeZoneMode mode);   // 365 when the date cannot be split
bool IsLeapYearOf(double date, TimeZoneMode mode);      // false when the date cannot be split
// Whether the date falls on the calendar day of the time value `now`.
bool IsToday(double date, int64_t now, TimeZoneMode mode);
// The date value of the C library's current time.
double CurrentDateValue();

}  // namespace zt
