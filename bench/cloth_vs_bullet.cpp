// The dress train of the Bullet soft-body reference on our cloth, beside Bullet's own run:
// 15 patches of 5 x 5 particles 0.15 apart (separate actors stitched at zero length, 375
// particles, like the reference's `--seam link`), the front edge held by a carrier at
// (1.5 sin t, 1, 15 t) over the ground at y = 0, 2,000 steps at 50 Hz, starting already
// on the move.
//
// Prints the time per step and the quality of the train: its stretch along the centre
// line against its rest length, its narrowest row against its rest width, its widest
// seam. Exits 1 when our train misses a target (stretch at most 3 %, every row at least
// 90 % of its width, seams at most 0.01 apart, no allocation in a steady step); the time
// against Bullet's is reported only.
//
// Bullet's side runs when the reference program's folder is given (`--bullet DIR` or
// HEMLINE_BULLET_PEER): it is built from its sources into a temporary folder with Debian's
// libbullet-dev and run in turns with ours. bench/cloth_vs_bullet.sh does all of that.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/cloth/cloth.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

constexpr int kPatches = 15;
constexpr int kSide = 5;           // particles along each edge of a patch
constexpr float kSpacing = 0.15f;
constexpr float kWidth = kSpacing * (kSide - 1);
constexpr float kRestLength = kPatches * kWidth;  // the centre line; the seams add nothing
constexpr int kSteps = 2000;
constexpr double kStep = 1.0 / 50.0;

// Targets for our train.
constexpr double kMaxStretch = 0.03;
constexpr double kMinRow = 0.90;
constexpr double kMaxSeam = 0.01;

vec3 CarrierAt(double t) { return vec3(1.5 * std::sin(t), 1.0, 15.0 * t); }

// The train's shape, read from its particles: patch k's particle (row, column) is at(k, row, column),
// rows running front to back.
struct Shape {
  double stretch = 0;     // centre line over its rest length, minus 1
  double narrowest = 1e9;  // narrowest row over its rest width
  double widestSeam = 0;
  double meanStrain = 0, peakStrain = 0;  // of the rigid constraints inside the patches
  bool finite = true;

  template <class At>
  static Shape Of(At&& at) {
    Shape s;
    double length = 0;
    vec3 last = at(0, 0, kSide / 2);
    for (int k = 0; k < kPatches; ++k)
      for (int r = 0; r < kSide; ++r) {
        const vec3 p = at(k, r, kSide / 2);
        length += glm::distance(p, last);
        last = p;
        s.narrowest = std::min(s.narrowest, double(glm::distance(at(k, r, 0), at(k, r, kSide - 1))) / kWidth);
        for (int c = 0; c < kSide; ++c) {
          const vec3 q = at(k, r, c);
          s.finite = s.finite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
        }
      }
    for (int k = 1; k < kPatches; ++k)
      for (int c = 0; c < kSide; ++c)
        s.widestSeam = std::max(s.widestSeam, double(glm::distance(at(k - 1, kSide - 1, c), at(k, 0, c))));
    s.stretch = length / kRestLength - 1.0;
    return s;
  }
  void Worsen(const Shape& o) {
    stretch = std::max(stretch, o.stretch);
    narrowest = std::min(narrowest, o.narrowest);
    widestSeam = std::max(widestSeam, o.widestSeam);
    peakStrain = std::max(peakStrain, o.peakStrain);
    finite = finite && o.finite;
  }
};

struct Run {
  double usPerStep = 0;
  Shape end, worst;
  double allocsPerStep = 0;
  int sampleEvery = 1;
};

// ---------------------------------------------------------------- ours

// The cloth's own defaults unless the command line asks for others (to see what each part brings).
struct Settings {
  int substeps = 0;     // 0: the cloth's own
  float shear = -1.0f;  // below 0: the cloth's own
  bool tethers = true;
};
Settings settings;

