#!/usr/bin/env python3
"""The program runs a module that calls the date family, under TZ=UTC and TZ=America/St_Johns, with the German
locale compiled by localedef into a folder of the test's own: fields, texts and the time-zone mode against
Python's datetime, zoneinfo and strftime; then the arity and creation errors end a run with their texts."""
import functools
import locale
import os
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
assemble = functools.partial(program_checks.assemble, ztasm)


def module():
    """A start-up function that calls builtins in order."""
    return ZtirFunction("main", registers=("f", "t", "d", "e", "v"), arguments=6, prefix="#c")


def text(m):
    return ".startup main\n" + m.text()


def shown(stderr):
    values = {}
    for line in stderr.splitlines():
        if "=" in line:
            label, _, value = line.partition("=")
            values[label.strip()] = value
    return values


def run(module, zone, environment, *options):
    env = dict(os.environ, TZ=zone, **environment)
    return subprocess.run([tessalune, "--nowad", *options, "--interpret", module], capture_output=True, encoding="utf-8",
                          timeout=60, env=env)


with tempfile.TemporaryDirectory() as folder:
    locales = os.path.join(folder, "locales")
    os.mkdir(locales)
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")], check=True,
                   capture_output=True)
    german = {"LOCPATH": locales, "LC_ALL": "de_DE.UTF-8"}

    m = module()
    m.call_global("date_create_datetime", 2021, 1, 31, 10, 20, 30, into="%d")
    m.call_global("date_inc_month", "%d", 1, into="%e")
    for field in ["year", "month", "day", "hour", "minute", "weekday", "day_of_year"]:
        m.call_global(f"date_get_{field}", "%e", into="%v")
        m.log(f"local_{field}", "%v")
    m.call_global("date_date_string", "%e", into="%v")
    m.log("date_string", "%v")
    m.call_global("date_datetime_string", "%e", into="%v")
    m.log("datetime_string", "%v")
    m.call_global("date_is_today", "%e", into="%v")
    m.log("is_today", "%v")
    m.call_global("date_set_timezone", 1, into="%t")
    m.call_global("date_get_timezone", into="%v")
    m.log("timezone", "%v")
    for field in ["day", "hour", "minute"]:
        m.call_global(f"date_get_{field}", "%e", into="%v")
        m.log(f"utc_{field}", "%v")
    m.load("%v", "@current_year")
    m.log("current_year", "%v")
    m.call_global("date_current_datetime", into="%d")
    m.call_global("date_is_today", "%d", into="%v")
    m.log("now_is_today", "%v")
    fields = assemble(folder, "fields", text(m))

    for zone in ["UTC", "America/St_Johns"]:
        # (--debugger now makes the program wait paused for an IDE; the debugger's own tests run it with one.)
        for options in [()]:
            name = f"{zone} {' '.join(options)}"
            r = run(fields, zone, german, *options)
            check(f"{name}: module runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
            got = shown(r.stderr)

            # 31 January plus a month is 3 March, at the same wall-clock time in the zone.
            wall = datetime(2021, 3, 3, 10, 20, 30, tzinfo=ZoneInfo(zone))
            utc = wall.astimezone(timezone.utc)
            expected = {
                "local_year": "2021", "local_month": "3", "local_day": "3", "local_hour": "10",
                "local_minute": "20", "local_weekday": str(wall.isoweekday() % 7),
                "local_day_of_year": str(wall.timetuple().tm_yday), "timezone": "1", "utc_day": str(utc.day),
                "utc_hour": str(utc.hour), "utc_minute": str(utc.minute), "current_year": str(
                    datetime.now(timezone.utc).year),
            }
            os.environ.update(german, TZ=zone)
            time.tzset()
            locale.setlocale(locale.LC_ALL, "")
            split = time.localtime(int(wall.timestamp()))
            expected["date_string"] = time.strftime("%x", split)
            expected["datetime_string"] = time.strftime("%c", split)
            locale.setlocale(locale.LC_ALL, "C")
            check("German date text", expected["date_string"] == "03.03.2021", expected["date_string"])
            for label, value in expected.items():
                check(f"{name}: {label}", got.get(label) == value, f"got {got.get(label)!r}, expected {value!r}")
            check(f"{name}: a date of 2021 is not today", got.get("is_today") in ("0", "false"), got.get("is_today"))
            check(f"{name}: now is today", got.get("now_is_today") in ("1", "true"), got.get("now_is_today"))

    m = module()
    m.call_global("date_create_date", 2024, 2, into="%d")
    arity = assemble(folder, "arity", text(m))
    r = run(arity, "UTC", {})
    check("too few arguments end the run", r.returncode == 1, f"exit {r.returncode}")
    check("the arity error's text", "at least 3 arguments required in call to 'date_create_date', got 2" in r.stderr,
          r.stderr)

    # In local mode, midnight of 1 January 1970 in a zone ahead of UTC is before the first time value.
    m = module()
    m.call_global("date_create_date", 1970, 1, 1, into="%d")
    early = assemble(folder, "early", text(m))
    r = run(early, "Europe/Berlin", {})
    check("a date before 1970 ends the run", r.returncode == 1, f"exit {r.returncode}")
    check("the creation error's text",
          "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect" in r.stderr, r.stderr)
    r = run(early, "America/St_Johns", {})
    check("behind UTC, 1 January 1970 is a date", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
