// The preferences store on a real SQLite file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/core.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  int FilesAside() const {
    int n = 0;
    for (auto& f : fs::directory_iterator(dir.path()))
      n += f.path().filename().string().find(".corrupt-") != std::string::npos;
    return n;
  }
  test_support::TempDir dir;
  const fs::path file = dir.prefsFile();
};

TEST_F(PrefsTest, SavedValuesComeBackWithTheirTypes) {
  {
    Preferences p;
    ASSERT_TRUE(p.Open(file));
    EXPECT_EQ(p.GetInt("CurrentLevel", 1), 1);  // defaults when absent
    EXPECT_EQ(p.GetString("CurrentLanguageString", "English"), "English");
    p.SetInt("CurrentLevel", 3);
    p.SetFloat("music_vol", 0.25f);
    p.SetString("UnloackedCharacters", "+Cat+Dog");
    p.SetInt("gone", 5);
    p.DeleteKey("gone");
    EXPECT_FALSE(p.HasKey("gone"));
    EXPECT_TRUE(p.Save());
    p.SetInt("unsaved", 9);  // saved on a normal close
  }
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  EXPECT_EQ(p.GetInt("CurrentLevel"), 3);
  EXPECT_FLOAT_EQ(p.GetFloat("music_vol"), 0.25f);
  EXPECT_EQ(p.GetString("UnloackedCharacters"), "+Cat+Dog");
  EXPECT_EQ(p.GetInt("unsaved"), 9);
  EXPECT_FALSE(p.HasKey("gone"));
  EXPECT_EQ(p.GetInt("music_vol", -1), -1);  // read as another type: the default
  p.DeleteAll();
  p.SetInt("Coin", 150);
  p.Save();
  p.Close();
  Preferences q;
  q.Open(file);
  EXPECT_EQ(q.values().size(), 1u);
  EXPECT_EQ(q.GetInt("Coin"), 150);
}

TEST_F(PrefsTest, CorruptFileIsMovedAsideAndTheGameStartsOnDefaults) {
  std::ofstream(file) << "this is not a database, just some text that happens to be long enough to read";
  LogCapture log;
  Preferences p;
  EXPECT_TRUE(p.Open(file));
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(FilesAside(), 1);
  EXPECT_EQ(p.GetInt("CurrentLevel", 1), 1);
  p.SetInt("CurrentLevel", 2);
  EXPECT_TRUE(p.Save());
  p.Close();
  Preferences again;
  again.Open(file);
  EXPECT_EQ(again.GetInt("CurrentLevel"), 2);
}

// What opening does with the file it finds: only what SQLite calls corrupt or not a
// database is moved aside; a busy store or a folder in the way keeps its place.
TEST_F(PrefsTest, OnlyAFileSQLiteCallsCorruptIsMovedAside) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool opens;
    int aside;
    const char* words;
  };
  const auto text = [](const fs::path& f) { std::ofstream(f) << std::string(600, 'x'); };
  const auto brokenPages = [](const fs::path& f) {
    // A real header, then pages of noise.
    std::string bytes = "SQLite format 3";
    bytes += '\0';
    bytes += std::string("\x10\x00\x01\x01\x00\x40\x20\x20", 8);
    bytes += std::string(4096 * 3, '\x5a');
    std::ofstream(f, std::ios::binary) << bytes;
  };
  const Case cases[] = {
      {"a text file", text, true, 1, "moved aside"},
      {"a header over noise", brokenPages, true, 1, "moved aside"},
      {"an empty file", [](const fs::path& f) { std::ofstream{f}; }, true, 0, ""},
      {"a folder in the way", [](const fs::path& f) { fs::create_directories(f); }, false, 0, "keeping them in memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir here;
    const fs::path f = here.prefsFile();
    c.make(f);
    LogCapture log;
    Preferences p;
    EXPECT_EQ(p.Open(f), c.opens);
    int aside = 0;
    for (auto& e : fs::directory_iterator(here.path())) aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, c.aside);
    EXPECT_EQ(log.ErrorCount(), c.words[0] ? 1 : 0);
    if (c.words[0]) {
      EXPECT_EQ(test_support::LinesWith(log, c.words), 1) << ::testing::PrintToString(log.Texts());
    }
  }
}

