// Comparing a drawn frame with its reference picture through ImageMagick's compare, as
// tests/support/frame_compare.py does for the script tests.
#pragma once

#include <string>
#include <string_view>

namespace zt::testing {

// How many pixels of the two pictures differ by more than `fuzz` (compare -metric AE -fuzz 1%), as compare
// prints the count: "0" when they match. When compare cannot read a picture or does not run, its message and
// the failure, never "0".
std::string PixelsDiffering(const std::string& actual, const std::string& expected, std::string_view fuzz = "1%");

}  // namespace zt::testing