class OurTrain {
 public:
  OurTrain() {
    system_ = &engine_.System<ClothSystem>();
    system_->stepSeconds = float(kStep);
    carrier_ = engine_.CreateObject("Carrier");
    carrier_->transform().SetPosition(CarrierAt(0));
    for (int k = 0; k < kPatches; ++k) {
      GameObject* go = engine_.CreateObject("Patch" + std::to_string(k));
      // Rows run along local -y; pitched by 90 degrees they run along -z, behind the carrier.
      go->transform().SetPosition(vec3(0, 1.0f, -0.5f * kWidth - kWidth * k));
      go->transform().SetEulerAngles(vec3(90, 0, 0));
      auto* cloth = go->AddComponent<ClothActor>();
      cloth->rows = cloth->columns = kSide;
      cloth->spacing = kSpacing;
      if (settings.shear >= 0) cloth->shearStiffness = settings.shear;
      cloth->BuildGrid();
      if (settings.substeps > 0) cloth->solverIterations = settings.substeps;
      cloth->tethers = settings.tethers;
      cloth->thickness = 0.05f;  // the reference's collision margin
      cloth->renderMesh = false;
      if (k == 0) {
        auto* hold = go->AddComponent<ParticleAttachment>();
        hold->SetParticleGroup("top");
        hold->target = &carrier_->transform();
      } else {
        auto* stitcher = go->AddComponent<ClothStitcher>();
        stitcher->actor1 = patches_.back();
        stitcher->actor2 = cloth;
        stitcher->StitchGroups("bottom", "top");
        stitcher->PushToSolver();
      }
      cloth->SetVelocity(vec3(1.5f, 0, 15.0f));  // the carrier's velocity at t = 0: already running
      patches_.push_back(cloth);
    }
    engine_.Frame(0);  // a frame of the scene as built: the hold begins with the carrier at rest
  }
  bool LaidOutAsTheReference() const {
    return glm::distance(Particle(0, 0, 0), vec3(-0.5f * kWidth, 1, 0)) < 1e-4f &&
           glm::distance(Particle(kPatches - 1, kSide - 1, kSide - 1), vec3(0.5f * kWidth, 1, -kRestLength)) < 1e-4f;
  }
  void Step() {
    ++steps_;
    carrier_->transform().SetPosition(CarrierAt(steps_ * kStep));  // the pose at the end of the step
    system_->Simulate(float(kStep));
  }
  vec3 Particle(int patch, int row, int column) const {
    return patches_[patch]->GetParticlePosition(row * kSide + column);
  }
  Shape Measure() const {
    Shape s = Shape::Of([this](int k, int r, int c) { return Particle(k, r, c); });
    int count = 0;
    for (const ClothActor* a : patches_)
      for (const auto& c : a->constraints())
        if (c.stiffness >= 1) {
          const double strain =
              std::abs(glm::distance(a->GetParticlePosition(c.a), a->GetParticlePosition(c.b)) / c.rest - 1.0);
          s.meanStrain += strain;
          s.peakStrain = std::max(s.peakStrain, strain);
          ++count;
        }
    s.meanStrain /= std::max(count, 1);
    return s;
  }

 private:
  Engine engine_;
  ClothSystem* system_ = nullptr;
  GameObject* carrier_ = nullptr;
  std::vector<ClothActor*> patches_;
  int steps_ = 0;
};

Run RunOurs() {
  OurTrain train;
  if (!train.LaidOutAsTheReference()) {
    std::fprintf(stderr, "cloth vs bullet: our train is not laid out as the reference's\n");
    std::exit(1);
  }
  Run run;
  run.worst = train.Measure();
  double ns = 0;
  std::uint64_t allocs = 0;
  for (int i = 0; i < kSteps; ++i) {
    // The first step builds the chain and its tethers; from then on a step allocates nothing.
    const bench::AllocationWindow window;
    const auto t0 = std::chrono::steady_clock::now();
    train.Step();
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (i > 0) allocs += window.Count();
    run.worst.Worsen(train.Measure());
  }
  run.usPerStep = ns / kSteps / 1000.0;
  run.allocsPerStep = double(allocs) / (kSteps - 1);
  run.end = train.Measure();
  return run;
}

// One steady step, for Google Benchmark's own figures.
void BM_TrainStep(benchmark::State& state) {
  OurTrain train;
  for (int i = 0; i < 100; ++i) train.Step();
  bench::MeasureSteady(state, "cloth vs bullet step", "allocs_per_step", [&] { train.Step(); });
  state.counters["particles"] = kPatches * kSide * kSide;
}
BENCHMARK(BM_TrainStep)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- Bullet's

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output, or false with `error` set.
bool Capture(const std::string& command, std::string& out, std::string& error) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    error = "cannot run: " + command;
    return false;
  }
  char buffer[4096];
  out.clear();
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) {
    error = "failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status) + "): " + command;
    return false;
  }
  return true;
}

double JsonNumber(const std::string& line, const char* key) {
  const std::string tag = std::string("\"") + key + "\":";
  const auto at = line.find(tag);
  return at == std::string::npos ? std::nan("") : std::strtod(line.c_str() + at + tag.size(), nullptr);
}

