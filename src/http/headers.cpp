// Header maps and the header parser.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/log.h"
#include "http/http.h"

namespace zt::http {
namespace {

// Bytes below 0x80 lowered; the others compare as signed, so they order before every ASCII byte.
int FoldedByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return static_cast<signed char>(c);
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

constexpr std::string_view kNameBytes =
    "!#$%&'*+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz|~";

bool IsNameByte(char c) { return kNameBytes.find(c) != std::string_view::npos; }
bool IsValueByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == ' ' || byte == '\t' || (byte >= 0x21 && byte <= 0x7E);
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Checks one part of a line; strict mode throws at the first bad byte, lenient mode logs it and stops looking.
template <class Allowed>
void CheckBytes(std::string_view part, size_t offset, const char* what, bool strict, Allowed allowed) {
  for (size_t i = 0; i < part.size(); ++i) {
    if (allowed(part[i])) continue;
    const std::string problem = fmt::format("Invalid character (byte value {}) in header {} at byte offset {}",
                                            static_cast<unsigned char>(part[i]), what, offset + i);
    if (strict) throw std::invalid_argument(problem);
    log::GetDefaultLogger()->Log(log::Level::Verbose, "zt::http::parse_headers: {}\n", problem);
    return;
  }
}

}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int x = FoldedByte(a[i]);
    const int y = FoldedByte(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

HeaderMap parse_headers(std::string_view text, bool strict) {
  HeaderMap headers;
  size_t offset = 0;
  bool first = true;
  while (offset < text.size() || (first && !text.empty())) {
    const size_t end = text.find("\r\n", offset);
    const size_t line_end = end == std::string_view::npos ? text.size() : end;
    const size_t next = end == std::string_view::npos ? text.size() : end + 2;
    const std::string_view line = text.substr(offset, line_end - offset);
    if (!first && !line.empty() && IsBlank(line[0])) {
      throw std::invalid_argument(
          fmt::format("Obsolete RFC2616-style header continuation line found at byte offset {}", offset));
    }
    first = false;
    const size_t colon = line.empty() ? std::string_view::npos : line.find(':', 1);
    if (colon == std::string_view::npos) {
      if (strict && (!line.empty() || next < text.size())) {
        throw std::invalid_argument(fmt::format("Invalid header line at byte offset {}", offset));
      }
      offset = next;
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    size_t value_begin = colon + 1;
    while (value_begin < line.size() && IsBlank(line[value_begin])) ++value_begin;
    size_t value_end = line.size();
    while (value_end > value_begin && IsBlank(line[value_end - 1])) --value_end;
    const std::string_view value = line.substr(value_begin, value_end - value_begin);
    CheckBytes(name, offset, "name", strict, IsNameByte);
    CheckBytes(value, offset + value_begin, "value", strict, IsValueByte);
    if (const auto found = headers.find(name); found != headers.end()) {
      found->second.append(",").append(value);
    } else {
      headers.emplace(std::string(name), std::string(value));
    }
    offset = next;
  }
  return headers;
}

std::optional<uint32_t> ParseContentLength(std::string_view value) {
  size_t i = 0;
  uint64_t number = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    number = number * 10 + static_cast<uint64_t>(value[i] - '0');
    if (number > UINT32_MAX) return std::nullopt;
    ++i;
  }
  if (i == 0) return std::nullopt;
  return static_cast<uint32_t>(number);
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsNameByte); }

std::string EscapedText(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += fmt::format("\\x{:02X}", byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::optional<std::string> ContentLengthFault(const HeaderMap& headers) {
  if (headers.contains("Transfer-Encoding")) return std::nullopt;
  const auto found = headers.find("Content-Length");
  if (found == headers.end()) return std::nullopt;
  // Repeated fields arrive joined by ',' (parse_headers), as a list in one field would.
  const std::string_view value = found->second;
  std::optional<uint64_t> first;
  size_t start = 0;
  while (start <= value.size()) {
    const size_t comma = std::min(value.find(',', start), value.size());
    std::string_view item = value.substr(start, comma - start);
    while (!item.empty() && IsBlank(item.front())) item.remove_prefix(1);
    while (!item.empty() && IsBlank(item.back())) item.remove_suffix(1);
    uint64_t number = 0;
    bool digits = !item.empty();
    for (const char c : item) {
      const auto digit = static_cast<uint64_t>(c - '0');
      if (c < '0' || c > '9' || number > (std::numeric_limits<int64_t>::max() - digit) / 10) {
        digits = false;
        break;
      }
      number = number * 10 + digit;
    }
    if (!digits) return fmt::format("invalid Content-Length \"{}\"", EscapedText(value));
    if (first && *first != number) return fmt::format("conflicting Content-Length values \"{}\"", EscapedText(value));
    first = number;
    start = comma + 1;
  }
  return std::nullopt;
}

}  // namespace zt::http
