// The real game, level by level: the Game scene played headless by the bot (as
// `hemline --headless --autoplay --level K` plays it) from the start tap until the level is
// won or lost, one physics step a frame (50 frames a second), each frame timed on its own.
// Per level: the outcome, the game seconds, the wall time of its frames, the median, 99th
// percentile and slowest frame (one step with the frame's work: input, the bot, the
// updates, the cloth train, the null renderer), the median of the last quarter (the train
// grows through a level: that is its cost at its longest), and the heap allocations per step, counted
// at malloc so the libraries' own allocations count too. A summary line compares the
// figures with the targets (130 us a step, no allocation a step). Times are only reported; a
// step that allocates fails the run (exit 1), as the other benches' steady frames do.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"

// ------------------------------------------------------------------ every allocation, counted

namespace {
std::atomic<std::uint64_t> g_mallocs{0};

// HEMLINE_LEVEL_ALLOC_TRACE=1 keeps the call stack of each allocation a step makes and prints
// the most frequent ones at the end, as module(+offset) for addr2line.
constexpr int kTraceDepth = 28;
constexpr int kTraceMax = 8192;
struct AllocTrace {
  void* frames[kTraceDepth];
  int depth;
};
AllocTrace g_traces[kTraceMax];
std::atomic<int> g_traceCount{0};
std::atomic<bool> g_tracing{false};
thread_local bool t_inTrace = false;

void Counted() {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  if (!g_tracing.load(std::memory_order_relaxed) || t_inTrace) return;
  t_inTrace = true;
  const int i = g_traceCount.fetch_add(1, std::memory_order_relaxed);
  if (i < kTraceMax) g_traces[i].depth = backtrace(g_traces[i].frames, kTraceDepth);
  t_inTrace = false;
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  Counted();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  Counted();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  Counted();
  return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
  Counted();
  return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  void* p = memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}

namespace {

bool g_traceWanted = false;
std::filesystem::path g_storeFolder;

constexpr double kStep = 0.02;
constexpr double kLimit = 150;  // game seconds; every level is decided well before

struct LevelRun {
  std::string outcome = "none";
  double gameSeconds = 0;
  double wallMs = 0;
  long long steps = 0;
  double medianUs = 0, p90Us = 0, p99Us = 0, maxUs = 0;
  double lateMedianUs = 0;  // over the last quarter of the steps, the train at its longest
  double allocsPerStep = 0;
  long long allocatingSteps = 0;
  int segmentsAtEnd = 0;
};

std::vector<LevelRun> g_runs(11);

LevelRun Play(int level) {
  engine::RunOptions options;
  options.headless = true;
  options.scene = "Game";
  // A fresh store of its own per level, on a real file: a win saves as the game does.
  const std::filesystem::path store = g_storeFolder / ("level" + std::to_string(level) + ".sqlite");
  std::error_code ec;
  std::filesystem::remove(store, ec);
  options.prefsPath = store.string();
  options.gameFlags = {{"--autoplay", ""}, {"--level", std::to_string(level)}};
  engine::GameHooks hooks = game::Hooks();
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  LevelRun run;
  if (!session.Start()) {
    run.outcome = "did not start";
    return run;
  }
  engine::Engine& e = session.engine();
  // Read from the report's game section, between frames, a few times a second.
  auto field = [&e](const std::string& key) {
    const std::string section = game::GameReportSection(e);
    const std::size_t at = section.find("\"" + key + "\": ");
    if (at == std::string::npos) return std::string();
    std::size_t from = at + key.size() + 4, to = from;
    while (to < section.size() && section[to] != ',' && section[to] != '}') ++to;
    std::string v = section.substr(from, to - from);
    if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
  };
  auto decided = [&] { return field("outcome") != "none"; };
  std::vector<float> us;
  us.reserve(static_cast<std::size_t>(kLimit / kStep) + 1);
  std::uint64_t allocs = 0;
  double wallMs = 0;
  for (int frame = 0; e.time().unscaledTime + 1e-9 < kLimit && (frame % 10 || !decided()); ++frame) {
    const std::int64_t steps = e.time().fixedStepCount;
    const std::uint64_t before = g_mallocs.load(std::memory_order_relaxed);
    const int tracesBefore = g_traceCount.load(std::memory_order_relaxed);
    g_tracing.store(g_traceWanted, std::memory_order_relaxed);
    const auto t0 = std::chrono::steady_clock::now();
    e.Frame(kStep);
    const auto t1 = std::chrono::steady_clock::now();
    g_tracing.store(false, std::memory_order_relaxed);
    const std::uint64_t made = g_mallocs.load(std::memory_order_relaxed) - before;
    wallMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    // Frames before the start tap run no step: only frames with a step are step costs.
    if (e.time().fixedStepCount == steps) {
      if (g_traceCount.load(std::memory_order_relaxed) <= kTraceMax) g_traceCount.store(tracesBefore);
      continue;
    }
    us.push_back(std::chrono::duration<float, std::micro>(t1 - t0).count());
    allocs += made;
    if (made) ++run.allocatingSteps;
  }
  run.wallMs = wallMs;
  run.outcome = field("outcome");
  run.segmentsAtEnd = std::atoi(field("segments").c_str());
  run.gameSeconds = e.time().unscaledTime;
  run.steps = static_cast<long long>(us.size());
  if (!us.empty()) {
    std::vector<float> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    run.medianUs = sorted[sorted.size() / 2];
    run.p90Us = sorted[std::min(sorted.size() - 1, sorted.size() * 90 / 100)];
    run.p99Us = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    run.maxUs = sorted.back();
    run.allocsPerStep = static_cast<double>(allocs) / static_cast<double>(us.size());
    std::vector<float> late(us.end() - static_cast<std::ptrdiff_t>(us.size() / 4), us.end());
    std::sort(late.begin(), late.end());
    if (!late.empty()) run.lateMedianUs = late[late.size() / 2];
  }
  return run;
}

void BM_Level(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  LevelRun run;
  for (auto _ : state) run = Play(level);
  g_runs[static_cast<std::size_t>(level)] = run;
  state.counters["steps"] = static_cast<double>(run.steps);
  state.counters["median_us"] = run.medianUs;
  state.counters["p99_us"] = run.p99Us;
  state.counters["allocs_per_step"] = run.allocsPerStep;
  state.SetLabel(run.outcome);
}
BENCHMARK(BM_Level)->DenseRange(1, 10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the table; false when any step of any level allocated.
bool PrintTable() {
  std::printf("\nlevel  outcome  segments  game s  steps  wall ms  median us  p90 us  p99 us  max us  last-quarter median us  allocs/step  steps that allocated\n");
  double worstP99 = 0, worstMedian = 0, worstAllocs = 0, worstLate = 0;
  long long allocating = 0;
  for (int level = 1; level <= 10; ++level) {
    const LevelRun& r = g_runs[static_cast<std::size_t>(level)];
    if (r.steps == 0 && r.outcome == "none") continue;
    std::printf("%5d  %-7s  %8d  %6.1f  %5lld  %7.1f  %9.1f  %6.1f  %6.1f  %6.1f  %22.1f  %11.2f  %lld\n", level,
                r.outcome.c_str(), r.segmentsAtEnd, r.gameSeconds, r.steps, r.wallMs, r.medianUs, r.p90Us, r.p99Us,
                r.maxUs, r.lateMedianUs, r.allocsPerStep, r.allocatingSteps);
    worstLate = std::max(worstLate, r.lateMedianUs);
    worstP99 = std::max(worstP99, r.p99Us);
    worstMedian = std::max(worstMedian, r.medianUs);
    worstAllocs = std::max(worstAllocs, r.allocsPerStep);
    allocating += r.allocatingSteps;
  }
  std::printf("targets: at most 130 us a step: worst median %.1f (%s), worst last-quarter median %.1f (%s), "
              "worst p99 %.1f (%s); no allocation a step: worst %.2f a step, %lld steps allocated (%s)\n",
              worstMedian, worstMedian <= 130 ? "met" : "MISSED", worstLate, worstLate <= 130 ? "met" : "MISSED",
              worstP99, worstP99 <= 130 ? "met" : "MISSED", worstAllocs, allocating, allocating == 0 ? "met" : "MISSED");
  if (allocating == 0) return true;
  std::fprintf(stderr, "bench_level: %lld steps allocated (HEMLINE_LEVEL_ALLOC_TRACE=1 shows where)\n", allocating);
  return false;
}

// The call stacks the steps allocated from, most frequent first.
void PrintTraces() {
  const int n = std::min(g_traceCount.load(), kTraceMax);
  std::map<std::vector<void*>, int> counts;
  for (int i = 0; i < n; ++i)
    ++counts[std::vector<void*>(g_traces[i].frames, g_traces[i].frames + g_traces[i].depth)];
  std::vector<std::pair<int, const std::vector<void*>*>> order;
  for (const auto& [stack, count] : counts) order.push_back({count, &stack});
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::printf("\nallocations in steps: %d kept (of %d), %zu stacks\n", n, g_traceCount.load(), order.size());
  for (std::size_t k = 0; k < order.size() && k < 80; ++k) {
    std::printf("-- %d allocations\n", order[k].first);
    std::fflush(stdout);
    const auto& stack = *order[k].second;
    backtrace_symbols_fd(stack.data(), static_cast<int>(stack.size()), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* trace = std::getenv("HEMLINE_LEVEL_ALLOC_TRACE"); trace && *trace && *trace != '0') {
    g_traceWanted = true;
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder now, not inside a step
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::error_code ec;
  g_storeFolder = std::filesystem::temp_directory_path(ec) / ("hemline-level-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_storeFolder, ec);
  if (ec) {
    std::fprintf(stderr, "bench_level: cannot make the preferences folder %s: %s\n", g_storeFolder.c_str(),
                 ec.message().c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_storeFolder, ec);
  const bool clean = PrintTable();
  if (g_traceWanted) PrintTraces();
  return clean ? 0 : 1;
}
