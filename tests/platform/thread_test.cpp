/*
 * Checks that a PlatformThread runs its entry with the given argument and name, keeps the entry's
 * result, and is joined by Join or by its destructor. The first test holds its thread in a loop
 * through a shared Seen, so that it can be observed while running. Entries report through their
 * argument or their exit code, and the tests read both after the join.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

namespace zt {
namespace {

struct Seen {
  std::string name;
  std::atomic<bool> release{false};
};

int32_t ReadOwnName(void* argument) {
  auto* seen = static_cast<Seen*>(argument);
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen->name = name;
  // Keeps the thread alive until the test has checked running(); otherwise it could end first.
  while (!seen->release.load()) {
  }
  return 7;
}

TEST(PlatformThread, RunsTheEntryUnderItsNameAndKeepsItsResult) {
  struct Row {
    const char* name;
    const char* seen;
  };
  // The system keeps 15 bytes of a name.
  const Row rows[] = {{"GC Thread", "GC Thread"}, {"Job Worker Thread", "Job Worker Thre"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Seen seen;
    PlatformThread thread;
    ASSERT_TRUE(thread.Start(ReadOwnName, &seen, row.name, kThreadPriorityNormal));
    EXPECT_TRUE(thread.running());
    seen.release = true;
    thread.Join();
    EXPECT_FALSE(thread.running());
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(seen.name, row.seen);
    EXPECT_EQ(thread.exit_code(), 7);
  }
}

PlatformThread* g_record = nullptr;
int32_t IsRecord(void* argument) { return argument == g_record ? 1 : 2; }

TEST(PlatformThread, PassRecordHandsTheRecordToTheEntry) {
  PlatformThread thread;
  // Set before Start, so the entry finds it.
  g_record = &thread;
  thread.set_pass_record(true);
  ASSERT_TRUE(thread.Start(IsRecord, nullptr, "", kThreadPriorityBelowNormal));
  thread.Join();
  EXPECT_EQ(thread.exit_code(), 1);
}

TEST(PlatformThread, RecordDestroyedWhileRunningJoinsItsThread) {
  std::atomic<int> done{0};
  {
    PlatformThread thread;
    ASSERT_TRUE(thread.Start(
        [](void* argument) {
          static_cast<std::atomic<int>*>(argument)->store(1);
          return 0;
        },
        &done, "short", kThreadPriorityTimeCritical));
  }
  // Certain to be 1 only because the destructor waited at the closing brace.
  EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace zt
