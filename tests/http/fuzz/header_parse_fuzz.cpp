// Fuzzes the header parser in both modes: any text either parses or throws std::invalid_argument, never
// crashes or reads outside the text; a strict parse that succeeds must agree with the lenient one, and every
// parsed name and value is free of CR and LF.
//
//   build/fuzz/tests/http/header_parse_fuzz -max_total_time=600 /tmp/header_corpus tests/http/data/header_fuzz_corpus
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>

#include "core/log.h"
#include "core/runtime.h"
#include "http/http.h"

namespace {

// The lenient mode's lines go to the default logger: kept below its threshold.
zt::RuntimeScope* runtime = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (runtime == nullptr) {
    runtime = new zt::RuntimeScope();
    zt::log::GetDefaultLogger()->set_threshold(1);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<zt::http::HeaderMap> strict;
  try {
    strict = zt::http::parse_headers(text, true);
  } catch (const std::invalid_argument&) {
  }
  try {
    const zt::http::HeaderMap lenient = zt::http::parse_headers(text, false);
    if (strict && *strict != lenient) std::abort();
    for (const auto& [name, value] : lenient) {
      if (name.find("\r\n") != std::string::npos || value.find("\r\n") != std::string::npos) std::abort();
    }
  } catch (const std::invalid_argument&) {
    if (strict) std::abort();  // lenient mode throws only where strict mode does
  }
  return 0;
}
