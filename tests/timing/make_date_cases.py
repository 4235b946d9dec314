#!/usr/bin/env python3
"""Writes the date builtin cases, with results worked out by Python's datetime and zoneinfo, for two zones
(UTC and America/St_Johns, 3:30 behind UTC with daylight saving) and both time-zone modes, into the file
its argument names; the build runs it for the timing tests.

A line is: zone, mode (local or utc), builtin, arguments (space-separated), expected, separated by tabs. The
expected field is "r VALUE" (a real, written so that it reads back to the same double), "b true|false",
"s TEXT" or "error" (the creation error). Texts are in the C locale. Wall-clock times that a daylight-saving
change skips or repeats are refused, since the C library and zoneinfo may resolve them differently."""
import calendar
import locale
import math
import sys
import time
from datetime import datetime, time as clock_time, timedelta, timezone
from zoneinfo import ZoneInfo

ZONES = ["UTC", "America/St_Johns"]
MODES = ["local", "utc"]
LOCAL_RANGE = (0, 32535244799)
UTC_RANGE = (-43200, 32535291599)
EPOCH_DAY = 25569


def date_value(t):
    return (float(t) + 0.5) / 86400 + EPOCH_DAY


class Calendar:
    def __init__(self, zone, mode):
        self.tz = timezone.utc if mode == "utc" else ZoneInfo(zone)
        self.range = UTC_RANGE if mode == "utc" else LOCAL_RANGE

    def in_range(self, t):
        return self.range[0] <= t <= self.range[1]

    def split(self, value):
        if math.isnan(value) or math.isinf(value):
            return None
        t = math.trunc((value - EPOCH_DAY) * 86400)
        return datetime.fromtimestamp(t, self.tz) if self.in_range(t) else None

    def wall_time(self, naive):
        aware = naive.replace(tzinfo=self.tz)
        t = aware.timestamp()
        if aware.replace(fold=1).utcoffset() != aware.utcoffset() or \
                datetime.fromtimestamp(t, self.tz).replace(tzinfo=None) != naive:
            raise ValueError(f"{naive} is skipped or repeated in {self.tz}: choose another case")
        return int(t)

    # Calendar fields as the C library holds them (years since 1900, months from 0) to a time value, with
    # out-of-range fields carried into the larger ones; None when the make fails.
    def make(self, tm_year, tm_mon, mday, hour, minute, second):
        if not 69 <= tm_year <= 1101:
            return None
        year = tm_year + 1900 + tm_mon // 12
        if not 69 <= year - 1900 <= 1101:
            return None
        try:
            naive = datetime(year, tm_mon % 12 + 1, 1) + timedelta(days=mday - 1, hours=hour, minutes=minute,
                                                                  seconds=second)
        except OverflowError:
            return None
        t = self.wall_time(naive)
        return t if self.in_range(t) and t != -1 else None


def fields(d):
    return [d.year - 1900, d.month - 1, d.day, d.hour, d.minute, d.second]


def day_of_year(d):
    return d.timetuple().tm_yday


def real(v):
    return f"r {float(v)!r}"


def boolean(v):
    return "b true" if v else "b false"


# Instants given as script fields (month 1-12), some outside their ranges and some outside the years.
INSTANTS = [
    (1970, 1, 1, 0, 0, 0), (1970, 1, 1, 12, 0, 0), (1969, 12, 31, 12, 0, 0), (1969, 12, 31, 11, 59, 59),
    (1969, 12, 31, 23, 59, 59), (1969, 12, 31, 20, 30, 0), (2000, 2, 29, 13, 45, 30), (2021, 1, 31, 0, 0, 0),
    (2020, 1, 31, 0, 0, 0), (2024, 2, 10, 5, 30, 0), (2024, 2, 10, 0, 30, 0), (2024, 12, 31, 23, 59, 59),
    (2023, 1, 6, 12, 0, 0), (2023, 1, 7, 12, 0, 0), (2021, 3, 13, 12, 0, 0), (2021, 11, 6, 12, 0, 0),
    (2021, 7, 1, 6, 0, 0), (2038, 1, 19, 3, 14, 8), (2040, 6, 1, 0, 0, 0), (2100, 2, 28, 0, 0, 0),
    (3000, 12, 31, 23, 59, 59), (3001, 1, 1, 0, 0, 0), (1968, 12, 31, 0, 0, 0), (3002, 1, 1, 0, 0, 0),
    (2000, 2, 30, 0, 0, 0), (2000, 0, 15, 0, 0, 0), (2000, 13, 1, 0, 0, 0), (2001, 1, 0, 0, 0, 0),
    (2022, 6, 15, 25, 61, 61), (2022, 6, 15, -1, 0, 0), (1969, 13, 1, 0, 0, 0), (3001, -1, 1, 0, 0, 0),
]
AMOUNTS = [1, 0.5, -0.5, 1.5, -13]
INCREMENTS = ["year", "month", "week", "day", "hour", "minute", "second"]
# Dates no split accepts in some mode: 1968, the lowest UTC time, the first seconds of 1970 (read as 2040 by
# a reading that multiplies the value itself), 3002, and values that are not finite.
ODD_DATES = [25000.0, 25568.5, 25568.49999, 25569.00000578704, 25569.00009, 25568.9999, 401769.5,
             float("nan"), float("inf"), float("-inf")]


