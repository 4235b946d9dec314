// Atlas text: pages, each a name line followed by "key: values" lines, and regions, each a name line followed
// by indented "key: values" lines. A blank line ends a page's regions.
#include <charconv>
#include <cmath>

#include "skeleton/skeleton.h"

namespace zt::skeleton {
namespace {

// Reads atlas text into pages and regions, and works out where each region lies on its page as
// texture coordinates. ReadAtlas goes line by line, keeping the current page and region as its
// state; Trim, Values and the integer parsers take each line apart. Only when all lines are read
// does it check the regions against their pages, since page sizes must be known, and then calls
// FitRegionsToPages. A failure at any point gives null and, if the caller passed an error string,
// a message with the line number reached.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits "a, b, c" into trimmed values.
std::vector<std::string_view> Values(std::string_view s) {
  // The result has at least one entry, even for empty input, so callers may read values[0] without
  // a size check. The views point into the caller's text. "a,,b" gives three entries, the middle
  // one empty.
  std::vector<std::string_view> out;
  while (true) {
    const size_t comma = s.find(',');
    out.push_back(Trim(s.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return out;
}

bool ParseInt(std::string_view s, int* out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // The whole text must be used up: "12px" is refused although its digits parse, and by then *out
  // already holds 12. Use *out only after true.
  return ec == std::errc() && end == s.data() + s.size();
}

// The count must match exactly, so surplus values fail just as missing ones do. Entries before a
// bad one are already written, which is why ReadAtlas parses into a scratch array and copies from
// it only on success.
bool ParseInts(const std::vector<std::string_view>& values, size_t count, int* out) {
  if (values.size() != count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!ParseInt(values[i], &out[i])) return false;
  return true;
}

}  // namespace

// A linear search in file order, so of two regions with the same name the first is found. The
// pointer goes stale when the regions vector grows.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  for (const AtlasRegion& r : regions)
    if (r.name == name) return &r;
  return nullptr;
}

std::unique_ptr<Atlas> ReadAtlas(std::string_view text, std::string* error) {
  auto atlas = std::make_unique<Atlas>();
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  bool have_xy = false, have_size = false;
  int line_number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "atlas line " + std::to_string(line_number) + ": " + why;
    return nullptr;
  };
  // Fills in what a region's keys left out, once the region is complete.
  auto finish_region = [&]() -> bool {
    if (!region) return true;
    if (!have_xy || !have_size) return false;
    // Only a region with both original sizes at zero takes its packed size; one zero beside a
    // nonzero value is kept.
    if (region->original_width == 0 && region->original_height == 0) {
      region->original_width = region->width;
      region->original_height = region->height;
    }
    region = nullptr;
    return true;
  };
  size_t pos = 0;
  // The test admits pos == text.size(), so text ending in a newline gets one last empty line,
  // which the break below ends. Without that newline, pos moves to size + 1 and the loop stops
  // here.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view raw = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line_number;
    const std::string_view line = Trim(raw);
    if (line.empty()) {
      if (!finish_region()) return fail("region without xy and size");
      // With no current page, the next name line opens a page instead of a region.
      page = nullptr;
      if (eol == text.size()) break;
      continue;
    }
    const size_t colon = line.find(':');
    // A line without a colon is a name, so a name that contains one would be read as a key.
    if (colon == std::string_view::npos) {
      if (!finish_region()) return fail("region without xy and size");
      if (!page) {
        atlas->pages.push_back(AtlasPage{});
        page = &atlas->pages.back();
        page->name = std::string(line);
      } else {
        atlas->regions.push_back(AtlasRegion{});
        region = &atlas->regions.back();
        region->name = std::string(line);
        // An index rather than a pointer, because the pages vector may still grow.
        region->page = static_cast<int>(atlas->pages.size() - 1);
        // Cleared per region, or the previous region's keys would satisfy the check for this one.
        have_xy = have_size = false;
      }
      if (eol == text.size()) break;
      continue;
    }
    const std::string_view key = Trim(line.substr(0, colon));
    const std::vector<std::string_view> values = Values(line.substr(colon + 1));
    int n[4] = {};
    // Once a page has its first region, keys go to the region, so "size" means the page's size
    // only before that.
    if (region) {
      if (key == "rotate") {
        if (values[0] == "true" || values[0] == "90") region->rotate = true;
        else if (values[0] == "false" || values[0] == "0") region->rotate = false;
        else return fail("rotate must be true, false, 0 or 90");
      } else if (key == "xy") {
        if (!ParseInts(values, 2, n)) return fail("xy needs two integers");
        region->x = n[0], region->y = n[1], have_xy = true;
      } else if (key == "size") {
        if (!ParseInts(values, 2, n) || n[0] < 0 || n[1] < 0) return fail("size needs two integers >= 0");
        region->width = n[0], region->height = n[1], have_size = true;
      } else if (key == "bounds") {
        if (!ParseInts(values, 4, n) || n[2] < 0 || n[3] < 0) return fail("bounds needs four integers");
        region->x = n[0], region->y = n[1], region->width = n[2], region->height = n[3];
        have_xy = have_size = true;
      } else if (key == "orig") {
        if (!ParseInts(values, 2, n)) return fail("orig needs two integers");
        region->original_width = n[0], region->original_height = n[1];
      } else if (key == "offset") {
        if (!ParseInts(values, 2, n)) return fail("offset needs two integers");
        region->offset_x = n[0], region->offset_y = n[1];
      } else if (key == "offsets") {
        if (!ParseInts(values, 4, n)) return fail("offsets needs four integers");
        region->offset_x = n[0], region->offset_y = n[1];
        region->original_width = n[2], region->original_height = n[3];
      }
      // Other region keys (index, split, pad) are read past.
      continue;
    }
    if (!page) return fail("a key outside any page");
    if (key == "size") {
      if (!ParseInts(values, 2, n) || n[0] < 0 || n[1] < 0) return fail("page size needs two integers >= 0");
      page->width = n[0], page->height = n[1];
    } else if (key == "pma") {
      page->premultiplied = values[0] == "true";
    }
    // format, filter and repeat are read past: every page is one RGBA texture.
  }
  if (!finish_region()) return fail("region without xy and size");
  if (atlas->pages.empty()) return fail("no pages");
  // These checks run after the last line, so their messages carry that line's number.
  for (const AtlasRegion& r : atlas->regions) {
    const AtlasPage& p = atlas->pages[static_cast<size_t>(r.page)];
    // The packed rectangle of a rotated region has its sides swapped: a 30x10 region takes 10
    // columns and 30 rows. A page dimension of 0 counts as unknown and is not checked.
    const int w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    if (r.x < 0 || r.y < 0 || (p.width > 0 && r.x + w > p.width) || (p.height > 0 && r.y + h > p.height))
      return fail("region \"" + r.name + "\" lies outside its page");
  }
  FitRegionsToPages(*atlas);
  return atlas;
}

void FitRegionsToPages(Atlas& atlas) {
  for (AtlasRegion& r : atlas.regions) {
    const AtlasPage& p = atlas.pages[static_cast<size_t>(r.page)];
    // Avoids a division by zero and leaves the region's coordinates as they were; a later call,
    // once the page has a size, fills them in.
    if (p.width <= 0 || p.height <= 0) continue;
    const int w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    // For a 30x10 rotated region at x 5 on a page 100 wide, u is 0.05 and u2 is (5 + 10) / 100 =
    // 0.15.
    r.u = static_cast<float>(r.x) / static_cast<float>(p.width);
    r.v = static_cast<float>(r.y) / static_cast<float>(p.height);
    r.u2 = static_cast<float>(r.x + w) / static_cast<float>(p.width);
    r.v2 = static_cast<float>(r.y + h) / static_cast<float>(p.height);
  }
}

}  // namespace zt::skeleton
