#include "sandbox/file_sources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "file_test_support.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {
namespace fs = std::filesystem;

// A save area and a bundle under the test's folder, registered in a registry of the test's own.
class FileSourcesTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(root_ / "save");
    fs::create_directories(root_ / "bundle");
    registry_.Register(kSaveAreaSource, ResolveSavePath, root_ / "save");
    registry_.Register(kBundleSource, ResolveBundlePath, root_ / "bundle");
  }

  std::string ReadText(std::string_view name) {
    uint32_t size = 99;
    platform::FileBlock data = registry_.ReadFile(name, &size);
    if (data == nullptr) {
      EXPECT_EQ(size, 0u);
    }
    return Text(data.get(), size);
  }

  std::string Resolved(std::string_view name, size_t capacity = kResolvedPathSize) {
    std::string out(capacity, '?');
    const int32_t result = registry_.ResolvePath(out.data(), out.size(), name);
    return std::to_string(result) + " " + out.c_str();
  }

  FileSourceRegistry registry_;
};

TEST_F(FileSourcesTest, SaveAreaShadowsTheBundle) {
  Write("save/both.txt", "from save");
  Write("bundle/both.txt", "from bundle");
  Write("bundle/only_bundle.txt", "bundle alone");
  Write("save/only_save.txt", "save alone");

  const std::pair<const char*, const char*> reads[] = {
      {"both.txt", "from save"},
      {"only_bundle.txt", "bundle alone"},
      {"only_save.txt", "save alone"},
      {"neither.txt", "<null>"},
  };
  for (const auto& [name, want] : reads) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadText(name), want);
    EXPECT_EQ(registry_.FileExists(name), std::string(want) != "<null>");
  }
  EXPECT_EQ(Resolved("both.txt"), "0 " + (root_ / "save/both.txt").string());
  EXPECT_EQ(Resolved("only_bundle.txt"), "0 " + (root_ / "bundle/only_bundle.txt").string());
  EXPECT_EQ(Resolved("neither.txt"), "-1 ");
  EXPECT_EQ(Resolved(""), "0 ");
}

// The source is chosen by existence; a read that then fails does not fall back to the bundle.
TEST_F(FileSourcesTest, FailedReadInTheChosenSourceDoesNotTryTheOther) {
  fs::create_directories(root_ / "save/data.bin");
  Write("bundle/data.bin", "bundle bytes");
  EXPECT_TRUE(registry_.FileExists("data.bin"));
  EXPECT_EQ(ReadText("data.bin"), "<null>");
}

TEST_F(FileSourcesTest, SecondRegistrationOfAnIdIsIgnored) {
  Write("bundle/a.txt", "first bundle");
  Write("other/a.txt", "second bundle");
  registry_.Register(kBundleSource, nullptr, root_ / "other");
  ASSERT_NE(registry_.Get(kBundleSource), nullptr);
  EXPECT_EQ(registry_.Get(kBundleSource)->root(), root_ / "bundle");
  EXPECT_EQ(registry_.Get(kBundleSource)->resolver(), &ResolveBundlePath);
  EXPECT_EQ(ReadText("a.txt"), "first bundle");
  EXPECT_EQ(registry_.Get(7), nullptr);
}

TEST_F(FileSourcesTest, WritesGoToTheSourceByIdAndMakeFolders) {
  EXPECT_TRUE(registry_.WriteFile(kSaveAreaSource, "slot/1/state.sav", "abc", 3));
  EXPECT_EQ(TextOf([&](uint32_t* size) { return registry_.Get(kSaveAreaSource)->ReadFile("slot/1/state.sav", size); }), "abc");
  EXPECT_TRUE(fs::exists(root_ / "save/slot/1/state.sav"));
  EXPECT_FALSE(registry_.WriteFile(5, "x.sav", "abc", 3));
  EXPECT_FALSE(fs::exists(root_ / "x.sav"));
}

TEST_F(FileSourcesTest, ListsTheBundleBySuffixPattern) {
  for (const char* name : {"b.Default.wad", "a.Default.wad", "a.Default.wad.tmp", "x.wadlist.json", "c.wad"}) {
    Write(std::string("bundle/") + name, "");
  }
  Write("save/s.Default.wad", "");  // another source's folder is not listed
  std::vector<std::string> names;
  registry_.ListFiles(kBundleSource, "*.Default.wad", &names);
  EXPECT_EQ(names, (std::vector<std::string>{"a.Default.wad", "b.Default.wad"}));
  registry_.ListFiles(9, "*.Default.wad", &names);
  EXPECT_EQ(names.size(), 2u);
}

// A source without a resolver uses names as paths; one that does not fit the caller's buffer is refused
// rather than cut to a prefix that names something else.
TEST_F(FileSourcesTest, SourceWithoutResolverUsesTheNameAsThePath) {
  FileSourceRegistry registry;
  registry.Register(kBundleSource, nullptr, root_);
  const std::string name = Write("plain.txt", "plain").string();
  EXPECT_EQ(TextOf([&](uint32_t* size) { return registry.ReadFile(name, size); }), "plain");

  char small[8];
  EXPECT_EQ(registry.ResolvePath(small, sizeof small, name), -1);
  EXPECT_STREQ(small, "");
  std::string fits(name.size() + 1, '?');
  EXPECT_EQ(registry.ResolvePath(fits.data(), fits.size(), name), 0);
  EXPECT_STREQ(fits.c_str(), name.c_str());
}