def increment(cal, d, unit, amount):
    if d is None:
        return -1
    f = fields(d)
    index = {"year": 0, "month": 1, "week": 2, "day": 2, "hour": 3, "minute": 4, "second": 5}[unit]
    f[index] = math.trunc(amount * (7 if unit == "week" else 1) + f[index])
    t = cal.make(*f)
    return date_value(-1 if t is None else t)


def cases_for(zone, mode):
    cal = Calendar(zone, mode)
    rows = []

    def row(builtin, args, expected):
        rows.append("\t".join([zone, mode, builtin, " ".join(repr(a) for a in args), expected]))

    dates = []
    for inst in INSTANTS:
        y, mo, d, h, mi, s = inst
        t = cal.make(y - 1900, mo - 1, d, h, mi, s)
        row("date_create_datetime", inst, "error" if t is None else real(date_value(t)))
        if h == mi == s == 0:
            row("date_create_date", inst[:3], "error" if t is None else real(date_value(t)))
        if t is not None:
            dates.append(date_value(t))

    for value in dates + ODD_DATES:
        d = cal.split(value)
        for name, get in [("year", lambda d: d.year), ("month", lambda d: d.month), ("day", lambda d: d.day),
                          ("hour", lambda d: d.hour), ("minute", lambda d: d.minute),
                          ("second", lambda d: d.second), ("weekday", lambda d: d.isoweekday() % 7)]:
            row(f"date_get_{name}", [value], real(-1 if d is None else get(d)))
        doy = None if d is None else day_of_year(d)
        row("date_get_day_of_year", [value], real(0 if d is None else doy))
        row("date_get_hour_of_year", [value], real(0 if d is None else (doy - 1) * 24 + d.hour))
        row("date_get_minute_of_year", [value], real(0 if d is None else ((doy - 1) * 24 + d.hour) * 60 + d.minute))
        row("date_get_second_of_year", [value],
            real(0 if d is None else (doy - 1) * 86400 + d.hour * 3600 + d.minute * 60 + d.second))
        row("date_get_week", [value], real(-1 if d is None else doy // 7))
        row("date_days_in_month", [value], real(0 if d is None else calendar.monthrange(d.year, d.month)[1]))
        row("date_days_in_year", [value], real(366 if d is not None and calendar.isleap(d.year) else 365))
        row("date_leap_year", [value], boolean(d is not None and calendar.isleap(d.year)))
        if d is None:
            row("date_date_of", [value], real(-1))
            row("date_time_of", [value], real(-1))
        else:
            midnight = cal.make(d.year - 1900, d.month - 1, d.day, 0, 0, 0)
            row("date_date_of", [value], real(date_value(-1 if midnight is None else midnight)))
            on_epoch_day = cal.make(70, 0, 1, d.hour, d.minute, d.second)
            row("date_time_of", [value], real(date_value(-1 if on_epoch_day is None else on_epoch_day)))
        for builtin, form in [("date_datetime_string", "%c"), ("date_date_string", "%x"), ("date_time_string", "%X")]:
            row(builtin, [value], "s " + ("invalid time" if d is None else time.strftime(form, d.timetuple())))
        for unit in INCREMENTS:
            for amount in AMOUNTS:
                row(f"date_inc_{unit}", [value, amount], real(increment(cal, d, unit, amount)))
    return rows


def mode_free_cases():
    """Validation, spans, comparisons and date_create_time: the same in every zone and mode."""
    rows = []

    def row(builtin, args, expected):
        for zone in ZONES:
            for mode in MODES:
                rows.append("\t".join([zone, mode, builtin, " ".join(repr(a) for a in args), expected]))

    def valid_date(y, m, d):
        try:
            datetime(y, m, d)
        except ValueError:
            return False
        return y >= 1970

    def valid_time(h, m, s):
        try:
            clock_time(h, m, s)
        except ValueError:
            return False
        return True

    dates = [(2000, 2, 29), (2100, 2, 29), (2000, 2, 30), (1969, 12, 31), (2000, 13, 1), (2000, 1, 0),
             (1970, 1, 1), (2023, 4, 31), (2023, 4, 30), (9999, 12, 31), (2024, 0, 10), (2024, -1, 10)]
    times = [(23, 59, 59), (24, 0, 0), (-1, 0, 0), (0, 60, 0), (0, 0, 60), (0, 0, -1), (0, 0, 0), (12, -1, 0)]
    for date in dates:
        row("date_valid_date", date, boolean(valid_date(*date)))
    for t in times:
        row("date_valid_time", t, boolean(valid_time(*t)))
    for date in dates[:6]:
        for t in times[:4]:
            row("date_valid_datetime", date + t, boolean(valid_date(*date) and valid_time(*t)))

    pairs = [(25569.0, 25599.4375), (25599.4375, 25569.0), (44000.25, 44000.75), (44000.75, 44000.25),
             (30000.0, 30000.0), (25569.9, 25569.1), (25569.1, 25569.9), (45000.5, 45365.75), (-1.25, 2.5)]
    for d1, d2 in pairs:
        diff = d1 - d2
        row("date_year_span", [d1, d2], real(abs(diff * (1 / 365.25))))
        row("date_month_span", [d1, d2], real(abs(diff * (12 / 365.25))))
        row("date_week_span", [d1, d2], real(abs(diff * (1 / 7))))
        row("date_day_span", [d1, d2], real(max(d1, d2) - min(d1, d2)))
        row("date_hour_span", [d1, d2], real(abs(diff * 24)))
        row("date_minute_span", [d1, d2], real(abs(diff * 1440)))
        row("date_second_span", [d1, d2], real(abs(diff * 86400)))

    def sign(a, b):
        return 0 if a == b else 1 if a > b else -1

    def whole_day(v):
        if math.isnan(v):
            return 0
        return max(-2**31, min(2**31 - 1, math.trunc(v))) if math.isfinite(v) else (2**31 - 1 if v > 0 else -2**31)

    def fraction(v):
        return v - math.trunc(v) if math.isfinite(v) else float("nan")

    nan, inf = float("nan"), float("inf")
    compare_pairs = pairs + [(nan, 1.0), (1.0, nan), (inf, 5.5), (-inf, 5.5), (3e9, 3.5e9), (-3e9, -3.5e9),
                             (-0.5, 0.25), (25569.000005787037, 25569.00000578704)]
    for d1, d2 in compare_pairs:
        row("date_compare_datetime", [d1, d2], real(sign(d1, d2)))
        row("date_compare_date", [d1, d2], real(sign(whole_day(d1), whole_day(d2))))
        f1, f2 = fraction(d1), fraction(d2)
        row("date_compare_time", [d1, d2], real(0 if f1 == f2 else 1 if f1 > f2 else -1))

    # A time of day on day 0, 1899-12-30: the half second and the fraction date_time_of gives in UTC.
    for h, m, s in [(6, 0, 0), (0, 0, 0), (23, 59, 59), (12, 30, 15), (25, 0, 0), (0, 90, 0), (-1, 0, 0)]:
        seconds = h * 3600 + m * 60 + s
        row("date_create_time", [h, m, s], real(date_value(seconds) - EPOCH_DAY))
    return rows


def all_cases():
    locale.setlocale(locale.LC_ALL, "C")
    lines = []
    for zone in ZONES:
        for mode in MODES:
            lines += cases_for(zone, mode)
    lines += mode_free_cases()
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w") as f:
        f.write(all_cases())