class BulletPeer {
 public:
  ~BulletPeer() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  // Builds the reference program from `sources` into a temporary folder.
  bool Build(const fs::path& sources, std::string& error) {
    const fs::path source = sources / "cloth_bench.cpp";
    if (!fs::is_regular_file(source)) {
      error = "no reference program at " + source.string();
      return false;
    }
    char pattern[] = "/tmp/hemline-bullet-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
      return false;
    }
    folder_ = pattern;
    program_ = folder_ / "cloth_bench";
    std::string out;
    const std::string command = "g++ -std=c++17 -O2 -o " + Quoted(program_.string()) + " " + Quoted(source.string()) +
                                " $(pkg-config --cflags --libs bullet) 2>&1";
    if (!Capture(command, out, error)) {
      error += "\n" + out + "(Bullet's side needs libbullet-dev and pkg-config: scripts/setup.sh installs them)";
      return false;
    }
    return true;
  }
  // One timed run of the stitched layout.
  bool Time(double& usPerStep, std::string& error) {
    std::string out;
    if (!Capture(Quoted(program_.string()) + " --seam link 2>/dev/null", out, error)) return false;
    usPerStep = JsonNumber(out, "us_per_step");
    if (!std::isfinite(usPerStep)) {
      error = "the reference program printed no time: " + out;
      return false;
    }
    return true;
  }
  // A run with the particles written every 50 steps, read into the train's shape.
  bool Shapes(Run& run, std::string& error) {
    const fs::path dump = folder_ / "dump.csv";
    std::string out;
    if (!Capture(Quoted(program_.string()) + " --seam link --dump " + Quoted(dump.string()) + " 2>/dev/null", out,
                 error))
      return false;
    std::ifstream in(dump);
    std::string line;
    std::getline(in, line);  // header: step,t,kind,i,x,y,z
    const int count = kPatches * kSide * kSide;
    std::vector<vec3> nodes(count);
    int step = -1, seen = 0;
    bool any = false;
    const auto finish = [&] {
      if (seen != count) return;
      const Shape s = Shape::Of([&](int k, int r, int c) { return nodes[(k * kSide + r) * kSide + c]; });
      if (any)
        run.worst.Worsen(s);
      else
        run.worst = s;
      run.end = s;
      any = true;
    };
    while (std::getline(in, line)) {
      int st = 0, i = 0;
      char kind[8] = {};
      float x, y, z;
      if (std::sscanf(line.c_str(), "%d,%*[^,],%7[^,],%d,%f,%f,%f", &st, kind, &i, &x, &y, &z) != 6) continue;
      if (st != step) {
        finish();
        step = st;
        seen = 0;
      }
      if (std::strcmp(kind, "node") == 0 && i >= 0 && i < count) {
        nodes[i] = vec3(x, y, z);
        ++seen;
      }
    }
    finish();
    if (!any) {
      error = "the reference program wrote no particles to " + dump.string();
      return false;
    }
    run.sampleEvery = 50;
    return true;
  }

 private:
  fs::path folder_, program_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

void Row(const char* what, const std::string& ours, const std::string& bullet) {
  std::printf("  %-30s %18s %18s\n", what, ours.c_str(), bullet.c_str());
}
std::string Fixed(double v, int digits, const char* unit = "") {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s", digits, v, unit);
  return text;
}
std::string Percent(double v) { return Fixed(100 * v, 1, " %"); }
std::string EndWorst(double end, double worst, bool percent, int digits = 4) {
  return percent ? Percent(end) + " / " + Percent(worst) : Fixed(end, digits) + " / " + Fixed(worst, digits);
}

}  // namespace