struct Delivery {
  std::string text;
  uint32_t size;
  uint64_t user_value;
  std::thread::id thread;
};

// What the callbacks received, in order, from the job worker thread.
struct Deliveries {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<Delivery> list;

  // Waits for n deliveries; the bound only keeps a hung worker from hanging the suite.
  std::vector<Delivery> WaitFor(size_t n) {
    std::unique_lock<std::mutex> held(lock);
    arrived.wait_for(held, std::chrono::seconds(60), [&] { return list.size() >= n; });
    return list;
  }
};
Deliveries* g_deliveries = nullptr;

void Deliver(platform::FileBlock data, uint32_t size, uint64_t user_value) {
  Delivery delivery{data == nullptr ? "<null>" : std::string(reinterpret_cast<char*>(data.get()), size), size,
                    user_value, std::this_thread::get_id()};
  const std::lock_guard<std::mutex> held(g_deliveries->lock);
  g_deliveries->list.push_back(std::move(delivery));
  g_deliveries->arrived.notify_all();
}

// Keeps the worker busy inside a job until opened, so that a test can act between queueing and running.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;

  static void Hold(Gate** gate) {
    std::unique_lock<std::mutex> held((*gate)->lock);
    (*gate)->changed.wait(held, [&] { return (*gate)->open; });
  }
  void Open() {
    const std::lock_guard<std::mutex> held(lock);
    open = true;
    changed.notify_all();
  }
};

// A job that does nothing: its id shows how many jobs were queued since the last one.
int64_t SubmitMarker() {
  return JobManager::Get()->Submit(std::make_unique<TaskFunction<int>>(0, [](int*) {}));
}

// Reads through the process's job manager and its worker thread.
class AsyncReadTest : public FileSourcesTest {
 protected:
  void SetUp() override {
    FileSourcesTest::SetUp();
    JobManager::Create();
    g_deliveries = &deliveries_;
  }
  void TearDown() override {
    JobManager::Get()->Stop();
    g_deliveries = nullptr;
    FileSourcesTest::TearDown();
  }

  Deliveries deliveries_;
};

TEST_F(AsyncReadTest, CallbackGetsTheDataItsSizeAndTheUserValueOnTheWorker) {
  Write("save/both.txt", "saved");
  Write("bundle/both.txt", "bundled");
  Write("bundle/b.txt", "bundle only");
  Gate gate;
  JobManager::Get()->Submit(std::make_unique<TaskFunction<Gate*>>(&gate, Gate::Hold));
  EXPECT_TRUE(registry_.ReadFileAsync("both.txt", Deliver, 0xFFFF'0000'0000'0001));
  EXPECT_TRUE(registry_.ReadFileAsync("b.txt", Deliver, 7));
  // The file changes after queueing: the worker reads what is there when the job runs.
  Write("bundle/b.txt", "changed");
  gate.Open();

  const std::vector<Delivery> got = deliveries_.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "saved");
  EXPECT_EQ(got[0].size, 5u);
  EXPECT_EQ(got[0].user_value, 0xFFFF'0000'0000'0001u);
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(got[1].text, "changed");
  EXPECT_EQ(got[1].size, 7u);
  EXPECT_EQ(got[1].user_value, 7u);
}

TEST_F(AsyncReadTest, FileGoneBeforeTheJobRunsDeliversNull) {
  const fs::path path = Write("save/gone.txt", "soon gone");
  Gate gate;
  JobManager::Get()->Submit(std::make_unique<TaskFunction<Gate*>>(&gate, Gate::Hold));
  ASSERT_TRUE(registry_.Get(kSaveAreaSource)->ReadFileAsync("gone.txt", Deliver, 3));
  fs::remove(path);
  gate.Open();
  const std::vector<Delivery> got = deliveries_.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "<null>");
  EXPECT_EQ(got[0].size, 0u);
  EXPECT_EQ(got[0].user_value, 3u);
}

TEST_F(AsyncReadTest, NothingIsQueuedForANullCallbackOrANameNoSourceHas) {
  Write("save/a.txt", "a");
  const int64_t before = SubmitMarker();
  EXPECT_FALSE(registry_.ReadFileAsync("a.txt", nullptr, 0));
  EXPECT_FALSE(registry_.Get(kSaveAreaSource)->ReadFileAsync("a.txt", nullptr, 0));
  EXPECT_FALSE(registry_.ReadFileAsync("missing.txt", Deliver, 0));
  EXPECT_FALSE(registry_.Get(kSaveAreaSource)->ReadFileAsync("", Deliver, 0));
  EXPECT_FALSE(registry_.Get(kSaveAreaSource)->ReadFileAsync("../outside.txt", Deliver, 0));
  EXPECT_EQ(SubmitMarker(), before + 1);
}

}  // namespace
}  // namespace zt
