// A native library for the loader and external-function tests: functions of the calling shapes scripts
// use, each counting its calls so that a test can see whether a call happened.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int calls = 0;
std::string text_result;

const char* Keep(std::string text) {
  text_result = std::move(text);
  return text_result.c_str();
}

}  // namespace

extern "C" {

double extn_calls() { return calls; }

// (text, real) -> text
const char* extn_repeat(const char* text, double times) {
  ++calls;
  std::string out;
  for (int i = 0; i < static_cast<int>(times); ++i) out += text;
  return Keep(out);
}

// (real, real, real, real) -> real: the digits in argument order.
double extn_digits(double a, double b, double c, double d) {
  ++calls;
  return a * 1000 + b * 100 + c * 10 + d;
}

// (real, text, real, text) -> text
const char* extn_mixed(double a, const char* s, double b, const char* t) {
  ++calls;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%g%s%g%s", a, s, b, t);
  return Keep(buffer);
}

// (text) -> real: the text's length, -2 for a null pointer.
double extn_length(const char* text) {
  ++calls;
  return text == nullptr ? -2 : static_cast<double>(std::strlen(text));
}

// () -> text: a null pointer.
const char* extn_null_text() {
  ++calls;
  return nullptr;
}

// 16 reals -> real: the sum of each argument times its position from 1.
double extn_weighted16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                       double a9, double a10, double a11, double a12, double a13, double a14, double a15,
                       double a16) {
  ++calls;
  const double a[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  double sum = 0;
  for (int i = 0; i < 16; ++i) sum += (i + 1) * a[i];
  return sum;
}

// 16 reals -> text: the arguments in order, joined by ",".
const char* extn_list16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                        double a9, double a10, double a11, double a12, double a13, double a14, double a15,
                        double a16) {
  ++calls;
  const double a[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  std::string out;
  for (int i = 0; i < 16; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%g", i == 0 ? "" : ",", a[i]);
    out += number;
  }
  return Keep(out);
}

}  // extern "C"
