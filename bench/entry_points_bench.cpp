// The entry points' own cost, outside the notice: what a call spends on
// copying the host's texts, forming the notice text and writing the result,
// beside the one copy of the notice text that no implementation can avoid
// (and beside a copy of the host's bytes alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "module/plugin.h"

namespace {

using tovrel::Notices;
using tovrel::Plugin;

// Looks at the text (so that forming it cannot be optimised away) and
// returns at once.
class NoNotice final : public Notices {
 public:
  tovrel::Status ShowNotice(std::string_view text) override {
    benchmark::DoNotOptimize(text.data());
    return tovrel::Status::Done();
  }
};

const std::vector<std::int64_t> kSizes = {16, 1 << 10, 64 << 10, 1 << 20};

std::string HostText(std::int64_t size) {
  std::string text;
  while (static_cast<std::int64_t>(text.size()) < size) text += "host text ";
  text.resize(static_cast<std::size_t>(size));
  return text;
}

void Baseline(benchmark::State& state) {
  const std::string host = HostText(state.range(0));
  for (auto _ : state) {
    std::string owned(host.c_str());
    benchmark::DoNotOptimize(owned.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One copy of a call's notice text: its fixed words and the host's texts
// run together into one allocation, read from the host's zero-terminated
// texts. No implementation shows the notice without making it.
void NoticeCopy(benchmark::State& state, std::string_view words, int texts) {
  const std::string host = HostText(state.range(0));
  const std::string first = texts == 1 ? host : host.substr(0, host.size() / 2);
  const std::string second = texts == 1 ? std::string() : host.substr(host.size() / 2);
  for (auto _ : state) {
    const std::string_view a(first.c_str());
    const std::string_view b = texts == 1 ? std::string_view() : std::string_view(second.c_str());
    std::string notice;
    notice.reserve(words.size() + a.size() + b.size());
    notice.append(words).append(a).append(b);
    benchmark::DoNotOptimize(notice.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ParseTag(benchmark::State& state) {
  const std::string host = HostText(state.range(0));
  Plugin plugin;
  NoNotice notices;
  char result[8];
  for (auto _ : state) {
    benchmark::DoNotOptimize(plugin.ParseTag(notices, host.c_str(), result));
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ParseCommand(benchmark::State& state) {
  const std::string host = HostText(state.range(0));
  const std::string command = host.substr(0, host.size() / 2);
  const std::string appended = host.substr(host.size() / 2);
  Plugin plugin;
  NoNotice notices;
  char result[8];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        plugin.ParseCommand(notices, command.c_str(), appended.c_str(), result));
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ReceiveNotify(benchmark::State& state) {
  const std::string host = HostText(state.range(0));
  Plugin plugin;
  NoNotice notices;
  for (auto _ : state) benchmark::DoNotOptimize(plugin.ReceiveNotify(notices, host.c_str()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Keeps each run's time per iteration for the table printed at the end.
class Collector final : public benchmark::ConsoleReporter {
 public:
  // Plain text: the rows below are read by scripts/bench.
  Collector() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

std::string SizeName(std::int64_t size) {
  if (size >= (1 << 20)) return std::to_string(size >> 20) + " MB";
  if (size >= (1 << 10)) return std::to_string(size >> 10) + " KB";
  return std::to_string(size) + " B";
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {"baseline", Baseline},
      {"ParseTag", ParseTag},
      {"ParseCommand", ParseCommand},
      {"ReceiveNotify", ReceiveNotify},
  };
  for (const auto& [name, function] : benchmarks) {
    auto* registered = benchmark::RegisterBenchmark(name, function);
    for (auto size : kSizes) registered->Arg(size);
  }
  const struct {
    const char* name;
    std::string_view words;
    int texts;
  } notices[] = {{"ParseTag", tovrel::kParseTagNotice, 1},
                 {"ParseCommand", tovrel::kParseCommandNotice, 2},
                 {"ReceiveNotify", tovrel::kReceiveNotifyNotice, 1}};
  for (const auto& notice : notices) {
    auto* registered = benchmark::RegisterBenchmark(
        ("notice copy " + std::string(notice.name)).c_str(),
        [notice](benchmark::State& state) { NoticeCopy(state, notice.words, notice.texts); });
    for (auto size : kSizes) registered->Arg(size);
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // One row per entry point and size, in the table scripts/bench prints.
  // The goal is against one copy of the call's notice text, not of the
  // host's bytes alone: a short text's notice is mostly its fixed words
  // ("Parse Command Event. Command: " is 30 bytes beside 16 of host text),
  // which every implementation copies, and ParseCommand reads two texts.
  // That fixed part is some tens of nanoseconds a call, before a notice
  // that takes milliseconds to come up.
  constexpr double kGoal = 2.0;
  for (const char* name : {"ParseTag", "ParseCommand", "ReceiveNotify"}) {
    for (auto size : kSizes) {
      const auto time = [&](const std::string& benchmark) {
        return collector.times[benchmark + "/" + std::to_string(size)];
      };
      const double notice_copy = time("notice copy " + std::string(name));
      const double ratio = time(name) / notice_copy;
      std::printf(
          "| %s cost, %s host text | %.0f ns, %.2fx the notice text's copy (%.0f ns); %.2fx the "
          "host text's (%.0f ns) | <= %.0fx the notice text's copy | %s |\n",
          name, SizeName(size).c_str(), time(name), ratio, notice_copy,
          time(name) / time("baseline"), time("baseline"), kGoal, ratio <= kGoal ? "yes" : "no");
    }
  }
  benchmark::Shutdown();
  return 0;
}
