// Two copies of the game saving to one preferences store at once, as two processes:
// each opens the store again and again (a game starting while the other saves) and
// saves its own keys and one shared key. Afterwards no file was moved aside and the
// store holds every key at the last value its copy saved.
//
// The test command runs a short version; scripts/soak_prefs.sh runs the long one
// (HEMLINE_PREFS_SOAK_TRIALS trials of HEMLINE_PREFS_SOAK_SECONDS seconds).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/core.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 20;

int FromEnvironment(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string Key(char copy, int i) { return std::string(1, copy) + ".k" + std::to_string(i); }

struct CopyResult {
  int lastSaved = 0;  // the generation of the copy's last save that reported success
  int lastSet = 0;    // the generation it set last: lost unless saved
  int failedOpens = 0;
  int failedSaves = 0;
  int sessions = 0;
  int saves = 0;
};

// One copy of the game: runs until `seconds` have passed, starting over every few saves.
CopyResult RunCopy(const fs::path& file, char copy, double seconds) {
  CopyResult r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int gen = 0;
  while (std::chrono::steady_clock::now() < end) {
    Preferences p;
    ++r.sessions;
    if (!p.Open(file)) ++r.failedOpens;
    for (int round = 0; round < 5; ++round) {
      ++gen;
      for (int i = 0; i < kKeys; ++i) p.SetInt(Key(copy, i), gen);
      p.SetString("Shared", std::string(1, copy) + std::to_string(gen));
      r.lastSet = gen;
      ++r.saves;
      if (p.Save()) r.lastSaved = gen;
      else ++r.failedSaves;
    }
  }
  return r;
}

pid_t StartCopy(const fs::path& file, char copy, double seconds, int out) {
  const pid_t child = ::fork();
  if (child == 0) {
    const CopyResult r = RunCopy(file, copy, seconds);
    (void)!::write(out, &r, sizeof r);
    ::_exit(0);
  }
  return child;
}

TEST(PrefsSoakTest, TwoCopiesSavingToOneStoreLoseNothing) {
  const int trials = FromEnvironment("HEMLINE_PREFS_SOAK_TRIALS", 2);
  const int seconds = FromEnvironment("HEMLINE_PREFS_SOAK_SECONDS", 3);
  int movedAside = 0, keysLost = 0, failedOpens = 0, failedSaves = 0, sessions = 0, saves = 0;
  for (int trial = 0; trial < trials; ++trial) {
    test_support::TempDir dir;
    const fs::path file = dir.prefsFile();
    int pipes[2][2];
    ASSERT_EQ(::pipe(pipes[0]), 0);
    ASSERT_EQ(::pipe(pipes[1]), 0);
    const pid_t a = StartCopy(file, 'A', seconds, pipes[0][1]);
    const pid_t b = StartCopy(file, 'B', seconds, pipes[1][1]);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    CopyResult results[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::read(pipes[i][0], &results[i], sizeof results[i]), static_cast<ssize_t>(sizeof results[i]));
      ::close(pipes[i][0]);
      ::close(pipes[i][1]);
    }
    for (pid_t child : {a, b}) {
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (auto& e : fs::directory_iterator(dir.path()))
      movedAside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    Preferences p;
    ASSERT_TRUE(p.Open(file));
    for (int i = 0; i < 2; ++i) {
      const char copy = i == 0 ? 'A' : 'B';
      const CopyResult& r = results[i];
      for (int k = 0; k < kKeys; ++k) keysLost += p.GetInt(Key(copy, k), -1) != r.lastSet;
      failedOpens += r.failedOpens;
      failedSaves += r.failedSaves;
      sessions += r.sessions;
      saves += r.saves;
    }
    const std::string shared = p.GetString("Shared");
    EXPECT_TRUE(shared == "A" + std::to_string(results[0].lastSet) || shared == "B" + std::to_string(results[1].lastSet))
        << shared;
  }
  std::printf("prefs soak: %d trials of %d s, two copies: %d sessions, %d saves, %d failed opens, %d failed saves, "
              "%d files moved aside, %d keys lost\n",
              trials, seconds, sessions, saves, failedOpens, failedSaves, movedAside, keysLost);
  // A save that waited too long keeps its changes and the next one writes them: counted, not lost.
  EXPECT_EQ(movedAside, 0);
  EXPECT_EQ(keysLost, 0);
}

}  // namespace