// Another program holds the store past the busy timeout: the file is not touched, the run
// keeps its values in memory, says so once, and the first save after the lock goes writes
// them beside what the file already held.
TEST_F(PrefsTest, ALockedStoreIsNeverMovedAsideAndIsWrittenOnceFree) {
  {
    Preferences first;
    ASSERT_TRUE(first.Open(file));
    first.SetInt("Coin", 150);
    first.SetInt("CurrentLevel", 4);
    ASSERT_TRUE(first.Save());
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  LogCapture log;
  Preferences p;
  p.SetBusyTimeout(std::chrono::milliseconds(50));
  EXPECT_FALSE(p.Open(file));
  EXPECT_EQ(FilesAside(), 0);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(test_support::LinesWith(log, "database is locked"), 1) << ::testing::PrintToString(log.Texts());
  p.SetInt("CurrentLevel", 5);
  EXPECT_FALSE(p.Save());
  p.SetInt("music_vol", 1);
  EXPECT_FALSE(p.Save());
  EXPECT_EQ(log.ErrorCount(), 1);  // said once
  EXPECT_EQ(p.GetInt("CurrentLevel"), 5);

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(p.Save());
  EXPECT_EQ(p.GetInt("Coin"), 150);  // what the file held joins the run's values
  EXPECT_EQ(log.ErrorCount(), 1);
  p.Close();
  Preferences again;
  ASSERT_TRUE(again.Open(file));
  EXPECT_EQ(again.GetInt("Coin"), 150);
  EXPECT_EQ(again.GetInt("CurrentLevel"), 5);
  EXPECT_EQ(again.GetInt("music_vol"), 1);
}

// Two copies of the game that both change their own keys and one shared key: each save
// writes only what its copy changed, so neither loses the other's keys.
TEST_F(PrefsTest, TwoCopiesSavingInTurnKeepEachOthersKeys) {
  Preferences a, b;
  ASSERT_TRUE(a.Open(file));
  ASSERT_TRUE(b.Open(file));
  a.SetInt("Coin", 10);
  b.SetInt("CurrentLevel", 3);
  ASSERT_TRUE(a.Save());
  ASSERT_TRUE(b.Save());
  a.SetString("Shared", "a");
  ASSERT_TRUE(a.Save());
  b.SetString("Shared", "b");
  ASSERT_TRUE(b.Save());
  a.Close();
  b.Close();
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  EXPECT_EQ(p.GetInt("Coin"), 10);
  EXPECT_EQ(p.GetInt("CurrentLevel"), 3);
  EXPECT_EQ(p.GetString("Shared"), "b");  // the last write wins
}

// A key saved once is not written again by the next saves: another copy's later value stays.
TEST_F(PrefsTest, ASavedChangeIsNotWrittenAgainByLaterSaves) {
  Preferences a, b;
  ASSERT_TRUE(a.Open(file));
  ASSERT_TRUE(b.Open(file));
  a.SetInt("Coin", 10);
  a.SetInt("NextLevel", 2);
  ASSERT_TRUE(a.Save());
  b.SetInt("Coin", 20);
  ASSERT_TRUE(b.Save());
  for (int round = 0; round < 3; ++round) {
    a.SetString("A rather long key that no short string holds " + std::to_string(round), "x");
    ASSERT_TRUE(a.Save());
  }
  a.Close();
  b.Close();
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  EXPECT_EQ(p.GetInt("Coin"), 20);
  EXPECT_EQ(p.GetInt("NextLevel"), 2);
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(p.GetString("A rather long key that no short string holds " + std::to_string(round)), "x") << round;
}

// Texts from empty to larger than SQLite's biggest block of the store's own memory, many keys,
// changed over several saves: every one comes back exactly.
TEST_F(PrefsTest, ManyKeysAndLargeTextsComeBackExactlyOverSeveralSaves) {
  const std::size_t sizes[] = {0, 1, 15, 16, 31, 33, 1000, 4096, 70000, 131072, 300000};
  auto text = [](std::size_t n, int round) {
    std::string t(n, ' ');
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(round)) % 26);
    return t;
  };
  {
    Preferences p;
    ASSERT_TRUE(p.Open(file));
    for (int round = 0; round < 3; ++round) {
      for (std::size_t k = 0; k < std::size(sizes); ++k) p.SetString("text" + std::to_string(k), text(sizes[k], round));
      for (int k = 0; k < 400; ++k) p.SetInt("n" + std::to_string(k), k * (round + 1));
      ASSERT_TRUE(p.Save()) << round;
    }
  }
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  for (std::size_t k = 0; k < std::size(sizes); ++k) EXPECT_EQ(p.GetString("text" + std::to_string(k)), text(sizes[k], 2)) << k;
  for (int k = 0; k < 400; ++k) EXPECT_EQ(p.GetInt("n" + std::to_string(k)), k * 3) << k;
}

TEST_F(PrefsTest, AKilledSaveLosesNothingSavedBefore) {
  {
    Preferences p;
    p.Open(file);
    p.SetInt("Coin", 150);
    for (int i = 0; i < 2000; ++i) p.SetInt("k" + std::to_string(i), 0);
    p.Save();
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Saves generation after generation until killed.
    Preferences p;
    p.Open(file);
    for (int gen = 1;; ++gen) {
      for (int i = 0; i < 2000; ++i) p.SetInt("k" + std::to_string(i), gen);
      if (gen == 2) (void)!::write(ready[1], "x", 1);
      p.Save();
    }
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::usleep(3000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status));

  LogCapture log;
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(FilesAside(), 0);
  EXPECT_EQ(p.GetInt("Coin"), 150);
  // Each save is whole: every key holds the same generation.
  const int gen = p.GetInt("k0", -1);
  EXPECT_GE(gen, 0);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(p.GetInt("k" + std::to_string(i), -1), gen) << i;
}

TEST_F(PrefsTest, DefaultLocationFollowsXdgDataHome) {
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(Preferences::DefaultPath(), dir / "hemline" / "prefs.sqlite");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(Preferences::DefaultPath(), fs::path("/home/someone/.local/share/hemline/prefs.sqlite"));
}

TEST_F(PrefsTest, AStoreThatCannotBeWrittenKeepsWorkingInMemory) {
  LogCapture log;
  Preferences p;
  EXPECT_FALSE(p.Open("/proc/hemline-cannot-be-here/prefs.sqlite"));
  EXPECT_GE(log.ErrorCount(), 1);
  p.SetInt("Coin", 3);
  EXPECT_EQ(p.GetInt("Coin"), 3);
}

}  // namespace
