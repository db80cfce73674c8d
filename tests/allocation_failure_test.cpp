// Every allocation a call makes is made to fail in turn. Each time the call
// must end at that step: answer 0, write nothing into the host's buffer,
// leave ResultText as it stood, and leak nothing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/array.h"
#include "base/owned_text.h"
#include "module/module_life.h"
#include "module/plugin.h"
#include "module_values.h"
#include "result_buffer.h"

namespace {

// -1: no allocation fails. n > 0: the n-th allocation from now fails.
std::atomic<long> failingAllocation{-1};
std::atomic<bool> failed{false};
std::atomic<long> liveAllocations{0};

}  // namespace

// The module's heap for this program: the C heap, with a countdown to the
// allocation that fails and a count of the blocks out.
namespace tovrel {

void* AllocateBlock(std::size_t size) noexcept {
  const long countdown = failingAllocation.load();
  if (countdown > 0 && failingAllocation.fetch_sub(1) == 1) {
    failed = true;
    return nullptr;
  }
  void* block = std::malloc(size);
  if (block != nullptr) ++liveAllocations;
  return block;
}

void ReleaseBlock(void* block) noexcept {
  if (block == nullptr) return;
  --liveAllocations;
  std::free(block);
}

}  // namespace tovrel

namespace tovrel {
namespace {

// Counts the notices it is asked to show and takes nothing from the
// module's heap, so every allocation counted is the module's. May run one
// nested call.
class QuietNotices final : public Notices {
 public:
  Status ShowNotice(std::string_view) override {
    ++shown;
    if (during) {
      auto nested = std::exchange(during, nullptr);
      nested();
    }
    return Status::Done();
  }
  int shown = 0;
  std::function<void()> during;
};

using Buffer = testing::ResultBuffer;

struct Scenario {
  const char* what;
  // Runs before allocations start failing.
  std::function<void(Plugin&, QuietNotices&, Buffer& inner)> setup;
  // Makes the call; `outer` and `inner` are the host's result buffers.
  std::function<std::int32_t(Plugin&, QuietNotices&, Buffer& outer, Buffer& inner)> call;
  bool empties_result_text;
};

const std::string kLongText(4096, 'x');  // beyond any small-string buffer

const Scenario kScenarios[] = {
    {"Initialize", nullptr,
     [](Plugin& p, QuietNotices& n, Buffer&, Buffer&) {
       return RunEntryPoint([&] { return p.Initialize(n, -2147483647 - 1); });
     },
     false},
    {"Uninitialize", nullptr,
     [](Plugin& p, QuietNotices& n, Buffer&, Buffer&) {
       return RunEntryPoint([&]() -> Result<bool> {
         if (auto shown = p.Uninitialize(n); !shown.ok()) return shown;
         return true;
       });
     },
     false},
    {"ParseCommand", nullptr,
     [](Plugin& p, QuietNotices& n, Buffer& b, Buffer&) {
       return RunEntryPoint(
           [&] { return p.ParseCommand(n, kLongText.c_str(), kLongText.c_str(), b.bytes.data()); });
     },
     true},
    {"ParseTag", nullptr,
     [](Plugin& p, QuietNotices& n, Buffer& b, Buffer&) {
       return RunEntryPoint([&] { return p.ParseTag(n, kLongText.c_str(), b.bytes.data()); });
     },
     true},
    {"ReceiveNotify", nullptr,
     [](Plugin& p, QuietNotices& n, Buffer&, Buffer&) {
       return RunEntryPoint([&] { return p.ReceiveNotify(n, kLongText.c_str()); });
     },
     false},
    {"ParseTag nested in ParseCommand",
     [](Plugin& p, QuietNotices& n, Buffer& inner) {
       n.during = [&] {
         RunEntryPoint([&] { return p.ParseTag(n, kLongText.c_str(), inner.bytes.data()); });
       };
     },
     [](Plugin& p, QuietNotices& n, Buffer& outer, Buffer&) {
       return RunEntryPoint(
           [&] { return p.ParseCommand(n, kLongText.c_str(), "", outer.bytes.data()); });
     },
     true},
};

TEST(AllocationFailure, EachCallEndsCleanlyAtEveryAllocationItMakes) {
  int points_tried = 0;
  for (const Scenario& scenario : kScenarios) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(scenario.what) + ", allocation " + std::to_string(n));
      Plugin plugin;
      QuietNotices notices;
      Buffer first;
      ASSERT_EQ(RunEntryPoint([&] { return plugin.ParseTag(notices, "", first.bytes.data()); }),
                1);  // ResultText now "test"
      notices.shown = 0;
      Buffer outer;
      Buffer inner;
      const long live_before = liveAllocations;
      if (scenario.setup) scenario.setup(plugin, notices, inner);

