#include "hooks/hook_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zt {
namespace {

std::vector<std::string>* g_calls = nullptr;

void Record(const std::string& what) {
  if (g_calls != nullptr) g_calls->push_back(what);
}

class HookListsTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls_; }
  void TearDown() override { g_calls = nullptr; }
  std::vector<std::string> calls_;
};

// Registered by a static initialiser, before main, into a list of this file.
constinit OrderedHookList<> g_static_list;
const HookNode g_static_node(g_static_list, 0, [] { Record("static"); });

TEST_F(HookListsTest, StaticNodeIsLinkedBeforeMain) {
  g_static_list.Run();
  EXPECT_EQ(calls_, std::vector<std::string>{"static"});
}

TEST_F(HookListsTest, LowerPriorityFirstAndNewestFirstAmongEquals) {
  OrderedHookList<> list;
  HookNode a(list, 0, [] { Record("a0"); });
  HookNode b(list, -5, [] { Record("b-5"); });
  HookNode c(list, 0, [] { Record("c0"); });
  HookNode d(list, kFirstHookPriority, [] { Record("dmin"); });
  HookNode e(list, 3, [] { Record("e3"); });
  HookNode f(list, INT32_MAX, [] { Record("fmax"); });
  HookNode g(list, 3, [] { Record("g3"); });
  list.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"dmin", "b-5", "c0", "a0", "g3", "e3", "fmax"}));
}

TEST_F(HookListsTest, DestroyedNodesUnlinkFromHeadMiddleAndTail) {
  OrderedHookList<> list;
  auto first = std::make_unique<HookNode>(list, 1, [] { Record("1"); });
  auto second = std::make_unique<HookNode>(list, 2, [] { Record("2"); });
  auto third = std::make_unique<HookNode>(list, 3, [] { Record("3"); });
  auto fourth = std::make_unique<HookNode>(list, 4, [] { Record("4"); });

  second.reset();
  list.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"1", "3", "4"}));

  calls_.clear();
  first.reset();
  fourth.reset();
  list.Run();
  EXPECT_EQ(calls_, std::vector<std::string>{"3"});

  // The links left behind still insert correctly, before and after the survivor.
  calls_.clear();
  HookNode zero(list, 0, [] { Record("0"); });
  HookNode five(list, 5, [] { Record("5"); });
  list.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"0", "3", "5"}));

  third.reset();
  calls_.clear();
  list.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"0", "5"}));
}

TEST_F(HookListsTest, CallableMayDestroyItsOwnNode) {
  OrderedHookList<> list;
  std::unique_ptr<HookNode> self;
  HookNode after(list, 1, [] { Record("after"); });
  self = std::make_unique<HookNode>(list, 0, [&self] {
    Record("self");
    self.reset();
  });
  list.Run();
  list.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"self", "after", "after"}));
}

// A subsystem's node may outlive the list of a runtime that ended first; destroying it then touches nothing
// (the address sanitizer sees any write into the freed list).
TEST_F(HookListsTest, NodesOutlivingTheirListAreLeftUnlinked) {
  auto list = std::make_unique<OrderedHookList<>>();
  HookNode first(*list, 0, [] { Record("first"); });
  auto second = std::make_unique<HookNode>(*list, 1, [] { Record("second"); });
  list->Run();
  list.reset();
  second.reset();
  EXPECT_EQ(calls_, (std::vector<std::string>{"first", "second"}));
}

TEST_F(HookListsTest, OrderedListPassesArguments) {
  OrderedHookList<const std::string&, int> list;
  OrderedHookList<const std::string&, int>::Node node(
      list, 0, [](const std::string& text, int n) { Record(text + std::to_string(n)); });
  list.Run("key", 7);
  EXPECT_EQ(calls_, std::vector<std::string>{"key7"});
}

// An entry appended while the list runs is not run in that pass, only in the next.
HookList<> g_growing_list;
void AppendingHook() {
  Record("appending");
  g_growing_list.Append([] { Record("appended"); });
}

TEST_F(HookListsTest, PlainListRunsFrontToBackAndAppendsWaitForNextRun) {
  g_growing_list.Append([] { Record("first"); });
  g_growing_list.Append(AppendingHook);
  g_growing_list.Append([] { Record("last"); });
  g_growing_list.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"first", "appending", "last"}));
  EXPECT_EQ(g_growing_list.size(), 4u);
}

}  // namespace
}  // namespace zt