int main(int argc, char** argv) {
  std::string peer = std::getenv("HEMLINE_BULLET_PEER") ? std::getenv("HEMLINE_BULLET_PEER") : "";
  int rounds = 3;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cloth vs bullet: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    const auto number = [&](double lo, double hi) {
      const std::string text = value();
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      if (text.empty() || *end || !(v >= lo && v <= hi)) {
        std::fprintf(stderr, "cloth vs bullet: %s takes a number from %g to %g, not '%s'\n", a.c_str(), lo, hi,
                     text.c_str());
        std::exit(2);
      }
      return v;
    };
    if (a == "--bullet") {
      peer = value();
    } else if (a == "--rounds") {
      rounds = int(number(1, 50));
    } else if (a == "--substeps") {
      settings.substeps = int(number(1, 100));
    } else if (a == "--shear") {
      settings.shear = float(number(0, 1));
    } else if (a == "--no-tethers") {
      settings.tethers = false;
    } else if (a == "-h" || a == "--help") {
      std::printf(
          "usage: bench_cloth_vs_bullet [--bullet DIR] [--rounds N] [--substeps N] [--shear S] [--no-tethers]\n"
          "                             [Google Benchmark flags]\n"
          "  --bullet DIR   the reference program's folder (else HEMLINE_BULLET_PEER): build it and run it too\n"
          "  --rounds N     runs of each side, taken in turns (default 3; 1 without Bullet)\n"
          "  --substeps N, --shear S, --no-tethers   our train with other settings than the cloth's own\n");
      return 0;
    } else {
      rest.push_back(argv[i]);  // Google Benchmark's own flags
    }
  }
  int restCount = int(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

  BulletPeer bullet;
  const bool withBullet = !peer.empty();
  if (withBullet) {
    std::string error;
    if (!bullet.Build(peer, error)) {
      std::fprintf(stderr, "cloth vs bullet: %s\n", error.c_str());
      return 1;
    }
  } else {
    rounds = 1;  // ours alone: its checks need one run
  }

  // Ours and Bullet's in turns, so both meet the same load.
  std::vector<double> ourTimes, bulletTimes;
  Run ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    ours = RunOurs();
    ourTimes.push_back(ours.usPerStep);
    if (withBullet) {
      double us = 0;
      std::string error;
      if (!bullet.Time(us, error)) {
        std::fprintf(stderr, "cloth vs bullet: %s\n", error.c_str());
        return 1;
      }
      bulletTimes.push_back(us);
    }
  }
  if (withBullet) {
    std::string error;
    if (!bullet.Shapes(theirs, error)) {
      std::fprintf(stderr, "cloth vs bullet: %s\n", error.c_str());
      return 1;
    }
  }

  const double ourUs = Median(ourTimes), bulletUs = Median(bulletTimes);
  std::printf("cloth vs bullet: %d patches of %d x %d stitched at zero length (%d particles), %d steps at 50 Hz\n",
              kPatches, kSide, kSide, kPatches * kSide * kSide, kSteps);
  std::printf("  (median of %d runs; shapes as end / worst of the run; ours with %s)\n", rounds,
              settings.substeps || settings.shear >= 0 || !settings.tethers ? "settings from the command line"
                                                                             : "the cloth's own settings");
  const std::string none = withBullet ? "" : "not run";
  Row("", "ours", "Bullet");
  Row("us per step", Fixed(ourUs, 1), withBullet ? Fixed(bulletUs, 1) : "not run");
  Row("stretch of the centre line", EndWorst(ours.end.stretch, ours.worst.stretch, true),
      withBullet ? EndWorst(theirs.end.stretch, theirs.worst.stretch, true) : none);
  Row("narrowest row / rest width", EndWorst(ours.end.narrowest, ours.worst.narrowest, true),
      withBullet ? EndWorst(theirs.end.narrowest, theirs.worst.narrowest, true) : none);
  Row("widest seam", EndWorst(ours.end.widestSeam, ours.worst.widestSeam, false),
      withBullet ? EndWorst(theirs.end.widestSeam, theirs.worst.widestSeam, false) : none);
  Row("mean / peak constraint strain", Percent(ours.end.meanStrain) + " / " + Percent(ours.worst.peakStrain), "");
  Row("allocations per step", Fixed(ours.allocsPerStep, 2), "");
  Row("shapes read every", Fixed(ours.sampleEvery, 0, " steps"), withBullet ? Fixed(theirs.sampleEvery, 0, " steps") : none);
  if (withBullet) std::printf("  our step takes 1/%.1f of Bullet's (target: 1/3 or less)\n", bulletUs / ourUs);

  bool ok = true;
  const auto check = [&](bool passed, const char* what) {
    if (!passed) std::fprintf(stderr, "cloth vs bullet: our train missed a target: %s\n", what);
    ok = ok && passed;
  };
  check(ours.worst.finite, "every particle finite");
  check(ours.worst.stretch <= kMaxStretch, "stretch at most 3 %");
  check(ours.worst.narrowest >= kMinRow, "every row at least 90 % of its rest width");
  check(ours.worst.widestSeam <= kMaxSeam, "seams at most 0.01 apart");
  check(ours.allocsPerStep == 0, "no allocation in a steady step");
  std::fflush(stdout);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
