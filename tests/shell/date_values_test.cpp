// Date values without scripts: the conversions at the ends of the fixed range, the month folding that the
// make checks, and inputs no calendar field can hold. Values are worked out by hand (t / 86400 + 25569).
#include "timing/date_values.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zt {
namespace {

constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every test here reads calendar fields in UTC, also in local mode.
class DateValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }
  std::string saved_;
};

TEST_F(DateValuesTest, TimeAndDateValueConversions) {
  EXPECT_EQ(TimeToDateValue(0), 25569.00000578704);
  EXPECT_EQ(TimeToDateValue(-1), 25568.99999421296);
  EXPECT_EQ(TimeToDateValue(86400), 25570.00000578704);
  struct Row {
    double date;
    int64_t time;
  };
  const Row rows[] = {
      {25569.00000578704, 0},       // 1970-01-01 00:00:00, not a moment in 2040
      {25569.00009, 7},             // 7.776 s
      {25568.99991, -7},            // truncated toward zero
      {25568.99999421296, 0},       // -0.5 s reads as 0: the half second and the truncation
      {25569.5, 43'200},
      {25568.5, -43'200},
      {402134.0, 32'535'216'000},   // 3001-01-01
      {kNaN, kLowest},
      {kInf, kHighest},
      {-kInf, kLowest},
      {1e300, kHighest},
      {-1e300, kLowest},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    EXPECT_EQ(DateValueToTime(row.date), row.time);
  }
}

TEST_F(DateValuesTest, SplitsSucceedOnlyWithinTheirModesRange) {
  struct Row {
    int64_t time;
    TimeZoneMode mode;
    int year, month, day, hour, minute, second;  // year 0: the split fails
  };
  const Row rows[] = {
      {-1, TimeZoneMode::Local, 0, 0, 0, 0, 0, 0},
      {0, TimeZoneMode::Local, 1970, 1, 1, 0, 0, 0},
      {32'535'244'799, TimeZoneMode::Local, 3001, 1, 1, 7, 59, 59},
      {32'535'244'800, TimeZoneMode::Local, 0, 0, 0, 0, 0, 0},
      {-43'201, TimeZoneMode::Utc, 0, 0, 0, 0, 0, 0},
      {-43'200, TimeZoneMode::Utc, 1969, 12, 31, 12, 0, 0},
      {-1, TimeZoneMode::Utc, 1969, 12, 31, 23, 59, 59},
      {32'535'291'599, TimeZoneMode::Utc, 3001, 1, 1, 20, 59, 59},
      {32'535'291'600, TimeZoneMode::Utc, 0, 0, 0, 0, 0, 0},
      {kLowest, TimeZoneMode::Utc, 0, 0, 0, 0, 0, 0},
      {kHighest, TimeZoneMode::Local, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.time << " mode " << static_cast<int>(row.mode));
    const std::optional<std::tm> fields = SplitTime(row.time, row.mode);
    ASSERT_EQ(fields.has_value(), row.year != 0);
    if (!fields) continue;
    EXPECT_EQ(FieldOf(*fields, DateField::Year), row.year);
    EXPECT_EQ(FieldOf(*fields, DateField::Month), row.month);
    EXPECT_EQ(FieldOf(*fields, DateField::Day), row.day);
    EXPECT_EQ(FieldOf(*fields, DateField::Hour), row.hour);
    EXPECT_EQ(FieldOf(*fields, DateField::Minute), row.minute);
    EXPECT_EQ(FieldOf(*fields, DateField::Second), row.second);
  }
}

// tm_year must lie in 69 ... 1101 both as given and with the months folded in.
TEST_F(DateValuesTest, MakeChecksTheYearBeforeAndAfterFoldingMonths) {
  struct Row {
    int tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec;
    TimeZoneMode mode;
    int64_t time;
  };
  const Row rows[] = {
      {68, 12, 1, 0, 0, 0, TimeZoneMode::Utc, -1},     // folds to 1970, but 68 is refused first
      {69, 12, 1, 0, 0, 0, TimeZoneMode::Utc, 0},      // 1969 month 13 is January 1970
      {69, -1, 1, 0, 0, 0, TimeZoneMode::Utc, -1},     // folds to 1968
      {1101, 0, 1, 0, 0, 0, TimeZoneMode::Utc, 32'535'216'000},
      {1101, 12, 1, 0, 0, 0, TimeZoneMode::Utc, -1},   // folds to 3002
      {1102, -12, 1, 0, 0, 0, TimeZoneMode::Utc, -1},  // would fold back into 3001
      {69, 11, 31, 23, 59, 59, TimeZoneMode::Utc, -1}, // the time value -1 itself
      {69, 11, 31, 23, 59, 58, TimeZoneMode::Utc, -2},
      {69, 11, 31, 23, 59, 58, TimeZoneMode::Local, -1},
      {70, 0, 1, 0, 0, 0, TimeZoneMode::Local, 0},
      {1101, 0, 1, 7, 59, 59, TimeZoneMode::Local, 32'535'244'799},
      {1101, 0, 1, 8, 0, 0, TimeZoneMode::Local, -1},
      {100, 0, std::numeric_limits<int>::max(), 0, 0, 0, TimeZoneMode::Utc, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.tm_year << "/" << row.tm_mon << "/" << row.tm_mday << " "
                                      << row.tm_hour << ":" << row.tm_min << ":" << row.tm_sec);
    std::tm fields{};
    fields.tm_year = row.tm_year;
    fields.tm_mon = row.tm_mon;
    fields.tm_mday = row.tm_mday;
    fields.tm_hour = row.tm_hour;
    fields.tm_min = row.tm_min;
    fields.tm_sec = row.tm_sec;
    fields.tm_isdst = -1;
    EXPECT_EQ(MakeTime(fields, row.mode), row.time);
  }
}

// Amounts and fields that no calendar field can hold make no date, and do not reach an undefined conversion.
TEST_F(DateValuesTest, UnrepresentableAmountsAndFieldsFail) {
  const double date = TimeToDateValue(1'000'000'000);
  const double failed = TimeToDateValue(-1);
  for (double amount : {kNaN, kInf, -kInf, 1e10, -3e9}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(IncrementDate(date, CalendarUnit::Day, amount, TimeZoneMode::Utc), failed);
    EXPECT_EQ(IncrementDate(date, CalendarUnit::Week, amount, TimeZoneMode::Utc), failed);
  }
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  const int32_t highest = std::numeric_limits<int32_t>::max();
  EXPECT_FALSE(CreateDateValue(2000, lowest, 1, 0, 0, 0, TimeZoneMode::Utc));
  EXPECT_FALSE(CreateDateValue(lowest, 1, 1, 0, 0, 0, TimeZoneMode::Utc));
  EXPECT_FALSE(CreateDateValue(highest, 1, 1, 0, 0, 0, TimeZoneMode::Utc));
  EXPECT_FALSE(CreateDateValue(2000, highest, highest, highest, highest, highest, TimeZoneMode::Local));
  EXPECT_FALSE(IsValidDate(2000, lowest, 1));
  EXPECT_FALSE(IsValidTime(lowest, 0, 0));
  EXPECT_EQ(CreateTimeOfDay(highest, highest, highest),
            TimeToDateValue(int64_t{highest} * 3661) - kUnixEpochDay);
}

}  // namespace
}  // namespace zt
