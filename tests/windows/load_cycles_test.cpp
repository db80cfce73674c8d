// A host that loads and unloads the module many times, and one whose loads
// and calls fail, must get back every kernel handle, thread-local storage
// slot, window and GDI object the module took: no allowance.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "module_fixture.h"

namespace tovrel::testing {
namespace {

#if defined(_WIN64)
constexpr int kCycles = 1000;
#else
constexpr int kCycles = 1200;  // past the 1,088 TLS slots a process has
#endif
constexpr int kFailedLoads = 100;
constexpr int kFailedCallRounds = 25;  // four calls each

// Where fresh objects land. Wine keeps no object counts (GetGuiResources and
// GetProcessHandleCount answer 0), so each figure is the highest slot a batch
// of fresh objects lands in: freed slots are reused lowest first, so objects
// that stay behind push fresh ones ever higher.
struct Slots {
  std::uintptr_t window;
  std::uintptr_t gdi;
  std::uintptr_t handle;
  std::uintptr_t tls;
};

Slots MeasureSlots() {
  constexpr int kBatch = 32;
  std::array<HWND, kBatch> windows{};
  std::array<HGDIOBJ, kBatch> brushes{};
  std::array<HANDLE, kBatch> events{};
  std::array<DWORD, kBatch> tls{};
  const auto slot = [](const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle) & 0xffff;
  };
  Slots slots{};
  for (int i = 0; i < kBatch; ++i) {
    windows[i] = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr);
    brushes[i] = ::CreateSolidBrush(RGB(i, i, i));
    events[i] = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    tls[i] = ::TlsAlloc();
    slots.window = std::max(slots.window, slot(windows[i]));
    slots.gdi = std::max(slots.gdi, slot(brushes[i]));
    slots.handle = std::max(slots.handle, reinterpret_cast<std::uintptr_t>(events[i]));
    slots.tls = std::max<std::uintptr_t>(slots.tls, tls[i]);
  }
  for (int i = 0; i < kBatch; ++i) {
    ::DestroyWindow(windows[i]);
    ::DeleteObject(brushes[i]);
    ::CloseHandle(events[i]);
    ::TlsFree(tls[i]);
  }
  return slots;
}

// The slots before and after, in the test's XML report.
void Record(const std::string& what, const Slots& before, const Slots& after) {
  const auto record = [&](const char* slot, std::size_t from, std::size_t to) {
    ::testing::Test::RecordProperty(what + "_" + slot,
                                    std::to_string(from) + " -> " + std::to_string(to));
  };
  record("window", static_cast<std::size_t>(before.window), static_cast<std::size_t>(after.window));
  record("gdi", static_cast<std::size_t>(before.gdi), static_cast<std::size_t>(after.gdi));
  record("handle", static_cast<std::size_t>(before.handle), static_cast<std::size_t>(after.handle));
  record("tls", static_cast<std::size_t>(before.tls), static_cast<std::size_t>(after.tls));
}

// One load as a host makes it: the load notice, a tag, a notification,
// every notice acknowledged, then the unload.
void LoadCallAndUnload(const std::string& path) {
  host::ModuleLibrary library{path};
  const auto calls = host::ResolveEntryPoints(library);
  ResultBuffer buffer;
  ASSERT_EQ(calls.parse_tag("cycle", 0, buffer.data()), 1);
  ASSERT_EQ(calls.receive_notify(0, "cycle", 0, 0), 0);
}

void FailToLoad(const std::string& path) {
  DialogCreationRefused refused;
  ASSERT_EQ(::LoadLibraryA(path.c_str()), nullptr);
}

// Each call whose notice cannot be made answers 0 and writes nothing.
void FailCalls(const host::EntryPoints& calls) {
  DialogCreationRefused refused;
  ResultBuffer buffer;
  ASSERT_EQ(calls.initialize(1, 0, 0), 0);
  ASSERT_EQ(calls.parse_tag("refused", 0, buffer.data()), 0);
  ASSERT_EQ(calls.parse_command("refused", "", 0, buffer.data()), 0);
  ASSERT_EQ(calls.receive_notify(0, "refused", 0, 0), 0);
  ASSERT_EQ(buffer.Changed(), 0);
}

TEST(LoadCycles, EverythingComesBackAfterManyLoadsAndFailures) {
  const std::string path = ModuleBeside(kModuleFile);
  NoticeDriver driver;
  // Whatever Wine sets up once, on first use, is set up before measuring.
  LoadCallAndUnload(path);
  FailToLoad(path);
  {
    host::ModuleLibrary library{path};
    FailCalls(host::ResolveEntryPoints(library));
  }
  const std::size_t warm_up_notices = driver.seen.size();

  const Slots before = MeasureSlots();
  for (int i = 0; i < kCycles; ++i) {
    LoadCallAndUnload(path);
    if (::testing::Test::HasFatalFailure()) return;
  }
  const Slots after_cycles = MeasureSlots();
  EXPECT_EQ(driver.seen.size(), warm_up_notices + 3 * static_cast<std::size_t>(kCycles));
  Record("load_cycles", before, after_cycles);

  for (int i = 0; i < kFailedLoads; ++i) {
    FailToLoad(path);
    if (::testing::Test::HasFatalFailure()) return;
  }
  {
    host::ModuleLibrary library{path};
    const auto calls = host::ResolveEntryPoints(library);
    for (int i = 0; i < kFailedCallRounds; ++i) {
      FailCalls(calls);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  const Slots after_failures = MeasureSlots();
  Record("failed_loads_and_calls", after_cycles, after_failures);

  EXPECT_EQ(after_cycles.window, before.window);
  EXPECT_EQ(after_cycles.gdi, before.gdi);
  EXPECT_EQ(after_cycles.handle, before.handle);
  EXPECT_EQ(after_cycles.tls, before.tls);
  EXPECT_EQ(after_failures.window, before.window);
  EXPECT_EQ(after_failures.gdi, before.gdi);
  EXPECT_EQ(after_failures.handle, before.handle);
  EXPECT_EQ(after_failures.tls, before.tls);
}

}  // namespace
}  // namespace tovrel::testing
