// Whole-text number parsers over the C library's conversions in the "C" locale.
#include "core/text_parsers.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zt {
namespace {

// The prefix, when present, must stand first: no sign or space before it.
int PrefixBase(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return 16;
  if (text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) return 2;
  return 10;
}

// strtoll/strtol with the prefix rule; the value saturates as the C library's does.
template <class T>
std::optional<T> ParseInteger(const char* text, long long min, long long max) {
  const int base = PrefixBase(text);
  const char* start = base == 10 ? text : text + 2;
  if (base != 10 && (*start == 0 || *start == ' ' || *start == '+' || *start == '-')) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(start, &end, base);
  if (end == start || *end != 0) return std::nullopt;
  if (v < min) v = min;
  if (v > max) v = max;
  return static_cast<T>(v);
}

// The C locale's strtod, whatever locale the process has set.
double StrtodC(const char* text, char** end) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);  // process-wide, made once, never changed
  return strtod_l(text, end, c_locale);
}

}  // namespace

std::optional<double> TryParseReal(const char* text) {
  if (PrefixBase(text) != 10) {
    const auto v = ParseInteger<int64_t>(text, LLONG_MIN, LLONG_MAX);
    if (!v) return std::nullopt;
    return static_cast<double>(*v);
  }
  char* end = nullptr;
  const double d = StrtodC(text, &end);
  if (end == text || *end != 0) return std::nullopt;
  return d;
}

std::optional<float> TryParseFloat(const char* text) {
  const auto d = TryParseReal(text);
  if (!d) return std::nullopt;
  return static_cast<float>(*d);
}

std::optional<int32_t> TryParseInt32(const char* text) {
  // strtol on this platform is 64-bit; clamp as a 32-bit long would.
  return ParseInteger<int32_t>(text, INT32_MIN, INT32_MAX);
}

std::optional<int64_t> TryParseInt64(const char* text) { return ParseInteger<int64_t>(text, LLONG_MIN, LLONG_MAX); }

std::optional<bool> TryParseBool(const char* text) {
  if (const auto d = TryParseReal(text)) return *d > 0.5;
  if (strcasecmp(text, "true") == 0) return true;
  if (strcasecmp(text, "false") == 0) return false;
  return std::nullopt;
}

}  // namespace zt
