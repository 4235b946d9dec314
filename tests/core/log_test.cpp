/*
 * Checks the path of a message through the logger: it is compared with the threshold, then
 * formatted, then handed to the sinks in the order they were added. Three tests record what their
 * own sinks receive in a local vector. The other two use the shared default logger, one capturing
 * standard error and one asking for it from eight threads.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zt::log {
namespace {

struct Recorded {
  std::string sink;
  std::string text;
  int32_t level;
};

class RecordingSink : public Sink {
 public:
  // The vector is not owned and must outlive the sink, so the tests declare it before the logger.
  RecordingSink(std::string name, std::vector<Recorded>* out) : name_(std::move(name)), out_(out) {}
  // Copies the text by pointer and length, so the record stays valid after the call and needs no
  // closing NUL.
  void Log(const Message& m) override { out_->push_back({name_, std::string(m.text, m.length), m.level}); }
  void Flush() override {}

 private:
  std::string name_;
  std::vector<Recorded>* out_;
};

// Counts how often it is formatted: a dropped message must never reach the formatter.
struct CountingText {
  // A pointer, so that the const conversion can count and copies of this object add to the same
  // total.
  int* count;
  operator std::string_view() const {
    ++*count;
    return "counted";
  }
};

TEST(Logger, ThresholdDropsBeforeFormatting) {
  std::vector<Recorded> got;
  Logger logger("test");
  logger.AddSink(std::make_shared<RecordingSink>("a", &got));
  ASSERT_EQ(logger.threshold(), 4);

  int formatted = 0;
  logger.Log(log::Level::Verbose, "{}", CountingText{&formatted});
  EXPECT_EQ(formatted, 0);
  // A bad format text above the threshold is never looked at.
  EXPECT_NO_THROW(logger.Log(log::Level::Verbose, "{:q}", 1));
  EXPECT_TRUE(got.empty());

  // The threshold is inclusive: levels 1 to 4 all pass, and the fourth record is L4.
  for (int level = 1; level <= 4; ++level) logger.Log(static_cast<log::Level>(level), "L{}", level);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].text, "L4");
  EXPECT_EQ(got[3].level, 4);
}

TEST(Logger, SinksReceiveSameBytesInOrderAdded) {
  std::vector<Recorded> got;
  Logger logger("");
  logger.AddSink(std::make_shared<RecordingSink>("first", &got));
  logger.AddSink(std::make_shared<RecordingSink>("second", &got));
  logger.Log(log::Level::Error, "Could not open file {} for writing\n", std::string("save.dat"));
  logger.Log(log::Level::Warning, "{1}|{0} {2:08x}", 7u, -2, 255);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].sink, "first");
  EXPECT_EQ(got[1].sink, "second");
  EXPECT_EQ(got[0].text, "Could not open file save.dat for writing\n");
  EXPECT_EQ(got[1].text, got[0].text);
  // got[1] is the second sink's copy of the first message, so 2 is the number of Level::Error.
  EXPECT_EQ(got[1].level, 2);
  EXPECT_EQ(got[2].text, "-2|7 000000ff");
}

TEST(Logger, FormatErrorRaisesAndNoSinkWrites) {
  std::vector<Recorded> got;
  Logger logger("");
  logger.AddSink(std::make_shared<RecordingSink>("a", &got));
  EXPECT_THROW(logger.Log(log::Level::Error, "{} {}", 1), std::runtime_error);  // argument not found
  EXPECT_THROW(logger.Log(log::Level::Error, "{", 1), std::runtime_error);      // invalid format string
  EXPECT_TRUE(got.empty());
}

TEST(Logger, ConsoleSinkWritesExactBytesToStandardError) {
  testing::internal::CaptureStderr();
  auto logger = GetDefaultLogger();
  logger->Log(log::Level::Info, "Loading WAD: {}\n", "game.wad");
  logger->Log(log::Level::Info, "no newline ");
  logger->Log(log::Level::Notice, "Deprecated: {}", "x");
  logger->Log(log::Level::Verbose, "verbose is dropped\n");
  LogVerbose("also dropped");
  LogError("error {}\n", "text");
  zt::LogInfoText("{} stays literal\n");
  // Nothing is put between messages: "no newline " runs straight into "Deprecated: x", and that
  // into "error text".
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Loading WAD: game.wad\nno newline Deprecated: xerror text\n{} stays literal\n");
}

TEST(Logger, DefaultLoggerIsOneInstanceAcrossThreads) {
  std::vector<std::shared_ptr<Logger>> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector sized beforehand, so no lock is needed; i is
  // captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = GetDefaultLogger(); });
  for (auto& t : threads) t.join();
  for (const auto& l : seen) EXPECT_EQ(l.get(), seen[0].get());
  EXPECT_EQ(seen[0]->name(), "");
}

}  // namespace
}  // namespace zt::log