      failed = false;
      failingAllocation = n;
      const std::int32_t result = scenario.call(plugin, notices, outer, inner);
      failingAllocation = -1;
      notices.during = nullptr;

      if (!failed) {
        EXPECT_EQ(liveAllocations, live_before);
        break;
      }
      ++points_tried;
      // In the nested scenario the outer call allocates nothing once its
      // notice is up: a failure after that is the nested call's.
      const bool nested_failed = scenario.setup && notices.shown > 0;
      if (nested_failed) {
        // The nested call failed: it wrote nothing, and the outer call went
        // on to hand back the empty text the nested call left.
        EXPECT_EQ(inner.Changed(), 0);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(outer.Changed(), 1);
        EXPECT_EQ(testing::ResultTextOf(plugin), "");
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(outer.Changed(), 0);
        EXPECT_EQ(testing::ResultTextOf(plugin), scenario.empties_result_text ? "" : "test");
      }
      EXPECT_EQ(liveAllocations, live_before) << "a failed call leaked";
    }
  }
  RecordProperty("allocation_points_tried", points_tried);
  EXPECT_GE(points_tried, 6);
}

class AcceptingNotices final : public Notices {
 public:
  Status ShowNotice(std::string_view) override { return Status::Done(); }
};

TEST(AllocationFailure, AttachFailsCleanlyAtEveryAllocationItMakes) {
  AcceptingNotices notices;
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const long live_before = liveAllocations;
    failed = false;
    failingAllocation = n;
    const bool attached = OnModuleLoad(notices).ok();
    failingAllocation = -1;
    if (!failed) {
      EXPECT_TRUE(attached);
      break;
    }
    EXPECT_FALSE(attached);
    EXPECT_TRUE(ModuleIsInert());
    EXPECT_LE(liveAllocations, live_before) << "a failed attach leaked";
    OnModuleUnload();
  }
  RecordProperty("attach_allocation_points_tried", static_cast<int>(n - 1));
  EXPECT_FALSE(ModuleIsInert());
}

// A detach gives back all that the attach took, and a second one (the
// loader's unload hook after a host's own cleanup, say) gives back nothing
// twice.
TEST(AllocationFailure, DetachGivesBackAllThatAttachTookOnce) {
  AcceptingNotices notices;
  OnModuleUnload();  // whatever an earlier test left attached
  const long live_before = liveAllocations;
  ASSERT_TRUE(OnModuleLoad(notices).ok());
  ASSERT_GT(liveAllocations, live_before) << "the attach took no memory: nothing to see";
  OnModuleUnload();
  EXPECT_EQ(liveAllocations, live_before);
  OnModuleUnload();
  EXPECT_EQ(liveAllocations, live_before);
}

TEST(AllocationFailure, AFailedGrowthLeavesTextsAndArraysAsTheyWere) {
  OwnedText text;
  ASSERT_TRUE(text.Append("kept").ok());
  Array<int> numbers;
  ASSERT_TRUE(numbers.Append(1).ok());
  const long live_before = liveAllocations;

  failingAllocation = 1;
  EXPECT_FALSE(text.Append(kLongText).ok());
  failingAllocation = 1;
  EXPECT_FALSE(numbers.Reserve(1000).ok());
  failingAllocation = 1;
  EXPECT_FALSE(JoinedText({"a", kLongText}).ok());
  failingAllocation = -1;

  EXPECT_EQ(text.view(), "kept");
  EXPECT_STREQ(text.c_str(), "kept");
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0], 1);
  EXPECT_EQ(liveAllocations, live_before);
}

}  // namespace
}  // namespace tovrel
